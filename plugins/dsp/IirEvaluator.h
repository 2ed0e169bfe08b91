#pragma once

#include "plugins/dsp/FilterDesign.h"
#include "plugins/dsp/FiniteSample.h"

#include <limits>

namespace QndlTidelockGlobals {

// One low-pass design of a fixed order N in two forms: the direct form in single precision (a[0..N],
// then b[0..N-1], then the gain, in one array) and the cascade of stages the evaluators run.
// Design fills both; computeCommon and its siblings alone fill only the direct form.
template <int N>
struct FilterCoefficients {
    static constexpr int kSections = FilterSectionCount(N);

    float values[2 * N + 2] = {};
    FilterSection sections[kSections] = {};

    float* a() { return values; }
    float* b() { return values + N + 1; }
    float& gain() { return values[2 * N + 1]; }
    const float* data() const { return values; }

    // Butterworth with ripple >= 0, else Chebyshev type I with that pass-band ripple (dB); the
    // direct form divided by its gain (then 1). False when fc was clamped into FilterCutoffRange.
    bool Design(float ripple, float fc) {
        const bool direct = computeCommon(N, ripple, fc, a(), b(), gain());
        normaliseDcGain(N, a(), gain());
        const bool cascade = computeSections(N, ripple, fc, sections);
        return direct && cascade;
    }
};

// Low-pass evaluator of a fixed order N: the design's stages in cascade, each a recursion over its
// own input and output histories in double precision, so that a settled constant input comes out
// as exactly that input at every cut-off the design accepts. Reads coefficients it does not own
// (bound to a set filled by Design); its owner clears the histories. A non-finite input reads as
// 0, so no history ever holds a non-finite value. Audio thread.
template <int N>
struct IirEvaluator {
    static constexpr int kSections = FilterSectionCount(N);

    const FilterCoefficients<N>* coefficients = nullptr;
    double x[2] = {};            // x[0] the newest input, x[1] the one before
    double y[kSections][2] = {}; // each stage's outputs, newest first

    void Clear() {
        x[0] = x[1] = 0.0;
        for (auto& stage : y)
            stage[0] = stage[1] = 0.0;
    }

    float Eval(float input) {
        constexpr double kLargest = std::numeric_limits<float>::max();
        const FilterSection* s = coefficients->sections;
        double in = FiniteOrZero(input);
        double in1 = x[0];
        double in2 = x[1];
        x[1] = in1;
        x[0] = in;
        for (int k = 0; k < kSections; ++k) {
            // In differences from the stage's last output, exactly 0 for a settled input, and with
            // the newest input entering last so that the stages' chain stays short.
            double* h = y[k];
            const double g = s[k].gain;
            const double rest = N % 2 != 0 && k == 0
                                    ? g * (in1 - h[0])
                                    : g * (2.0 * (in1 - h[0]) + (in2 - h[0])) + s[k].a2 * (h[0] - h[1]);
            const double out = (h[0] + rest) + g * (in - h[0]);
            in1 = h[0];
            in2 = h[1];
            h[1] = h[0];
            h[0] = out;
            in = out;
        }
        // Ringing on an input near the largest float would overflow the conversion.
        return static_cast<float>(in > kLargest ? kLargest : in < -kLargest ? -kLargest : in);
    }
};

template <int N>
using ButterworthEvaluator = IirEvaluator<N>;
template <int N>
using ChebyshevEvaluator = IirEvaluator<N>;

} // namespace QndlTidelockGlobals
