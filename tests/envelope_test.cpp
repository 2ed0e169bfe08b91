/*
 * Checks the envelope generator against independently computed numbers: sample counts, curve
 * values, stage changes, retriggering, release, velocity scaling, the display marker and the
 * reading of parameters by index. A test starts from Params(), changes what it studies, and calls
 * StartNote, which turns times and levels into stage records; Render then moves through those
 * records sample by sample. Precompute refreshes a running envelope from its parameters, and
 * Release sends it into R1 and R2. The level persists between calls, so a second StartNote without
 * resetToZero continues from wherever the first left off.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/dsp/EnvelopeGenerator.h"
#include "plugins/dsp/EnvelopeParameters.h"
#include "plugins/dsp/EnvelopeStage.h"

using namespace QndlTidelockGlobals;

namespace {

// Defaults of the parameter tables, all parabolic straight lines unless a test says otherwise.
EnvelopeParameters Params()
{
    // Times are in seconds, in the order A1, A2, A3, R1, R2. Zero time still costs one sample, so
    // at 1 kHz the attack lasts 1 + 100 + 100 samples. Velocity depth 0 and multiplier 1 keep both
    // out of the results until a test sets them.
    EnvelopeParameters p{};
    const float times[5] = {0.0f, 0.1f, 0.1f, 0.1f, 0.0f};
    for (int s = 0; s < kEnvSegmentCount; ++s) {
        p.time[s] = times[s];
        p.shape[s] = 1.0f;
        p.type[s] = kEnvTypeParabolic;
    }
    p.levelA1 = 0.0f;
    p.levelA2 = 1.0f;
    p.sustain = 0.5f;
    p.levelR1 = 0.0f;
    p.velocityDepth = 0.0f;
    p.resetToZero = false;
    p.timeMultiplier = 1.0f;
    return p;
}

std::vector<float> Render(EnvelopeGenerator& env, uint32_t frames)
{
    // The filler lies outside the 0 to 1 range of the levels used here, so a sample that Render
    // skips shows up as a mismatch.
    std::vector<float> out(frames, -99.0f);
    env.Render(out.data(), frames);
    return out;
}

// Level after k of n samples of a parabolic segment, from the segment's defining polynomial.
double ParabolicReference(double from, double to, double shape, int k, int n)
{
    // The sign of the difference picks the polynomial, and both reach the target at t = 1 because
    // their coefficients sum to 1. Rising from 0 to 1 with shape 0.5, t = 0.5 gives 0.5 * 0.25 +
    // 0.5 * 0.5 = 0.375. Falling from 1 to 0.2 with shape 0.3, it gives 1 + 0.14 - 0.68 = 0.46.
    // Shape 1 removes the square term either way.
    const double diff = to - from;
    const double t = static_cast<double>(k) / n;
    if (diff >= 0.0) return from + (1.0 - shape) * diff * t * t + shape * diff * t;
    return from + (shape - 1.0) * diff * t * t + (2.0 - shape) * diff * t;
}

} // namespace

TEST(EnvelopeStage, SampleCounts)
{
    struct Case {
        float time;
        float sampleRate;
        uint32_t samples;
    };
    // Zero, negative and NaN inputs fall back to one sample, so a stage has at least one to run.
    // The 1e30 s case saturates at 2^32 - 256, the largest float below 2^32, which stays distinct
    // from the 0xFFFFFFFF that the hold stages carry.
    const Case cases[] = {
        {0.0f, 48000.0f, 1}, {0.5f, 48000.0f, 24000}, {-1.0f, 48000.0f, 1},
        {NAN, 48000.0f, 1},  {1.0f, NAN, 1},          {1e30f, 48000.0f, 4294967040u},
    };
    for (const Case& c : cases) {
        Stage s;
        s.Setup(kEnvTypeExponential, c.time, 0.5f, 0.0f, 1.0f, c.sampleRate);
        EXPECT_EQ(s.samplesLeft, c.samples) << c.time << " s at " << c.sampleRate;
    }
}

TEST(EnvelopeGenerator, ParabolicSegmentsFollowTheirCurve)
{
    struct Case {
        float shape;
        float from;
        float to;
    };
    // Each case has to start from 0, because resetToZero puts the envelope there whatever "from"
    // says; "from" only feeds the reference curve.
    const Case cases[] = {{1.0f, 0.0f, 1.0f}, {0.75f, 0.0f, 1.0f}, {0.5f, 0.0f, 1.0f},
                          {0.25f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.25f}};
    constexpr int kSamples = 400;
    constexpr float kRate = 1000.0f;  // Hz, so time 0.4 s is 400 samples
    for (const Case& c : cases) {
        EnvelopeParameters p = Params();
        p.resetToZero = true;
        p.time[kEnvSegmentA1] = kSamples / kRate;
        p.shape[kEnvSegmentA1] = c.shape;
        p.levelA1 = c.to;
        EnvelopeGenerator env;
        env.StartNote(p, 1.0f, kRate);
        const std::vector<float> out = Render(env, kSamples);
        for (int k = 1; k <= kSamples; ++k) {
            // The first sample rendered is already one step along the curve, so out[k - 1] is the
            // level after k steps and the starting level itself is not output.
            ASSERT_NEAR(out[k - 1], ParabolicReference(c.from, c.to, c.shape, k, kSamples), 1e-5)
                << "shape " << c.shape << " sample " << k;
        }
        // The stage number moves on with the last sample of a segment, not with the first sample
        // of the next one.
        EXPECT_EQ(env.StageNumber(), kEnvStageA2) << "shape " << c.shape;
    }
}

// Quarter steps have exact binary representations, so this ramp can be compared with EXPECT_EQ
// where the other curves need a tolerance.
TEST(EnvelopeGenerator, StraightFourSampleRampIsExact)
{
    EnvelopeParameters p = Params();
    p.time[kEnvSegmentA1] = 1.0f;  // 4 samples at 4 Hz
    p.levelA1 = 1.0f;
    EnvelopeGenerator env;
    env.StartNote(p, 1.0f, 4.0f);
    const std::vector<float> out = Render(env, 4);
    EXPECT_EQ(out, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST(EnvelopeGenerator, FallingParabolicSegmentFollowsItsCurve)
{
    EnvelopeParameters p = Params();
    p.resetToZero = true;  // A1 then jumps from 0 to Level A1 in one sample
    p.levelA1 = 1.0f;
    p.time[kEnvSegmentA2] = 0.2f;  // 200 samples at 1 kHz, from 1 down to 0.2
    p.shape[kEnvSegmentA2] = 0.3f;
    p.levelA2 = 0.2f;
    EnvelopeGenerator env;
    env.StartNote(p, 1.0f, 1000.0f);
    // One sample of A1 plus 200 of A2. That A1 sample shifts the index, so here out[k] is the
    // level after k steps of A2.
    const std::vector<float> out = Render(env, 201);
    EXPECT_EQ(out[0], 1.0f);
    for (int k = 1; k <= 200; ++k) ASSERT_NEAR(out[k], ParabolicReference(1.0, 0.2, 0.3, k, 200), 1e-5) << k;
}

TEST(EnvelopeGenerator, ExponentialSegmentsLandOnTheirTarget)
{
    struct Case {
        float shape;
        float from;
        float to;
    };
    const Case cases[] = {{0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f},
                          {0.3f, 1.0f, 0.2f}, {0.9f, 0.8f, 0.0f}};
    constexpr int kSamples = 300;
    constexpr float kRate = 1000.0f;
    for (const Case& c : cases) {
        EnvelopeParameters p = Params();
        p.resetToZero = true;
        p.levelA1 = c.from;  // one-sample A1 to the start level
        p.time[kEnvSegmentA2] = kSamples / kRate;
        p.type[kEnvSegmentA2] = kEnvTypeExponential;
        p.shape[kEnvSegmentA2] = c.shape;
        p.levelA2 = c.to;
        p.time[kEnvSegmentA3] = 1.0f;
        p.sustain = c.to;
        EnvelopeGenerator env;
        env.StartNote(p, 1.0f, kRate);
        Render(env, 1);
        ASSERT_EQ(env.StageNumber(), kEnvStageA2);

        // An exponential segment aims past its target by h, so that it arrives in finite time.
        // With shape 0.5, h = exp(-2.6), about 0.074, and a rise from 0 to 1 aims at 1.074. The
        // per-sample factor k shrinks the distance to the aim from |to - from| + h to h over
        // kSamples, which is the moment the level meets the target.
        const double h = std::exp(4.8 * c.shape - 5.0);
        const double aim = c.to > c.from ? c.to + h : c.to - h;
        const double k = std::pow(h / (std::fabs(c.to - c.from) + h), 1.0 / kSamples);
        int samplesInA2 = 0;
        std::vector<float> out;
        // Rendering one sample at a time shows on which sample the stage changes. The bound ends
        // the loop after 301 samples if A2 does not finish, and the EXPECT_LE below then fails.
        while (env.StageNumber() == kEnvStageA2 && samplesInA2 <= kSamples) {
            out.push_back(Render(env, 1)[0]);
            ++samplesInA2;
        }
        EXPECT_LE(samplesInA2, kSamples) << "shape " << c.shape;
        // The segment may finish up to two samples early, so its exact length is not pinned down.
        EXPECT_GE(samplesInA2, kSamples - 2) << "shape " << c.shape;
        EXPECT_NEAR(out.back(), c.to, 1e-4) << "shape " << c.shape;
        // The last sample is left out, since it is held to the target above and not to the curve.
        for (int i = 0; i + 1 < samplesInA2; ++i) {
            const double expected = aim + (c.from - aim) * std::pow(k, i + 1);
            ASSERT_NEAR(out[i], expected, 1e-4) << "shape " << c.shape << " sample " << i;
        }
    }
}

TEST(EnvelopeGenerator, StagesRunInOrderAndSustainAndIdleHold)
{
    EnvelopeParameters p = Params();
    p.time[kEnvSegmentA1] = 0.002f;  // 2, 3, 4, 5 and 6 samples at 1 kHz
    p.time[kEnvSegmentA2] = 0.003f;
    p.time[kEnvSegmentA3] = 0.004f;
    p.time[kEnvSegmentR1] = 0.005f;
    p.time[kEnvSegmentR2] = 0.006f;
    p.levelA1 = 0.4f;
    p.levelR1 = 0.3f;
    EnvelopeGenerator env;
    EXPECT_EQ(env.StageNumber(), kEnvStageIdle);
    env.StartNote(p, 1.0f, 1000.0f);

    // Entry i is the stage after i + 1 samples. A1 ends after 2 samples, A2 after 5 and A3 after
    // 9, hence the indices 1, 4 and 8 below.
    std::vector<int> stages;
    for (int i = 0; i < 2 + 3 + 4 + 50; ++i) {
        Render(env, 1);
        stages.push_back(env.StageNumber());
    }
    EXPECT_EQ(stages[1], kEnvStageA2);
    EXPECT_EQ(stages[4], kEnvStageA3);
    EXPECT_EQ(stages[8], kEnvStageSustain);
    EXPECT_EQ(stages.back(), kEnvStageSustain);
    EXPECT_NEAR(env.Level(), 0.5f, 1e-6);

    env.Release(p, 1000.0f);
    // R1 ends with sample 5 at index 4 and R2 with sample 11 at index 10. The other 20 samples
    // show that idle keeps the final level.
    const std::vector<float> release = Render(env, 5 + 6 + 20);
    EXPECT_NEAR(release[4], 0.3f, 1e-6);
    EXPECT_NEAR(release[10], 0.0f, 1e-6);
    EXPECT_EQ(release.back(), release[10]);
    EXPECT_EQ(env.StageNumber(), kEnvStageIdle);
}

TEST(EnvelopeGenerator, SustainAndIdleNeverRunOut)
{
    EnvelopeParameters p = Params();
    p.time[kEnvSegmentA2] = 0.0f;
    p.time[kEnvSegmentA3] = 0.0f;
    EnvelopeGenerator env;
    env.StartNote(p, 1.0f, 48000.0f);
    std::vector<float> buffer(1u << 20);
    // With all three attack times at zero, each stage takes one sample and the fourth would be the
    // first of sustain.
    env.Render(buffer.data(), 3);
    ASSERT_EQ(env.StageNumber(), kEnvStageSustain);

    // The hold stages do not count down, so their count can never expire (a counting hold would
    // run out after 2^32 samples and drop a held note into a stale release).
    for (int block = 0; block < 8; ++block) {
        env.Precompute(p);
        env.Render(buffer.data(), static_cast<uint32_t>(buffer.size()));
    }
    EXPECT_EQ(env.StageNumber(), kEnvStageSustain);
    EXPECT_EQ(buffer.back(), 0.5f);
    // The eight blocks add up to 2^23 samples, far short of 2^32, so it is this unchanged count
    // that rules out a slow countdown.
    EXPECT_EQ(env.StageRecord(kEnvStageSustain).samplesLeft, 0xFFFFFFFFu);

    env.Reset();
    env.Render(buffer.data(), 1u << 20);
    EXPECT_EQ(env.StageNumber(), kEnvStageIdle);
    EXPECT_EQ(env.StageRecord(kEnvStageIdle).samplesLeft, 0xFFFFFFFFu);
}

TEST(EnvelopeGenerator, SliceLengthsDoNotChangeTheOutput)
{
    EnvelopeParameters p = Params();
    p.type[kEnvSegmentA2] = kEnvTypeExponential;
    p.type[kEnvSegmentR1] = kEnvTypeExponential;
    p.shape[kEnvSegmentA2] = 0.2f;
    p.time[kEnvSegmentA1] = 0.0f;      // one-sample segments in a row
    p.time[kEnvSegmentA2] = 0.0123f;
    p.time[kEnvSegmentA3] = 0.0f;
    p.time[kEnvSegmentR1] = 0.0071f;
    p.time[kEnvSegmentR2] = 0.0f;
    auto run = [&](uint32_t slice) {
        EnvelopeGenerator env;
        std::vector<float> out(200);
        env.StartNote(p, 0.8f, 1000.0f);
        for (uint32_t i = 0; i < out.size(); i += slice) {
            // Each slice length used divides 40, so the release falls exactly on sample 40 in
            // every run. A length of 16 would release at 48 and the outputs would differ for that
            // reason alone.
            if (i >= 40 && i < 40 + slice) env.Release(p, 1000.0f);
            env.Render(out.data() + i, std::min<uint32_t>(slice, static_cast<uint32_t>(out.size()) - i));
        }
        return out;
    };
    // In the reference run the whole attack passes within one Render call, while slices of 1
    // sample put each stage change at a call boundary. The match has to be exact, not approximate.
    const std::vector<float> reference = run(40);
    for (uint32_t slice : {1u, 2u, 5u, 8u, 20u}) EXPECT_EQ(run(slice), reference) << "slice " << slice;
    EnvelopeGenerator env;
    env.Render(nullptr, 0);
    EXPECT_EQ(env.StageNumber(), kEnvStageIdle);
}

TEST(EnvelopeGenerator, RetriggerTakesTheRemainingShareOfTheAttack)
{
    struct Case {
        const char* name;
        float timeA1;
        float levelA1;
        float levelA2;
        uint32_t a1Samples;
        uint32_t a2Samples;
        float a1Target;
    };
    constexpr float kRate = 1000.0f;
    // The envelope sits at 0.5 before each retrigger; Time A2 is 0.1 s (100 samples).
    const Case cases[] = {
        {"A1 half done", 1.0f, 1.0f, 1.0f, 500, 100, 1.0f},
        {"already beyond A1", 1.0f, 0.25f, 1.0f, 1000, 100, 0.25f},
        {"no A1, A2 half done", 0.0f, 1.0f, 0.0f, 1, 50, 0.5f},
        {"no A1, equal levels", 0.0f, 1.0f, 1.0f, 1, 100, 0.5f},
    };
    for (const Case& c : cases) {
        // Reaches 0.5 through one-sample stages and rests there in sustain, whose default level is
        // also 0.5.
        EnvelopeParameters hold = Params();
        hold.resetToZero = true;
        hold.levelA1 = 0.5f;
        hold.levelA2 = 0.5f;
        hold.time[kEnvSegmentA2] = 0.0f;
        hold.time[kEnvSegmentA3] = 0.0f;
        EnvelopeGenerator env;
        env.StartNote(hold, 1.0f, kRate);
        Render(env, 10);
        ASSERT_EQ(env.Level(), 0.5f) << c.name;

        EnvelopeParameters p = Params();
        p.time[kEnvSegmentA1] = c.timeA1;
        p.levelA1 = c.levelA1;
        p.levelA2 = c.levelA2;
        env.StartNote(p, 1.0f, kRate);
        // A1 gets the share of its time that matches the distance left: (1 - 0.5) / 1 of 1000
        // samples is 500. A level already past Level A1 gets the full time. Without A1 the current
        // level is held for one sample and the share goes to A2: 0.5 of the span from 1 to 0
        // leaves 50 of 100 samples. Equal levels have no span to divide by, so A2 stays whole.
        EXPECT_EQ(env.StageRecord(kEnvStageA1).samplesLeft, c.a1Samples) << c.name;
        EXPECT_EQ(env.StageRecord(kEnvStageA2).samplesLeft, c.a2Samples) << c.name;
        EXPECT_EQ(env.StageRecord(kEnvStageA1).target, c.a1Target) << c.name;
    }

    // With resetToZero the half-finished attack counts for nothing: the level returns to 0 and A1
    // gets all 1000 samples again.
    EnvelopeParameters p = Params();
    p.resetToZero = true;
    p.time[kEnvSegmentA1] = 1.0f;
    p.levelA1 = 1.0f;
    EnvelopeGenerator env;
    env.StartNote(p, 1.0f, kRate);
    Render(env, 500);
    env.StartNote(p, 1.0f, kRate);
    EXPECT_EQ(env.Level(), 0.0f);
    EXPECT_EQ(env.StageRecord(kEnvStageA1).samplesLeft, 1000u);
}

TEST(EnvelopeGenerator, ReleaseTarget)
{
    struct Case {
        const char* name;
        float level;
        float sustain;
        float levelR1;
        float expected;
    };
    // Below sustain, Level R1 shrinks by level / sustain: 0.2 * 0.25 / 0.5 = 0.1. The same
    // quotient for sustain 0.001 would give a target of 50, and for sustain 0 it would divide by
    // zero, so both keep the plain 0.2.
    const Case cases[] = {
        {"scaled below sustain", 0.25f, 0.5f, 0.2f, 0.1f},
        {"at sustain", 0.5f, 0.5f, 0.2f, 0.2f},
        {"sustain 0.001 is not scaled", 0.25f, 0.001f, 0.2f, 0.2f},
        {"sustain 0 is not scaled", 0.25f, 0.0f, 0.2f, 0.2f},
    };
    for (const Case& c : cases) {
        EnvelopeParameters p = Params();
        p.resetToZero = true;
        p.levelA1 = c.level;  // one sample to the level, then a long A2 holding it
        p.levelA2 = c.level;
        // Releasing from inside a long, flat A2 lets the level differ from the sustain level,
        // which a release from the sustain stage would not.
        p.time[kEnvSegmentA2] = 10.0f;
        p.sustain = c.sustain;
        p.levelR1 = c.levelR1;
        EnvelopeGenerator env;
        env.StartNote(p, 1.0f, 1000.0f);
        Render(env, 3);
        ASSERT_EQ(env.Level(), c.level) << c.name;
        env.Release(p, 1000.0f);
        EXPECT_EQ(env.StageNumber(), kEnvStageR1) << c.name;
        EXPECT_FLOAT_EQ(env.StageRecord(kEnvStageR1).target, c.expected) << c.name;
        EXPECT_EQ(env.StageRecord(kEnvStageR2).target, 0.0f) << c.name;
    }
}

TEST(EnvelopeGenerator, VelocityFactor)
{
    struct Case {
        float depth;
        float velocity;
        float factor;
    };
    // The rows fit 1 - depth * (1 - velocity) for positive depth and 1 - |depth| * velocity for
    // negative depth. Both give 0.75 at a depth of 0.5 either way and velocity 0.5, and sustain
    // 0.5 then becomes 0.375.
    const Case cases[] = {{-1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},  {0.0f, 0.3f, 1.0f},
                          {1.0f, 1.0f, 1.0f},  {0.5f, 0.5f, 0.75f}, {-0.5f, 0.5f, 0.75f}};
    for (const Case& c : cases) {
        EnvelopeParameters p = Params();
        p.velocityDepth = c.depth;
        EnvelopeGenerator env;
        env.StartNote(p, c.velocity, 48000.0f);
        EXPECT_FLOAT_EQ(env.VelocityFactor(), c.factor) << c.depth << " " << c.velocity;
        EXPECT_FLOAT_EQ(env.StageRecord(kEnvStageA3).target, 0.5f * c.factor);
    }
}

TEST(EnvelopeGenerator, PerSliceUpdateAndMarker)
{
    EnvelopeParameters p = Params();  // times 0, 0.1, 0.1, 0.1, 0: total 1.3
    EnvelopeGenerator env;
    // The marker's x runs from 0 to 1 over the five times plus a stretch of 1.0 for sustain: 0.3 +
    // 1.0 = 1.3. Before any note it rests at the origin.
    EnvelopeMarker marker = env.Marker(p, 1000.0f);
    EXPECT_EQ(marker.x, 0.0f);
    EXPECT_EQ(marker.y, 0.0f);

    env.StartNote(p, 1.0f, 1000.0f);
    Render(env, 51);  // A1 1 sample, then half of A2
    marker = env.Marker(p, 1000.0f);
    EXPECT_NEAR(marker.x, 0.05 / 1.3, 1e-6);
    EXPECT_EQ(marker.y, env.Level());

    // 51 + 150 samples complete the 1 + 100 + 100 of the attack, so the envelope has just entered
    // sustain.
    Render(env, 150);
    ASSERT_EQ(env.StageNumber(), kEnvStageSustain);
    p.sustain = 0.7f;  // sustain follows its parameter while held
    env.Precompute(p);
    EXPECT_EQ(env.Level(), 0.7f);
    EXPECT_NEAR(env.Marker(p, 1000.0f).x, 0.2 / 1.3, 1e-6);

    env.Release(p, 1000.0f);
    Render(env, 25);
    // After release, x skips the whole sustain stretch however long the note was held: 0.2 of
    // attack, 1.0 of sustain and 25 ms of R1.
    EXPECT_NEAR(env.Marker(p, 1000.0f).x, (0.2 + 1.0 + 0.025) / 1.3, 1e-6);

    env.Reset();
    EXPECT_EQ(env.StageNumber(), kEnvStageIdle);
    EXPECT_EQ(env.Level(), 0.0f);
}

TEST(EnvelopeParameters, LayoutsMatchTheOwnersParameterTables)
{
    struct Case {
        const char* name;
        EnvelopeLayout layout;
        int envelope;
        int firstTime;
        int firstType;
        int depth;
        int reset;
        int multiplier;
        int32_t property[4];
    };
    const Case cases[] = {
        {"Voice Controller env 1", kVoiceControllerEnvelopeLayout, 0, 12, 137, 105, 112, 125, {12, 14, 137, 5}},
        {"Voice Controller env 3", kVoiceControllerEnvelopeLayout, 2, 40, 147, 107, 114, 127, {12, 14, 137, 5}},
        {"Trigger", kTriggerEnvelopeLayout, 0, 7, 28, 21, 22, 27, {7, 14, 28, 5}},
    };
    for (const Case& c : cases) {
        std::vector<int> asked;
        // Returns the index itself as the value, so each field read shows which index it came
        // from. Types have to be 0 or 1 and the multiplier a valid choice, so those indices get
        // special answers.
        auto get = [&](int index) {
            asked.push_back(index);
            if (index == c.multiplier) return 2.0f;
            if (index >= c.firstType && index < c.firstType + 5) return static_cast<float>((index - c.firstType) % 2);
            return static_cast<float>(index);
        };
        const EnvelopeParameters p = ReadEnvelopeParameters(c.layout, c.envelope, get);
        for (int s = 0; s < 5; ++s) {
            EXPECT_EQ(p.time[s], c.firstTime + s) << c.name;
            EXPECT_EQ(p.shape[s], c.firstTime + 5 + s) << c.name;
            EXPECT_EQ(p.type[s], s % 2) << c.name;
        }
        EXPECT_EQ(p.levelA1, c.firstTime + 10) << c.name;
        EXPECT_EQ(p.levelR1, c.firstTime + 13) << c.name;
        EXPECT_EQ(p.velocityDepth, c.depth) << c.name;
        EXPECT_TRUE(p.resetToZero) << c.name;
        EXPECT_EQ(p.timeMultiplier, 10.0f) << c.name;
        int32_t words[4];
        // The four words are the first time index, its stride per envelope, the first type index
        // and its stride. Envelope 3 thus starts at 12 + 2 * 14 = 40 and 137 + 2 * 5 = 147, and
        // both Voice Controller rows expect the same words.
        WriteEnvelopeLayoutProperty(c.layout, words);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(words[i], c.property[i]) << c.name;
    }

    // Choices outside 0 to 3 take the nearest end, and NaN takes the lowest multiplier.
    const float multipliers[][2] = {{0.0f, 0.1f}, {1.0f, 1.0f}, {2.0f, 10.0f}, {3.0f, 100.0f},
                                    {7.0f, 100.0f}, {-1.0f, 0.1f}, {NAN, 0.1f}};
    for (const auto& m : multipliers) EXPECT_EQ(EnvelopeTimeMultiplier(m[0]), m[1]) << m[0];
}
