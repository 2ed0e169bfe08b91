// The Dunnet and Fenrow combiners end to end through the bundle: defaults, buses, parameter
// texts, and the byte cycles on the output.
#include "plugins/expander/ExpanderWord.h"

#include "host/ScopedInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace Steinberg;

namespace {

constexpr int32_t kBlock = 512;

// Independent reader of an output sample under "Cat A": the nearest 24-bit word.
int32_t ReadWord(float sample) { return static_cast<int32_t>(std::llround(static_cast<double>(sample) * 8388608.0) & 0xFFFFFF); }

std::vector<int32_t> LeftHighBytes(TLHost::Instance& instance, int32_t frames) {
    std::vector<int32_t> bytes;
    const float* left = instance.outputChannel(0);
    for (int32_t i = 0; i < frames; ++i)
        bytes.push_back(ReadWord(left[i]) >> 16);
    return bytes;
}

// Fenrow message of code 2048 on channel c.
std::vector<int32_t> FenrowMessage(int c) {
    return {0x80, 0x00, (c < 4 ? 0x20 : 0x40) | (c & 3) << 2 | 2};
}

TEST(CombinerPlugin, BusesAndParameters) {
    struct Case {
        const char* className;
        int inputBuses;
        int32_t parameters;
        const char* lastName;
    };
    const Case cases[] = {{"TL Dunnet Combiner", 3, 19, "Interface Category"}, {"TL Fenrow Combiner", 5, 32, "Adaptive Mode"}};
    for (const Case& c : cases) {
        TLHost::ScopedInstance combiner(TL_BUNDLE_PATH, c.className);
        const auto inputs = combiner->buses(Vst::kAudio, Vst::kInput);
        ASSERT_EQ(static_cast<int>(inputs.size()), c.inputBuses);
        for (int b = 0; b < c.inputBuses; ++b) {
            EXPECT_EQ(inputs[static_cast<size_t>(b)].name, "Input" + std::to_string(b + 1));
            EXPECT_EQ(inputs[static_cast<size_t>(b)].channelCount, 2);
        }
        const auto outputs = combiner->buses(Vst::kAudio, Vst::kOutput);
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].name, "Output");
        EXPECT_EQ(combiner->parameterInfo(c.parameters - 1).title, c.lastName);
        EXPECT_EQ(combiner->findParameter("Offset 1")->id, 2u);
    }
}

TEST(CombinerPlugin, ParameterTexts) {
    TLHost::ScopedInstance fenrow(TL_BUNDLE_PATH, "TL Fenrow Combiner");
    struct Case {
        const char* name;
        double plain;
        const char* text;
    };
    const Case cases[] = {
        {"Target Hardware", 1, "Corvel"}, {"Target Channel", 5, "6"}, {"Input Thru", 5, "9/10"},
        {"Input Thru", 0, "Off"},         {"Input 8", 10, "10"},      {"Interface Category", 1, "Cat B"},
        {"OSC Port Offset", 0, "Off"},    {"Test Signal", 0, "Off"},
    };
    for (const Case& c : cases) {
        const auto parameter = fenrow->findParameter(c.name);
        ASSERT_TRUE(parameter) << c.name;
        std::string text;
        // Indexed parameters start at 0: normalized = plain / steps.
        const double normalized = parameter->stepCount > 0 ? c.plain / parameter->stepCount : c.plain / 100.0;
        ASSERT_EQ(fenrow->paramStringByValue(parameter->id, normalized, text), kResultOk);
        EXPECT_EQ(text, c.text) << c.name;
    }
    // "Input n" defaults to input channel n + 2.
    for (int n = 1; n <= 8; ++n) {
        const auto input = fenrow->findParameter("Input " + std::to_string(n));
        ASSERT_TRUE(input);
        EXPECT_EQ(input->stepCount, 10);
        EXPECT_NEAR(input->defaultNormalized * input->stepCount, n + 2, 1e-5) << n;
    }
}

// Defaults with silent CV inputs: the 8-sample cycle in the left word's high byte, and the thru
// pair (input channels 1 and 2) passed bit for bit.
TEST(CombinerPlugin, DunnetDefaultsCycle) {
    TLHost::ScopedInstance dunnet(TL_BUNDLE_PATH, "TL Dunnet Combiner");
    dunnet->fillInputs(0.0f);
    float* thruLeft = dunnet->inputChannel(0);
    float* thruRight = dunnet->inputChannel(1);
    for (int32_t i = 0; i < kBlock; ++i) {
        thruLeft[i] = QndlTidelockExpander::WordToSample(0x00F00F + i, QndlTidelockExpander::kCatAScale);
        thruRight[i] = QndlTidelockExpander::WordToSample(0xF00000 | (i * 977), QndlTidelockExpander::kCatAScale);
    }
    const int32_t cycle[8] = {0x00, 0x90, 0x00, 0xB0, 0x00, 0xD0, 0x00, 0xF0};
    for (int block = 0; block < 2; ++block) {
        ASSERT_EQ(dunnet->process(kBlock), kResultOk);
        const float* left = dunnet->outputChannel(0);
        const float* right = dunnet->outputChannel(1);
        int wrong = 0;
        for (int32_t i = 0; i < kBlock; ++i) {
            wrong += ReadWord(left[i]) != (cycle[i % 8] << 16 | (0x00F00F + i));
            wrong += right[i] != thruRight[i];
        }
        EXPECT_EQ(wrong, 0) << block;
    }
}

TEST(CombinerPlugin, FenrowCycles) {
    {
        TLHost::ScopedInstance fenrow(TL_BUNDLE_PATH, "TL Fenrow Combiner");
        fenrow->setParamNormalized(fenrow->findParameter("Adaptive Mode")->id, 0.0);
        fenrow->fillInputs(0.0f);
        ASSERT_EQ(fenrow->process(kBlock), kResultOk);
        const auto bytes = LeftHighBytes(*fenrow, kBlock);
        int wrong = 0;
        for (int32_t i = 0; i < kBlock; ++i)
            wrong += bytes[static_cast<size_t>(i)] != FenrowMessage((i % 24) / 3)[static_cast<size_t>(i % 3)];
        EXPECT_EQ(wrong, 0);
    }
    // Adaptive (the default): every channel once at the start of each of the first two blocks,
    // otherwise channel 7, the one before the slot the phase reached.
    TLHost::ScopedInstance fenrow(TL_BUNDLE_PATH, "TL Fenrow Combiner");
    fenrow->fillInputs(0.0f);
    constexpr int32_t kWholeMessages = 480;  // blocks that end on a message boundary
    for (int block = 0; block < 3; ++block) {
        ASSERT_EQ(fenrow->process(kWholeMessages), kResultOk);
        const auto bytes = LeftHighBytes(*fenrow, kWholeMessages);
        int wrong = 0;
        for (int32_t i = 0; i < kWholeMessages; ++i) {
            const int channel = block < 2 && i < 24 ? i / 3 : 7;
            wrong += bytes[static_cast<size_t>(i)] != FenrowMessage(channel)[static_cast<size_t>(i % 3)];
        }
        EXPECT_EQ(wrong, 0) << block;
    }
}

// Settings that change between blocks, by automation in the block or by the host between calls,
// reach the very next block, however long they stayed the same before.
TEST(CombinerPlugin, SettingsChangedBetweenBlocksTakeEffect) {
    TLHost::ScopedInstance dunnet(TL_BUNDLE_PATH, "TL Dunnet Combiner");
    dunnet->fillInputs(0.0f);
    float* thruRight = dunnet->inputChannel(1);
    for (int32_t i = 0; i < kBlock; ++i)
        thruRight[i] = QndlTidelockExpander::WordToSample(0x000100 + i, QndlTidelockExpander::kCatAScale);
    const int32_t cycle[8] = {0x00, 0x90, 0x00, 0xB0, 0x00, 0xD0, 0x00, 0xF0};
    struct Step {
        const char* parameter;  // nullptr: no change
        double normalized;
        bool automated;         // sent in the block's parameter changes, else set by the host before it
        int32_t leftHigh;       // the stream's byte expected in the left word's high byte (1) or the right's (2)
        bool thru;
        bool smux;
    };
    const Step steps[] = {
        {nullptr, 0, false, 1, true, false},           {nullptr, 0, false, 1, true, false},
        {"Target Channel", 2.0 / 5.0, true, 2, true, false}, {nullptr, 0, false, 2, true, false},
        {"Input Thru", 0.0, false, 2, false, false},   {"SMUX Proof", 1.0, true, 2, false, true},
        {"Target Channel", 0.0, false, 1, false, true}, {nullptr, 0, false, 1, false, true},
    };
    int32_t position = 0;  // samples of the stream so far, for the SMUX-free cycle
    for (const Step& step : steps) {
        if (step.parameter) {
            const auto id = dunnet->findParameter(step.parameter)->id;
            if (step.automated)
                dunnet->inputParameterChanges().addPoint(id, 0, step.normalized);
            else
                dunnet->setParamNormalized(id, step.normalized);
        }
        ASSERT_EQ(dunnet->process(kBlock), kResultOk);
        const float* left = dunnet->outputChannel(0);
        const float* right = dunnet->outputChannel(1);
        int wrong = 0;
        for (int32_t i = 0; i < kBlock; ++i) {
            // With "SMUX Proof" each byte lasts two samples; switched on at an even phase.
            const int32_t byte = step.smux ? cycle[(i / 2) % 8] : cycle[(position + i) % 8];
            const int32_t ownLeft = step.leftHigh == 1 ? byte << 16 : 0;
            const int32_t ownRight = step.leftHigh == 2 ? byte << 16 : 0;
            wrong += ReadWord(left[i]) != ownLeft;
            wrong += ReadWord(right[i]) != (ownRight | (step.thru ? 0x000100 + i : 0));
        }
        EXPECT_EQ(wrong, 0) << (step.parameter ? step.parameter : "no change");
        position += kBlock;
    }
}

// Channel 0's codes in every complete message of the left word's high byte.
std::vector<int32_t> Channel0Codes(const std::vector<int32_t>& bytes, bool dunnet) {
    std::vector<int32_t> codes;
    for (size_t i = 0; i + 2 < bytes.size(); ++i) {
        const int32_t b1 = bytes[i], b2 = bytes[i + 1], b3 = bytes[i + 2];
        if (dunnet && (b1 & 0x80) == 0 && (b2 & 0xE0) == 0x80)
            codes.push_back((b2 & 0x1F) << 7 | b1);
        else if (!dunnet && (b1 & 0x80) && (b2 & 0xE0) == 0 && (b3 & 0xFC) == 0x20)
            codes.push_back((b3 & 3) << 10 | b2 << 5 | (b1 & 0x1F));
    }
    return codes;
}

// "Filter 1" on: a constant input on CV channel 1 (input channel 3) settles within a second on
// exactly the code it has unfiltered, trunc(x * 2047 + 2048.5), and stays there.
TEST(CombinerPlugin, FilteredConstantSettlesOnItsCode) {
    struct Case {
        const char* className;
        float level;
    };
    const Case cases[] = {
        {"TL Fenrow Combiner", 1.0f},  {"TL Fenrow Combiner", 0.8f},  {"TL Fenrow Combiner", -0.8f},
        {"TL Fenrow Combiner", 0.37f}, {"TL Dunnet Combiner", 0.8f},  {"TL Dunnet Combiner", -0.8f},
        {"TL Dunnet Combiner", 1.0f},  {"TL Dunnet Combiner", -0.05f},
    };
    constexpr int kSecond = 48000 / kBlock + 1;
    for (const Case& c : cases) {
        const bool dunnet = std::string(c.className) == "TL Dunnet Combiner";
        TLHost::ScopedInstance combiner(TL_BUNDLE_PATH, c.className);
        combiner->setParamNormalized(combiner->findParameter("Filter 1")->id, 1.0);
        if (!dunnet)
            combiner->setParamNormalized(combiner->findParameter("Adaptive Mode")->id, 0.0);
        combiner->fillInputs(0.0f);
        const int32_t expected = static_cast<int32_t>(c.level * 2047.0f + 2048.5f);
        int wrong = 0;
        size_t checked = 0;
        for (int block = 0; block < 2 * kSecond; ++block) {
            std::fill(combiner->inputChannel(2), combiner->inputChannel(2) + kBlock, c.level);
            ASSERT_EQ(combiner->process(kBlock), kResultOk);
            if (block < kSecond)
                continue;
            for (int32_t code : Channel0Codes(LeftHighBytes(*combiner, kBlock), dunnet)) {
                wrong += code != expected;
                ++checked;
            }
        }
        EXPECT_EQ(wrong, 0) << c.className << " " << c.level << " code " << expected;
        EXPECT_GT(checked, static_cast<size_t>(kSecond * 10)) << c.className;
    }
}

} // namespace
