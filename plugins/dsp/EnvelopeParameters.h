#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace QndlTidelockGlobals {

// Segment order inside an envelope's time, shape and type blocks.
enum EnvSegment : int {
    kEnvSegmentA1 = 0,
    kEnvSegmentA2 = 1,
    kEnvSegmentA3 = 2,
    kEnvSegmentR1 = 3,
    kEnvSegmentR2 = 4,
    kEnvSegmentCount = 5,
};

// Where an owner keeps its envelopes' parameters. The first four fields are the value of the
// envelope layout property; the last three are the first indices of the per-envelope parameters
// that sit one index apart from envelope to envelope.
struct EnvelopeLayout {
    int32_t firstTime;   // "Env 1 Time A1"; shapes follow at +5, levels at +10..+13
    int32_t perEnvelope; // parameters per envelope block
    int32_t firstType;   // "Env 1 Type A1"
    int32_t typesPerEnvelope;
    int32_t firstVelocityDepth; // "Env 1 Velocity Depth"
    int32_t firstResetToZero;   // "Env 1 Reset To Zero"
    int32_t firstMultiplier;    // "Env 1 Multiplier"
};

constexpr uint32_t kEnvelopeLayoutProperty = 64015; // read, 16 bytes
constexpr uint32_t kEnvelopeLayoutPropertySize = 16;

constexpr EnvelopeLayout kVoiceControllerEnvelopeLayout{12, 14, 137, 5, 105, 112, 125};
constexpr EnvelopeLayout kTriggerEnvelopeLayout{7, 14, 28, 5, 21, 22, 27};

// One envelope's settings in plain units, read at block or slice rate.
struct EnvelopeParameters {
    float time[kEnvSegmentCount];   // seconds 0..5, before the multiplier
    float shape[kEnvSegmentCount];  // 0..1
    int32_t type[kEnvSegmentCount]; // EnvType
    float levelA1;                  // linear gain 0..1
    float levelA2;
    float sustain;
    float levelR1;
    float velocityDepth; // -1..1
    bool resetToZero;
    float timeMultiplier; // 0.1, 1, 10 or 100
};

// Time multiplier of a "Multiplier" index 0..3; the index is clamped, NaN reads as 0.
float EnvelopeTimeMultiplier(float index);

// Writes the four int32 of the envelope layout property.
inline void WriteEnvelopeLayoutProperty(const EnvelopeLayout& layout, void* data) {
    const int32_t words[4] = {layout.firstTime, layout.perEnvelope, layout.firstType, layout.typesPerEnvelope};
    std::memcpy(data, words, sizeof words);
}

// Reads envelope `envelope` (0-based) through `get(parameterIndex)`, which answers plain values.
template <typename GetParameter>
EnvelopeParameters ReadEnvelopeParameters(const EnvelopeLayout& layout, int envelope, GetParameter&& get) {
    EnvelopeParameters p{};
    const int32_t block = layout.firstTime + layout.perEnvelope * envelope;
    const int32_t types = layout.firstType + layout.typesPerEnvelope * envelope;
    for (int s = 0; s < kEnvSegmentCount; ++s) {
        p.time[s] = get(block + s);
        p.shape[s] = get(block + kEnvSegmentCount + s);
        const float type = get(types + s);
        p.type[s] = type >= 0.5f ? 1 : 0; // NaN reads as parabolic
    }
    p.levelA1 = get(block + 10);
    p.levelA2 = get(block + 11);
    p.sustain = get(block + 12);
    p.levelR1 = get(block + 13);
    p.velocityDepth = get(layout.firstVelocityDepth + envelope);
    const float reset = get(layout.firstResetToZero + envelope);
    p.resetToZero = reset > 0.0f || reset < 0.0f; // non-zero is on, NaN off
    p.timeMultiplier = EnvelopeTimeMultiplier(get(layout.firstMultiplier + envelope));
    return p;
}

} // namespace QndlTidelockGlobals
