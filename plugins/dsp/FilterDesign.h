#pragma once

namespace QndlTidelockGlobals {

struct Complex {
    double re;
    double im;
};

constexpr int kMaxFilterOrder = 10;

// One stage of the cascade the evaluators run, in double precision, written around its last
// output so that a constant input is an exact fixed point (unity gain at 0 Hz whatever the
// rounding of gain and a2). A second-order stage holds one conjugate pole pair p, p* and two
// zeros at z = -1:
//   y = y1 + gain (x + 2 x1 + x2 - 4 y1) + a2 (y1 - y2),  gain = |1 - p|^2 / 4, a2 = |p|^2;
// a first-order stage a real pole p and one zero at -1:
//   y = y1 + gain (x + x1 - 2 y1),  gain = (1 - p) / 2, a2 unused (0).
struct FilterSection {
    double gain;
    double a2;
};

// Stages of an order-n cascade: the real pole's first-order stage for odd n, then n / 2 pairs.
constexpr int FilterSectionCount(int n) { return (n + 1) / 2; }

// Cut-offs (fractions of the sample rate) every design accepts, for every order: 1e-3 to 0.49.
// The cascade is stable for any cut-off in 0 < fc < 0.5. Towards 0 its stages' gains shrink as
// fc^2 and the rounding dead band around a settled value (2^-52 / (8 gain) of it per stage) nears
// a single-precision step; at 1e-3 it stays far below, and an order-10 step settles exactly within
// about 1.1e5 samples. Towards 0.5 the poles crowd z = -1 and ring ever longer.
void FilterCutoffRange(int n, float& lowest, float& highest);

// Analogue low-pass prototype poles of order n, in the left half plane; with ripple < 0 (dB) the
// Chebyshev type I poles, else Butterworth. Returns false (nothing written) for n outside
// 1..kMaxFilterOrder.
bool computePrototypePoles(int n, float ripple, Complex* poles);

// Order-n low-pass by the bilinear transform, cut-off fc as a fraction of the sample rate.
// Fills the direct form in single precision: a[0..n] (feed-forward), b[0..n-1] (feedback) and the
// DC gain of exactly these coefficients, so a[i] / gain gives unity gain at 0 Hz. Rounding b
// detunes the clustered poles of a narrow or a wide high-order design (towards the low end of the
// range the rounded set can lose its DC path and its gain grow infinite), so the evaluators run
// the same design as computeSections' cascade instead. A cut-off outside FilterCutoffRange (or NaN)
// is clamped into it and the answer is false; an order outside 1..kMaxFilterOrder writes nothing
// and answers false.
bool computeCommon(int n, float ripple, float fc, float* a, float* b, float& gain);
bool computeButterworth(int n, float fc, float* a, float* b, float& gain);
bool computeChebyshev(int n, float ripple, float fc, float* a, float* b, float& gain);

// The design of computeCommon as FilterSectionCount(n) cascaded stages (see FilterSection), the
// poles paired with their conjugates and ordered from the real axis outwards (lowest Q first).
// Clamps the cut-off and answers as computeCommon does.
bool computeSections(int n, float ripple, float fc, FilterSection* sections);

// Divides a[0..n] by gain and sets gain to 1 (unity gain at 0 Hz).
void normaliseDcGain(int n, float* a, float& gain);

// out[0..n]: ascending-power coefficients of the monic polynomial prod (z - roots[i]).
void expandCoeffs(const Complex* roots, int n, Complex* out);

// The polynomial coeffs[0..n] at z = 1.
Complex evalAt1(const Complex* coeffs, int n);

} // namespace QndlTidelockGlobals
