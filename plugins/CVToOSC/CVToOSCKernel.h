#pragma once
// CV To OSC's per-channel kernel: the input passes to the output, and a value is due once the
// input has left the band of +-threshold around the last value sent and the hold-off has run
// out. Plain code over one slice; the plug-in queues the value.
#include "plugins/dsp/FiniteSample.h"

#include <cstdint>

namespace QndlTidelockCVToOSC {

// Made at block rate from one channel's parameters.
struct ChannelSettings {
    bool enabled = false;
    float threshold = 0.0f;     // full scale (Threshold x 0.01)
    int32_t holdoffSamples = 0; // samples between two sends (fs / Max Rate)
};

// Carried across slices and blocks.
struct KernelState {
    float lastSent = 0.0f;
    int32_t holdoff = 0; // samples still to wait before the next send
};

// Copies n samples of in to out (bad samples read as 0). Answers true, with the slice's last
// sample in value, when that value is to be sent now; it is then the last value sent.
inline bool RunSlice(const ChannelSettings& settings, KernelState& state, const float* in, float* out, uint32_t n,
                     float& value) {
    if (!settings.enabled) {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = BoundedSample(in[i]);
        return false;
    }
    const int32_t h = state.holdoff;
    state.holdoff = h - (static_cast<int64_t>(h) < static_cast<int64_t>(n) ? h : static_cast<int32_t>(n));
    if (n == 0)
        return false;
    // A sample beyond the band exists when the slice's highest or lowest one is beyond it.
    float highest = BoundedSample(in[0]);
    float lowest = highest;
    for (uint32_t i = 0; i < n; ++i) {
        const float x = BoundedSample(in[i]);
        out[i] = x;
        highest = x > highest ? x : highest;
        lowest = x < lowest ? x : lowest;
    }
    const bool moved = highest > state.lastSent + settings.threshold || lowest < state.lastSent - settings.threshold;
    if (state.holdoff != 0 || !moved)
        return false;
    state.lastSent = out[n - 1];
    state.holdoff = settings.holdoffSamples;
    value = state.lastSent;
    return true;
}

} // namespace QndlTidelockCVToOSC
