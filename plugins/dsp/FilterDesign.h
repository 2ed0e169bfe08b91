#pragma once

namespace QndlTidelockGlobals {

struct Complex {
    double re;
    double im;
};

constexpr int kMaxFilterOrder = 10;

// Cut-offs (fractions of the sample rate) at which an order-n design stays stable and close to
// unity DC gain when run by the single-precision evaluators: up to order 5 from 0.02 to 0.49,
// up to order 10 from 0.06 to 0.42. Outside, rounding the coefficients to single precision
// detunes the clustered poles until the filter rings up or diverges.
void FilterCutoffRange(int n, float& lowest, float& highest);

// Analogue low-pass prototype poles of order n, in the left half plane; with ripple < 0 (dB) the
// Chebyshev type I poles, else Butterworth. Returns false (nothing written) for n outside
// 1..kMaxFilterOrder.
bool computePrototypePoles(int n, float ripple, Complex* poles);

// Order-n low-pass by the bilinear transform, cut-off fc as a fraction of the sample rate.
// Fills a[0..n] (feed-forward), b[0..n-1] (feedback) and the DC gain of exactly these single-
// precision coefficients, so a[i] / gain gives unity gain at 0 Hz. A cut-off outside
// FilterCutoffRange (or NaN) is clamped into it and the answer is false; an order outside
// 1..kMaxFilterOrder writes nothing and answers false.
bool computeCommon(int n, float ripple, float fc, float* a, float* b, float& gain);
bool computeButterworth(int n, float fc, float* a, float* b, float& gain);
bool computeChebyshev(int n, float ripple, float fc, float* a, float* b, float& gain);

// Divides a[0..n] by gain and sets gain to 1 (unity gain at 0 Hz).
void normaliseDcGain(int n, float* a, float& gain);

// out[0..n]: ascending-power coefficients of the monic polynomial prod (z - roots[i]).
void expandCoeffs(const Complex* roots, int n, Complex* out);

// The polynomial coeffs[0..n] at z = 1.
Complex evalAt1(const Complex* coeffs, int n);

} // namespace QndlTidelockGlobals
