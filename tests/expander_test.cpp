// Expander words and samples, frame layouts, gates, the editor copy and the controllers' test
// patterns.
#include "plugins/expander/ExpanderFrame.h"
#include "plugins/expander/ExpanderTestPattern.h"
#include "plugins/expander/ExpanderWord.h"
#include "plugins/expander/FrameWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace QndlTidelockExpander;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// An independent reader: the nearest word to a sample, in double precision.
int32_t NearestWord(float sample, double scale) {
    const long long n = std::llround(static_cast<double>(sample) * scale);
    return static_cast<int32_t>(n & 0xFFFFFF);
}

TEST(ExpanderWord, CategoryScales) {
    EXPECT_EQ(CategoryScale(kCatA), 8388608.0f);
    EXPECT_EQ(CategoryScale(kCatB), 8388480.0f);
    EXPECT_EQ(CategoryScale(7), 8388608.0f);
    const float table[4] = {-8388480.0f, -8388608.0f, 8388480.0f, 8388608.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(kCategoryScales[i], table[i]);
}

TEST(ExpanderWord, WordToSample) {
    struct Case {
        float scale;
        int32_t word;
        float sample;
    };
    const Case cases[] = {
        {kCatAScale, 0x000000, 0.0f},
        {kCatAScale, 0x800000, -1.0f},
        {kCatAScale, 0x7FFFF0, 1.0f - 0x1p-19f},
        {kCatAScale, 0x400000, 0.5f},
        {kCatAScale, 0xC00000, -0.5f},
        {kCatAScale, 0xFFFFFF, -0x1p-23f},
        {kCatBScale, 0x800080, -1.0f},
        {kCatBScale, 0x7FFF80, 1.0f},
        {kCatAScale, 0x7F000000 | 0x400000, 0.5f},  // bits above 24 are not part of the word
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordToSample(c.word, c.scale), c.sample) << std::hex << c.word;
}

TEST(ExpanderWord, ThruWordLimitsOutsideSamples) {
    struct Case {
        float scale;
        float sample;
        int32_t word;
    };
    const Case cases[] = {
        {kCatAScale, -1.0f, 0x800000},
        {kCatBScale, -1.0f, 0x800080},
        {kCatAScale, 0.5f, 0x400000},
        {kCatAScale, -1e-10f, 0},         // not -1.0
        {kCatAScale, -0.0f, 0},
        {kCatAScale, 1.0f, 0x7FFFFF},     // not 0x800000 (-1.0)
        {kCatBScale, 1.0001f, 0x7FFFFF},
        {kCatAScale, 2.0f, 0x7FFFFF},
        {kCatAScale, -2.0f, 0x800000},
        {kCatAScale, kInf, 0x7FFFFF},
        {kCatAScale, -kInf, 0x800000},
        {kCatAScale, kNaN, 0},
        {kCatAScale, -kNaN, 0},
        {kCatAScale, 1e30f, 0x7FFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThruWord(c.sample, c.scale), c.word) << c.sample;
}

// Every word a writer can put on a wire arrives bit for bit through a thru input of the same
// category, and its sample is the nearest one to the word.
TEST(ExpanderWord, EveryWordSurvivesAChainInBothCategories) {
    for (float scale : {kCatAScale, kCatBScale}) {
        uint32_t lost = 0, offGrid = 0, notPassed = 0;
        for (int32_t w = 0; w < (1 << 24); ++w) {
            const float sample = WordToSample(w, scale);
            lost += ThruWord(sample, scale) != w;
            offGrid += NearestWord(sample, scale) != w;
            // A second writer with nothing of its own passes the frame on unchanged.
            float left = 0.0f, right = 0.0f;
            WriteFrame(FrameWords{}, sample, -sample, 1.0f, scale, left, right);
            notPassed += left != sample;
        }
        EXPECT_EQ(lost, 0u) << scale;
        EXPECT_EQ(offGrid, 0u) << scale;
        EXPECT_EQ(notPassed, 0u) << scale;
    }
}

TEST(ExpanderWord, ThruOffPassesNothingEvenFromNonFiniteInputs) {
    for (float x : {0.75f, -1.0f, kInf, -kInf, kNaN}) {
        float left = 1.0f, right = 1.0f;
        const FrameWords own{0x120000, 0x003400};
        const FrameWords written = WriteFrame(own, x, x, 0.0f, kCatAScale, left, right);
        EXPECT_EQ(written.left, own.left);
        EXPECT_EQ(written.right, own.right);
    }
}

TEST(ExpanderFrame, PackingAndEditorCopy) {
    struct Case {
        FrameLayout layout;
        uint8_t bytes[6];
        int32_t left, right;
        uint8_t editor[6];  // editor copy starting from 0xEE in every byte
    };
    const Case cases[] = {
        {FrameLayout::kHalvard, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 0x123490, 0x5678A0,
         {0x12, 0x34, 0x56, 0x78, 0x9A, 0xEE}},
        {FrameLayout::kHalvard, {0, 0, 0, 0, 0, 0xFF}, 0, 0, {0, 0, 0, 0, 0, 0xEE}},
        {FrameLayout::kCorvel, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 0x123456, 0x789ABC,
         {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},
        {FrameLayout::kCorvel, {0xFF, 0, 0, 0, 0, 0x01}, 0xFF0000, 0x000001, {0xFF, 0, 0, 0, 0, 0x01}},
    };
    for (const Case& c : cases) {
        const FrameWords words = PackFrame(c.layout, c.bytes);
        EXPECT_EQ(words.left, c.left);
        EXPECT_EQ(words.right, c.right);
        uint8_t editor[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EditorBytes(c.layout, words, editor);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(editor[i], c.editor[i]) << i;
    }
}

TEST(ExpanderFrame, Gates) {
    struct Case {
        int gate;  // "Gates n/k" is 8 (n - 1) + k - 1
        FrameLayout layout;
        int32_t left, right;
    };
    const Case cases[] = {
        {0, FrameLayout::kHalvard, 0x010000, 0},   // "Gates 1/1"
        {15, FrameLayout::kHalvard, 0x008000, 0},  // "Gates 2/8"
        {16, FrameLayout::kHalvard, 0, 0x010000},  // "Gates 3/1"
        {39, FrameLayout::kHalvard, 0x000080, 0},  // "Gates 5/8": high nibble of L
        {32, FrameLayout::kHalvard, 0, 0x000010},  // "Gates 5/1": low nibble, in R
        {47, FrameLayout::kCorvel, 0, 0x000080},   // "Gates 6/8"
        {23, FrameLayout::kCorvel, 0x000080, 0},   // "Gates 3/8"
    };
    EXPECT_EQ(GateCount(FrameLayout::kHalvard), 40);
    EXPECT_EQ(GateCount(FrameLayout::kCorvel), 48);
    for (const Case& c : cases) {
        uint8_t bytes[6] = {};
        SetGate(bytes, c.gate);
        const FrameWords words = PackFrame(c.layout, bytes);
        EXPECT_EQ(words.left, c.left) << c.gate;
        EXPECT_EQ(words.right, c.right) << c.gate;
    }
}

// The bytes every data byte carries in the first samples after a reset.
TEST(ExpanderTestPattern, Patterns) {
    struct Case {
        int signal;
        FrameLayout layout;
        int sample;  // 1-based sample after Reset
        int32_t left, right;
    };
    const Case cases[] = {
        {1, FrameLayout::kHalvard, 1, 0, 0},
        {1, FrameLayout::kHalvard, 8, 0xFFFFF0, 0xFFFFF0},  // one all-ones frame every 8 samples
        {1, FrameLayout::kHalvard, 16, 0xFFFFF0, 0xFFFFF0},
        {1, FrameLayout::kCorvel, 8, 0xFFFFFF, 0xFFFFFF},
        {9, FrameLayout::kCorvel, 8, 0xFFFFFF, 0xFFFFFF},   // no row of its own: as 1
        {2, FrameLayout::kCorvel, 1, 0x303030, 0x303030},
        {2, FrameLayout::kCorvel, 5, 0xF0F0F0, 0xF0F0F0},
        {2, FrameLayout::kCorvel, 6, 0, 0},
        {3, FrameLayout::kCorvel, 1, 0x010101, 0x010101},
        {3, FrameLayout::kHalvard, 0x9A, 0x9A9A90, 0x9A9AA0},
        {3, FrameLayout::kCorvel, 256, 0, 0},
        {4, FrameLayout::kCorvel, 1, 0x010101, 0x010101},
        {4, FrameLayout::kCorvel, 16384, 0x020202, 0x020202},  // 16384 samples per bit
        {4, FrameLayout::kCorvel, 7 * 16384, 0x808080, 0x808080},
        {4, FrameLayout::kCorvel, 8 * 16384, 0x010101, 0x010101},
        {5, FrameLayout::kHalvard, 3, 0, 3 << 4},
        {5, FrameLayout::kHalvard, 0xFFFFF, 0, 0xFFFFF0},
        {5, FrameLayout::kHalvard, 0x100000, 0, 0},
        {5, FrameLayout::kCorvel, 8, 0xFFFFFF, 0xFFFFFF},  // Halvard only: as 1
    };
    for (const Case& c : cases) {
        ExpanderTestPattern pattern;
        FrameWords words;
        for (int i = 0; i < c.sample; ++i)
            words = pattern.Next(c.signal, c.layout);
        EXPECT_EQ(words.left, c.left) << c.signal << " " << c.sample;
        EXPECT_EQ(words.right, c.right) << c.signal << " " << c.sample;
    }
}

} // namespace
