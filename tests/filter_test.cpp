#include <cmath>
#include <complex>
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
    const bool ok = computeCommon(N, ripple, fc, c.a(), c.b(), c.gain());
    if (inRange != nullptr) *inRange = ok;
    normaliseDcGain(N, c.a(), c.gain());
    return c;
}

// Response of the coefficient set at z = e^{j w}, in double: sum a z^k / (z^N - sum b z^k).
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

// Output after `samples` steps of a constant input 1 through the single-precision evaluator.
template <int N>
float SettledStep(const FilterCoefficients<N>& c, int samples, float level)
{
    IirEvaluator<N> eval;
    eval.coefficients = c.data();
    float y = 0.0f;
    for (int i = 0; i < samples; ++i) y = eval.Eval(level);
    return y;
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
    // Independent design: analogue poles from the angles, pre-warp, bilinear map, expansion.
    struct Case {
        int n;
        float ripple;
        float fc;
    };
    const Case cases[] = {{10, 0.0f, 0.117f}, {5, -1.0f, 1.0f / 24.0f}, {4, 0.0f, 0.25f}, {3, -0.5f, 0.1f}};
    for (const Case& c : cases) {
        std::vector<Cplx> zPoles;
        const double eps = std::sqrt(std::pow(10.0, -0.1 * c.ripple) - 1.0);
        const double spread = c.ripple < 0.0f ? std::asinh(1.0 / eps) / c.n : 0.0;
        for (int j = 0; j < 2 * c.n; ++j) {
            const double theta = (c.n % 2 == 0 ? j + 0.5 : j) * kPi / c.n;
            if (std::cos(theta) >= 0.0) continue;
            Cplx s(std::cos(theta), std::sin(theta));
            if (c.ripple < 0.0f) s = Cplx(s.real() * std::sinh(spread), s.imag() * std::cosh(spread));
            s *= 2.0 * std::tan(kPi * c.fc);
            zPoles.push_back((2.0 + s) / (2.0 - s));
        }
        std::vector<Cplx> den{1.0};
        for (const Cplx& p : zPoles) {
            std::vector<Cplx> next(den.size() + 1, 0.0);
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
            EXPECT_NEAR(b[k], -den[k].real(), 1e-6 * std::max(1.0, std::abs(den[k].real()))) << c.n << " b" << k;
            sumB += b[k];
        }
        EXPECT_NEAR(gain, sumA / (1.0 - sumB), 1e-6 * gain) << c.n;  // DC gain of the rounded set
    }
}

TEST(FilterDesign, SettledDcGainAtTheCutOffsInUse)
{
    // The combiners' Chebyshev filters at 1/22.4 and 1/24 and the CV Input's Butterworth over its
    // range. The coefficient set itself has unit DC gain (checked in double); the single-precision
    // recursion then settles within 1e-4 where its rounding allows. Where it cannot, the bound is
    // the worst settled error measured over the input levels below, with a quarter of margin.
    struct Case {
        const char* name;
        int n;
        float fc;
        double tolerance;
    };
    const Case cases[] = {
        {"Chebyshev 5 at 1/22.4 (measured 2.52e-3)", 5, 1.0f / 22.4f, 3.2e-3},
        {"Chebyshev 5 at 1/24 (measured 3.90e-3)", 5, 1.0f / 24.0f, 4.9e-3},
        {"Butterworth 10 at 0.068 (measured 5.12e-2)", 10, 0.068f, 6.4e-2},
        {"Butterworth 10 at 0.117 (measured 2.22e-4)", 10, 0.117f, 2.8e-4},
        {"Butterworth 10 at 0.15", 10, 0.15f, 1e-4},
        {"Butterworth 10 at 0.2", 10, 0.2f, 1e-4},
        {"Butterworth 10 at 0.3", 10, 0.3f, 1e-4},
        {"Butterworth 10 at 0.35", 10, 0.35f, 1e-4},
        {"Butterworth 10 at 0.4 (measured 8.01e-4)", 10, 0.4f, 1.0e-3},
        {"Butterworth 10 at 0.42 (measured 7.81e-3)", 10, 0.42f, 9.8e-3},
    };
    const float levels[] = {1.0f, 0.37f, -0.8f, 0.05f};
    for (const Case& c : cases) {
        double dcOfSet = 0.0;
        double worst = 0.0;
        if (c.n == 5) {
            const FilterCoefficients<5> coeffs = Design<5>(-1.0f, c.fc);
            dcOfSet = std::abs(Response(coeffs, 0.0));
            for (float level : levels) worst = std::max(worst, std::fabs(SettledStep(coeffs, 60000, level) / level - 1.0));
        } else {
            const FilterCoefficients<10> coeffs = Design<10>(0.0f, c.fc);
            dcOfSet = std::abs(Response(coeffs, 0.0));
            for (float level : levels) worst = std::max(worst, std::fabs(SettledStep(coeffs, 60000, level) / level - 1.0));
        }
        EXPECT_NEAR(dcOfSet, 1.0, 1e-6) << c.name;
        EXPECT_LT(worst, c.tolerance) << c.name;
    }
}

TEST(FilterDesign, StepResponseMatchesADoublePrecisionRunOfTheSameCoefficients)
{
    const FilterCoefficients<10> c = Design<10>(0.0f, 0.117f);
    IirEvaluator<10> eval;
    eval.coefficients = c.data();
    std::vector<double> x(11, 0.0);
    std::vector<double> y(11, 0.0);
    double overshoot = 0.0;
    for (int t = 0; t < 400; ++t) {
        x.erase(x.begin());
        x.push_back(1.0);
        double acc = 0.0;
        for (int k = 0; k <= 10; ++k) acc += c.data()[k] * x[k];
        for (int k = 0; k < 10; ++k) acc += c.data()[11 + k] * y[k + 1];
        y.erase(y.begin());
        y.push_back(acc);
        const float out = eval.Eval(1.0f);
        // Single-precision rounding in the order-10 recursion: measured at most 4.8e-4.
        ASSERT_NEAR(out, acc, 6e-4) << t;
        overshoot = std::max(overshoot, acc);
    }
    EXPECT_GT(overshoot, 1.0);  // an order-10 Butterworth rings above its final value
    EXPECT_NEAR(y.back(), 1.0, 1e-6);
}

TEST(FilterDesign, CutOffsOutsideTheUsableRangeAreClamped)
{
    struct Case {
        int n;
        float fc;
        float clampedTo;
    };
    const Case cases[] = {
        {10, 0.0f, 0.06f},  {10, -0.3f, 0.06f}, {10, NAN, 0.06f},      {10, 0.03f, 0.06f},
        {10, 0.45f, 0.42f}, {10, 0.5f, 0.42f},  {10, 0.7f, 0.42f},     {10, INFINITY, 0.42f},
        {5, 0.005f, 0.02f}, {5, 0.5f, 0.49f},   {5, 1.0f, 0.49f},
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
    }
    // Even at the edges of the range the filters stay bounded under a full-scale square wave.
    for (float fc : {0.06f, 0.42f}) {
        const FilterCoefficients<10> c = Design<10>(0.0f, fc);
        IirEvaluator<10> eval;
        eval.coefficients = c.data();
        float peak = 0.0f;
        for (int i = 0; i < 200000; ++i) peak = std::max(peak, std::fabs(eval.Eval(i % 2000 < 1000 ? 1.0f : -1.0f)));
        EXPECT_LT(peak, 3.0f) << fc;  // measured 2.29 at 0.06 and 1.49 at 0.42
    }
    float a[20];
    float b[20];
    float gain = -5.0f;
    EXPECT_FALSE(computeButterworth(0, 0.1f, a, b, gain));
    EXPECT_FALSE(computeChebyshev(kMaxFilterOrder + 1, -1.0f, 0.1f, a, b, gain));
    EXPECT_EQ(gain, -5.0f);
}

TEST(IirEvaluator, DirectFormOneOverItsHistories)
{
    // y[t] = sum a[k] x[t-N+k] + sum b[k] y[t-N+k] for N = 2, against a plain double loop.
    const float coeffs[5] = {0.2f, 0.3f, 0.1f, -0.25f, 0.5f};
    ChebyshevEvaluator<2> eval;
    eval.coefficients = coeffs;
    const double in[8] = {1.0, -0.5, 0.25, 2.0, 0.0, 0.0, -1.0, 0.3};
    double x[3] = {0, 0, 0};
    double y[3] = {0, 0, 0};
    for (double v : in) {
        x[0] = x[1];
        x[1] = x[2];
        x[2] = v;
        y[0] = y[1];
        y[1] = y[2];
        y[2] = coeffs[0] * x[0] + coeffs[1] * x[1] + coeffs[2] * x[2] + coeffs[3] * y[0] + coeffs[4] * y[1];
        EXPECT_NEAR(eval.Eval(static_cast<float>(v)), y[2], 1e-6) << v;
    }
    EXPECT_EQ(eval.x[2], 0.3f);
    eval.Clear();
    for (float v : eval.y) EXPECT_EQ(v, 0.0f);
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
