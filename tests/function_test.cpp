// The Function plug-in on the object itself: each transfer function with its scales and
// offsets, channels passed through while disabled, the display markers and names.
#include "plugins/Function/QndlTidelockFunction.h"
#include "support/ChannelBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace QndlTidelockFunction;
using TLTest::Channels;
using TLTest::RunChannels;

namespace {

// The brace lists below fill these in order: the function, the input's scale and offset, the
// output's scale and offset.
struct Settings {
    int function;
    float inputScale, inputOffset, outputScale, outputOffset;
};
constexpr Settings kDefaults{kTransferLinear, 1, 0, 1, 0};

// Writes one channel through the ids of L, moved by channel times kChannelStride, so channel 1
// reaches the same six settings of R. It always switches the channel on; a test that needs a
// disabled channel leaves that one out.
void Apply(QndlTidelock& plugin, int channel, const Settings& s) {
    const int base = channel * kChannelStride;
    plugin.SetParameter(base + kEnableL, 1.0f);
    plugin.SetParameter(base + kFunctionL, static_cast<float>(s.function));
    plugin.SetParameter(base + kInputScaleL, s.inputScale);
    plugin.SetParameter(base + kInputOffsetL, s.inputOffset);
    plugin.SetParameter(base + kOutputScaleL, s.outputScale);
    plugin.SetParameter(base + kOutputOffsetL, s.outputOffset);
}

TEST(Function, TransferFunctions) {
    struct Case {
        Settings settings;
        float input, output;
    };
    // The input becomes e = input x input scale + input offset, the function maps e, then the
    // output scale and offset follow. The logarithm is log2(e) + 1: input 1.75 with scale 2 and
    // offset 0.5 gives e = 4, then 3, then 3 x 0.5 + 0.1 = 1.6. The exponential is 2^(e - 1), so e
    // = -1 gives 0.25.
    const Case cases[] = {
        {kDefaults, 0.3f, 0.3f},
        {{kTransferLinear, 2, -0.5f, -1.5f, 0.25f}, 0.4f, (0.4f * 2 - 0.5f) * -1.5f + 0.25f},
        {{kTransferLogarithm, 1, 0, 1, 0}, 1.0f, 1.0f},
        {{kTransferLogarithm, 1, 0, 1, 0}, 0.5f, 0.0f},
        {{kTransferLogarithm, 1, 0, 1, 0}, 0.25f, -1.0f},
        {{kTransferLogarithm, 1, 0, 2, 0.5f}, 0.0f, 0.5f},   // at or below 1e-10: the output offset
        {{kTransferLogarithm, 1, 0, 2, -0.25f}, -0.6f, -0.25f},
        {{kTransferLogarithm, 2, 0.5f, 0.5f, 0.1f}, 1.75f, (std::log2(4.0f) + 1) * 0.5f + 0.1f},
        {{kTransferExponential, 1, 0, 1, 0}, -1.0f, 0.25f},
        {{kTransferExponential, 1, 0, 1, 0}, 1.0f, 1.0f},
        {{kTransferExponential, 1, 0, 1, 0}, 0.5f, std::sqrt(0.5f)},
        {{kTransferExponential, -2, 1, 0.5f, -1}, 0.5f, 0.5f * 0.5f - 1}, // 2^((1 - 1) + 0.5 x -2)
        {{kTransferAbsolute, 1, -0.5f, 1, 0}, 0.2f, 0.3f},
        {{kTransferAbsolute, -2, 0, 1.5f, -1}, 0.25f, 0.5f * 1.5f - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("function " + std::to_string(c.settings.function) + " input " + std::to_string(c.input));
        auto* plugin = new QndlTidelock();
        TLTest::BlockRunner runner(plugin);
        Apply(*plugin, 1, c.settings);
        // R carries the case while L, still disabled in this fresh instance, carries a constant
        // 0.7 that would show a leak between the channels.
        const Channels out = RunChannels(runner, {std::vector<float>(6, 0.7f), std::vector<float>(6, c.input)}, {2}, {2});
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(out[1][i], c.output) << i;
            EXPECT_EQ(out[0][i], 0.7f) << i; // L disabled
        }
        // The markers: e and the output of the block's first sample.
        const QN::DataToGui* gui = plugin->GetDataToGui();
        // The x marker is e, taken before the function: 0.3 for input 0.4 with scale 2 and offset
        // -0.5. A disabled channel shows its raw input on both axes.
        EXPECT_FLOAT_EQ(QN::LoadRelaxed(gui->markerX[1]), c.input * c.settings.inputScale + c.settings.inputOffset);
        EXPECT_FLOAT_EQ(QN::LoadRelaxed(gui->markerY[1]), c.output);
        EXPECT_EQ(QN::LoadRelaxed(gui->markerX[0]), 0.7f);
        EXPECT_EQ(QN::LoadRelaxed(gui->markerY[0]), 0.7f);
    }
}

// Defaults: both channels pass their inputs; enabled with the defaults, L passes as well.
TEST(Function, DisabledAndDefaultChannelsPassTheirInput) {
    auto* plugin = new QndlTidelock();
    TLTest::BlockRunner runner(plugin);
    const std::vector<float> in = {0.1f, -0.9f, 1.5f, -0.0f, 0.333f};
    Channels out = RunChannels(runner, {in, in}, {2}, {2});
    // The vectors compare with the float ==, for which -0.0 equals 0.0, so the sign of the zero is
    // not checked.
    EXPECT_EQ(out[0], in);
    EXPECT_EQ(out[1], in);
    plugin->SetParameter(kEnableL, 1.0f);
    out = RunChannels(runner, {in, in}, {2}, {2});
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_FLOAT_EQ(out[0][i], in[i]) << i;
}

// Bad inputs read as 0 (NaN, infinities) or held at 1e30, so every function's output is finite,
// the exponential's too.
TEST(Function, OutputsStayFiniteOnBadInputs) {
    // 3e38 is still finite, but the input scale of 2 would take it past the largest float, about
    // 3.4e38, so it has to be held before the scaling.
    const std::vector<float> bad = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 3e38f};
    for (int function = 0; function < 4; ++function) {
        // The scale of 0 matters because infinity x 0 is NaN: an overflow inside a function shows
        // even where the output is multiplied away.
        for (const float outputScale : {2.0f, 0.0f, -2.0f}) {
            SCOPED_TRACE("function " + std::to_string(function) + " output scale " + std::to_string(outputScale));
            auto* plugin = new QndlTidelock();
            TLTest::BlockRunner runner(plugin);
            Apply(*plugin, 0, {function, 2, 1, outputScale, 1});
            // The same values go to R, which stays disabled, so the pass-through path is checked
            // with bad inputs as well.
            const Channels out = RunChannels(runner, {bad, bad}, {2}, {2});
            for (size_t i = 0; i < bad.size(); ++i) {
                EXPECT_TRUE(std::isfinite(out[0][i])) << i << ": " << out[0][i];
                EXPECT_TRUE(std::isfinite(out[1][i])) << i << ": " << out[1][i]; // disabled
            }
            // NaN reads as 0, so e = 1, which every function maps to 1.
            EXPECT_FLOAT_EQ(out[0][0], outputScale + 1);
            EXPECT_EQ(out[1][0], 0.0f);
        }
    }
}

TEST(Function, NamesAndDisplays) {
    auto* plugin = new QndlTidelock();
    TLTest::BlockRunner runner(plugin);
    EXPECT_STREQ(plugin->GetSecondaryAppSupportName(), "Tidelock Function");
    EXPECT_STREQ(plugin->GetSecondaryGuiFilename(), "gui_function.lua");
    EXPECT_EQ(plugin->OSCName(), "TLFunction");
    // Six settings for each of the two channels, plus the OSC port offset.
    EXPECT_EQ(plugin->ParameterCount(), 13u);
    const QN::ValueStrings* names = nullptr;
    ASSERT_EQ(plugin->GetParameterValueStrings(0, kFunctionR, &names), kAudioNoError);
    ASSERT_EQ(names->count, 4u);
    EXPECT_STREQ(names->names[0], "Linear");
    EXPECT_STREQ(names->names[3], "Absolute");
    // An on/off parameter has no list of names, and the call reports that as an error.
    EXPECT_NE(plugin->GetParameterValueStrings(0, kEnableL, &names), kAudioNoError);
    const float zero = 0.0f;
    AudioUnitParameterStringFromValue off{kOSCPortOffset, &zero, nullptr};
    EXPECT_TRUE(plugin->GetParameterStringFromValue(off));
    EXPECT_STREQ(off.outString, "Off");
    AudioUnitParameterStringFromValue scale{kInputScaleL, &zero, nullptr};
    // Zero has a text of its own for the port offset but not for a scale, where the request is
    // answered with false.
    EXPECT_FALSE(plugin->GetParameterStringFromValue(scale));
    for (uint32_t id = 0; id < kParameterCount; ++id)
        EXPECT_EQ(plugin->GetParameterInfoFlags(id), id == 0 ? 0x200000u : 0u) << id;
}

} // namespace
