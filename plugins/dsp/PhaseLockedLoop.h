#pragma once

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

} // namespace QndlTidelockGlobals
