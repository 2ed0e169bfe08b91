#pragma once
// How a plug-in reads a signal sample it did not compute itself (a host's input buffer, a raw
// value handed to a smoother): NaN and infinities read as 0, so one bad sample never reaches a
// filter or smoother state, where it would stay for good.
#include <cmath>
#include <limits>

// Magnitude at which read samples are held. Far beyond any control voltage (+-1) or audio level,
// and low enough that a sum or difference of a few such values times the suite's gains (a few
// units at most) stays finite in single precision.
constexpr float kSampleLimit = 1.0e30f;

// x when it is finite, else 0.
inline float FiniteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

// FiniteOrZero, then held within +-kSampleLimit. One compare on the common path, which the
// per-sample stages can afford (std::fmin and std::fmax are library calls without fast-math).
inline float BoundedSample(float x) {
    const float magnitude = std::fabs(x);
    if (magnitude <= kSampleLimit)
        return x;
    return magnitude <= std::numeric_limits<float>::max() ? std::copysign(kSampleLimit, x) : 0.0f;
}

// BoundedSample of count samples, in a form without branches that the compiler turns into vector
// operations: the same values (a NaN fails both compares and stays, then fails the finite test).
inline void BoundedSamples(const float* in, float* out, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const float x = in[i];
        const float low = x < -kSampleLimit ? -kSampleLimit : x;
        const float held = low > kSampleLimit ? kSampleLimit : low;
        out[i] = std::fabs(x) <= std::numeric_limits<float>::max() ? held : 0.0f;
    }
}
