// The Voice Controller's shortcuts beside the plain forms they stand in for, bit for bit: the
// kernels that skip per-sample work where it would change nothing or work on whole pieces of a
// slice (against the plain loops and formulas, kept here), and the block set-up kept while no
// setting changes (against an object that sets up every block).
#include "plugins/VoiceController/Glide.h"
#include "plugins/VoiceController/HardwareEncoding.h"
#include "plugins/VoiceController/NoteStack.h"
#include "plugins/VoiceController/OutputMatrix.h"
#include "plugins/VoiceController/OutputSmoothing.h"
#include "plugins/VoiceController/VoiceControllerParameters.h"
#include "plugins/dsp/EnvelopeCurveCache.h"
#include "plugins/dsp/EnvelopeGenerator.h"
#include "plugins/dsp/EnvelopeStage.h"
#include "plugins/dsp/OutputSmoother.h"
#include "plugins/expander/CvCode.h"
#include "plugins/expander/ExpanderFrame.h"

#include "plugins/VoiceController/QndlTidelockVoiceController.h"
#include "plugins/dsp/CalibrationProperties.h"
#include "platform/Preferences.h"
#include "runtime/au/PropertyChannel.h"
#include "support/BlockRunner.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace QndlTidelockVoiceController;
using namespace QndlTidelockGlobals;

namespace {

// Compares the stored pattern rather than the number: with == a NaN would differ from itself and
// -0.0 would pass for 0.0, though their patterns are 0x80000000 and 0. memcpy reads the pattern
// without breaking the aliasing rules that a pointer cast would.
uint32_t Bits(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// For the curve cache, whose overshoot and decay are doubles. Going through float first would hide
// a difference in the low bits.
uint64_t Bits(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Sample by sample, bit for bit (NaNs included).
void ExpectSameSamples(const float* expected, const float* actual, uint32_t frames, const char* what) {
    // ASSERT_EQ stops at the first sample that differs, but it returns from this helper alone. A
    // test that must not go on afterwards has to ask HasFatalFailure itself. The trace set up by
    // the caller tells which slice or output it was.
    for (uint32_t i = 0; i < frames; ++i)
        ASSERT_EQ(Bits(expected[i]), Bits(actual[i])) << what << " @" << i << ": " << expected[i] << " vs " << actual[i];
}

// The samples a kernel hands over: its buffer, or its one value repeated.
std::vector<float> Expanded(bool holds, float value, const float* buffer, uint32_t frames) {
    // When the kernel reports a hold the buffer is not read at all, so the kernel is free to leave
    // it unwritten. The value then has to stand for the whole slice, and it is compared at all its
    // frames.
    return holds ? std::vector<float>(frames, value) : std::vector<float>(buffer, buffer + frames);
}

// How an input moves from slice to slice. Constant lets state settle so that shortcuts are taken,
// Stepped makes them start and stop again, and Random gives them little chance to settle.
enum class Inputs { Constant, Stepped, Random };

const char* Name(Inputs inputs) {
    switch (inputs) {
    case Inputs::Constant: return "constant";
    case Inputs::Stepped: return "stepped";
    default: return "random";
    }
}

// ---------------------------------------------------------------------------------------------
// Glide

// The plain exponential glide: every sample computed.
void PlainExponentialGlide(float& g, float target, float coefficient, float* out, uint32_t frames) {
    // The distance to the target shrinks by the coefficient per sample: from 0 to a target of 1
    // with 0.5 the output is 0.5, 0.75, 0.875. The form of the expression is part of the
    // reference, since g * c + target * (1 - c) would round differently and fail a comparison of
    // bits.
    for (uint32_t i = 0; i < frames; ++i) {
        g = (g - target) * coefficient + target;
        out[i] = g;
    }
}

// The plain constant-time glide: the ramp, then the target, every sample written.
void PlainConstantTimeGlide(GlideState& glide, float target, float step, float shape, float* out, uint32_t frames) {
    // A glide of no length has no ramp. Clearing left makes the ramp below zero samples long,
    // which also keeps the division by length from being reached.
    if (glide.length == 0)
        glide.left = 0;
    // The ramp part of this slice: the smaller of what is left of the glide and the slice itself,
    // so the subtraction from left further down cannot wrap below zero.
    const uint32_t ramp = glide.left < frames ? glide.left : frames;
    if (ramp > 0) {
        // The curve runs from the stored start, not from the current value, so a new target in
        // mid-ramp moves the rest of the curve at once. The span is worked out once per slice, as
        // the target is fixed within it.
        const float span = glide.start - target;
        // x is the part of the ramp still to go. It is derived afresh from left at each slice, so
        // the rounding of the repeated subtraction builds up within one slice and no further. A
        // kernel that carried x over between slices would give other bits.
        float x = static_cast<float>(glide.left) / static_cast<float>(glide.length);
        float g = glide.value;
        for (uint32_t i = 0; i < ramp; ++i) {
            // With x = 1 this is the start value and with x = 0 the target; shape blends a
            // straight line (0) into a square (1). For length 4, shape 0, start 1 and target 0 the
            // ramp writes 1, 0.75, 0.5, 0.25, and the target itself comes on the sample after.
            g = target + (1.0f - shape) * span * x + shape * span * x * x;
            out[i] = g;
            x -= step;
        }
        glide.value = g;
    }
    glide.left -= ramp;
    for (uint32_t i = ramp; i < frames; ++i)
        out[i] = target;
    // When the ramp ends exactly with the slice, the value stays at the last ramp sample although
    // left is already 0. The target is then first written by the next slice, so a hold may not be
    // reported before that.
    if (ramp < frames)
        glide.value = target;
}

// A target per slice: one value, a new one every 40 slices, or a new one every slice.
class Targets {
public:
    // The seed is separate from the test's own generator, so the targets do not depend on how many
    // numbers the test draws for its slice lengths.
    Targets(Inputs inputs, uint32_t seed) : m_inputs(inputs), m_rng(seed) {}
    float Next() {
        // The first call draws in each mode. The counter has gone up by the time of the modulo, so
        // Stepped draws again on calls 40, 80 and so on: the first value lasts 39 slices and the
        // later ones 40.
        if (m_slice++ == 0 || m_inputs == Inputs::Random || (m_inputs == Inputs::Stepped && m_slice % 40 == 0))
            m_value = std::uniform_real_distribution<float>(-1.0f, 1.0f)(m_rng);
        return m_value;
    }

private:
    Inputs m_inputs;
    std::mt19937 m_rng;
    int m_slice = 0;
    float m_value = 0.0f;
};

// Runs RenderExponentialGlide and the plain loop from the same start over the same targets and
// slice lengths. The two keep separate state, so an early or wrong hold would carry on into later
// slices instead of being put right.
TEST(VoiceControllerShortcuts, ExponentialGlideSettlesOnlyWhereThePlainLoopStandsStill) {
    // exp(-4 / n) leaves e^-4, about 1.8 percent, of the distance after n samples. The four cases
    // are an immediate jump and glides with n of 48, 4800 and 480000 samples.
    const float coefficients[] = {0.0f, std::exp(-4.0f / 48.0f), std::exp(-4.0f / 4800.0f), std::exp(-4.0f / 480000.0f)};
    for (Inputs inputs : {Inputs::Constant, Inputs::Stepped, Inputs::Random}) {
        for (float c : coefficients) {
            SCOPED_TRACE(::testing::Message() << Name(inputs) << ", coefficient " << c);
            std::mt19937 rng(7);
            Targets targets(inputs, 11);
            GlideState glide;
            float plain = 0.0f;
            int held = 0;
            std::vector<float> out(512), expected(512);
            for (int slice = 0; slice < 3000; ++slice) {
                const uint32_t frames = 1 + rng() % 96;
                const float target = targets.Next();
                PlainExponentialGlide(plain, target, c, expected.data(), frames);
                const bool holds = RenderExponentialGlide(glide, target, c, out.data(), frames);
                held += holds;
                // The held value is taken from glide.value after the call, so a hold also requires
                // the kernel to have left its state at the level it stands for.
                const std::vector<float> samples = Expanded(holds, glide.value, out.data(), frames);
                ExpectSameSamples(expected.data(), samples.data(), frames, "glide");
                // The state is checked as well as the samples: a state that was slightly off might
                // show in the output only slices later, far from its cause.
                ASSERT_EQ(Bits(plain), Bits(glide.value)) << slice;
            }
            // A target that stays put is reached, or stood still at, and the shortcut taken.
            if (inputs == Inputs::Constant && c < std::exp(-4.0f / 480000.0f)) {
                // The slowest coefficient is left out. Slices average 48.5 samples, so 3000 of
                // them give about 145500, little more than its time constant of 120000 samples,
                // and that glide is still on its way at the end. The faster ones settle early and
                // spend most slices held.
                EXPECT_GT(held, 2000);
            }
        }
    }
}

// Checks RenderConstantTimeGlide against the plain ramp, restarting the glide at intervals. A hold
// is right only in a slice with no ramp sample in it; one that starts with the last few ramp
// samples still has to be written out.
TEST(VoiceControllerShortcuts, ConstantTimeGlideHoldsOnlyOnceItsRampIsDone) {
    struct Case {
        uint32_t length;  // D, samples
        float shape;
    };
    // The lengths cover no ramp at all, a ramp of one sample, and ramps that take many slices; the
    // shapes cover the straight line, the full square and blends. With slices of 1 to 96 samples
    // the ramp ends at varied places within a slice.
    const Case cases[] = {{0, 0.0f}, {1, 0.5f}, {480, 0.0f}, {480, 1.0f}, {4801, 0.3f}};
    for (Inputs inputs : {Inputs::Constant, Inputs::Stepped, Inputs::Random}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << Name(inputs) << ", D " << c.length << ", shape " << c.shape);
            std::mt19937 rng(3);
            Targets targets(inputs, 5);
            GlideState glide, plain;
            // The reciprocal is what x loses per sample. A length of 0 gets a step of 0 in place
            // of a division by zero, and no ramp sample uses it.
            const float step = c.length > 0 ? 1.0f / static_cast<float>(c.length) : 0.0f;
            int held = 0;
            std::vector<float> out(512), expected(512);
            for (int slice = 0; slice < 2000; ++slice) {
                if (slice % 150 == 0) {  // a note start: the ramp again from where the glide is
                    glide.length = plain.length = c.length;
                    glide.left = plain.left = c.length;
                    // Both glides start from the plain value. This cannot hide a drift of the
                    // kernel, because the comparison of values at the end of the previous slice
                    // would have ended the test first.
                    glide.start = plain.start = plain.value;
                }
                const uint32_t frames = 1 + rng() % 96;
                const float target = targets.Next();
                PlainConstantTimeGlide(plain, target, step, c.shape, expected.data(), frames);
                const bool holds = RenderConstantTimeGlide(glide, target, step, c.shape, out.data(), frames);
                held += holds;
                const std::vector<float> samples = Expanded(holds, glide.value, out.data(), frames);
                ExpectSameSamples(expected.data(), samples.data(), frames, "glide");
                ASSERT_EQ(Bits(plain.value), Bits(glide.value)) << slice;
                // left decides where the next slice picks up the ramp, so a miscount must fail
                // here even when this slice's samples agree.
                ASSERT_EQ(plain.left, glide.left) << slice;
            }
            // Each case, the longest ramp included, must reach a hold between two note starts.
            // Otherwise the test would also pass with a kernel that never took its shortcut.
            EXPECT_GT(held, 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Held notes

// The plain note choices: a scan of all 128 stamps.
struct PlainStamps {
    // Indexed by note number; 0 means not held. A press stores the count of held notes including
    // itself, so the highest stamp is 128 and fits in a byte.
    uint8_t stamps[128] = {};
    int held = 0;
    int Lowest() const {
        for (int n = 0; n < 128; ++n)
            if (stamps[n] != 0)
                return n;
        return -1;
    }
    int Highest() const {
        for (int n = 127; n >= 0; --n)
            if (stamps[n] != 0)
                return n;
        return -1;
    }
    // The strict comparison gives a tie to the lowest note. Press 60 (stamp 1) and 62 (stamp 2),
    // release 60, press 64: one note was left, so 64 gets stamp 2 as well, and the newest note is
    // 62. NoteStack has to settle ties the same way.
    int Newest() const {
        int best = -1;
        for (int n = 0; n < 128; ++n)
            if (stamps[n] != 0 && (best < 0 || stamps[n] > stamps[best]))
                best = n;
        return best;
    }
};

// Presses, releases (of held notes and of others), clears; notes spread over both halves of the
// range, bunched, and at the ends; ties of stamps made by releasing and pressing again.
TEST(VoiceControllerShortcuts, HeldNoteChoicesMatchAScanOfEveryStamp) {
    std::mt19937 rng(53);
    NoteStack notes;
    PlainStamps plain;
    for (int step = 0; step < 200000; ++step) {
        // Out of 100 steps about one clears, 54 press and 45 release. The slight lead of presses
        // lets notes pile up, while many releases still hit notes that are not held.
        const uint32_t r = rng() % 100;
        int note;
        switch (rng() % 4) {
        case 0: note = static_cast<int>(rng() % 128); break;
        case 1: note = 60 + static_cast<int>(rng() % 8); break;
        case 2: note = rng() % 2 ? static_cast<int>(rng() % 3) : 125 + static_cast<int>(rng() % 3); break;
        default: note = 62 + static_cast<int>(rng() % 4); break;  // notes 63 and 64 lie in different words
        }
        if (r == 0) {
            notes.Clear();
            plain = PlainStamps();
        } else if (r < 55) {
            // Press reports whether the note was new. A note already held is refused and keeps its
            // old stamp, so the plain copy takes a new stamp only on true.
            const bool pressed = notes.Press(note);
            ASSERT_EQ(pressed, plain.stamps[note] == 0);
            if (pressed)
                plain.stamps[note] = static_cast<uint8_t>(++plain.held);
        } else {
            // Releasing a note that is not held has to return false and leave the count alone;
            // otherwise the stamps of later presses would be off by one.
            const bool released = notes.Release(note);
            ASSERT_EQ(released, plain.stamps[note] != 0);
            if (released) {
                plain.stamps[note] = 0;
                --plain.held;
            }
        }
        ASSERT_EQ(notes.Count(), plain.held) << step;
        ASSERT_EQ(notes.Lowest(), plain.Lowest()) << step;
        ASSERT_EQ(notes.Highest(), plain.Highest()) << step;
        ASSERT_EQ(notes.Newest(), plain.Newest()) << step;
        ASSERT_EQ(notes.Stamp(note), plain.stamps[note]) << step;
    }
}

// ---------------------------------------------------------------------------------------------
// Output matrix

// The plain matrix of one output over expanded signals: k, then the parts over threshold in
// their fixed order, first part + k, each further part added.
void PlainMatrixOutput(const float* c, float v, float gate, float velocity, bool gliding, const float* glide,
                       const float* const envelopes[3], const float* trigger, float* out, uint32_t frames) {
    // k gathers what stays fixed during a slice. No threshold applies to these terms, so a NaN
    // gate reaches the output even through a coefficient of 0. The order of the additions is part
    // of the expected result, because floating-point sums depend on it.
    float k = c[kSignalOffset] + c[kSignalGate] * gate + c[kSignalVelocity] * velocity;
    // A pitch that does not glide is a constant and goes into k whatever its coefficient. When it
    // glides it becomes a part and is subject to the threshold: a coefficient of 0.0005 counts in
    // the first case and is dropped in the second.
    if (!gliding)
        k += c[kSignalPitch] * v;
    struct Part {
        float coefficient;
        const float* signal;
    };
    // Room for the five signals that can move: the glide, three envelopes and the trigger.
    Part parts[5];
    int count = 0;
    auto add = [&](float coefficient, const float* signal) {
        // Strictly greater, so a coefficient of exactly 0.001f is dropped and 0.0011f is kept. A
        // dropped signal is not read at all; multiplying it by 0 instead would let a NaN or an
        // infinity through.
        if (std::fabs(coefficient) > 0.001f)
            parts[count++] = {coefficient, signal};
    };
    if (gliding)
        add(c[kSignalPitch], glide);
    add(c[kSignalEnv1], envelopes[0]);
    add(c[kSignalEnv2], envelopes[1]);
    add(c[kSignalEnv3], envelopes[2]);
    add(c[kSignalTrigger], trigger);
    if (count == 0) {
        for (uint32_t i = 0; i < frames; ++i)
            out[i] = k;
        return;
    }
    // k joins the first part before the others are added. With levels such as 1.0e30 in play,
    // adding k last would round to other values.
    for (uint32_t i = 0; i < frames; ++i)
        out[i] = parts[0].coefficient * parts[0].signal[i] + k;
    for (int p = 1; p < count; ++p)
        for (uint32_t i = 0; i < frames; ++i)
            out[i] += parts[p].coefficient * parts[p].signal[i];
}

TEST(VoiceControllerShortcuts, MatrixOutputMatchesThePlainMixWithSignalsHeldOrMoving) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Coefficients on both sides of the threshold, and ordinary ones.
    const float picks[] = {0.0f, 0.0005f, -0.001f, 0.001f, 0.0011f, -0.002f, 1.0f, -1.0f};
    // Half the coefficients come from the list around the threshold, so dropped and kept parts
    // turn up together in many rounds; the rest are spread over -1 to 1.
    auto coefficient = [&]() { return rng() % 2 ? picks[rng() % 8] : unit(rng); };
    // One level in 16 each is huge, negative zero or NaN. Huge levels expose a changed order of
    // additions, -0.0 a lost sign, and NaN a signal that was read although its part should have
    // been dropped.
    auto level = [&]() {
        switch (rng() % 16) {
        case 0: return 1.0e30f;
        case 1: return -0.0f;
        case 2: return std::numeric_limits<float>::quiet_NaN();
        default: return unit(rng) * 2.0f;
        }
    };
    constexpr uint32_t kMax = 80;
    int held = 0, moving = 0;
    for (int round = 0; round < 20000; ++round) {
        const uint32_t frames = 1 + rng() % kMax;
        float c[kSignalCount];
        for (float& x : c)
            x = coefficient();
        const float v = level(), gate = level(), velocity = level();
        const bool gliding = rng() % 2 != 0;
        // Five signals (glide, Env1..3, trigger), each held at one value or moving per sample.
        std::vector<float> buffers[5], expanded[5];
        SliceSignal signals[5];
        for (int s = 0; s < 5; ++s) {
            buffers[s].resize(kMax);
            for (float& x : buffers[s])
                x = level();
            if (rng() % 2) {
                const float value = level();
                // The kernel is told of the held value as such, while the plain matrix gets the
                // same value written out kMax times. Both therefore see the same signal in two
                // forms.
                signals[s] = SliceSignal::Holding(value);
                expanded[s].assign(kMax, value);
            } else {
                signals[s] = SliceSignal::Varying(buffers[s].data());
                expanded[s] = buffers[s];
            }
        }
        const float* envelopes[3] = {expanded[1].data(), expanded[2].data(), expanded[3].data()};
        // The output starts at -7, so a sample the kernel reports as moving but fails to write
        // stands out against the expected mix.
        std::vector<float> expected(kMax), out(kMax, -7.0f);
        PlainMatrixOutput(c, v, gate, velocity, gliding, expanded[0].data(), envelopes, expanded[4].data(),
                          expected.data(), frames);

        const MatrixSignals matrix{v, gate, velocity, gliding, signals[0], {signals[1], signals[2], signals[3]}, signals[4]};
        float value = 0.0f;
        // The result is true when one value covers the whole slice. That is possible when all the
        // parts over the threshold are held, or when there are none and k alone remains.
        const bool holds = MixMatrixOutput(RouteOutput(c), matrix, out.data(), frames, value);
        held += holds;
        moving += !holds;
        const std::vector<float> samples = Expanded(holds, value, out.data(), frames);
        ExpectSameSamples(expected.data(), samples.data(), frames, "output");
        if (::testing::Test::HasFatalFailure())
            return;
    }
    // Both ways out of the kernel must have been taken often; without this the comparison could
    // pass while testing one of them hardly at all.
    EXPECT_GT(held, 1000);
    EXPECT_GT(moving, 1000);
}

// ---------------------------------------------------------------------------------------------
// Smoothing

TEST(VoiceControllerShortcuts, SmoothingMatchesTheSmootherOnEverySlice) {
    // The smoothing times include zero, both signs and lengths from a fraction of a slice to far
    // more than one, so the smoother is seen both settled and still moving.
    const float settings[] = {0.0f, 0.3f, -0.5f, 5.0f, -5.0f, 500.0f, -500.0f};  // ms
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[] = {nan, inf, -inf, 1.0e30f, -1.0e30f, 1.5e30f, -3.0e38f, -0.0f};
    for (Inputs inputs : {Inputs::Constant, Inputs::Stepped, Inputs::Random}) {
        for (float ms : settings) {
            SCOPED_TRACE(::testing::Message() << Name(inputs) << ", " << ms << " ms");
            std::mt19937 rng(23);
            std::uniform_real_distribution<float> unit(-1.5f, 1.5f);
            // About one sample in 50 is an odd one. NaN and infinities can stay in a smoother's
            // state, and the values around 1.0e30 are large enough to make ordinary samples vanish
            // in a sum.
            auto sample = [&]() { return rng() % 50 == 0 ? odd[rng() % 8] : unit(rng); };
            OutputSmoother plain, fast;
            plain.Update(ms, 48000.0f);
            fast.Update(ms, 48000.0f);
            float value = sample();
            for (int slice = 0; slice < 3000; ++slice) {
                const uint32_t frames = 1 + rng() % 64;
                if (inputs == Inputs::Random || (inputs == Inputs::Stepped && slice % 30 == 0))
                    value = sample();
                // Even moving inputs are held for about half the slices, so ProcessConstant and
                // SmoothSlice take turns on the same state and each has to go on from where the
                // other left it.
                const bool holding = inputs == Inputs::Constant || rng() % 2 != 0;
                std::vector<float> expected(frames), out(frames, -7.0f);
                for (float& x : expected)
                    x = holding ? value : sample();
                if (holding) {
                    fast.ProcessConstant(value, out.data(), frames);
                } else {
                    // SmoothSlice works in place, so it needs its own copy of the input. The copy
                    // must be taken before plain.Process below overwrites expected with the
                    // smoothed result.
                    out = expected;
                    SmoothSlice(fast, out.data(), frames);
                }
                plain.Process(expected.data(), frames);
                ExpectSameSamples(expected.data(), out.data(), frames, "smoothed");
                // The state after the slice must agree too, since a shortcut that writes the right
                // samples but leaves another state would go wrong at the next change of input.
                ASSERT_EQ(Bits(plain.state), Bits(fast.state)) << slice;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Envelope segments

// The plain segment set-up: both exponentials and the logarithm taken every time.
Stage PlainSetup(int32_t segmentType, float time, float shape, float from, float to, float sampleRate) {
    Stage s;
    // The length in samples, 0.1 s at 48000 giving 4800. It stays a float with its fraction for
    // the curve, while samplesLeft is cut to a whole number.
    float n = time * sampleRate;
    // Written as a negation so that NaN, for which n >= 1 is false, also ends up as one sample.
    // With n < 1 a NaN would pass through into the conversion and the divisions below.
    if (!(n >= 1.0f))
        n = 1.0f;
    // 4294967040 is 2^32 - 256, the largest float below 2^32. Anything larger would not fit in
    // uint32_t and the conversion would be undefined; a time of 1.0e7 at 48000 lands here.
    if (n > 4294967040.0f)
        n = 4294967040.0f;
    s.samplesLeft = static_cast<uint32_t>(n);
    const float diff = to - from;
    // A type other than exponential is taken as parabolic, so an unknown number still gives a
    // defined segment.
    s.type = segmentType == kEnvTypeExponential ? kEnvTypeExponential : kEnvTypeParabolic;
    s.target = to;
    s.falling = from > to;
    if (s.type == kEnvTypeExponential) {
        // The curve aims past its target by h, as an exponential would not arrive at its own aim.
        // Shape 0 gives h = e^-5, about 0.0067, a strongly bent curve; shape 1 gives e^-0.2, about
        // 0.82, a much straighter one.
        const double h = std::exp(4.8 * static_cast<double>(shape) - 5.0);
        // The distance to the aim starts at |diff| + h and must be down to h, which is the target,
        // after n samples; k is the factor per sample that does this. For example |diff| = 3h
        // needs a quarter after n samples, so n = 2 gives k = 0.5.
        const double k = std::exp(-std::log((std::fabs(static_cast<double>(diff)) + h) / h) / static_cast<double>(n));
        const double aim = s.falling ? static_cast<double>(to) - h : static_cast<double>(to) + h;
        // The coefficients suit the recurrence level = first + second * level, whose resting point
        // is the aim. The arithmetic stays in double and is narrowed once, at the end, because k
        // lies very close to 1 for long segments.
        s.firstCoefficient = static_cast<float>((1.0 - k) * aim);
        s.secondCoefficient = static_cast<float>(k);
    } else {
        const float t = 1.0f / n;
        const bool rising = diff >= 0.0f;
        // Of the whole change, slope * diff is the straight part and bend the squared part, and
        // they add up to diff in both directions: shape + (1 - shape) when rising, (2 - shape) +
        // (shape - 1) when falling. Shape 1 is a straight line either way.
        const float bend = rising ? (1.0f - shape) * diff : (shape - 1.0f) * diff;
        const float slope = rising ? shape : 2.0f - shape;
        // These are the first step and the growth of the step, so a segment can be run with
        // additions alone. Rising by 1 in two samples at shape 0.5 gives 0.375 and 0.25: the steps
        // are 0.375 and 0.625, which sum to 1.
        s.firstCoefficient = t * t * bend + slope * diff * t;
        s.secondCoefficient = 2.0f * t * t * bend;
    }
    return s;
}

// Uses EXPECT so that one failure shows all the fields that differ. It therefore does not stop the
// caller, which has to check HasFailure, not HasFatalFailure.
void ExpectSameStage(const Stage& expected, const Stage& actual) {
    EXPECT_EQ(Bits(expected.firstCoefficient), Bits(actual.firstCoefficient));
    EXPECT_EQ(Bits(expected.secondCoefficient), Bits(actual.secondCoefficient));
    EXPECT_EQ(Bits(expected.target), Bits(actual.target));
    EXPECT_EQ(expected.falling, actual.falling);
    EXPECT_EQ(expected.samplesLeft, actual.samplesLeft);
    EXPECT_EQ(expected.type, actual.type);
}

// One cache per segment, as an envelope keeps them: runs of set-ups that repeat their arguments
// (what a note start mostly does), that keep the shape but change the span, and that change
// everything, with spans of both signs, equal ends, NaN and odd times.
TEST(VoiceControllerShortcuts, CachedSegmentCurvesMatchThePlainSetUp) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float levels[] = {0.0f, -0.0f, 0.25f, 0.5f, 1.0f, nan};
    const float times[] = {0.0f, 1.0e-6f, 0.1f, 5.0f, 500.0f, 1.0e7f, nan};
    // One cache and one Stage serve the whole run. A value kept too long, or a field that Setup
    // does not write for the current type, would then survive from an earlier call and show up.
    ExponentialCurveCache cache;
    Stage cached;
    int32_t type = kEnvTypeExponential;
    float time = 0.1f, shape = 0.5f, from = 0.0f, to = 1.0f, rate = 48000.0f;
    for (int call = 0; call < 40000; ++call) {
        // A call changes one argument, or type and rate together, and leaves the others as they
        // were. That yields partial matches with what the cache last saw, which fresh arguments at
        // each call would almost never give.
        switch (rng() % 6) {
        case 0: break;  // the same again
        case 1: from = rng() % 3 ? unit(rng) : levels[rng() % 6]; break;
        case 2: to = rng() % 3 ? unit(rng) : levels[rng() % 6]; break;
        case 3: time = rng() % 3 ? unit(rng) * 5.0f : times[rng() % 7]; break;
        case 4: shape = rng() % 4 ? unit(rng) : static_cast<float>(rng() % 2); break;
        default:
            // Parabolic calls come between exponential ones, so an exponential set-up can follow
            // on a cache filled several calls earlier, with level, time or rate changed in the
            // meantime.
            type = rng() % 5 ? kEnvTypeExponential : kEnvTypeParabolic;
            rate = rng() % 2 ? 48000.0f : 44100.0f;
            break;
        }
        cached.Setup(type, time, shape, from, to, rate, cache);
        SCOPED_TRACE(::testing::Message() << "call " << call << ": type " << type << ", time " << time << ", shape "
                                          << shape << ", " << from << " to " << to << " at " << rate);
        ExpectSameStage(PlainSetup(type, time, shape, from, to, rate), cached);
        // Ends at the first call that differs; the later ones would mostly repeat the same fault
        // up to 40000 times.
        if (::testing::Test::HasFailure())
            return;
    }
}

// Asks the cache directly and compares in double, before the narrowing to float in a Stage could
// cover a small error.
TEST(VoiceControllerShortcuts, CachedCurveIsTheFormulaWhateverCameBefore) {
    // Arguments in an order that reuses the overshoot with a new span and a new length.
    struct Args {
        // magnitude is the absolute span of the segment and samples its length, the same
        // quantities as |diff| and n in the plain set-up.
        float shape, magnitude, samples;
    };
    // The steps in turn: a full repeat, a new span, a new length, a new shape, and a span of 0,
    // where the logarithm is 0 and the decay exactly 1. Then the first arguments return after
    // others have replaced them. The last two shapes, -0.0 and 0.0, compare equal and give the
    // same curve, so reuse between them is right.
    const Args sequence[] = {{0.5f, 1.0f, 4800.0f}, {0.5f, 1.0f, 4800.0f}, {0.5f, 0.25f, 4800.0f},
                             {0.5f, 0.25f, 96.0f},  {0.1f, 0.25f, 96.0f},  {0.1f, 0.0f, 1.0f},
                             {0.5f, 1.0f, 4800.0f}, {-0.0f, 1.0f, 1.0f},   {0.0f, 1.0f, 1.0f}};
    ExponentialCurveCache cache;
    for (const Args& a : sequence) {
        const double h = std::exp(4.8 * static_cast<double>(a.shape) - 5.0);
        const double k = std::exp(-std::log((static_cast<double>(a.magnitude) + h) / h) / static_cast<double>(a.samples));
        const ExponentialCurve curve = cache.Curve(a.shape, a.magnitude, a.samples);
        EXPECT_EQ(Bits(curve.overshoot), Bits(h)) << a.shape << " " << a.magnitude << " " << a.samples;
        EXPECT_EQ(Bits(curve.decay), Bits(k)) << a.shape << " " << a.magnitude << " " << a.samples;
    }
}

// The voice hands over a held envelope's level instead of rendering it: rendering it would
// write that level to every sample and change nothing.
TEST(VoiceControllerShortcuts, HeldEnvelopeRendersItsLevelAndStays) {
    EnvelopeParameters p{};
    // Short segments: 0.001 s is 48 samples at 48000. The 50 slices between a start and a release
    // hold about 1600 samples, so the envelope has time to reach its sustain level and, after the
    // release, its end.
    const float times[5] = {0.001f, 0.002f, 0.001f, 0.001f, 0.002f};
    for (int s = 0; s < kEnvSegmentCount; ++s) {
        p.time[s] = times[s];
        p.shape[s] = 0.5f;
        // The types alternate, so levels are reached and held after exponential as well as
        // parabolic segments.
        p.type[s] = s % 2 ? kEnvTypeParabolic : kEnvTypeExponential;
    }
    p.levelA1 = 0.8f;
    p.levelA2 = 1.0f;
    p.sustain = 0.4f;
    p.levelR1 = 0.1f;
    p.timeMultiplier = 1.0f;
    EnvelopeGenerator env;
    std::mt19937 rng(31);
    int held = 0;
    std::vector<float> out(64);
    for (int slice = 0; slice < 4000; ++slice) {
        // Notes start at slices 10, 110, 210 and are released at 60, 160, 260. The first ten
        // slices show the envelope before it has had a note.
        if (slice % 100 == 10)
            env.StartNote(p, 0.7f, 48000.0f);
        else if (slice % 100 == 60)
            env.Release(p, 48000.0f);
        env.Precompute(p);
        const uint32_t frames = 1 + rng() % 64;
        // A moving envelope is still rendered, without checks, because it has to advance to reach
        // the next hold.
        if (!env.HoldsLevel()) {
            env.Render(out.data(), frames);
            continue;
        }
        ++held;
        // Stage and level are noted before rendering. Comparing them afterwards shows that
        // skipping the render altogether, as the voice does, loses nothing.
        const int32_t stage = env.StageNumber();
        const float level = env.Level();
        env.Render(out.data(), frames);
        for (uint32_t i = 0; i < frames; ++i)
            ASSERT_EQ(Bits(out[i]), Bits(level)) << slice << " @" << i;
        ASSERT_EQ(env.StageNumber(), stage) << slice;
        ASSERT_EQ(Bits(env.Level()), Bits(level)) << slice;
    }
    // Guards against an envelope that hardly ever reports a hold, which would leave the checks
    // above without work.
    EXPECT_GT(held, 1000);
}

// Envelopes rendered side by side against the same envelopes rendered one by one: two, three
// and four at a time, parabolic, exponential and mixed, notes started and released at random,
// slices of random lengths (so runs end at segment ends, at exponential targets reached early
// and at slice ends).
TEST(VoiceControllerShortcuts, EnvelopesSideBySideRenderAsEachAlone) {
    std::mt19937 rng(47);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // A group of one has no neighbour, so counts start at two; kMaxSideBySide is the largest
    // group, and the arrays below are sized by it.
    for (int count = 2; count <= EnvelopeGenerator::kMaxSideBySide; ++count) {
        for (int types = 0; types < 3; ++types) {  // all parabolic, all exponential, mixed
            SCOPED_TRACE(::testing::Message() << count << " envelopes, types " << types);
            EnvelopeParameters p[EnvelopeGenerator::kMaxSideBySide];
            for (int e = 0; e < count; ++e) {
                EnvelopeParameters& q = p[e];
                q = EnvelopeParameters{};
                for (int k = 0; k < kEnvSegmentCount; ++k) {
                    // One segment in five has no time at all; the others last up to 0.05 s, or
                    // 2400 samples at 48000 before the multiplier. Some segments thus end within a
                    // slice and others span many.
                    q.time[k] = rng() % 5 == 0 ? 0.0f : unit(rng) * 0.05f;
                    q.shape[k] = unit(rng);
                    q.type[k] = types == 0 ? kEnvTypeParabolic : types == 1 ? kEnvTypeExponential : static_cast<int32_t>(rng() % 2);
                }
                // Equal levels make segments of no span, which reach their target at once.
                auto level = [&]() { return rng() % 2 ? unit(rng) : static_cast<float>(rng() % 3) * 0.5f; };
                q.levelA1 = level();
                q.levelA2 = level();
                q.sustain = level();
                q.levelR1 = level();
                q.velocityDepth = unit(rng) * 2.0f - 1.0f;
                q.resetToZero = rng() % 2 != 0;
                q.timeMultiplier = rng() % 2 ? 1.0f : 10.0f;
            }
            // Two sets of envelopes get identical parameters, starts, releases and precomputation.
            // The way they are rendered is the one difference between them.
            EnvelopeGenerator together[EnvelopeGenerator::kMaxSideBySide], alone[EnvelopeGenerator::kMaxSideBySide];
            std::vector<float> togetherOut[EnvelopeGenerator::kMaxSideBySide], aloneOut[EnvelopeGenerator::kMaxSideBySide];
            int runs = 0;
            for (int slice = 0; slice < 3000; ++slice) {
                for (int e = 0; e < count; ++e) {
                    const uint32_t event = rng() % 40;
                    // Drawn whether or not a note starts, so the sequence of random numbers does
                    // not hang on the event.
                    const float velocity = unit(rng);
                    if (event == 0) {
                        together[e].StartNote(p[e], velocity, 48000.0f);
                        alone[e].StartNote(p[e], velocity, 48000.0f);
                    } else if (event == 1) {
                        together[e].Release(p[e], 48000.0f);
                        alone[e].Release(p[e], 48000.0f);
                    }
                    together[e].Precompute(p[e]);
                    alone[e].Precompute(p[e]);
                }
                const uint32_t frames = 1 + rng() % 200;
                EnvelopeGenerator* moving[EnvelopeGenerator::kMaxSideBySide];
                float* outs[EnvelopeGenerator::kMaxSideBySide];
                int n = 0;
                for (int e = 0; e < count; ++e) {
                    togetherOut[e].assign(frames, -7.0f);
                    aloneOut[e].assign(frames, -7.0f);
                    alone[e].Render(aloneOut[e].data(), frames);
                    // Held envelopes are rendered singly and kept out of the group; the moving
                    // ones are packed to the front of the list with their buffers in the same
                    // order. The group changes from slice to slice as envelopes come to rest or
                    // start again.
                    if (together[e].HoldsLevel()) {
                        together[e].Render(togetherOut[e].data(), frames);
                    } else {
                        moving[n] = &together[e];
                        outs[n++] = togetherOut[e].data();
                    }
                }
                // Counts the slices with at least two moving envelopes. The call below is made
                // with 0 or 1 as well, which it has to cope with.
                runs += n >= 2;
                EnvelopeGenerator::RenderSideBySide(moving, outs, n, frames);
                for (int e = 0; e < count; ++e) {
                    SCOPED_TRACE(::testing::Message() << "slice " << slice << ", envelope " << e);
                    ExpectSameSamples(aloneOut[e].data(), togetherOut[e].data(), frames, "level");
                    if (::testing::Test::HasFatalFailure())
                        return;
                    ASSERT_EQ(alone[e].StageNumber(), together[e].StageNumber());
                    ASSERT_EQ(Bits(alone[e].Level()), Bits(together[e].Level()));
                    // All stage records are compared, not just the current one. A wrong remainder
                    // in a stage would otherwise stay unseen until a later slice.
                    for (int32_t stage = 0; stage < kEnvStageCount; ++stage)
                        ExpectSameStage(alone[e].StageRecord(stage), together[e].StageRecord(stage));
                    if (::testing::Test::HasFailure())
                        return;
                }
            }
            EXPECT_GT(runs, 100);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Hardware encodings

using QndlTidelockExpander::DunnetEncoder;
using QndlTidelockExpander::DunnetSettings;
using QndlTidelockExpander::FenrowEncoder;
using QndlTidelockExpander::FenrowSettings;
using QndlTidelockExpander::FrameLayout;
using QndlTidelockExpander::FrameWords;
using QndlTidelockExpander::kFrameBytes;

// Tests both shortcuts against PackFrame: PlaceSlot for one byte in one slot, with all 256 values
// in each slot of both layouts, and HalvardWords for five bytes at once.
TEST(VoiceControllerShortcuts, FramePackingIsPackFrame) {
    for (FrameLayout layout : {FrameLayout::kHalvard, FrameLayout::kCorvel}) {
        for (int slot = 0; slot < kFrameBytes; ++slot) {
            const SlotPlacement placement = PlaceSlot(layout, slot);
            for (int byte = 0; byte < 256; ++byte) {
                uint8_t bytes[kFrameBytes] = {};
                bytes[slot] = static_cast<uint8_t>(byte);
                const FrameWords expected = QndlTidelockExpander::PackFrame(layout, bytes);
                const FrameWords words = placement.Words(byte);
                ASSERT_EQ(words.left, expected.left) << static_cast<int>(layout) << " slot " << slot << " byte " << byte;
                ASSERT_EQ(words.right, expected.right) << static_cast<int>(layout) << " slot " << slot << " byte " << byte;
            }
        }
    }
    std::mt19937 rng(37);
    for (int round = 0; round < 100000; ++round) {
        uint8_t bytes[kFrameBytes] = {};
        // The first 1280 rounds are 5 times 256: one byte runs through its values while the others
        // are 0, so round 300 puts 44 into byte 1. After that all five are random, which shows
        // bits of one byte spilling into another's. A slot past the fifth stays 0, as HalvardWords
        // takes no value for it.
        for (int b = 0; b < 5; ++b)
            bytes[b] = static_cast<uint8_t>(round < 1280 ? (round / 256 == b ? round % 256 : 0) : rng() % 256);
        const FrameWords expected = QndlTidelockExpander::PackFrame(FrameLayout::kHalvard, bytes);
        const FrameWords words = HalvardWords(bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]);
        ASSERT_EQ(words.left, expected.left) << round;
        ASSERT_EQ(words.right, expected.right) << round;
    }
}

// The plain encoder: sample by sample, the bytes or the stream's byte, PackFrame, the samples.
class PlainEncoder {
public:
    PlainEncoder() {
        m_dunnet.Reset();
        m_fenrow.Reset(0);
    }
    // outs is input and output at once: the samples of outputs 1 and 2 are replaced by the packed
    // frame. Working one sample at a time keeps this right, since all bytes or codes of sample i
    // are read before its two results are written.
    void Render(const HardwareSettings& s, float* const outs[6], uint32_t frames, uint8_t* editorBytes) {
        // The Halvard mode brings its own layout and ignores the one in the settings; the stream
        // modes follow the settings.
        const FrameLayout layout = s.mode == kHardwareHalvard ? FrameLayout::kHalvard : s.layout;
        // Called once per slice and before the first Next, as the encoder under test must do too
        // for the phases to agree.
        if (s.mode == kHardwareDunnet)
            m_dunnet.BeginSlice(DunnetSettings{false});
        else if (s.mode == kHardwareFenrow)
            m_fenrow.BeginSlice(FenrowSettings{false, true});
        FrameWords words;
        for (uint32_t i = 0; i < frames; ++i) {
            uint8_t bytes[kFrameBytes] = {};
            if (s.mode == kHardwareHalvard) {
                // The first two outputs are converted as unipolar whatever the settings say; the
                // flags belong to outputs 3 to 5, hence b - 2.
                for (int b = 0; b < 5; ++b)
                    bytes[b] = b >= 2 && s.bipolar[b - 2] ? BipolarByte(outs[b][i]) : UnipolarByte(outs[b][i]);
            } else if (s.mode == kHardwareDunnet) {
                int32_t codes[DunnetEncoder::kChannels];
                for (int c = 0; c < DunnetEncoder::kChannels; ++c)
                    codes[c] = QndlTidelockExpander::CvCode(outs[c][i], 0);
                // The stream gives one byte per sample, placed in the chosen slot; the other slots
                // of the frame stay 0.
                bytes[s.targetSlot] = m_dunnet.Next(codes);
            } else {
                int32_t codes[FenrowEncoder::kChannels];
                // The voice has six outputs, so channels beyond the sixth are fed 0. Their codes
                // still go in, because the encoder expects a full set.
                for (int c = 0; c < FenrowEncoder::kChannels; ++c)
                    codes[c] = QndlTidelockExpander::CvCode(c < 6 ? outs[c][i] : 0.0f, 0);
                bytes[s.targetSlot] = m_fenrow.Next(codes);
            }
            words = QndlTidelockExpander::PackFrame(layout, bytes);
            FrameSamples(words, s.scale, outs[0][i], outs[1][i]);
        }
        // The editor's bytes come from the last frame of the slice. A slice of no frames has none,
        // and the bytes are left as they were.
        if (frames > 0)
            QndlTidelockExpander::EditorBytes(layout, words, editorBytes);
    }
    const DunnetEncoder& Dunnet() const { return m_dunnet; }
    const FenrowEncoder& Fenrow() const { return m_fenrow; }

private:
    DunnetEncoder m_dunnet;
    FenrowEncoder m_fenrow;
};

// Slices of every length up to several pieces, settings changed now and then, outputs that
// move, hold or step, with values beyond the byte and code ranges, NaN and infinities.
TEST(VoiceControllerShortcuts, EncodingsMatchThePlainEncoderSampleBySample) {
    // One HardwareEncoder and one PlainEncoder run through 600 slices per mode and kind of input
    // without a reset, so a stream that slips by one sample stays out of step and is caught.
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3.0f, -5.0f, -0.0f, 1.0f, -1.0f, 2.0f};
    for (int mode = kHardwareHalvard; mode <= kHardwareFenrow; ++mode) {
        for (Inputs inputs : {Inputs::Constant, Inputs::Stepped, Inputs::Random}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << Name(inputs));
            std::mt19937 rng(static_cast<uint32_t>(43 + mode));
            std::uniform_real_distribution<float> unit(-1.2f, 1.2f);
            auto sample = [&]() { return rng() % 30 == 0 ? odd[rng() % 9] : unit(rng); };
            HardwareEncoder fast;
            fast.Reset();
            PlainEncoder plain;
            HardwareSettings s;
            s.mode = mode;
            float held[6];
            for (float& x : held)
                x = sample();
            uint8_t fastBytes[6] = {}, plainBytes[6] = {};
            for (int slice = 0; slice < 600; ++slice) {
                // Slice 0 is included, so the settings are filled in before their first use.
                // Layout, slot, scale and signs then change while the streams keep running.
                if (slice % 50 == 0) {
                    for (bool& b : s.bipolar)
                        b = rng() % 2 != 0;
                    s.layout = rng() % 2 ? FrameLayout::kCorvel : FrameLayout::kHalvard;
                    s.targetSlot = static_cast<int>(rng() % kFrameBytes);
                    s.scale = rng() % 2 ? QndlTidelockExpander::kCatAScale : QndlTidelockExpander::kCatBScale;
                }
                if (inputs == Inputs::Stepped && slice % 20 == 0)
                    for (float& x : held)
                        x = sample();
                const uint32_t frames = 1 + rng() % 200;
                std::vector<float> fastOuts[6], plainOuts[6];
                float* fastPointers[6];
                float* plainPointers[6];
                for (int c = 0; c < 6; ++c) {
                    fastOuts[c].resize(frames);
                    for (float& x : fastOuts[c])
                        x = inputs == Inputs::Random ? sample() : held[c];
                    // Both encoders overwrite their inputs, so each needs its own copy, taken
                    // before either has run.
                    plainOuts[c] = fastOuts[c];
                    fastPointers[c] = fastOuts[c].data();
                    plainPointers[c] = plainOuts[c].data();
                }
                ASSERT_TRUE(fast.Render(s, fastPointers, frames, fastBytes));
                plain.Render(s, plainPointers, frames, plainBytes);
                // All six outputs are compared although two carry the frame: the other four must
                // come out as the plain encoder leaves them, untouched.
                for (int c = 0; c < 6; ++c) {
                    SCOPED_TRACE(::testing::Message() << "slice " << slice << ", output " << c + 1);
                    ExpectSameSamples(plainOuts[c].data(), fastOuts[c].data(), frames, "frame");
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
                ASSERT_EQ(std::vector<uint8_t>(plainBytes, plainBytes + 6), std::vector<uint8_t>(fastBytes, fastBytes + 6));
                // Both streams are checked in all modes, so an encoder that advances the stream of
                // a mode not in use fails too. LastSent covers the Fenrow memory of earlier codes,
                // which can affect later bytes.
                ASSERT_EQ(plain.Dunnet().Phase(), fast.Dunnet().Phase());
                ASSERT_EQ(plain.Fenrow().Phase(), fast.Fenrow().Phase());
                for (int c = 0; c < FenrowEncoder::kChannels; ++c)
                    ASSERT_EQ(plain.Fenrow().LastSent(c), fast.Fenrow().LastSent(c)) << c;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The block set-up

class PreferencesHome : public ::testing::Environment {
public:
    // Runs before the first test, and so before any plug-in object exists. The variable must be
    // set before the preference is written, so that the test works in a fresh directory and not in
    // the user's own settings. mkdtemp fills in the X's in place, which is why path is a writable
    // array.
    void SetUp() override {
        char path[] = "/tmp/vc-fastpath-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        setenv("XDG_CONFIG_HOME", path, 1);
        SetPrefInt("VC output arrangement", 1);
    }
};
// The variable exists for its initializer, which registers the environment before main runs.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const g_home = ::testing::AddGlobalTestEnvironment(new PreferencesHome);

// Bend and the controllers have ids of their own beyond the parameter table. A controller's id is
// kCC plus its MIDI number: kCC + 64 is the sustain pedal, 120 all sound off and 123 all notes
// off.
constexpr Steinberg::Vst::ParamID kBend = 10000;
constexpr Steinberg::Vst::ParamID kCC = 10002;

// Every table parameter but "OSC Port Offset", whose server the test has no use for.
Steinberg::Vst::ParamID AnyParameter(std::mt19937& rng) {
    // Draws again while the excluded id comes up, which leaves the others equally likely.
    Steinberg::Vst::ParamID id;
    do
        id = static_cast<Steinberg::Vst::ParamID>(rng() % kParameterCount);
    while (id == kOSCPortOffset);
    return id;
}

// Copies the bytes out, because the stream's memory goes when the function returns.
std::vector<char> SaveBlob(QndlTidelock& vc) {
    Steinberg::MemoryStream stream;
    EXPECT_EQ(vc.getState(&stream), Steinberg::kResultOk);
    return std::vector<char>(stream.getData(), stream.getData() + stream.getSize());
}

void LoadBlob(QndlTidelock& vc, const std::vector<char>& blob) {
    // The stream works directly on the blob's memory and does not own it. The cast is needed
    // because its constructor takes a non-const pointer; loading a state reads from it and writes
    // nothing.
    Steinberg::MemoryStream stream(const_cast<char*>(blob.data()), static_cast<Steinberg::TSize>(blob.size()));
    EXPECT_EQ(vc.setState(&stream), Steinberg::kResultOk);
}

struct ScalaFiles {
    ScalaScale scale{};
    ScalaKeyboardMap map{};
    bool Load(const char* scl, const char* kbm) {
        const std::string dir = std::string(TL_TEST_DATA_DIR) + "/scala/";
        FILE* s = std::fopen((dir + scl).c_str(), "rb");
        FILE* k = std::fopen((dir + kbm).c_str(), "rb");
        // The order of the conditions matters: a parser is called only when both files have
        // opened, and 0 is its success. Whatever happens, the files that did open are closed
        // below.
        const bool ok = s && k && ScalaParseScale(s, &scale) == 0 && ScalaParseKeyboardMapping(k, &map) == 0;
        if (s)
            std::fclose(s);
        if (k)
            std::fclose(k);
        return ok;
    }
};

// Two objects fed the same blocks, the reference setting up every block: whatever the inputs,
// the one that keeps its set-up while nothing changed must write the same samples.
class SetUpPair {
public:
    SetUpPair() {
        for (int i = 0; i < 2; ++i) {
            m_plugins[i] = new QndlTidelock(false);
            m_runners[i] = std::make_unique<TLTest::BlockRunner>(m_plugins[i], 512, 48000.0);
        }
        // Must come before the first block, so that the reference object has not kept a set-up
        // even once.
        m_plugins[1]->SetUpEveryBlock(true);
    }
    ~SetUpPair() {
        for (auto& runner : m_runners)
            runner.reset();
    }

    // step(plugin, runner) for both, kept one first.
    template <class Step>
    void Both(Step&& step) {
        // The step runs twice, so it must not draw random numbers itself or the two objects would
        // get different inputs. Callers draw their values first and capture them.
        for (int i = 0; i < 2; ++i)
            step(*m_plugins[i], *m_runners[i]);
    }
    void Set(Steinberg::Vst::ParamID id, double normalized) {
        Both([&](QndlTidelock& vc, TLTest::BlockRunner&) { vc.setParamNormalized(id, normalized); });
    }
    // Triggers an action through the property channel with a one-byte value. The assertion returns
    // from the inner function alone, so the test goes on and the failure is still reported.
    void Command(uint32_t id) {
        const uint8_t one = 1;
        Both([&](QndlTidelock& vc, TLTest::BlockRunner&) {
            ASSERT_EQ(AudioUnitSetProperty(&vc, id, 0, 0, &one, 1), kAudioNoError);
        });
    }
    void SampleRate(double rate) {
        // A VST 3 component may be set up only while inactive, hence processing off, then
        // inactive, then the new rate, and back in the reverse order. The maximum block stays at
        // the 512 the runners were made with.
        Both([&](QndlTidelock& vc, TLTest::BlockRunner&) {
            vc.setProcessing(false);
            vc.setActive(false);
            Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512, rate};
            ASSERT_EQ(vc.setupProcessing(setup), Steinberg::kResultOk);
            vc.setActive(true);
            vc.setProcessing(true);
        });
    }
    QndlTidelock& Kept() { return *m_plugins[0]; }

    // One block of frames, compared output by output.
    void Process(int32_t frames, int block) {
        Both([&](QndlTidelock&, TLTest::BlockRunner& runner) { runner.Run(frames, {1}, {2, 2, 2}); });
        for (size_t n = 0; n < static_cast<size_t>(kOutputCount); ++n) {
            SCOPED_TRACE(::testing::Message() << "block " << block << ", output " << n + 1);
            // Runner 1, which sets up every block, gives the expected samples and runner 0 the
            // ones under test, so a failure message reads the right way round.
            ExpectSameSamples(m_runners[1]->outBuffers[n].data(), m_runners[0]->outBuffers[n].data(),
                              static_cast<uint32_t>(frames), "output");
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }

private:
    QndlTidelock* m_plugins[2] = {};  // owned by the runners
    std::unique_ptr<TLTest::BlockRunner> m_runners[2];
};

// Constant: settings made once, long notes (the envelopes reach sustain, an undisturbed glide
// settles). Stepped: a few settings and a note every so often. Random: settings moved in most
// blocks (also by host automation inside the block), notes, pedal, bend and channel-mode
// messages, odd block lengths, and now and then a built-in calibration, a Scala tuning, a
// restored state or a new sample rate.
TEST(VoiceControllerSetUp, KeptWhileNothingChangesAndRedoneWhenSomethingDoes) {
    ScalaFiles just;
    ASSERT_TRUE(just.Load("just.scl", "12tet.kbm"));
    constexpr int kBlocks = 300;
    // Lengths listed twice are drawn twice as often. None exceeds 512, the maximum the objects
    // were set up for.
    const int32_t sizes[] = {1, 7, 64, 64, 100, 128, 333, 512, 512};
    for (int mode = kHardwareNone; mode <= kHardwareFenrow; ++mode) {
        for (Inputs inputs : {Inputs::Constant, Inputs::Stepped, Inputs::Random}) {
            SCOPED_TRACE(::testing::Message() << "hardware mode " << mode << ", " << Name(inputs) << " inputs");
            // Each combination of mode and inputs gets a seed of its own: three kinds of input per
            // mode, so 3 * mode + inputs does not repeat.
            std::mt19937 rng(static_cast<uint32_t>(41 + 3 * mode + static_cast<int>(inputs)));
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            SetUpPair pair;
            for (int i = 0; i < 30; ++i)
                pair.Set(AnyParameter(rng), unit(rng));
            // Set after the 30 random parameters, which may include the hardware mode, so that the
            // run starts in the mode named in the trace. Dividing by 3 turns the mode number into
            // a normalized value, 1 becoming 0.333.
            pair.Set(kHardwareMode, mode / 3.0);
            if (inputs == Inputs::Constant)
                pair.Set(kPitchLFODepth, 0.0);
            for (int n = 0; n < kOutputCount; ++n)  // smoothing off on some outputs
                if (rng() % 2)
                    pair.Set(static_cast<Steinberg::Vst::ParamID>(kFirstOutputSmoothing + n), 0.5);
            if (rng() % 2)
                pair.Command(kHalvardCalibrationProperty);
            std::vector<char> saved;
            for (int block = 0; block < kBlocks; ++block) {
                // Constant inputs keep one block length as well, so that a change of length does
                // not disturb the kept set-up. The 300 blocks then make 19200 samples, 0.4 s at
                // 48000.
                const int32_t frames = inputs == Inputs::Constant ? 64 : sizes[rng() % 9];
                auto offset = [&]() { return static_cast<int32_t>(rng() % static_cast<uint32_t>(frames)); };
                if (inputs == Inputs::Stepped && block % 25 == 12) {
                    for (int i = 0; i < 3; ++i)
                        pair.Set(AnyParameter(rng), unit(rng));
                }
                if (inputs == Inputs::Random) {
                    if (rng() % 3 == 0)
                        pair.Set(AnyParameter(rng), unit(rng));
                    if (rng() % 8 == 0) {
                        const Steinberg::Vst::ParamID id = AnyParameter(rng);
                        // A point at an offset inside the block, unlike Set, which changes the
                        // parameter between blocks. The set-up has to react to both, and to a
                        // value that arrives when part of the block is already done.
                        const int32_t at = offset();
                        const double value = unit(rng);
                        pair.Both([&](QndlTidelock&, TLTest::BlockRunner& runner) { runner.changes.addPoint(id, at, value); });
                    }
                    switch (rng() % 100) {
                    case 0: pair.Command(kHalvardCalibrationProperty); break;
                    case 1: pair.Command(kDunnetCalibrationProperty); break;
                    case 2: pair.Command(kResetProperty); break;
                    case 3:
                        pair.Both([&](QndlTidelock& vc, TLTest::BlockRunner&) {
                            // Scale and keyboard map go in as whole structures, followed by their
                            // names; the sizes 9 and 10 count the closing zero. Tuning is switched
                            // on last, when the data is in place.
                            AudioUnitSetProperty(&vc, kScaleDataProperty, 0, 0, &just.scale, sizeof(just.scale));
                            AudioUnitSetProperty(&vc, kKeyboardMapDataProperty, 0, 0, &just.map, sizeof(just.map));
                            AudioUnitSetProperty(&vc, kScaleFileNameProperty, 0, 0, "just.scl", 9);
                            AudioUnitSetProperty(&vc, kKeyboardMapFileNameProperty, 0, 0, "12tet.kbm", 10);
                        });
                        pair.Set(kEnableScalaTuning, 1.0);
                        break;
                    // The state is taken from the kept object and later loaded into both, so they
                    // stay on equal terms. Until a first save has happened the load is skipped.
                    case 4: saved = SaveBlob(pair.Kept()); break;
                    case 5:
                        if (!saved.empty())
                            pair.Both([&](QndlTidelock& vc, TLTest::BlockRunner&) { LoadBlob(vc, saved); });
                        break;
                    // Neither rate is the initial 48000, so the first such change is a real one; a
                    // later one may repeat the rate in force, which still passes through the full
                    // stop and restart.
                    case 6: pair.SampleRate(rng() % 2 ? 44100.0 : 96000.0); break;
                    default: break;
                    }
                }
                // Constant and stepped: a note on, then off a period later, then the next one.
                const int period = inputs == Inputs::Constant ? 150 : 10;
                const bool notes = inputs == Inputs::Random || block % period == 0;
                for (int e = 0; notes && e < 4; ++e) {
                    const int32_t at = offset();
                    // For constant and stepped inputs the note depends on the block number, with
                    // one note per two periods, so a note-off names the note that was started.
                    // Stepped: on at block 0 and off at block 10 with note 48, then 49 from block
                    // 20.
                    const int16_t note = static_cast<int16_t>(
                        inputs == Inputs::Random ? 48 + rng() % 24 : 48 + block / (2 * period) % 24);
                    const float velocity = static_cast<float>(unit(rng));
                    const double value = unit(rng);
                    // Outside Random this alternates between 0 and 1, note on and note off, from
                    // one period to the next.
                    const uint32_t kind = inputs == Inputs::Random ? rng() % 8 : static_cast<uint32_t>(block / period % 2);
                    pair.Both([&](QndlTidelock&, TLTest::BlockRunner& runner) {
                        switch (kind) {
                        case 0: runner.events.addNoteOn(at, 0, note, velocity); break;
                        case 1: runner.events.addNoteOff(at, 0, note, velocity); break;
                        // A note-on with velocity 0, which MIDI uses as another way to write a
                        // note-off.
                        case 2: runner.events.addNoteOn(at, 0, note, 0.0f); break;
                        case 3: runner.changes.addPoint(kBend, at, value); break;
                        case 4: runner.changes.addPoint(kCC + 64, at, value); break;
                        case 5: runner.changes.addPoint(kCC + 123, at, 0.0); break;
                        case 6: runner.changes.addPoint(kCC + 120, at, 0.0); break;
                        default: runner.events.addNoteOn(at, 0, note, velocity); break;
                        }
                    });
                    // Random blocks get up to four events in a row; the other inputs stop after
                    // the first, which keeps their long notes undisturbed.
                    if (inputs != Inputs::Random)
                        break;
                }
                pair.Process(frames, block);
                // Process reports through helpers that return on their own, so the test has to
                // stop here. Once the two objects differ, the blocks after it would say nothing
                // new.
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
}

} // namespace
