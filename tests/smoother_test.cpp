// The output smoothing stage: slew limit, one-pole lag and the dead zone.
#include "plugins/dsp/OutputSmoother.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

std::vector<float> Step(OutputSmoother& smoother, float level, uint32_t frames) {
    std::vector<float> buffer(frames, level);
    smoother.Process(buffer.data(), frames);
    return buffer;
}

TEST(OutputSmoother, CoefficientsFromTheSetting) {
    struct Case {
        float ms;
        float rate;
        float slew;
        float lag;
    };
    const Case cases[] = {
        {0.0f, 48000.0f, 0.0f, 0.0f},
        {0.3f, 48000.0f, 2.0f / 14.4f, 0.0f},  // d = 14.4 samples
        {10.0f, 48000.0f, 2.0f / 480.0f, 0.0f},
        {-10.0f, 48000.0f, 0.0f, std::exp(5.2f / -480.0f)},
        {0.01f, 48000.0f, 0.0f, 0.0f},         // d = 0.48: off
        {-0.01f, 48000.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        OutputSmoother s;
        s.Update(c.ms, c.rate);
        EXPECT_FLOAT_EQ(s.slewStep, c.slew) << c.ms;
        EXPECT_FLOAT_EQ(s.lagCoefficient, c.lag) << c.ms;
    }
}

TEST(OutputSmoother, OffPassesAndKeepsTheLastValue) {
    OutputSmoother s;
    s.Update(0.0f, 48000.0f);
    std::vector<float> buffer = {0.1f, -0.4f, 0.7f};
    s.Process(buffer.data(), 3);
    EXPECT_EQ(buffer, (std::vector<float>{0.1f, -0.4f, 0.7f}));
    EXPECT_EQ(s.state, 0.7f);
    s.Process(buffer.data(), 0);
    EXPECT_EQ(s.state, 0.7f);
}

TEST(OutputSmoother, SlewReachesAStepAfterMsMilliseconds) {
    OutputSmoother s;
    s.Update(10.0f, 48000.0f);  // a full swing of 2 takes 480 samples, a step of 1 takes 240
    const std::vector<float> out = Step(s, 1.0f, 300);
    const float step = 2.0f / (10.0f * (48000.0f * 0.001f));
    float reference = 0.0f;
    for (int i = 0; i < 300; ++i) {
        reference = 1.0f - reference >= step ? reference + step : 1.0f;
        ASSERT_FLOAT_EQ(out[static_cast<size_t>(i)], reference) << i;
    }
    EXPECT_LT(out[238], 1.0f);
    EXPECT_EQ(out[240], 1.0f);
}

TEST(OutputSmoother, DifferenceOfExactlyOneStepMovesByTheStep) {
    OutputSmoother s;
    s.slewStep = 0.25f;
    std::vector<float> buffer = {0.25f, 0.5f, 0.6f};
    s.Process(buffer.data(), 3);
    EXPECT_EQ(buffer, (std::vector<float>{0.25f, 0.5f, 0.6f}));
    s.state = 0.0f;
    buffer = {-0.25f};
    s.Process(buffer.data(), 1);
    EXPECT_EQ(buffer[0], -0.25f);
}

TEST(OutputSmoother, LagSettlesToAboutHalfAPercent) {
    OutputSmoother s;
    s.Update(-10.0f, 48000.0f);
    const std::vector<float> out = Step(s, 1.0f, 480);
    // Independent reference: 1 - k^n in double.
    const double k = std::exp(5.2 / -480.0);
    EXPECT_NEAR(out[479], 1.0 - std::pow(k, 480), 1e-5);
    EXPECT_NEAR(out[479], 0.9945, 1e-4);
}

TEST(OutputSmoother, StateCarriesAcrossSettingChanges) {
    OutputSmoother s;
    s.Update(0.0f, 48000.0f);
    Step(s, 0.8f, 4);
    s.Update(10.0f, 48000.0f);
    const std::vector<float> out = Step(s, 0.0f, 1);
    EXPECT_FLOAT_EQ(out[0], 0.8f - 2.0f / 480.0f);
}

// One bad raw value among settled samples, in every mode: the state never takes it in, the output
// stays finite, and the channel is back at its level afterwards.
TEST(OutputSmoother, BadRawValuesNeverReachTheState) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    constexpr float kLevel = 0.5f;
    constexpr float kLimit = 1.0e30f;  // magnitudes beyond it are held at it
    // Where a float lag stops: the step (s - x)(1 - k) falls below half an ulp of x.
    constexpr float kSettled = 1e-5f;
    const float k = std::exp(5.2f / -480.0f);
    const float step = 2.0f / 480.0f;
    struct Mode {
        float ms;
        const char* name;
    };
    const Mode modes[] = {{10.0f, "slew"}, {-10.0f, "lag"}, {0.0f, "off"}};
    struct Bad {
        float value;
        float reads;  // the value the stage takes as its target
    };
    const Bad bads[] = {{nan, 0.0f},      {inf, 0.0f},       {-inf, 0.0f},        {1e30f, 1e30f},
                        {-1e30f, -1e30f}, {FLT_MAX, kLimit}, {-FLT_MAX, -kLimit}, {-nan, 0.0f}};
    for (const Mode& mode : modes) {
        for (const Bad& bad : bads) {
            SCOPED_TRACE(std::string(mode.name) + " " + std::to_string(bad.value));
            OutputSmoother s;
            s.Update(mode.ms, 48000.0f);
            Step(s, kLevel, 48000);  // settled
            std::vector<float> buffer(48000, kLevel);
            buffer[1] = bad.value;
            s.Process(buffer.data(), static_cast<uint32_t>(buffer.size()));
            // Independent form of the stage for the bad sample, from the state the sample before
            // left (in float the lag stops a few ulps short of its target).
            const float before = buffer[0];
            ASSERT_NEAR(before, kLevel, kSettled);
            float expected = bad.reads;
            if (mode.ms < 0.0f)
                expected = (before - bad.reads) * k + bad.reads;
            else if (mode.ms > 0.0f && bad.reads - before >= step)
                expected = before + step;
            else if (mode.ms > 0.0f && bad.reads - before <= -step)
                expected = before - step;
            EXPECT_FLOAT_EQ(buffer[1], expected);
            for (size_t i = 0; i < buffer.size(); ++i)
                ASSERT_TRUE(std::isfinite(buffer[i])) << i;
            EXPECT_TRUE(std::isfinite(s.state));
            EXPECT_NEAR(buffer.back(), kLevel, kSettled);
            EXPECT_NEAR(s.state, kLevel, kSettled);
        }
    }
}

// Raw values at the far ends of the float range, with the state carried from one mode into the
// next: a lag from one end towards the other must not overflow.
TEST(OutputSmoother, ExtremeSwingsStayFinite) {
    const float ends[] = {FLT_MAX, -FLT_MAX};
    for (float first : ends) {
        OutputSmoother s;
        s.Update(0.0f, 48000.0f);
        Step(s, first, 4);
        EXPECT_TRUE(std::isfinite(s.state));
        for (float ms : {-10.0f, 10.0f, -0.1f}) {
            s.Update(ms, 48000.0f);
            for (const std::vector<float>& out : {Step(s, -first, 64), Step(s, first, 64)})
                for (float v : out)
                    ASSERT_TRUE(std::isfinite(v)) << ms;
            EXPECT_TRUE(std::isfinite(s.state)) << ms;
        }
    }
}

TEST(OutputSmoother, OffDisplayRange) {
    for (float ms : {-0.5f, 0.0f, 0.3f, 0.5f})
        EXPECT_TRUE(SmoothingShowsOff(ms)) << ms;
    for (float ms : {-0.51f, 0.51f, 10.0f})
        EXPECT_FALSE(SmoothingShowsOff(ms)) << ms;
}

} // namespace
