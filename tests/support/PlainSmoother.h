#pragma once
// The output smoothing stage exactly as it is defined, one sample at a time with no shortcut: the
// reference the smoother's faster paths (and the plug-ins that use them) are held to, bit for bit.
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace TLTest {

inline uint32_t BitsOf(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

struct PlainSmoother {
    float slewStep = 0.0f;
    float lagCoefficient = 0.0f;
    float state = 0.0f;

    // Coefficients from the setting (ms) at the sample rate (Hz): d = ms x (fs x 0.001) samples;
    // slew 2 / d above half a sample, lag e^(5.2 / d) below minus half a sample, else off.
    void Set(float ms, float sampleRate) {
        const float d = ms * (sampleRate * 0.001f);
        slewStep = d > 0.5f ? 2.0f / d : 0.0f;
        lagCoefficient = d < -0.5f ? std::exp(5.2f / d) : 0.0f;
    }

    // How a raw value is read: non-finite as 0, magnitudes held at 1e30, anything else as it is,
    // bits included. Decided on the bits, so that no float operation (which denormals-are-zero
    // would flush) touches a value that passes.
    static float Read(float raw) {
        const uint32_t bits = BitsOf(raw);
        const uint32_t magnitude = bits & 0x7FFFFFFFu;
        if (magnitude >= 0x7F800000u)  // infinity or NaN
            return 0.0f;
        if (magnitude > BitsOf(1e30f))
            return bits >> 31 ? -1e30f : 1e30f;
        return raw;
    }

    float Step(float raw) {
        const float x = Read(raw);
        if (slewStep > 0.0f) {
            const float difference = x - state;
            if (difference >= slewStep)
                state = state + slewStep;
            else if (difference <= -slewStep)
                state = state - slewStep;
            else
                state = x;
        } else if (lagCoefficient > 0.0f) {
            state = (state - x) * lagCoefficient + x;
        } else {
            state = x;
        }
        return state;
    }

    void Run(const float* raw, float* out, size_t frames) {
        for (size_t i = 0; i < frames; ++i)
            out[i] = Step(raw[i]);
    }
};

inline std::string DescribeFloat(float x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (%a, bits 0x%08x)", static_cast<double>(x), static_cast<double>(x), BitsOf(x));
    return text;
}

// Empty when the two runs of floats agree bit for bit, else where and how they first differ.
inline std::string FirstBitDifference(const float* actual, const float* expected, size_t frames) {
    for (size_t i = 0; i < frames; ++i)
        if (BitsOf(actual[i]) != BitsOf(expected[i]))
            return "sample " + std::to_string(i) + ": " + DescribeFloat(actual[i]) + " instead of " +
                   DescribeFloat(expected[i]);
    return {};
}

} // namespace TLTest
