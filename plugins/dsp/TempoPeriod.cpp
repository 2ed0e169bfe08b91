/*
 * Converts tempo, divisor and speed settings into periods and frequencies, and folds positions
 * into phases from 0 up to but excluding 1. Setting indices are range-checked as floats before the
 * integer cast, with NaN falling through to index 0, and are rounded to the nearest entry.
 */
#include "plugins/dsp/TempoPeriod.h"

#include <cmath>

namespace QndlTidelockGlobals {

double TempoPeriodQuarters(float beats, float divisorIndex, bool triplet) {
    constexpr float kLastDivisor = 7.0f; // "1/128"
    int32_t divisor = 0;
    if (divisorIndex >= kLastDivisor)
        divisor = static_cast<int32_t>(kLastDivisor);
    else if (divisorIndex > 0.0f)
        divisor = static_cast<int32_t>(divisorIndex + 0.5f);
    // 3 beats at index 2 give 3 * 4 / 4 = 3 quarter notes, or 2 as a triplet.
    double period = static_cast<double>(beats) * 4.0 * std::ldexp(1.0, -divisor);
    if (triplet)
        period *= 0.6666666666666666;
    return period;
}

double TempoFrequency(double tempo, double periodQuarters) {
    // Tempo 120 with a period of 0.5 gives 4 Hz; a negative or NaN period gives 0.
    return periodQuarters > 0.0 ? tempo / (periodQuarters * 60.0) : 0.0;
}

double FreeFrequency(float speed, float multiplierIndex) {
    static const double kMultipliers[4] = {0.1, 1.0, 10.0, 100.0};
    int32_t index = 0;
    if (multiplierIndex >= 3.0f)
        index = 3;
    else if (multiplierIndex > 0.0f)
        index = static_cast<int32_t>(multiplierIndex + 0.5f);
    return static_cast<double>(speed) * kMultipliers[index];
}

double Fraction(double x) {
    const double f = x - std::floor(x);
    return f < 1.0 ? f : 0.0; // a tiny negative x rounds up to 1
}

double FlooredModulo(double x, double m) {
    // fmod keeps the sign of x: -0.25 mod 1 leaves -0.25, which becomes 0.75.
    double r = std::fmod(x, m);
    if (r < 0.0) {
        r += m;
        if (r >= m)
            r = 0.0; // a tiny negative remainder rounds up to m
    }
    return r;
}

double PositionInPeriod(double position, double periodQuarters) {
    // An infinite or NaN position would make fmod return NaN, so it reads as the period's start.
    if (!(periodQuarters > 0.0) || !std::isfinite(position))
        return 0.0;
    return FlooredModulo(position, periodQuarters) / periodQuarters;
}

} // namespace QndlTidelockGlobals
