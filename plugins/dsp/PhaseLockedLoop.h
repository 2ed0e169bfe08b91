#pragma once

#include <cmath>

namespace QndlTidelockGlobals {

// Coefficients of a second-order phase-locked loop with the proportional-integral loop filter
// K (z - p) / (z - 1). The loop itself runs in its user.
struct PhaseLockedLoop {
    float sampleRate = 0.0f; // Hz, argument of the last accepted computeCoeffs
    float centreHz = 0.0f;
    float tau1 = 0.0f;          // seconds
    float tau2 = 0.0f;          // seconds
    double omegaCentre = 0.0;   // radians per second
    double samplePeriod = 0.0;  // seconds
    double loopGain = 0.0;      // K
    double errorFeedback = 0.0; // -p, rounded to single precision

    // Refuses (false, nothing changed) a sample rate, tau1 or tau2 that is not positive and
    // finite, or a non-finite centre.
    bool computeCoeffs(float sampleRateHz, float centre, float tau1Seconds, float tau2Seconds);
};

// One running loop over the coefficients of a PhaseLockedLoop (shared, not owned): the carrier's
// phase and the loop's frequency, advanced once per input sample. The phase is wrapped into
// [-pi, pi) by a modulo, and the frequency never strays from the centre by more than half the
// sample rate: a loop driven that far has lost every carrier it could follow (an input far beyond
// any level does that), and starts again from its centre frequency. So any finite input, however
// large, leaves both finite and the loop able to lock again. Audio thread.
struct PLLState {
    double previousError = 0.0; // e of the last sample
    double carrierPhase = 0.0;  // radians, in [-pi, pi)
    double omega = 0.0;         // radians per second
    const PhaseLockedLoop* loop = nullptr;

    // From the centre frequency again, with no error pending; the phase runs on.
    void Restart() {
        previousError = 0.0;
        omega = loop->omegaCentre;
    }

    // From the centre frequency of new coefficients; the phase and the last sample's error run on
    // (the error enters the next sample's loop filter as usual).
    void Recentre() { omega = loop->omegaCentre; }

    // Advances the phase by one sample, then lets the phase error of input x (finite) move the
    // frequency through the loop filter; answers sin of the advanced phase, the reference the
    // input is demodulated with. restarted tells whether the frequency left its range, so that the
    // loop started again.
    double Step(double x, bool& restarted) {
        constexpr double kPi = 3.14159265358979323846;
        constexpr double kTwoPi = 2.0 * kPi;
        double phase = carrierPhase + omega * loop->samplePeriod;
        if (!(phase >= -kPi && phase < kPi)) {
            phase -= kTwoPi * std::floor((phase + kPi) / kTwoPi);
            // Rounding can land a hair outside the interval.
            if (phase >= kPi)
                phase -= kTwoPi;
            else if (phase < -kPi)
                phase += kTwoPi;
        }
        carrierPhase = phase;
        const double error = loop->loopGain * x * std::cos(phase);
        const double next = omega + previousError * loop->errorFeedback + error;
        restarted = !(std::fabs(next - loop->omegaCentre) <= kPi / loop->samplePeriod);
        if (restarted) {
            Restart();
        } else {
            omega = next;
            previousError = error;
        }
        return std::sin(phase);
    }
};

} // namespace QndlTidelockGlobals
