#include "plugins/dsp/FilterDesign.h"

#include <cmath>

namespace QndlTidelockGlobals {

namespace {

constexpr double kPi = 3.14159265358979323846;

Complex Multiply(Complex x, Complex y) { return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re}; }

Complex Add(Complex x, Complex y) { return {x.re + y.re, x.im + y.im}; }

// fc limited to FilterCutoffRange (NaN to its lowest); false when it had to be.
bool ClampCutoff(int n, float& fc) {
    float lowest = 0.0f;
    float highest = 0.0f;
    FilterCutoffRange(n, lowest, highest);
    const bool inRange = fc >= lowest && fc <= highest;
    if (!(fc >= lowest))
        fc = lowest; // also NaN
    if (fc > highest)
        fc = highest;
    return inRange;
}

// The analogue poles pre-warped for the bilinear transform at cut-off fc.
void WarpPoles(int n, float fc, Complex* poles) {
    const double warp = 2.0 * std::tan(kPi * static_cast<double>(fc));
    for (int i = 0; i < n; ++i)
        poles[i] = {poles[i].re * warp, poles[i].im * warp};
}

} // namespace

bool computePrototypePoles(int n, float ripple, Complex* poles) {
    if (n < 1 || n > kMaxFilterOrder)
        return false;
    int count = 0;
    for (int j = 0; j < 2 * n; ++j) {
        const double theta = (n % 2 == 0 ? j + 0.5 : static_cast<double>(j)) * kPi / n;
        const double c = std::cos(theta);
        if (c < 0.0 && count < n)
            poles[count++] = {c, std::sin(theta)};
    }
    if (ripple < 0.0f) {
        const double epsilon = std::sqrt(std::pow(10.0, -0.1 * static_cast<double>(ripple)) - 1.0);
        const double inverse = 1.0 / epsilon;
        const double spread = std::log(inverse + std::sqrt(inverse * inverse + 1.0)) / n;
        for (int i = 0; i < n; ++i) {
            poles[i].re *= std::sinh(spread);
            poles[i].im *= std::cosh(spread);
        }
    }
    return true;
}

void FilterCutoffRange(int /*n*/, float& lowest, float& highest) {
    lowest = 1e-3f;
    highest = 0.49f;
}

bool computeCommon(int n, float ripple, float fc, float* a, float* b, float& gain) {
    Complex poles[kMaxFilterOrder];
    if (!computePrototypePoles(n, ripple, poles))
        return false;

    const bool inRange = ClampCutoff(n, fc);
    WarpPoles(n, fc, poles);

    Complex zeros[kMaxFilterOrder];
    Complex zPoles[kMaxFilterOrder];
    for (int i = 0; i < n; ++i) {
        const Complex s = poles[i];
        const double d = (2.0 - s.re) * (2.0 - s.re) + s.im * s.im;
        zPoles[i] = {((2.0 + s.re) * (2.0 - s.re) - s.im * s.im) / d, 4.0 * s.im / d};
        zeros[i] = {-1.0, 0.0};
    }

    Complex numerator[kMaxFilterOrder + 1];
    Complex denominator[kMaxFilterOrder + 1];
    expandCoeffs(zeros, n, numerator);
    expandCoeffs(zPoles, n, denominator);

    double sumA = 0.0;
    double sumB = 0.0;
    for (int i = 0; i <= n; ++i) {
        a[i] = static_cast<float>(numerator[i].re / denominator[n].re);
        sumA += a[i];
    }
    for (int i = 0; i < n; ++i) {
        b[i] = static_cast<float>(-(denominator[i].re / denominator[n].re));
        sumB += b[i];
    }
    // DC gain of the rounded coefficients the evaluators run, not of the exact design: the
    // rounding of b alone moves a narrow order-10 filter's DC gain by parts per thousand.
    gain = static_cast<float>(std::fabs(sumA / (1.0 - sumB)));
    return inRange;
}

bool computeSections(int n, float ripple, float fc, FilterSection* sections) {
    Complex poles[kMaxFilterOrder];
    if (!computePrototypePoles(n, ripple, poles))
        return false;
    const bool inRange = ClampCutoff(n, fc);
    WarpPoles(n, fc, poles);

    // With z = (2 + s) / (2 - s): |z|^2 = |2 + s|^2 / |2 - s|^2 and |1 - z|^2 = 4 |s|^2 / |2 - s|^2,
    // formed from s so that a pole close to z = 1 keeps its distance from it.
    int stage = 0;
    if (n % 2 != 0) {
        const double s = poles[n / 2].re; // the real pole, at 180 degrees
        sections[stage++] = {-s / (2.0 - s), 0.0};
    }
    for (int i = n / 2 - 1; i >= 0; --i) {
        const Complex s = poles[i]; // its conjugate is poles[n - 1 - i]
        const double d = (2.0 - s.re) * (2.0 - s.re) + s.im * s.im;
        sections[stage++] = {(s.re * s.re + s.im * s.im) / d, ((2.0 + s.re) * (2.0 + s.re) + s.im * s.im) / d};
    }
    return inRange;
}

bool computeButterworth(int n, float fc, float* a, float* b, float& gain) {
    return computeCommon(n, 0.0f, fc, a, b, gain);
}

bool computeChebyshev(int n, float ripple, float fc, float* a, float* b, float& gain) {
    return computeCommon(n, ripple, fc, a, b, gain);
}

void normaliseDcGain(int n, float* a, float& gain) {
    for (int i = 0; i <= n; ++i)
        a[i] = a[i] / gain;
    gain = 1.0f;
}

void expandCoeffs(const Complex* roots, int n, Complex* out) {
    out[0] = {1.0, 0.0};
    for (int k = 1; k <= n; ++k)
        out[k] = {0.0, 0.0};
    for (int i = 0; i < n; ++i) {
        const Complex c{-roots[i].re, -roots[i].im};
        for (int k = n; k >= 1; --k)
            out[k] = Add(out[k - 1], Multiply(out[k], c));
        out[0] = Multiply(out[0], c);
    }
}

Complex evalAt1(const Complex* coeffs, int n) {
    Complex sum{0.0, 0.0};
    for (int i = 0; i <= n; ++i)
        sum = Add(sum, coeffs[i]);
    return sum;
}

} // namespace QndlTidelockGlobals
