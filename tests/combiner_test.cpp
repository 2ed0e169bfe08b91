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

// Channel 0's code in the last complete message of the left output's high byte.
int32_t LastChannel0Code(const Rig& rig, CvModule module) {
    for (size_t i = kFrames - 3; i-- > 0;) {
        const int32_t b1 = rig.Left(i) >> 16, b2 = rig.Left(i + 1) >> 16, b3 = rig.Left(i + 2) >> 16;
        if (module == CvModule::kDunnet && (b1 & 0x80) == 0 && b2 == (0x80 | (b2 & 0x1F)))
            return (b2 & 0x1F) << 7 | b1;
        if (module == CvModule::kFenrow && (b1 & 0x80) && (b3 & 0x7C) == 0x20)
            return (b3 & 3) << 10 | b2 << 5 | (b1 & 0x1F);
    }
    return -1;
}

// A filtered constant settles on the code it has unfiltered (unity gain at DC, within the
// rounding wander of the single-precision order-5 evaluator, about 0.0013 here); a filter
// switched on again starts from a cleared state.
TEST(CvCombiner, FilterPassesDcAndRestartsCleared) {
    for (CvModule module : {CvModule::kDunnet, CvModule::kFenrow}) {
        Rig rig(module);
        rig.settings.adaptive = false;
        rig.settings.filterOn[0] = true;
        rig.cv[0].assign(kFrames, 0.6f);
        for (int block = 0; block < 8; ++block)
            rig.Run();
        EXPECT_NEAR(LastChannel0Code(rig, module), CvCode(0.6f, 0), 3);
        rig.settings.filterOn[0] = false;
        rig.Run();
        EXPECT_EQ(LastChannel0Code(rig, module), CvCode(0.6f, 0));
    }
    Rig rig(CvModule::kDunnet);
    rig.settings.filterOn[0] = true;
    rig.cv[0].assign(kFrames, 0.6f);
    for (int block = 0; block < 4; ++block)
        rig.Run();
    rig.settings.filterOn[0] = false;
    rig.Run();
    rig.settings.filterOn[0] = true;
    rig.Run();  // 256 samples per slice: channel 0 starts again at sample 0
    QndlTidelockGlobals::ChebyshevEvaluator<kCombinerFilterOrder> fresh;
    fresh.coefficients = rig.combiner.FilterCoefficients();
    const int32_t expected = CvCode(fresh.Eval(0.6f), 0);
    ASSERT_NE(expected, CvCode(0.6f, 0));
    EXPECT_EQ((rig.Left(1) >> 16 & 0x1F) << 7 | rig.Left(0) >> 16, expected);
}

TEST(CvCombiner, NonFiniteInputsDoNotStickInTheFilter) {
    Rig rig(CvModule::kDunnet);
    rig.settings.filterOn[0] = true;
    rig.cv[0].assign(kFrames, std::numeric_limits<float>::quiet_NaN());
    rig.cv[1].assign(kFrames, std::numeric_limits<float>::infinity());
    rig.Run();
    rig.cv[0].assign(kFrames, -0.25f);
    for (int block = 0; block < 8; ++block)
        rig.Run();
    const size_t start = kFrames - 8;
    const int32_t code = (rig.Left(start + 1) >> 16 & 0x1F) << 7 | rig.Left(start) >> 16;
    EXPECT_EQ(code, CvCode(-0.25f, 0));
    const int32_t code1 = (rig.Left(start + 3) >> 16 & 0x1F) << 7 | rig.Left(start + 2) >> 16;
    EXPECT_EQ(code1, 4095);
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
