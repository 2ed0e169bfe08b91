#pragma once

namespace QndlTidelockGlobals {

// sin(2 pi p) for a phase p in cycles, 0 <= p < 1: the phase is folded into [-0.25, 0.25] and fed
// to an odd polynomial (within 5e-8 of the sine before single-precision rounding).
inline float FastSine(float p) {
    constexpr float c9 = -39.7106743f;
    constexpr float c7 = 76.5749741f;
    constexpr float c5 = -81.6022339f;
    constexpr float c3 = 41.3416786f;
    constexpr float c1 = -6.28318548f;
    const float a = p - 0.5f;
    const float b = 1.0f - p;
    const float folded = a < b ? a : b;
    const float x = folded > -p ? folded : -p;
    const float s = x * x;
    return x * ((((c9 * s + c7) * s + c5) * s + c3) * s + c1);
}

} // namespace QndlTidelockGlobals
