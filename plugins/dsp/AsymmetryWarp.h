#pragma once

namespace QndlTidelockGlobals {

// The asymmetry warp of a phase in cycles: the warped phase reaches 0.5 where the phase reaches
// the asymmetry point (0..1, 0.5 symmetric), rising at rise before it and at fall after it.
struct AsymmetryWarp {
    float point = 0.5f;
    float rise = 1.0f;
    float fall = 1.0f;

    // From the "Asymmetry" setting in percent (-100..100).
    static AsymmetryWarp FromPercent(float percent) {
        AsymmetryWarp warp;
        warp.point = percent * 0.005f + 0.5f;
        warp.rise = warp.point > 0.0f ? 0.5f / warp.point : 0.0f;
        warp.fall = warp.point < 1.0f ? 0.5f / (1.0f - warp.point) : 0.0f;
        return warp;
    }

    float operator()(float p) const { return p < point ? p * rise : p * fall + (1.0f - fall); }
};

} // namespace QndlTidelockGlobals
