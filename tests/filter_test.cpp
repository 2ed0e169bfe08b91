#include <cmath>
#include <algorithm>
#include <complex>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/dsp/FilterDesign.h"
#include "plugins/dsp/IirEvaluator.h"
#include "plugins/dsp/PhaseLockedLoop.h"

using namespace QndlTidelockGlobals;

namespace {

constexpr double kPi = 3.14159265358979323846;
using Cplx = std::complex<double>;

template <int N>
FilterCoefficients<N> Design(float ripple, float fc, bool* inRange = nullptr)
{
    FilterCoefficients<N> c;
    const bool ok = c.Design(ripple, fc);
    if (inRange != nullptr) *inRange = ok;
    return c;
}

// Response of the direct-form set at z = e^{j w}, in double: sum a z^k / (z^N - sum b z^k).
template <int N>
Cplx Response(const FilterCoefficients<N>& c, double w)
{
    const Cplx z = std::polar(1.0, w);
    Cplx num = 0.0;
    Cplx den = std::pow(z, N);
    for (int k = 0; k <= N; ++k) num += static_cast<double>(c.data()[k]) * std::pow(z, k);
    for (int k = 0; k < N; ++k) den -= static_cast<double>(c.data()[N + 1 + k]) * std::pow(z, k);
    return num / den;
}

// Independent design in extended precision: analogue poles from their angles, Chebyshev spread,
// pre-warp, bilinear map.
using LCplx = std::complex<long double>;
std::vector<LCplx> DigitalPoles(int n, float ripple, float fc)
{
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<LCplx> zPoles;
    const long double eps = std::sqrt(std::pow(10.0L, -0.1L * ripple) - 1.0L);
    const long double spread = ripple < 0.0f ? std::asinh(1.0L / eps) / n : 0.0L;
    for (int j = 0; j < 2 * n; ++j) {
        const long double theta = (n % 2 == 0 ? j + 0.5L : j) * pi / n;
        if (std::cos(theta) >= 0.0L) continue;
        LCplx s(std::cos(theta), std::sin(theta));
        if (ripple < 0.0f) s = LCplx(s.real() * std::sinh(spread), s.imag() * std::cosh(spread));
        s *= 2.0L * std::tan(pi * fc);
        zPoles.push_back((2.0L + s) / (2.0L - s));
    }
    return zPoles;
}

// prod (z + 1) / (z - p), scaled to 1 at z = 1.
LCplx DesignResponse(const std::vector<LCplx>& zPoles, long double w)
{
    const LCplx z = std::polar(1.0L, w);
    LCplx h = 1.0L;
    for (const LCplx& p : zPoles) h *= (z + 1.0L) / (z - p) * ((1.0L - p) / 2.0L);
    return h;
}

// The cascade as its stages' recursions read (in z^-1, u = 1 / z):
//   first order:  y = y1 + g (x + x1 - 2 y1)                  H = g (1 + u) / (1 - (1 - 2g) u)
//   second order: y = y1 + g (x + 2 x1 + x2 - 4 y1) + a2 (y1 - y2)
//                                                             H = g (1 + u)^2 / (1 - (1 - 4g + a2) u + a2 u^2)
LCplx CascadeResponse(const FilterSection* s, int n, long double w)
{
    const LCplx u = std::polar(1.0L, -w);
    LCplx h = 1.0L;
    for (int k = 0; k < FilterSectionCount(n); ++k) {
        const long double g = s[k].gain;
        const long double a2 = s[k].a2;
        if (n % 2 != 0 && k == 0)
            h *= g * (1.0L + u) / (1.0L - (1.0L - 2.0L * g) * u);
        else
            h *= g * (1.0L + u) * (1.0L + u) / (1.0L - (1.0L - 4.0L * g + a2) * u + a2 * u * u);
    }
    return h;
}

// Runs `samples` of a constant `level` through a fresh evaluator of the design; returns the float
// output and, in `settled`, the last stage's output before rounding to single precision.
template <int N>
float RunConstant(float ripple, float fc, float level, int samples, double& settled)
{
    const FilterCoefficients<N> c = Design<N>(ripple, fc);
    IirEvaluator<N> eval;
    eval.coefficients = &c;
    float out = 0.0f;
    for (int i = 0; i < samples; ++i) out = eval.Eval(level);
    settled = eval.y[IirEvaluator<N>::kSections - 1][0];
    return out;
}

} // namespace

TEST(FilterDesign, PrototypePoleAngles)
{
    struct Case {
        int n;
        std::vector<double> degrees;
    };
    const Case cases[] = {
        {10, {99, 117, 135, 153, 171, 189, 207, 225, 243, 261}},
        {5, {108, 144, 180, 216, 252}},
        {2, {135, 225}},
        {1, {180}},
    };
    for (const Case& c : cases) {
        Complex poles[kMaxFilterOrder];
        ASSERT_TRUE(computePrototypePoles(c.n, 0.0f, poles));
        for (int i = 0; i < c.n; ++i) {
            const double angle = c.degrees[i] * kPi / 180.0;
            EXPECT_NEAR(poles[i].re, std::cos(angle), 1e-12) << c.n << " pole " << i;
            EXPECT_NEAR(poles[i].im, std::sin(angle), 1e-12) << c.n << " pole " << i;
        }
    }
    Complex poles[kMaxFilterOrder];
    EXPECT_FALSE(computePrototypePoles(0, 0.0f, poles));
    EXPECT_FALSE(computePrototypePoles(kMaxFilterOrder + 1, 0.0f, poles));
}

TEST(FilterDesign, ChebyshevPolesAndRipple)
{
    const double epsilon = std::sqrt(std::pow(10.0, 0.1) - 1.0);
    EXPECT_NEAR(epsilon, 0.5088, 1e-4);
    const double spread = std::asinh(1.0 / epsilon) / 5.0;
    Complex poles[kMaxFilterOrder];
    ASSERT_TRUE(computePrototypePoles(5, -1.0f, poles));
    for (int i = 0; i < 5; ++i) {
        const double angle = (108.0 + 36.0 * i) * kPi / 180.0;
        EXPECT_NEAR(poles[i].re, std::cos(angle) * std::sinh(spread), 1e-12) << i;
        EXPECT_NEAR(poles[i].im, std::sin(angle) * std::cosh(spread), 1e-12) << i;
    }

    // The pass band of the normalised design swings between 0 and -1 dB.
    const float fc = 1.0f / 22.4f;
    const FilterCoefficients<5> c = Design<5>(-1.0f, fc);
    double lowest = 0.0;
    double highest = -100.0;
    for (int i = 0; i <= 2000; ++i) {
        const double w = 2.0 * kPi * fc * i / 2000.0;
        const double db = 20.0 * std::log10(std::abs(Response(c, w)));
        lowest = std::min(lowest, db);
        highest = std::max(highest, db);
    }
    EXPECT_NEAR(highest, 0.0, 1e-3);
    // Rounding b to single precision deepens the trough of this narrow filter to 1.053 dB.
    EXPECT_NEAR(lowest, -1.0, 0.06);

    // The cascade the evaluators run keeps the design's ripple: 0 dB at its peaks, -1 dB in its
    // troughs.
    lowest = 0.0;
    highest = -100.0;
    for (int i = 0; i <= 20000; ++i) {
        const double w = 2.0 * kPi * fc * i / 20000.0;
        const double db = 20.0 * std::log10(std::abs(CascadeResponse(c.sections, 5, w)));
        lowest = std::min(lowest, db);
        highest = std::max(highest, db);
    }
    EXPECT_NEAR(highest, 0.0, 1e-9);
    EXPECT_NEAR(lowest, -1.0, 1e-6);
}

TEST(FilterDesign, ExpandCoeffs)
{
    struct Case {
        std::vector<Complex> roots;
        std::vector<Complex> expected;
    };
    const Case cases[] = {
        {{{1, 0}}, {{-1, 0}, {1, 0}}},
        {{{1, 0}, {-1, 0}}, {{-1, 0}, {0, 0}, {1, 0}}},
        {{{0, 1}, {0, -1}}, {{1, 0}, {0, 0}, {1, 0}}},
        {{{-1, 0}, {-1, 0}, {-1, 0}}, {{1, 0}, {3, 0}, {3, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.roots.size());
        std::vector<Complex> out(n + 1);
        expandCoeffs(c.roots.data(), n, out.data());
        for (int k = 0; k <= n; ++k) {
            EXPECT_NEAR(out[k].re, c.expected[k].re, 1e-15) << n << " " << k;
            EXPECT_NEAR(out[k].im, c.expected[k].im, 1e-15) << n << " " << k;
        }
    }

    // Arbitrary complex roots: the expansion evaluates to the product of (z - r).
    const Complex roots[4] = {{0.3, 0.4}, {-0.7, 0.1}, {0.9, -0.2}, {0.05, 0.0}};
    Complex out[5];
    expandCoeffs(roots, 4, out);
    for (const Cplx z : {Cplx(1.0, 0.0), Cplx(-0.4, 0.8), Cplx(2.0, -1.0)}) {
        Cplx product = 1.0;
        for (const Complex& r : roots) product *= z - Cplx(r.re, r.im);
        Cplx poly = 0.0;
        for (int k = 4; k >= 0; --k) poly = poly * z + Cplx(out[k].re, out[k].im);
        EXPECT_NEAR(std::abs(poly - product), 0.0, 1e-14);
        if (z == Cplx(1.0, 0.0)) {
            const Complex at1 = evalAt1(out, 4);
            EXPECT_NEAR(at1.re, product.real(), 1e-14);
            EXPECT_NEAR(at1.im, product.imag(), 1e-14);
        }
    }
}

TEST(FilterDesign, CoefficientsMatchADoublePrecisionBilinearDesign)
{
    struct Case {
        int n;
        float ripple;
        float fc;
    };
    const Case cases[] = {{10, 0.0f, 0.117f}, {5, -1.0f, 1.0f / 24.0f}, {4, 0.0f, 0.25f}, {3, -0.5f, 0.1f}};
    for (const Case& c : cases) {
        std::vector<LCplx> den{1.0L};
        for (const LCplx& p : DigitalPoles(c.n, c.ripple, c.fc)) {
            std::vector<LCplx> next(den.size() + 1, 0.0L);
            for (size_t k = 0; k < den.size(); ++k) {
                next[k + 1] += den[k];
                next[k] -= den[k] * p;
            }
            den = next;
        }
        std::vector<float> a(c.n + 1);
        std::vector<float> b(c.n);
        float gain = 0.0f;
        ASSERT_TRUE(computeCommon(c.n, c.ripple, c.fc, a.data(), b.data(), gain));
        double binomial = 1.0;
        double sumA = 0.0;
        double sumB = 0.0;
        for (int k = 0; k <= c.n; ++k) {
            EXPECT_NEAR(a[k], binomial, binomial * 1e-7) << c.n << " a" << k;
            sumA += a[k];
            binomial = binomial * (c.n - k) / (k + 1);
        }
        for (int k = 0; k < c.n; ++k) {
            const double want = -static_cast<double>(den[k].real());
            EXPECT_NEAR(b[k], want, 1e-6 * std::max(1.0, std::abs(want))) << c.n << " b" << k;
            sumB += b[k];
        }
        EXPECT_NEAR(gain, sumA / (1.0 - sumB), 1e-6 * gain) << c.n;  // DC gain of the rounded set
    }
}

// The cascade is the same design: its response matches the independent one over the whole band,
// at every order, both families and the ends of the cut-off range.
TEST(FilterDesign, SectionsAreTheDesignsPolesAndZeros)
{
    const float cutoffs[] = {1e-3f, 1.0f / 24.0f, 1.0f / 22.4f, 0.068f, 0.117f, 0.3f, 0.49f};
    for (int n = 1; n <= kMaxFilterOrder; ++n) {
        for (float ripple : {0.0f, -1.0f, -0.5f}) {
            for (float fc : cutoffs) {
                FilterSection sections[kMaxFilterOrder];
                ASSERT_TRUE(computeSections(n, ripple, fc, sections)) << n << " " << fc;
                const std::vector<LCplx> poles = DigitalPoles(n, ripple, fc);
                long double worst = 0.0L;
                for (int i = 0; i <= 400; ++i) {
                    // Dense near the cut-off, where the response moves fastest.
                    const long double edge = 2.0L * fc;
                    const long double f =
                        std::min(0.5L, i <= 200 ? edge * i / 200 : edge + (0.5L - edge) * (i - 200) / 200);
                    const long double w = 2.0L * static_cast<long double>(kPi) * f;
                    const LCplx want = DesignResponse(poles, w);
                    const long double error = std::abs(CascadeResponse(sections, n, w) - want);
                    worst = std::max(worst, error / std::max(1e-3L, std::abs(want)));
                }
                EXPECT_LT(worst, 1e-9) << "order " << n << " ripple " << ripple << " fc " << fc;
            }
        }
    }
}

// Every stage is stable (its poles inside the unit circle, by the Jury conditions on the
// recursion's own coefficients) for every order and cut-off across the accepted range.
TEST(FilterDesign, SectionsAreStableForEveryCutOff)
{
    float lowest = 0.0f;
    float highest = 0.0f;
    FilterCutoffRange(kMaxFilterOrder, lowest, highest);
    std::vector<float> cutoffs{lowest, highest, std::nextafter(highest, 0.0f), 1.0f / 24.0f, 1.0f / 22.4f, 0.068f};
    for (int i = 0; i <= 3000; ++i)
        cutoffs.push_back(static_cast<float>(lowest * std::pow(static_cast<double>(highest) / lowest, i / 3000.0)));
    int unstable = 0;
    for (int n = 1; n <= kMaxFilterOrder; ++n) {
        for (float ripple : {0.0f, -1.0f, -3.0f}) {
            for (float fc : cutoffs) {
                FilterSection s[kMaxFilterOrder];
                computeSections(n, ripple, fc, s);
                for (int k = 0; k < FilterSectionCount(n); ++k) {
                    const long double g = s[k].gain;
                    const long double a2 = s[k].a2;
                    const bool stable = n % 2 != 0 && k == 0
                                            ? g > 0.0L && g < 1.0L  // pole 1 - 2g inside (-1, 1)
                                            : a2 < 1.0L && 4.0L * g > 0.0L && 2.0L + 2.0L * a2 - 4.0L * g > 0.0L;
                    if (!stable && unstable++ < 10)
                        ADD_FAILURE() << "order " << n << " ripple " << ripple << " fc " << fc << " stage " << k;
                }
            }
        }
    }
    EXPECT_EQ(unstable, 0);
}

TEST(FilterDesign, CutOffsOutsideTheUsableRangeAreClamped)
{
    float lowest = 0.0f;
    float highest = 0.0f;
    for (int n = 1; n <= kMaxFilterOrder; ++n) {
        FilterCutoffRange(n, lowest, highest);
        EXPECT_EQ(lowest, 1e-3f) << n;
        EXPECT_EQ(highest, 0.49f) << n;
    }
    struct Case {
        int n;
        float fc;
        float clampedTo;
    };
    const Case cases[] = {
        {10, 0.0f, 1e-3f},   {10, -0.3f, 1e-3f}, {10, NAN, 1e-3f},  {10, 9e-4f, 1e-3f},    {10, -INFINITY, 1e-3f},
        {10, 0.491f, 0.49f}, {10, 0.5f, 0.49f},  {10, 0.7f, 0.49f}, {10, INFINITY, 0.49f}, {5, 1e-5f, 1e-3f},
        {5, 0.5f, 0.49f},    {5, 1.0f, 0.49f},   {1, -1.0f, 1e-3f}, {1, 2.0f, 0.49f},
    };
    for (const Case& c : cases) {
        float a[11], b[10], gain = 0.0f;
        float ra[11], rb[10], rgain = 0.0f;
        EXPECT_FALSE(computeButterworth(c.n, c.fc, a, b, gain)) << c.n << " " << c.fc;
        EXPECT_TRUE(computeButterworth(c.n, c.clampedTo, ra, rb, rgain)) << c.n << " " << c.clampedTo;
        for (int k = 0; k <= c.n; ++k) EXPECT_EQ(a[k], ra[k]) << c.fc;
        for (int k = 0; k < c.n; ++k) EXPECT_EQ(b[k], rb[k]) << c.fc;
        EXPECT_EQ(gain, rgain) << c.fc;
        EXPECT_TRUE(std::isfinite(gain) && gain > 0.0f) << c.fc;

        FilterSection s[kMaxFilterOrder];
        FilterSection rs[kMaxFilterOrder];
        EXPECT_FALSE(computeSections(c.n, -1.0f, c.fc, s)) << c.n << " " << c.fc;
        EXPECT_TRUE(computeSections(c.n, -1.0f, c.clampedTo, rs)) << c.n << " " << c.clampedTo;
        for (int k = 0; k < FilterSectionCount(c.n); ++k) {
            EXPECT_EQ(s[k].gain, rs[k].gain) << c.fc;
            EXPECT_EQ(s[k].a2, rs[k].a2) << c.fc;
        }
    }
    bool inRange = true;
    Design<10>(0.0f, 0.6f, &inRange);
    EXPECT_FALSE(inRange);
    Design<10>(0.0f, 0.49f, &inRange);
    EXPECT_TRUE(inRange);

    // At the edges of the range and in between the filters stay bounded under a full-scale square
    // wave: at most the sum of the impulse response's magnitudes, which its ringing keeps below 3.
    for (float ripple : {0.0f, -1.0f}) {
        for (float fc : {1e-3f, 0.01f, 0.068f, 0.25f, 0.42f, 0.49f}) {
            const FilterCoefficients<10> c = Design<10>(ripple, fc);
            IirEvaluator<10> eval;
            eval.coefficients = &c;
            float peak = 0.0f;
            for (int i = 0; i < 200000; ++i)
                peak = std::max(peak, std::fabs(eval.Eval(i % 2000 < 1000 ? 1.0f : -1.0f)));
            EXPECT_LT(peak, 3.0f) << ripple << " " << fc;
        }
    }
    FilterSection untouched[kMaxFilterOrder] = {{-5.0, -5.0}};
    float a[20];
    float b[20];
    float gain = -5.0f;
    EXPECT_FALSE(computeButterworth(0, 0.1f, a, b, gain));
    EXPECT_FALSE(computeChebyshev(kMaxFilterOrder + 1, -1.0f, 0.1f, a, b, gain));
    EXPECT_FALSE(computeSections(0, 0.0f, 0.1f, untouched));
    EXPECT_FALSE(computeSections(kMaxFilterOrder + 1, 0.0f, 0.1f, untouched));
    EXPECT_EQ(gain, -5.0f);
    EXPECT_EQ(untouched[0].gain, -5.0);
}

// Unity gain at 0 Hz: a settled constant input comes out as exactly that input, for the orders the
// plug-ins use and others, both families, across the cut-off range and over input levels from the
// tiniest to the largest floats. The requirement: the last stage's settled output (double) within
// half a single-precision step of the input, so that its rounding gives the input back. Beside each
// case, the largest settled error measured over the levels, relative to the input.
TEST(IirEvaluator, SettledDcInputComesOutExactly)
{
    using Run = float (*)(float, float, float, int, double&);
    struct Case {
        const char* name;
        Run run;
        float ripple;
        float fc;
        int samples;  // beyond the slowest pole's ringing
    };
    const Case cases[] = {
        {"Chebyshev 5 at 1/22.4 (Dunnet)", &RunConstant<5>, -1.0f, 1.0f / 22.4f, 20000},  // measured 2.9e-15
        {"Chebyshev 5 at 1/24 (Fenrow)", &RunConstant<5>, -1.0f, 1.0f / 24.0f, 20000},  // measured 7.8e-16
        {"Butterworth 10 at 0.068", &RunConstant<10>, 0.0f, 0.068f, 20000},  // measured 1.3e-15
        {"Butterworth 10 at 0.117", &RunConstant<10>, 0.0f, 0.117f, 20000},  // measured 1.0e-15
        {"Butterworth 10 at 0.42", &RunConstant<10>, 0.0f, 0.42f, 20000},  // measured 1.5e-15
        {"Butterworth 10 at 0.49", &RunConstant<10>, 0.0f, 0.49f, 40000},  // measured 1.7e-14
        {"Chebyshev 10 at 0.49", &RunConstant<10>, -1.0f, 0.49f, 40000},  // measured 3.1e-13
        {"Chebyshev 10 at 0.01", &RunConstant<10>, -1.0f, 0.01f, 60000},  // measured 8.9e-13
        {"Butterworth 1 at 0.2", &RunConstant<1>, 0.0f, 0.2f, 2000},  // measured 2.2e-16
        {"Chebyshev 3 at 0.3", &RunConstant<3>, -0.5f, 0.3f, 2000},  // measured 2.2e-16
        {"Butterworth 10 at 1e-3", &RunConstant<10>, 0.0f, 1e-3f, 100000},  // measured 1.3e-11
        {"Chebyshev 10 at 1e-3", &RunConstant<10>, -1.0f, 1e-3f, 200000},  // measured 1.2e-10
        {"Chebyshev 5 at 1e-3", &RunConstant<5>, -1.0f, 1e-3f, 100000},  // measured 1.2e-11
    };
    constexpr float kLargest = std::numeric_limits<float>::max();
    const float levels[] = {1.0f,   -1.0f,  0.8f,  -0.8f,   0.37f,        -2048.0f / 2047.0f, 1e-40f,
                            -3e-20f, 12.5f, 1e30f, kLargest, -kLargest, 0.0f};
    for (const Case& c : cases) {
        for (float level : levels) {
            double settled = 0.0;
            const float out = c.run(c.ripple, c.fc, level, c.samples, settled);
            EXPECT_EQ(out, level) << c.name;
            if (level != 0.0f) {
                EXPECT_LT(std::fabs(settled / level - 1.0), 0x1p-25) << c.name << " " << level;
            }
        }
    }

    // The CV Input's filter at both ends of its cut-offs, stepping through the input of every
    // 12-bit code level (the value that trunc(x * 2047 + 2048.5) maps to the middle of code c):
    // each settles on its code.
    for (float fc : {0.068f, 0.49f}) {
        const FilterCoefficients<10> coeffs = Design<10>(0.0f, fc);
        ButterworthEvaluator<10> eval;
        eval.coefficients = &coeffs;
        int wrong = 0;
        for (int code = 0; code <= 4095; ++code) {
            const float level = static_cast<float>((code - 2048) / 2047.0);
            float out = 0.0f;
            for (int i = 0; i < 1000; ++i) out = eval.Eval(level);
            wrong += static_cast<int>(out * 2047.0f + 2048.5f) != code;
        }
        EXPECT_EQ(wrong, 0) << fc;
    }
}

// The evaluator runs the design itself: against a direct form of the independent design in
// extended precision, its output differs only by its rounding to single precision.
TEST(IirEvaluator, MatchesAnExtendedPrecisionRunOfTheDesign)
{
    struct Case {
        const char* name;
        int n;
        float ripple;
        float fc;
    };
    const Case cases[] = {
        {"Butterworth 10 at 0.117", 10, 0.0f, 0.117f}, {"Chebyshev 5 at 1/24", 5, -1.0f, 1.0f / 24.0f},
        {"Chebyshev 5 at 1/22.4", 5, -1.0f, 1.0f / 22.4f}, {"Butterworth 10 at 0.068", 10, 0.0f, 0.068f},
        {"Chebyshev 10 at 0.3", 10, -1.0f, 0.3f},
    };
    std::vector<float> input(3000);
    for (size_t t = 0; t < input.size(); ++t)
        input[t] = t < 1000 ? 1.0f : t < 2000 ? ((t % 97) < 48 ? 0.8f : -0.3f) : static_cast<float>(std::sin(0.05 * t));
    for (const Case& c : cases) {
        // Direct form I in long double: num = binomials, den from the poles, scaled to 1 at z = 1.
        std::vector<LCplx> den{1.0L};
        long double dcScale = 1.0L;
        for (const LCplx& p : DigitalPoles(c.n, c.ripple, c.fc)) {
            std::vector<LCplx> next(den.size() + 1, 0.0L);
            for (size_t k = 0; k < den.size(); ++k) {
                next[k + 1] += den[k];
                next[k] -= den[k] * p;
            }
            den = next;
            dcScale *= std::abs(1.0L - p) / 2.0L;
        }
        std::vector<long double> num(c.n + 1);
        long double binomial = 1.0L;
        for (int k = 0; k <= c.n; ++k) {
            num[k] = binomial * dcScale;
            binomial = binomial * (c.n - k) / (k + 1);
        }
        std::vector<long double> x(c.n + 1, 0.0L);
        std::vector<long double> y(c.n + 1, 0.0L);
        double worst = 0.0;
        double overshoot = 0.0;
        auto check = [&](auto& eval) {
            for (float v : input) {
                x.erase(x.begin());
                x.push_back(v);
                long double acc = 0.0L;
                for (int k = 0; k <= c.n; ++k) acc += num[k] * x[static_cast<size_t>(k)];
                for (int k = 0; k < c.n; ++k) acc -= den[static_cast<size_t>(k)].real() * y[static_cast<size_t>(k) + 1];
                y.erase(y.begin());
                y.push_back(acc);
                const double ref = static_cast<double>(acc);
                worst = std::max(worst, std::fabs(eval.Eval(v) - ref) / std::max(1.0, std::fabs(ref)));
                overshoot = std::max(overshoot, ref);
            }
        };
        if (c.n == 5) {
            const FilterCoefficients<5> coeffs = Design<5>(c.ripple, c.fc);
            IirEvaluator<5> eval;
            eval.coefficients = &coeffs;
            check(eval);
        } else {
            const FilterCoefficients<10> coeffs = Design<10>(c.ripple, c.fc);
            IirEvaluator<10> eval;
            eval.coefficients = &coeffs;
            check(eval);
        }
        EXPECT_LT(worst, 0x1p-24 + 1e-12) << c.name;  // one rounding to single precision
        EXPECT_GT(overshoot, 1.0) << c.name;  // these designs ring above their final value
    }
}

// The stages' recursions over the histories, with arbitrary coefficients: a first-order stage
// then a second-order one (order 3), against the plain recursions in long double.
TEST(IirEvaluator, CascadeOfItsStages)
{
    FilterCoefficients<3> c;
    c.sections[0] = {0.2, 0.0};
    c.sections[1] = {0.05, 0.6};
    ChebyshevEvaluator<3> eval;
    eval.coefficients = &c;
    const float in[8] = {1.0f, -0.5f, 0.25f, 2.0f, 0.0f, 0.0f, -1.0f, 0.3f};
    long double x[3] = {0, 0, 0};  // newest first
    long double u[3] = {0, 0, 0};  // first stage's outputs
    long double y[3] = {0, 0, 0};
    const long double g0 = 0.2L, g1 = 0.05L, a2 = 0.6L;
    for (float v : in) {
        x[2] = x[1], x[1] = x[0], x[0] = v;
        u[2] = u[1], u[1] = u[0];
        u[0] = g0 * (x[0] + x[1]) + (1.0L - 2.0L * g0) * u[1];
        y[2] = y[1], y[1] = y[0];
        y[0] = g1 * (u[0] + 2.0L * u[1] + u[2]) + (1.0L - 4.0L * g1 + a2) * y[1] - a2 * y[2];
        EXPECT_NEAR(eval.Eval(v), static_cast<double>(y[0]), 1e-7) << v;
    }
    EXPECT_EQ(eval.x[0], static_cast<double>(0.3f));
    EXPECT_NEAR(eval.y[0][0], static_cast<double>(u[0]), 1e-15);
    eval.Clear();
    EXPECT_EQ(eval.x[0], 0.0);
    EXPECT_EQ(eval.x[1], 0.0);
    for (const auto& stage : eval.y) {
        EXPECT_EQ(stage[0], 0.0);
        EXPECT_EQ(stage[1], 0.0);
    }
}

// A non-finite input reads as 0: the output and every history stay finite and match a run with 0
// in its place. Ringing on the largest floats stays within the float range.
TEST(IirEvaluator, NonFiniteInputsReadAsZero)
{
    const FilterCoefficients<10> c = Design<10>(0.0f, 0.117f);
    IirEvaluator<10> eval;
    IirEvaluator<10> zeros;
    eval.coefficients = &c;
    zeros.coefficients = &c;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float in[] = {0.5f, nan, 0.25f, inf, -inf, -0.75f, nan, 1.0f};
    for (int t = 0; t < 400; ++t) {
        const float v = in[t % 8];
        const float out = eval.Eval(v);
        EXPECT_EQ(out, zeros.Eval(std::isfinite(v) ? v : 0.0f)) << t;
    }
    const float largest = std::numeric_limits<float>::max();
    for (int t = 0; t < 4000; ++t) {
        const float out = eval.Eval((t / 50) % 2 ? largest : -largest);
        ASSERT_TRUE(std::isfinite(out)) << t;
    }
    for (double v : eval.x) EXPECT_TRUE(std::isfinite(v));
    for (const auto& stage : eval.y) EXPECT_TRUE(std::isfinite(stage[0]) && std::isfinite(stage[1]));
}

TEST(PhaseLockedLoop, CoefficientsMatchTheLoopFilter)
{
    struct Case {
        float sampleRate;
        float centre;
        float tau1;
        float tau2;
    };
    const Case cases[] = {{48000.0f, 17000.0f, 1e-5f, 0.1f}, {44100.0f, 16000.0f, 1e-7f, 0.001f},
                          {96000.0f, 18000.0f, 1e-4f, 1.0f}};
    for (const Case& c : cases) {
        PhaseLockedLoop pll;
        ASSERT_TRUE(pll.computeCoeffs(c.sampleRate, c.centre, c.tau1, c.tau2));
        const double w = std::tan(1.0 / (2.0 * c.sampleRate * static_cast<double>(c.tau2)));
        const double p = (1.0 - w) / (1.0 + w);
        const double k = 2.0 * c.tau2 / (static_cast<double>(c.tau1) * (1.0 + p));
        EXPECT_NEAR(pll.loopGain, k, k * 1e-12);
        EXPECT_EQ(pll.errorFeedback, static_cast<double>(static_cast<float>(-p)));
        EXPECT_NEAR(pll.omegaCentre, 2.0 * kPi * c.centre, 1e-9);
        EXPECT_NEAR(pll.samplePeriod, 1.0 / c.sampleRate, 1e-18);
        EXPECT_EQ(pll.sampleRate, c.sampleRate);
        EXPECT_EQ(pll.tau2, c.tau2);
    }

    PhaseLockedLoop pll;
    ASSERT_TRUE(pll.computeCoeffs(48000.0f, 17000.0f, 1e-5f, 0.1f));
    EXPECT_NEAR(-pll.errorFeedback, 0.99979, 1e-5);
    EXPECT_NEAR(pll.loopGain, 1e4, 2.0);

    const float bad[][4] = {{0.0f, 17000.0f, 1e-5f, 0.1f}, {48000.0f, 17000.0f, 0.0f, 0.1f},
                            {48000.0f, 17000.0f, 1e-5f, -1.0f}, {NAN, 17000.0f, 1e-5f, 0.1f},
                            {48000.0f, NAN, 1e-5f, 0.1f}};
    for (const auto& b : bad) {
        PhaseLockedLoop kept = pll;
        EXPECT_FALSE(kept.computeCoeffs(b[0], b[1], b[2], b[3]));
        EXPECT_EQ(kept.loopGain, pll.loopGain);
        EXPECT_EQ(kept.sampleRate, pll.sampleRate);
    }
}
