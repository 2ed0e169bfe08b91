#pragma once

namespace QndlTidelockGlobals {

// A designed coefficient set of order N in the evaluators' layout: a[0..N], then b[0..N-1], then
// the gain, in one array.
template <int N>
struct FilterCoefficients {
    float values[2 * N + 2] = {};

    float* a() { return values; }
    float* b() { return values + N + 1; }
    float& gain() { return values[2 * N + 1]; }
    const float* data() const { return values; }
};

// Direct form I low-pass evaluator of a fixed order N in single precision. Reads 2N + 1
// coefficients (a, then b) that it does not own; its histories are cleared by the owner.
template <int N>
struct IirEvaluator {
    const float* coefficients = nullptr;
    float x[N + 1] = {};  // x[N] the newest input
    float y[N + 1] = {};  // y[N] the newest output

    void Clear()
    {
        for (int k = 0; k <= N; ++k) {
            x[k] = 0.0f;
            y[k] = 0.0f;
        }
    }

    float Eval(float input)
    {
        const float* c = coefficients;
        for (int k = 0; k < N; ++k) {
            x[k] = x[k + 1];
            y[k] = y[k + 1];
        }
        x[N] = input;
        float acc = c[N + 1] * y[0] + c[0] * x[0];
        for (int i = 1; i < N; ++i) acc = c[N + 1 + i] * y[i] + (c[i] * x[i] + acc);
        y[N] = input * c[N] + acc;
        return y[N];
    }
};

template <int N>
using ButterworthEvaluator = IirEvaluator<N>;
template <int N>
using ChebyshevEvaluator = IirEvaluator<N>;

} // namespace QndlTidelockGlobals
