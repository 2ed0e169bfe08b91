// The DC plug-in's levels, input mixing, smoothing and displays, on the object itself.
#include "plugins/DC/QndlTidelockDC.h"
#include "runtime/au/CAAUParameter.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using namespace Steinberg;
using namespace QndlTidelockDC;

namespace {

class DCTest : public ::testing::Test {
protected:
    void SetUp() override {
        dc = new QndlTidelock();
        runner = std::make_unique<TLTest::BlockRunner>(dc);
    }
    QndlTidelock* dc = nullptr;  // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
};

// Independent form of the DC kernel with smoothing off.
float Expected(float positive, float symmetric, float multiplier, float add, float multiply, float x) {
    const float level = (positive + symmetric) * multiplier;
    return x * add + level * ((1.0f - multiply) + x * multiply);
}

TEST_F(DCTest, LevelsAndInputMixing) {
    struct Case {
        int channel;
        float positive, symmetric, multiplier, add, multiply, input;
        float expected;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 0, 0, 0.7f, 0.0f},        // defaults: 0 whatever the input
        {0, 1, -1, 1, 0, 0, 0.3f, 0.0f},       // level 0
        {0, 0.5f, 0, -2, 0, 1, 0.25f, -0.25f}, // level as gain on the input
        {1, 0, 0, 1, 1, 0, 0.4f, 0.4f},        // input added on top of level 0
        {1, 0.25f, 0.5f, 2, 0.5f, 0.5f, -0.6f, Expected(0.25f, 0.5f, 2, 0.5f, 0.5f, -0.6f)},
    };
    for (const Case& c : cases) {
        const int base = c.channel * kChannelStride;
        dc->SetParameter(base + kOutputPositiveL, c.positive);
        dc->SetParameter(base + kOutputSymmetricL, c.symmetric);
        dc->SetParameter(base + kMultiplierL, c.multiplier);
        dc->SetParameter(base + kInputAddL, c.add);
        dc->SetParameter(base + kInputMultiplyL, c.multiply);
        runner->Run(256, {2}, {2}, c.input);
        for (float v : runner->outBuffers[static_cast<size_t>(c.channel)])
            ASSERT_FLOAT_EQ(v, c.expected);
        for (int p = 0; p < 5; ++p)
            dc->SetParameter(base + p, astParamInfos[p].defaultValue);
    }
}

TEST_F(DCTest, SmoothingSlewsFromZeroAfterStart) {
    dc->SetParameter(kOutputPositiveL, 1.0f);
    dc->SetParameter(kSmoothingL, 10.0f);  // 480 samples for a swing of 2 at 48 kHz
    runner->Run(512);
    const auto& left = runner->outBuffers[0];
    const float step = 2.0f / (10.0f * (48000.0f * 0.001f));
    float reference = 0.0f;
    for (int i = 0; i < 240; ++i) {
        reference += step;
        ASSERT_FLOAT_EQ(left[static_cast<size_t>(i)], reference) << i;
    }
    EXPECT_EQ(left[300], 1.0f);
    EXPECT_EQ(runner->outBuffers[1][0], 0.0f);
}

// One bad input sample on both channels among settled samples. Left runs the configuration under
// test, right keeps the defaults (output 0 whatever the input). Outputs stay finite on every
// sample and are back at the kernel's level afterwards; a non-finite sample reads as 0.
TEST(DCBadInput, OutputsStayFiniteAndRecover) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float bads[] = {nan, inf, -inf, 1e30f, -1e30f};
    const float smoothings[] = {10.0f, -10.0f, 0.0f};  // slew, lag, off (ms)
    struct Mixing {
        float add, multiply;
    };
    const Mixing mixings[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    constexpr float kInput = 0.25f;
    constexpr int kBlock = 512;
    constexpr int kSecond = 48000 / kBlock + 1;  // blocks
    constexpr int kBadAt = 100;
    constexpr float kSettled = 2e-5f;  // a float lag stops a few ulps short of its target
    for (float smoothing : smoothings) {
        for (const Mixing& mixing : mixings) {
            for (float bad : bads) {
                SCOPED_TRACE("smoothing " + std::to_string(smoothing) + " add " + std::to_string(mixing.add) +
                             " multiply " + std::to_string(mixing.multiply) + " bad " + std::to_string(bad));
                auto* dc = new QndlTidelock();
                TLTest::BlockRunner runner(dc);
                dc->SetParameter(kOutputPositiveL, 0.5f);
                dc->SetParameter(kOutputSymmetricL, 0.25f);
                dc->SetParameter(kMultiplierL, -2.0f);  // level -1.5
                dc->SetParameter(kInputAddL, mixing.add);
                dc->SetParameter(kInputMultiplyL, mixing.multiply);
                dc->SetParameter(kSmoothingL, smoothing);
                const float level = Expected(0.5f, 0.25f, -2.0f, mixing.add, mixing.multiply, kInput);
                for (int b = 0; b < kSecond; ++b)
                    runner.Run(kBlock, {2}, {2}, kInput);
                ASSERT_NEAR(runner.outBuffers[0].back(), level, kSettled);

                runner.inBuffers[0][kBadAt] = bad;
                runner.inBuffers[1][kBadAt] = bad;
                runner.Run(kBlock, {2}, {2}, kInput);
                if (smoothing == 0.0f) {
                    // Outputs are held within +-1e30.
                    const float reads = std::isfinite(bad) ? bad : 0.0f;
                    const float raw = Expected(0.5f, 0.25f, -2.0f, mixing.add, mixing.multiply, reads);
                    EXPECT_FLOAT_EQ(runner.outBuffers[0][kBadAt], std::fmin(std::fmax(raw, -1e30f), 1e30f));
                }
                runner.inBuffers[0][kBadAt] = kInput;
                runner.inBuffers[1][kBadAt] = kInput;
                for (int b = 0; b <= kSecond; ++b) {
                    if (b > 0)
                        runner.Run(kBlock, {2}, {2}, kInput);
                    for (int i = 0; i < kBlock; ++i) {
                        ASSERT_TRUE(std::isfinite(runner.outBuffers[0][static_cast<size_t>(i)])) << b << " " << i;
                        ASSERT_EQ(runner.outBuffers[1][static_cast<size_t>(i)], 0.0f) << b << " " << i;
                    }
                }
                for (float v : runner.outBuffers[0])
                    ASSERT_NEAR(v, level, kSettled);
            }
        }
    }
}

TEST_F(DCTest, Displays) {
    struct Case {
        Vst::ParamID id;
        float plain;
        const char* text;
    };
    const Case cases[] = {
        {kOSCPortOffset, 0, "Off"}, {kOSCPortOffset, 1, "1"},       {kSmoothingL, 0.3f, "Off"},
        {kSmoothingR, -0.5f, "Off"}, {kSmoothingL, 10.0f, "10.00"}, {kSmoothingR, -250.0f, "-250.0"},
        {kMultiplierL, -2.0f, "-2.000"},
    };
    for (const Case& c : cases) {
        CAAUParameter p(dc, static_cast<long>(c.id));
        Vst::String128 text{};
        ASSERT_EQ(dc->getParamStringByValue(c.id, AUParameterValueToLinear(c.plain, &p), text), kResultOk);
        std::string narrow;
        for (int i = 0; text[i]; ++i)
            narrow += static_cast<char>(text[i]);
        EXPECT_EQ(narrow, c.text) << c.id;
    }
    AudioUnitParameterStringFromValue request{kInputAddL, nullptr, nullptr};
    EXPECT_FALSE(dc->GetParameterStringFromValue(request));
    const float one = 1.0f;
    AudioUnitParameterStringFromValue offset{kOSCPortOffset, &one, nullptr};
    EXPECT_TRUE(dc->GetParameterStringFromValue(offset));
    EXPECT_EQ(offset.outString, nullptr);
    for (uint32_t id = 0; id < kParameterCount; ++id)
        EXPECT_EQ(dc->GetParameterInfoFlags(id), id >= 10 ? 0x200000u : 0u) << id;
}

TEST_F(DCTest, Names) {
    EXPECT_STREQ(dc->GetSecondaryAppSupportName(), "Tidelock DC");
    EXPECT_STREQ(dc->GetSecondaryGuiFilename(), "gui_dc.lua");
    EXPECT_EQ(dc->OSCName(), "TLDC");
    EXPECT_FALSE(dc->IsInstrument());
    ASSERT_EQ(dc->PresetValues().size(), static_cast<size_t>(kParameterCount));
    EXPECT_EQ(dc->PresetValues()[kMultiplierL], 1.0f);
}

} // namespace
