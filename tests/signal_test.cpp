/*
 * Checks the small signal helpers against references worked out independently in the test: noise,
 * sine, tempo periods, swing and bounded reads. The swing tests follow one path: a host timing
 * goes through SetupSwing, SwingSplit breaks the block into parts of constant rate, and the
 * per-sample rates are compared with a warp function or with a single-precision replay of the
 * split. SwingSplit moves the state it is given, so slices of one block must be run in order on
 * the same state. Where bits matter the comparisons are exact; elsewhere the tolerances state how
 * much rounding is accepted.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/dsp/FastSine.h"
#include "plugins/dsp/FiniteSample.h"
#include "plugins/dsp/HostTiming.h"
#include "plugins/dsp/Noise.h"
#include "plugins/dsp/Swing.h"
#include "plugins/dsp/TempoPeriod.h"

using namespace QndlTidelockGlobals;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The position is in quarter notes: at 120 BPM and 48 kHz a quarter is 24000 samples. Fields not
// set here keep the defaults of HostTiming.
HostTiming Playing(double tempo, double position)
{
    HostTiming t;
    t.playing = true;
    t.tempo = tempo;
    t.position = position;
    return t;
}

// The swing warp of a cell position x (in cells), in unswung cells: every swing point lands on
// the middle of its cell.
double Warp(double x, double u)
{
    // Floor rather than truncation keeps the fraction in [0, 1) before the song start: x = -0.4
    // gives cell -1 and fraction 0.6.
    const double cell = std::floor(x);
    const double f = x - cell;
    // Two straight lines meet at 0.5 when f = u. With u = 0.6, x = 1.3 becomes 1.25 and x = 1.8
    // becomes 1.75. u must lie strictly between 0 and 1, or one of the divisions has a zero
    // divisor.
    return cell + (f < u ? 0.5 * f / u : 0.5 + 0.5 * (f - u) / (1.0 - u));
}

// Renders `frames` samples in slices of `slice`, returning the rate factor of every sample.
std::vector<float> Rates(SwingState swing, uint32_t frames, uint32_t slice)
{
    // A sample that no part covers keeps rate 0, which a real part cannot have, since 0.5 / u and
    // 0.5 / (1 - u) are both above 0.5.
    std::vector<float> rates(frames, 0.0f);
    for (uint32_t start = 0; start < frames; start += slice) {
        // The last slice is cut to what remains, so frames need not be a multiple of slice. A
        // slice of 0 would never advance the loop.
        const uint32_t n = std::min(slice, frames - start);
        SwingSplit(swing, n, [&](uint32_t offset, uint32_t count, float rate) {
            // The offset counts from the start of the slice, not of the block, so start has to be
            // added.
            for (uint32_t i = 0; i < count; ++i) rates[start + offset + i] = rate;
        });
    }
    return rates;
}

} // namespace

TEST(Noise, SequenceFromStateZero)
{
    uint32_t state = 0;
    const float first = NoiseNext(state);
    EXPECT_EQ(state, 15485867u);
    // The output comes from the low 20 bits only: 15485867 - 14 * 1048576 = 805803, and (805803 -
    // 524288) / 524288 is about 0.53695.
    EXPECT_EQ(state & 0xFFFFF, 805803u);
    EXPECT_NEAR(first, 0.5369473, 1e-7);

    uint64_t reference = 15485867;
    for (int i = 0; i < 100000; ++i) {
        // The 64-bit product cannot overflow, as a 32-bit state times a factor below 2^26 stays
        // below 2^58. The modulo then spells out the wrap of 32-bit arithmetic.
        reference = (reference * 49979693ull + 15485867ull) % 4294967296ull;
        const double expected = (static_cast<double>(reference & 0xFFFFF) - 524288.0) / 524288.0;
        const float value = NoiseNext(state);
        ASSERT_EQ(state, reference) << i;
        ASSERT_EQ(value, expected) << i;  // multiples of 2^-19 are exact in single precision
        ASSERT_GE(value, -1.0f);
        // The largest low part, 1048575, gives 524287 / 524288, so the range includes -1 but never
        // reaches +1.
        ASSERT_LE(value, 1.0f - 0x1p-19f);
    }
}

TEST(FastSine, MatchesTheSineOverTheCycle)
{
    struct Case {
        float phase;
        float expected;
    };
    const Case cases[] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.25f, 1.0f}, {0.75f, -1.0f}, {0.125f, 0.70710678f}};
    for (const Case& c : cases) EXPECT_NEAR(FastSine(c.phase), c.expected, 3e-7) << c.phase;
    // Half a cycle has to give exact zero, which the tolerance above would not enforce.
    EXPECT_EQ(FastSine(0.5f), 0.0f);

    for (int i = 0; i < 65536; ++i) {
        // Dividing by a power of two is exact in float, so the reference sine sees the very same
        // phase and the whole tolerance is left to FastSine.
        const float p = static_cast<float>(i) / 65536.0f;
        ASSERT_NEAR(FastSine(p), std::sin(kTwoPi * p), 3e-7) << p;
    }
}

TEST(TempoPeriod, PeriodsFrequenciesAndPositions)
{
    struct Case {
        float beats;
        float divisor;
        bool triplet;
        double tempo;
        double period;
        double frequency;
    };
    // Index 0 is a whole note of 4 quarters and each further index halves it; a triplet takes 2/3.
    // One beat at index 6 is 4 / 64 = 1/16 quarter, as a triplet 1/24, and 120 BPM is 2 quarters a
    // second, so 48 Hz. A zero period or tempo gives frequency 0.
    const Case cases[] = {
        {4.0f, 2.0f, false, 120.0, 4.0, 0.5},
        {1.0f, 6.0f, true, 120.0, 1.0 / 24.0, 48.0},
        {0.0f, 2.0f, false, 120.0, 0.0, 0.0},
        {3.0f, 0.0f, false, 90.0, 12.0, 0.125},
        {1.0f, 9.0f, false, 120.0, 1.0 / 32.0, 64.0},  // index beyond "1/128" clamps
        {1.0f, NAN, false, 120.0, 4.0, 0.5},          // NaN index reads as "1/1"
        {2.0f, 3.0f, false, 0.0, 1.0, 0.0},           // no tempo
    };
    for (const Case& c : cases) {
        const double period = TempoPeriodQuarters(c.beats, c.divisor, c.triplet);
        EXPECT_NEAR(period, c.period, 1e-15) << c.beats << " " << c.divisor;
        EXPECT_NEAR(TempoFrequency(c.tempo, period), c.frequency, 1e-12) << c.beats << " " << c.divisor;
    }

    struct Position {
        double position;
        double period;
        double expected;
    };
    // Negative positions count back from the end of the period, so -1 in 4 gives 0.75. For -1e-18
    // a plain x - floor(x) rounds to exactly 1.0 in double, outside the half-open range, so the
    // result must come back to 0.
    const Position positions[] = {{5.0, 4.0, 0.25}, {8.0, 4.0, 0.0}, {-1.0, 4.0, 0.75},
                                  {-8.0, 4.0, 0.0}, {3.0, 0.0, 0.0}, {-1e-18, 4.0, 0.0}};
    for (const Position& p : positions) {
        const double w = PositionInPeriod(p.position, p.period);
        EXPECT_NEAR(w, p.expected, 1e-15) << p.position;
        EXPECT_GE(w, 0.0);
        EXPECT_LT(w, 1.0);
    }
}

TEST(Swing, SetUp)
{
    struct Case {
        const char* name;
        HostTiming timing;
        float swing;
        float type;
        float point;
        float cellSamples;
        float cellPosition;
    };
    HostTiming stopped = Playing(120.0, 0.0);
    stopped.playing = false;
    const HostTiming noContext;  // counts as playing, but without a tempo
    // A cell holds a pair of notes: half a quarter for type 0 (12000 samples here), a whole
    // quarter for type 1. Position 0.25 is therefore 0.5 of a cell, and -0.125 is -0.25 cells,
    // which wraps to 0.75. A point of -1 marks swing as off.
    const Case cases[] = {
        {"50.05 is off", Playing(120.0, 0.0), 50.05f, 0.0f, -1.0f, 0.0f, 0.0f},
        {"51", Playing(120.0, 0.0), 51.0f, 0.0f, 0.51f, 12000.0f, 0.0f},
        {"100 clamps", Playing(120.0, 0.0), 100.0f, 0.0f, 0.95f, 12000.0f, 0.0f},
        {"0 clamps", Playing(120.0, 0.0), 0.0f, 0.0f, 0.05f, 12000.0f, 0.0f},
        {"eighths", Playing(120.0, 0.0), 60.0f, 1.0f, 0.6f, 24000.0f, 0.0f},
        {"inside a cell", Playing(120.0, 0.25), 60.0f, 0.0f, 0.6f, 12000.0f, 0.5f},
        {"before the song start", Playing(120.0, -0.125), 60.0f, 0.0f, 0.6f, 12000.0f, 0.75f},
        {"stopped", stopped, 60.0f, 0.0f, -1.0f, 0.0f, 0.0f},
        {"no tempo", Playing(0.0, 1.0), 60.0f, 0.0f, -1.0f, 0.0f, 0.0f},
        {"no process context", noContext, 60.0f, 0.0f, -1.0f, 0.0f, 0.0f},
        {"negative tempo", Playing(-120.0, 1.0), 60.0f, 0.0f, -1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const SwingState s = SetupSwing(c.timing, c.swing, c.type, 48000.0f);
        EXPECT_FLOAT_EQ(s.swingPoint, c.point) << c.name;
        // With swing off only the point is checked; the cell values are left open.
        if (c.point < 0.0f) continue;
        EXPECT_FLOAT_EQ(s.swingCellSamples, c.cellSamples) << c.name;
        EXPECT_FLOAT_EQ(s.swingCellPosition, c.cellPosition) << c.name;
        // The running position starts out equal to the position recorded at set-up.
        EXPECT_EQ(s.cellPosition, s.swingCellPosition) << c.name;
    }
}

TEST(Swing, SixteenthsAt120SplitAtTheSwingPoint)
{
    // 12000 samples per cell; the first 60 % (7200 samples) runs at 5/6 of the rate, the rest at
    // 1.25 times.
    const SwingState swing = SetupSwing(Playing(120.0, 0.0), 60.0f, 0.0f, 48000.0f);
    ASSERT_EQ(swing.swingCellSamples, 12000.0f);
    std::vector<uint32_t> runs;
    std::vector<float> rates;
    // The split runs on a copy, leaving the set-up state as it was.
    SwingState s = swing;
    SwingSplit(s, 24000, [&](uint32_t, uint32_t count, float rate) {
        runs.push_back(count);
        rates.push_back(rate);
    });
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs[0], 7200u);
    // Parts are whole samples, so a cell's two parts may miss its length by one. The rates balance
    // out: 7200 * 5/6 and 4800 * 1.25 are both 6000.
    EXPECT_NEAR(runs[0] + runs[1], 12000.0, 1.0);
    EXPECT_FLOAT_EQ(rates[0], 5.0f / 6.0f);
    EXPECT_FLOAT_EQ(rates[1], 1.25f);
    EXPECT_FLOAT_EQ(rates[2], 5.0f / 6.0f);
    uint32_t total = 0;
    for (uint32_t r : runs) total += r;
    // The parts must fill the requested block exactly, even where its end cuts a part short.
    EXPECT_EQ(total, 24000u);
}

TEST(Swing, PhaseFollowsTheWarpAcrossSlicesOfABlock)
{
    struct Case {
        const char* name;
        double tempo;
        double position;
        float swing;
        float type;
        uint32_t slice;
    };
    const Case cases[] = {
        {"one slice", 120.0, 0.0, 60.0f, 0.0f, 40000},
        {"slices of 1000", 120.0, 0.0, 60.0f, 0.0f, 1000},
        {"slices of 7", 123.0, 0.3, 70.0f, 0.0f, 7},
        {"odd slices, eighths", 97.0, 2.71, 35.0f, 1.0f, 4801},
        {"before the song start", 120.0, -0.3, 58.0f, 0.0f, 333},
    };
    constexpr uint32_t kFrames = 40000;
    for (const Case& c : cases) {
        const SwingState swing = SetupSwing(Playing(c.tempo, c.position), c.swing, c.type, 48000.0f);
        ASSERT_GT(swing.swingPoint, 0.0f) << c.name;
        const std::vector<float> rates = Rates(swing, kFrames, c.slice);
        const double u = swing.swingPoint;
        const double n = swing.swingCellSamples;
        const double e = swing.swingCellPosition;
        double phase = 0.0;  // unswung samples
        double worst = 0.0;
        for (uint32_t k = 0; k < kFrames; ++k) {
            // Subtracting the warp at the starting position makes the ideal phase begin at 0 even
            // when the block starts inside a cell.
            const double ideal = (Warp(e + k / n, u) - Warp(e, u)) * n;
            worst = std::max(worst, std::fabs(phase - ideal));
            // Added after the comparison, since the phase at sample k is the sum of the rates
            // before it.
            phase += rates[k];
        }
        EXPECT_LT(worst, 1.5) << c.name;  // at most the boundary sample's rate off
    }
}

// The parts of a block as the swing split works them out in single precision: the first part
// n = (int)((u - c) N + 1) samples, the second (int)((1 - c) N + 1), c moving on by n (1/N) (less
// 1 after a second part that reaches 1). Slices of a block continue where the last one stopped.
TEST(Swing, PartsInSinglePrecisionAsTheBlockRunsOn)
{
    struct Case {
        double tempo;
        double position;
        float swing;
        float type;
    };
    const Case cases[] = {
        {60.0, 2.746, 55.0f, 0.0f},  {60.0, 5.492, 55.0f, 1.0f},   {60.0, 4.8055, 75.0f, 0.0f},
        {97.0, 3.7071, 55.0f, 0.0f}, {120.0, 0.0, 60.0f, 0.0f},    {133.3, 1.2357, 35.0f, 1.0f},
        {174.0, 0.9611, 90.0f, 0.0f}, {200.0, 6.0417, 10.0f, 1.0f},
    };
    constexpr uint32_t kFrames = 30000;
    for (const Case& c : cases) {
        const SwingState swing = SetupSwing(Playing(c.tempo, c.position), c.swing, c.type, 48000.0f);
        ASSERT_GT(swing.swingPoint, 0.0f) << c.tempo;
        const float u = swing.swingPoint;
        const float n = swing.swingCellSamples;
        // The reciprocal is rounded once and then multiplied, as the split does; dividing by n
        // instead could round differently and break the exact match below.
        const float step = 1.0f / n;
        std::vector<float> expected;
        float cell = swing.swingCellPosition;
        while (expected.size() < kFrames) {
            const bool first = cell < u;
            // Adding 1 before truncating takes the part past its boundary and guarantees progress:
            // 100.4 samples left give a count of 101.
            const uint32_t count = static_cast<uint32_t>(((first ? u : 1.0f) - cell) * n + 1.0f);
            cell = cell + static_cast<float>(count) * step;
            // If rounding leaves the position just under 1 there is no wrap, and the next pass
            // adds another short second part.
            if (!first && cell >= 1.0f) cell -= 1.0f;
            expected.insert(expected.end(), count, first ? 0.5f / u : 0.5f / (1.0f - u));
        }
        // The last part may run past the block, so the surplus is dropped.
        expected.resize(kFrames);
        for (const uint32_t slice : {kFrames, 1000u, 7u}) {
            const std::vector<float> rates = Rates(swing, kFrames, slice);
            // Exact equality for all three slice lengths means that cutting a block up must not
            // shift a boundary by even one sample.
            for (uint32_t k = 0; k < kFrames; ++k)
                ASSERT_EQ(rates[k], expected[k]) << c.tempo << " " << c.position << " slice " << slice << " sample " << k;
        }
    }
}

TEST(Swing, SwungPositionFixesCellBoundariesAndCentresTheSwingPoint)
{
    const double g = 0.5;
    const float u = 0.6f;
    struct Case {
        double position;
        double expected;
    };
    // With cells of 0.5 the swing point lies 0.3 into a cell and moves to its middle at 0.25, so
    // 1.3 becomes 1.25 and -0.7 becomes -0.75.
    const Case cases[] = {
        {0.0, 0.0},
        {0.5, 0.5},
        {-0.5, -0.5},
        {1.0 + g * static_cast<double>(u), 1.25},
        {-1.0 + g * static_cast<double>(u), -0.75},
        {0.15, 0.125},
    };
    for (const Case& c : cases) EXPECT_NEAR(SwungPosition(c.position, u, g), c.expected, 1e-7) << c.position;
    for (double x = -3.0; x < 3.0; x += 0.0371) {
        // Moving by two whole cells must move the result by the same amount, also across zero.
        EXPECT_NEAR(SwungPosition(x - 2 * g, u, g), SwungPosition(x, u, g) - 2 * g, 1e-12) << x;
        // The cell start stays fixed and only the fraction inside the cell is warped, then scaled
        // back by g.
        EXPECT_NEAR(SwungPosition(x, u, g), x - g * (x / g - std::floor(x / g)) + g * Warp(x / g - std::floor(x / g), u), 1e-12) << x;
    }
}

// The run form of the bounded read gives the single-sample form's bits for every kind of value.
TEST(FiniteSample, BoundedSamplesMatchBoundedSample)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Covers both zeros, magnitudes below, at and beyond 1e30, the infinities, NaN and subnormals.
    const std::vector<float> in = {0.0f, -0.0f, 0.25f, -1.0f, 1e30f, -1e30f, 2e30f, -3e38f,
                                   std::numeric_limits<float>::max(), inf, -inf,
                                   std::numeric_limits<float>::quiet_NaN(), 1e-40f, -1e-40f};
    // The filler 9 is not among the inputs, so an output left unwritten shows up.
    std::vector<float> out(in.size(), 9.0f);
    BoundedSamples(in.data(), out.data(), static_cast<unsigned>(in.size()));
    for (size_t i = 0; i < in.size(); ++i) {
        const float want = BoundedSample(in[i]);
        uint32_t a, b;
        // Bits are compared because float equality treats 0 and -0 as the same and NaN as unequal
        // to itself.
        std::memcpy(&a, &out[i], 4);
        std::memcpy(&b, &want, 4);
        EXPECT_EQ(a, b) << in[i];
    }
}
