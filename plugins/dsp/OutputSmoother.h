#pragma once
// The smoothing stage at the end of most output channels: a "Smoothing" setting in milliseconds
// whose sign chooses a slew-rate limit (positive) or a one-pole lag (negative), with a dead zone
// around zero in which the output passes unchanged.
#include <cstdint>

class OutputSmoother {
public:
    // Block-rate coefficients from the setting (ms, -500..500) at the sample rate (Hz).
    void Update(float ms, float sampleRate);
    // The per-sample stage over one slice, in place. Raw values are read as BoundedSample does
    // (NaN and infinities as 0, magnitudes held at kSampleLimit), so outputs and state stay finite.
    void Process(float* buffer, uint32_t frames);
    // Back to the start state (0), as when the plug-in starts.
    void Reset() { state = 0.0f; }

    float slewStep = 0.0f;        // slew limit per sample; 0 when slew mode is off
    float lagCoefficient = 0.0f;  // one-pole coefficient; 0 when lag mode is off
    float state = 0.0f;           // last value written; persists across blocks
};

// The display rule: settings within +-0.5 ms read "Off".
inline bool SmoothingShowsOff(float ms) { return ms >= -0.5f && ms <= 0.5f; }
