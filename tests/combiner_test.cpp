// The combiners' signal path: byte stream placement in either layout, thru chaining, filters,
// test patterns and the editor copy, on the kernel itself.
#include "plugins/expander/CvCode.h"
#include "plugins/expander/CvCombiner.h"
#include "plugins/expander/ExpanderWord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace QndlTidelockExpander;

namespace {

constexpr uint32_t kFrames = 256;

// Independent reader of an output sample: the nearest 24-bit word, in double precision.
int32_t ReadWord(float sample, float scale) {
    return static_cast<int32_t>(std::llround(static_cast<double>(sample) * scale) & 0xFFFFFF);
}

struct Rig {
    explicit Rig(CvModule module) : combiner(module) {
        for (auto& channel : cv)
            channel.assign(kFrames, 0.0f);
        thruLeft.assign(kFrames, 0.0f);
        thruRight.assign(kFrames, 0.0f);
        outLeft.assign(kFrames, -9.0f);
        outRight.assign(kFrames, -9.0f);
        settings.scale = kCatAScale;
    }
    void Run(float thruGain = 1.0f) {
        combiner.Configure(settings);
        CombinerBuffers buffers;
        for (int c = 0; c < kCombinerMaxChannels; ++c)
            buffers.cv[c] = cv[c].data();
        buffers.thruLeft = thruLeft.data();
        buffers.thruRight = thruRight.data();
        buffers.thruGain = thruGain;
        buffers.outLeft = outLeft.data();
        buffers.outRight = outRight.data();
        combiner.Render(buffers, kFrames, editor);
    }
    int32_t Left(size_t i) const { return ReadWord(outLeft[i], settings.scale); }
    int32_t Right(size_t i) const { return ReadWord(outRight[i], settings.scale); }

    CvCombiner combiner;
    CombinerSettings settings;
    std::vector<float> cv[kCombinerMaxChannels], thruLeft, thruRight, outLeft, outRight;
    uint8_t editor[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
};

// Where the stream's byte lands for each target.
TEST(CvCombiner, TargetSlots) {
    struct Case {
        FrameLayout layout;
        int slot;
        int32_t leftOf90, rightOf90;  // words of a byte 0x90
    };
    const Case cases[] = {
        {FrameLayout::kHalvard, 0, 0x900000, 0},
        {FrameLayout::kHalvard, 1, 0x009000, 0},
        {FrameLayout::kHalvard, 2, 0, 0x900000},
        {FrameLayout::kHalvard, 3, 0, 0x009000},
        {FrameLayout::kHalvard, 4, 0x000090, 0},  // split into the two low bytes' high nibbles
        {FrameLayout::kHalvard, 5, 0, 0},         // no sixth byte in this layout
        {FrameLayout::kCorvel, 2, 0x000090, 0},
        {FrameLayout::kCorvel, 5, 0, 0x000090},
    };
    for (const Case& c : cases) {
        Rig rig(CvModule::kDunnet);
        rig.settings.layout = c.layout;
        rig.settings.targetSlot = c.slot;
        rig.Run();
        // Sample 1 is channel 0's second byte: 0x80 | 2048 >> 7.
        EXPECT_EQ(rig.Left(1), c.leftOf90) << c.slot;
        EXPECT_EQ(rig.Right(1), c.rightOf90) << c.slot;
        EXPECT_EQ(rig.Left(0), 0);
    }
}

TEST(CvCombiner, DunnetSilentCycleWithThruBitForBit) {
    Rig rig(CvModule::kDunnet);
    for (uint32_t i = 0; i < kFrames; ++i) {
        rig.thruLeft[i] = WordToSample(static_cast<int32_t>(0x001234 + i * 0x10001) & 0x00FFFF, kCatAScale);
        rig.thruRight[i] = WordToSample(static_cast<int32_t>(0xABCDEF ^ (i * 0x010203)), kCatAScale);
    }
    rig.Run();
    const int32_t cycle[8] = {0x00, 0x90, 0x00, 0xB0, 0x00, 0xD0, 0x00, 0xF0};
    int wrong = 0;
    for (uint32_t i = 0; i < kFrames; ++i) {
        const int32_t thruL = ReadWord(rig.thruLeft[i], kCatAScale);
        const int32_t thruR = ReadWord(rig.thruRight[i], kCatAScale);
        wrong += rig.Left(i) != (cycle[i % 8] << 16 | thruL);
        wrong += rig.Right(i) != thruR;
    }
    EXPECT_EQ(wrong, 0);
    // Thru off: only the combiner's own byte.
    rig.Run(0.0f);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(rig.Left(i), cycle[(kFrames + i) % 8] << 16) << i;
        EXPECT_EQ(rig.Right(i), 0) << i;
    }
}

TEST(CvCombiner, EditorCopyOfTheLastFrame) {
    Rig rig(CvModule::kFenrow);
    rig.settings.layout = FrameLayout::kCorvel;
    rig.settings.targetSlot = 5;
    rig.settings.adaptive = false;
    rig.thruLeft.assign(kFrames, WordToSample(0x123456, kCatAScale));
    rig.Run();
    // 256 samples: the last is byte 1 of message 85, channel 5 (code 2048: 0x80).
    const uint8_t expected[6] = {0x12, 0x34, 0x56, 0, 0, 0x80};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rig.editor[i], expected[i]) << i;
}

TEST(CvCombiner, CategoryBFramesReadBack) {
    Rig rig(CvModule::kDunnet);
    rig.settings.scale = kCatBScale;
    rig.cv[0].assign(kFrames, 1.0f);
    rig.thruRight.assign(kFrames, -1.0f);
    rig.Run();
    EXPECT_EQ(rig.Left(0), 0x7F0000);
    EXPECT_EQ(rig.Left(1), 0x9F0000);
    EXPECT_EQ(ThruWord(rig.outLeft[1], kCatBScale), 0x9F0000);
    EXPECT_EQ(rig.Right(0), 0x800080);
}

struct Message {
    int channel;
    int32_t code;
};

// Every complete message in the left output's high byte (Fenrow without "Adaptive Mode").
std::vector<Message> Messages(const Rig& rig, CvModule module) {
    std::vector<Message> messages;
    for (size_t i = 0; i + 2 < kFrames; ++i) {
        const int32_t b1 = rig.Left(i) >> 16, b2 = rig.Left(i + 1) >> 16, b3 = rig.Left(i + 2) >> 16;
        if (module == CvModule::kDunnet && (b1 & 0x80) == 0 && (b2 & 0x80)) {
            messages.push_back({b2 >> 5 & 3, (b2 & 0x1F) << 7 | b1});
            ++i;
        } else if (module == CvModule::kFenrow && (b1 & 0x80) && (b2 & 0xE0) == 0 && (b3 & 0x80) == 0 &&
                   ((b3 & 0x60) == 0x20 || (b3 & 0x60) == 0x40)) {
            messages.push_back({(b3 & 0x40 ? 4 : 0) + (b3 >> 2 & 3), (b3 & 3) << 10 | b2 << 5 | (b1 & 0x1F)});
            i += 2;
        }
    }
    return messages;
}

// The input that the encoder's trunc(x * 2047 + 2048.5) maps to the middle of code c.
float LevelOfCode(int32_t c) { return static_cast<float>((c - 2048) / 2047.0); }

// Unity gain at DC: for every code level, a constant input settles through its filter on exactly
// the code it has unfiltered, and stays there in every message of a settled block. Each run
// puts the next group of levels on the channels, every filter on.
TEST(CvCombiner, FilterPassesEveryCodeLevelAtDc) {
    constexpr int kSettleBlocks = 4;  // 1024 samples; the order-5 filters settle within about 700
    for (CvModule module : {CvModule::kDunnet, CvModule::kFenrow}) {
        Rig filtered(module);
        Rig plain(module);
        const int channels = filtered.combiner.Channels();
        for (Rig* rig : {&filtered, &plain})
            rig->settings.adaptive = false;
        for (int c = 0; c < channels; ++c)
            filtered.settings.filterOn[c] = true;
        int wrong = 0;
        int checked = 0;
        for (int32_t first = 0; first <= kCvCodeMax; first += channels) {
            int32_t expected[kCombinerMaxChannels] = {};
            for (int c = 0; c < channels; ++c) {
                expected[c] = first + c;
                filtered.cv[c].assign(kFrames, LevelOfCode(expected[c]));
                plain.cv[c].assign(kFrames, LevelOfCode(expected[c]));
            }
            // Each level starts from a cleared filter.
            for (int c = 0; c < channels; ++c)
                filtered.settings.filterOn[c] = false;
            filtered.Run();
            for (int c = 0; c < channels; ++c)
                filtered.settings.filterOn[c] = true;
            for (int block = 0; block < kSettleBlocks; ++block)
                filtered.Run();
            plain.Run();
            for (const Rig* rig : {&filtered, &plain}) {
                const std::vector<Message> messages = Messages(*rig, module);
                ASSERT_GE(messages.size(), static_cast<size_t>(4 * channels)) << first;
                for (const Message& m : messages) {
                    ++checked;
                    if (m.code != expected[m.channel] && wrong++ < 10)
                        ADD_FAILURE() << (module == CvModule::kDunnet ? "Dunnet" : "Fenrow") << " channel "
                                      << m.channel << " level " << expected[m.channel] << ": code " << m.code
                                      << (rig == &filtered ? " filtered" : " unfiltered");
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(checked, 2 * 4 * (kCvCodeMax + 1));
    }
}

// Switching a filter off and on again restarts it from a cleared state.
TEST(CvCombiner, FilterRestartsCleared) {
    Rig rig(CvModule::kDunnet);
    rig.settings.filterOn[0] = true;
    rig.cv[0].assign(kFrames, 0.6f);
    for (int block = 0; block < 4; ++block)
        rig.Run();
    rig.settings.filterOn[0] = false;
    rig.Run();
    EXPECT_EQ((rig.Left(1) >> 16 & 0x1F) << 7 | rig.Left(0) >> 16, CvCode(0.6f, 0));
    rig.settings.filterOn[0] = true;
    rig.Run();  // 256 samples per slice: channel 0 starts again at sample 0
    QndlTidelockGlobals::ChebyshevEvaluator<kCombinerFilterOrder> fresh;
    fresh.coefficients = rig.combiner.FilterCoefficients();
    const int32_t expected = CvCode(fresh.Eval(0.6f), 0);
    ASSERT_NE(expected, CvCode(0.6f, 0));
    EXPECT_EQ((rig.Left(1) >> 16 & 0x1F) << 7 | rig.Left(0) >> 16, expected);
}

// A non-finite input reads as 0 in a filter and never sticks in its history; unfiltered, the code
// saturates as for any sample beyond full scale.
TEST(CvCombiner, NonFiniteInputsDoNotStickInTheFilter) {
    Rig rig(CvModule::kDunnet);
    rig.settings.filterOn[0] = true;
    rig.settings.filterOn[2] = true;
    rig.settings.filterOn[3] = true;
    rig.cv[0].assign(kFrames, std::numeric_limits<float>::quiet_NaN());
    rig.cv[1].assign(kFrames, std::numeric_limits<float>::infinity());
    rig.cv[2].assign(kFrames, std::numeric_limits<float>::infinity());
    rig.cv[3].assign(kFrames, -std::numeric_limits<float>::infinity());
    rig.Run();
    for (const Message& m : Messages(rig, CvModule::kDunnet))
        EXPECT_EQ(m.code, m.channel == 1 ? 4095 : 2048) << m.channel;
    rig.cv[0].assign(kFrames, -0.25f);
    rig.cv[2].assign(kFrames, 0.5f);
    rig.cv[3].assign(kFrames, -1.0f);
    for (int block = 0; block < 8; ++block)
        rig.Run();
    const int32_t settled[4] = {CvCode(-0.25f, 0), 4095, CvCode(0.5f, 0), CvCode(-1.0f, 0)};
    const std::vector<Message> messages = Messages(rig, CvModule::kDunnet);
    ASSERT_FALSE(messages.empty());
    for (const Message& m : messages)
        EXPECT_EQ(m.code, settled[m.channel]) << m.channel;
}

// A test pattern ignores inputs and thru and leaves the editor copy alone.
TEST(CvCombiner, TestPatternOwnsTheFrame) {
    Rig rig(CvModule::kFenrow);
    rig.settings.testSignal = 1;
    rig.settings.targetSlot = 1;
    rig.cv[0].assign(kFrames, 0.9f);
    rig.thruLeft.assign(kFrames, 0.5f);
    rig.Run();
    EXPECT_EQ(rig.Left(0), 0x8000);  // byte 1 of code 0
    EXPECT_EQ(rig.Left(1), 0x0000);
    EXPECT_EQ(rig.Left(2), 0x2000);  // byte 3, channel 0
    EXPECT_EQ(rig.Left(3), 0x8000);  // next count: channel 1's byte 1
    EXPECT_EQ(rig.Left(5), 0x2400);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rig.editor[i], 0xEE);
}

} // namespace
