#pragma once
// One per-sample signal of a slice as the voice hands it to the output matrix: its samples, or,
// when it holds one value through the whole slice, just that value, so nothing is written or
// read per sample for it.
namespace QndlTidelockVoiceController {

struct SliceSignal {
    const float* samples = nullptr; // frames values; none when the signal holds `value`
    float value = 0.0f;

    static SliceSignal Varying(const float* samples) { return {samples, 0.0f}; }
    static SliceSignal Holding(float value) { return {nullptr, value}; }
    bool Holds() const { return samples == nullptr; }
};

} // namespace QndlTidelockVoiceController
