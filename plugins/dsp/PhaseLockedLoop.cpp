/*
 * Turns a sample rate, a centre frequency and two time constants into the constants that
 * PLLState::Step reads for each sample, storing them only once the arguments have passed.
 */
#include "plugins/dsp/PhaseLockedLoop.h"

#include <cmath>

#include "plugins/dsp/FilterDesign.h"

namespace QndlTidelockGlobals {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool PositiveFinite(float v) { return v > 0.0f && std::isfinite(v); }

} // namespace

bool PhaseLockedLoop::computeCoeffs(float sampleRateHz, float centre, float tau1Seconds, float tau2Seconds) {
    if (!PositiveFinite(sampleRateHz) || !PositiveFinite(tau1Seconds) || !PositiveFinite(tau2Seconds) ||
        !std::isfinite(centre)) {
        return false;
    }
    sampleRate = sampleRateHz;
    centreHz = centre;
    tau1 = tau1Seconds;
    tau2 = tau2Seconds;

    const double fs = sampleRateHz;
    const double w = std::tan(kPi / (fs * static_cast<double>(tau2Seconds) * 2.0 * kPi));
    // This reduces to (1 - w) / (1 + w) and, despite its name, is the numerator's root p. At 48000
    // Hz with tau2 = 0.01 s, p is about 0.9979.
    const double pole = ((2.0 - 2.0 * w) * (2.0 + 2.0 * w)) / ((2.0 + 2.0 * w) * (2.0 + 2.0 * w));

    // Loop filter (z - p) / (z - 1), normalised by its modulus at z = -1.
    const Complex zeroRoot[1] = {{pole, 0.0}};
    const Complex poleRoot[1] = {{1.0, 0.0}};
    Complex numerator[2];
    Complex denominator[2];
    expandCoeffs(zeroRoot, 1, numerator);
    expandCoeffs(poleRoot, 1, denominator);
    const Complex atMinusOneN{numerator[0].re - numerator[1].re, numerator[0].im - numerator[1].im};
    const Complex atMinusOneD{denominator[0].re - denominator[1].re, denominator[0].im - denominator[1].im};
    // At z = -1 the ratio is (1 + p) / 2, so dividing by it below makes the whole loop filter's
    // gain there tau2 / tau1.
    const double modulus = std::hypot(atMinusOneN.re, atMinusOneN.im) / std::hypot(atMinusOneD.re, atMinusOneD.im);

    omegaCentre = 2.0 * kPi * static_cast<double>(centre);
    samplePeriod = 1.0 / fs;
    loopGain = static_cast<double>(tau2Seconds) / (static_cast<double>(tau1Seconds) * modulus);
    errorFeedback = static_cast<double>(static_cast<float>(-pole));
    return true;
}

} // namespace QndlTidelockGlobals
