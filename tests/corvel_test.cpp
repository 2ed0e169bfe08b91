// The Corvel controller's own pieces: its frame (bytes, gates, serial lines, thru, the category
// conversion), its test signals and its parameter table.
#include "plugins/CorvelController/CorvelControllerParameters.h"
#include "plugins/expander/CorvelFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace QndlTidelockExpander;
namespace corvel = QndlTidelockCorvelController;

namespace {

constexpr float kCatA = 8388608.0f;
constexpr float kCatB = 8388480.0f;

// The reference reading of a 24-bit word: w / S, or -m / S for a negative word of magnitude m.
float Sample(int32_t word, float scale) {
    word &= 0xFFFFFF;
    if (word & 0x800000)
        return static_cast<float>((-word) & 0xFFFFFF) / -scale;
    return static_cast<float>(word) / scale;
}

struct Rendered {
    std::vector<float> left, right;
    uint8_t editor[6] = {};
};

// One slice of frames samples with the given input channel samples (all channels the same
// value unless set), no thru.
Rendered RenderSlice(const CorvelSlice& slice, MidiOutStreams& streams, uint32_t frames,
                     const std::vector<std::vector<float>>& inputs, const std::vector<float>* thru = nullptr,
                     float thruGain = 0.0f) {
    Rendered r;
    r.left.assign(frames, -9.0f);
    r.right.assign(frames, -9.0f);
    static const std::vector<float> silence(4096, 0.0f);
    CorvelBuffers b;
    for (int k = 0; k < kCorvelInputChannels; ++k)
        b.inputs[k] = static_cast<size_t>(k) < inputs.size() ? inputs[k].data() : silence.data();
    b.thruLeft = thru ? thru[0].data() : silence.data();
    b.thruRight = thru ? thru[1].data() : silence.data();
    b.thruGain = thruGain;
    b.outLeft = r.left.data();
    b.outRight = r.right.data();
    CorvelFrame frame;
    frame.Render(slice, b, streams, frames, r.editor);
    return r;
}

MidiOutStreams& IdleStreams() {
    static MidiOutStreams streams;
    MidiOutSettings s;
    s.timing = SerialTiming::kCorvel;
    s.gateCount = kCorvelGates;
    s.rateClass = 2;
    streams.Reset();
    streams.Configure(s);
    return streams;
}

TEST(CorvelFrame, OutputSixAloneIsTheLowByteOfTheRightWord) {
    CorvelSlice slice;
    slice.bytes[5] = ParameterByte(90.0f);
    const Rendered r = RenderSlice(slice, IdleStreams(), 100, {});
    for (uint32_t i = 0; i < 100; ++i) {
        ASSERT_EQ(r.left[i], 0.0f);
        ASSERT_EQ(r.right[i], 90.0f / 8388608.0f) << i;
    }
    const uint8_t editor[6] = {0, 0, 0, 0, 0, 0x5A};
    EXPECT_EQ(std::memcmp(r.editor, editor, 6), 0);
}

// Bytes b1..b6 in the Corvel layout: three per word, most significant first.
TEST(CorvelFrame, SixBytesFillBothWords) {
    struct Case {
        uint8_t bytes[6];
        int32_t left, right;
        float scale;
    };
    const Case cases[] = {
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 0x123456, 0x789ABC, kCatA},
        {{0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF}, 0x800000, 0xFFFFFF, kCatA},
        {{0x80, 0x00, 0x00, 0x7F, 0xFF, 0xF0}, 0x800000, 0x7FFFF0, kCatB},
    };
    for (const Case& c : cases) {
        CorvelSlice slice;
        std::memcpy(slice.bytes, c.bytes, 6);
        slice.scale = c.scale;
        const Rendered r = RenderSlice(slice, IdleStreams(), 3, {});
        EXPECT_EQ(r.left[2], Sample(c.left, c.scale));
        EXPECT_EQ(r.right[2], Sample(c.right, c.scale));
        EXPECT_EQ(std::memcmp(r.editor, c.bytes, 6), 0);
    }
    EXPECT_EQ(Sample(0x800000, kCatA), -1.0f);
}

TEST(CorvelFrame, ParameterBytesAreIntegerPartsWithinAByte) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float value;
        int byte;
    } cases[] = {{0.0f, 0}, {0.99f, 0}, {90.0f, 90}, {90.7f, 90}, {255.0f, 255}, {300.0f, 255},
                 {1e30f, 255}, {-5.0f, 0}, {-1e30f, 0}, {nan, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParameterByte(c.value), c.byte) << c.value;
}

// "Input k To Gate" g: a sample above 0 on input channel k sets gate g - 1, bit (g - 1) & 7 of
// byte (g - 1) >> 3, for that sample only; 0, negative and NaN samples leave it clear.
TEST(CorvelFrame, InputChannelsSwitchTheirGatesSampleBySample) {
    const struct {
        int input;  // 0-based
        int target; // parameter value: 1 + gate
        int byte;   // 0-based
        int bit;
    } cases[] = {{7, 48, 5, 7}, {0, 1, 0, 0}, {2, 12, 1, 3}, {4, 25, 3, 0}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float pattern[] = {1.0f, 0.0f, 1e-30f, -1.0f, nan, 1e30f, std::numeric_limits<float>::infinity()};
    const bool set[] = {true, false, true, false, false, true, true};
    for (const auto& c : cases) {
        CorvelSlice slice;
        slice.inputGate[c.input] = c.target;
        std::vector<std::vector<float>> inputs(8, std::vector<float>(7, 0.0f));
        // The other channels carry positive samples but switch nothing.
        for (int k = 0; k < 8; ++k)
            if (k != c.input)
                inputs[k].assign(7, 1.0f);
        inputs[c.input].assign(pattern, pattern + 7);
        const Rendered r = RenderSlice(slice, IdleStreams(), 7, inputs);
        for (int i = 0; i < 7; ++i) {
            uint8_t bytes[6] = {};
            if (set[i])
                bytes[c.byte] = static_cast<uint8_t>(1 << c.bit);
            const int32_t left = bytes[0] << 16 | bytes[1] << 8 | bytes[2];
            const int32_t right = bytes[3] << 16 | bytes[4] << 8 | bytes[5];
            EXPECT_EQ(r.left[i], Sample(left, kCatA)) << "input " << c.input << " sample " << i;
            EXPECT_EQ(r.right[i], Sample(right, kCatA)) << "input " << c.input << " sample " << i;
        }
    }
    // "Gates 6/8" is bit 7 of byte 6, the low byte of the right word.
    CorvelSlice slice;
    slice.inputGate[7] = 48;
    std::vector<std::vector<float>> inputs(8, std::vector<float>(1, 0.5f));
    const Rendered r = RenderSlice(slice, IdleStreams(), 1, inputs);
    EXPECT_EQ(r.right[0], 128.0f / kCatA);
    EXPECT_EQ(r.editor[5], 0x80);
}

// A thru frame's words are OR-ed into the controller's own; bad thru samples read as the extreme
// word of their sign or 0, never as anything that is not a word.
TEST(CorvelFrame, ThruWordsAreOredIn) {
    CorvelSlice slice;
    slice.bytes[2] = 0x01;
    slice.bytes[5] = 0x02;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> thru[2] = {{0.5f, -1.0f, nan, 1e30f, -1e30f}, {0.25f, 0.0f, 0.0f, 0.0f, 0.0f}};
    const int32_t wantLeft[] = {0x400001, 0x800001, 0x000001, 0x7FFFFF, 0x800001};
    const int32_t wantRight[] = {0x200002, 0x000002, 0x000002, 0x000002, 0x000002};
    const Rendered r = RenderSlice(slice, IdleStreams(), 5, {}, thru, 1.0f);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r.left[i], Sample(wantLeft[i], kCatA)) << i;
        EXPECT_EQ(r.right[i], Sample(wantRight[i], kCatA)) << i;
    }
    EXPECT_EQ(r.editor[0], 0x80);
    EXPECT_EQ(r.editor[2], 0x01);
    // Thru off: the incoming samples are multiplied by 0 first.
    const Rendered off = RenderSlice(slice, IdleStreams(), 5, {}, thru, 0.0f);
    EXPECT_EQ(off.left[0], Sample(0x000001, kCatA));
}

// Three bytes at 96000 Hz on "Gates 6/8": the Corvel line takes 32 samples a byte (start, eight
// bits and stop at 4 2 4 2 4 2 4 2 4 3 samples, then the end step), across the renderer's chunks;
// a set gate is logical 0, and the line rests once the queue is empty.
TEST(CorvelFrame, SerialBytesOnTheLastGateAt96k) {
    MidiOutStreams streams;
    streams.Reset();
    MidiOutSettings s;
    s.timing = SerialTiming::kCorvel;
    s.gateCount = kCorvelGates;
    s.firstGate = 47;
    s.rateClass = 4;
    streams.Configure(s);
    const int bytes[] = {0x90, 0x3C, 0x40};
    ASSERT_TRUE(streams.AppendMIDI3(0x90, 0x3C, 0x40, 0));
    CorvelSlice slice;
    slice.bytes[5] = 0x01;
    constexpr uint32_t kFrames = 200;
    const Rendered r = RenderSlice(slice, streams, kFrames, {});
    // Reference line: samples per position and each position's level (true: gate set).
    const int lengths[] = {4, 2, 4, 2, 4, 2, 4, 2, 4, 3, 1};
    std::vector<bool> want;
    for (int b : bytes) {
        for (int position = 0; position < 11; ++position) {
            bool gate = position == 0;
            if (position >= 1 && position <= 8)
                gate = ((b >> (position - 1)) & 1) == 0;
            for (int n = 0; n < lengths[position]; ++n)
                want.push_back(gate);
        }
    }
    ASSERT_EQ(want.size(), 96u);
    for (uint32_t i = 0; i < kFrames; ++i) {
        const bool gate = i < 96 && want[i];
        EXPECT_EQ(r.right[i], Sample(gate ? 0x81 : 0x01, kCatA)) << "sample " << i;
    }
    EXPECT_EQ(streams.Count(0), 0);
    EXPECT_EQ(streams.Phase(0), 0);
}

// "Test Signal" 1..4 in the Corvel layout: every byte the pattern's value, both words alike,
// converted as word x (1/S).
TEST(CorvelFrame, TestSignals) {
    auto value = [](int signal, int32_t& c) {
        switch (signal) {
        case 2: c = (c + 1) % 6; return c * 0x30;
        case 3: c = (c + 1) & 0xFF; return c;
        case 4: c = (c + 1) & 0x1FFFF; return 1 << (c >> 14);
        default: c = (c + 1) & 7; return c == 0 ? 0xFF : 0;
        }
    };
    for (const float scale : {kCatA, kCatB}) {
        for (int signal = 1; signal <= 4; ++signal) {
            constexpr uint32_t kFrames = 40000;
            std::vector<float> left(kFrames), right(kFrames);
            ExpanderTestPattern pattern;
            CorvelFrame::RenderTest(pattern, signal, scale, left.data(), right.data(), kFrames);
            int32_t c = 0;
            for (uint32_t i = 0; i < kFrames; ++i) {
                const int32_t v = value(signal, c);
                const int32_t word = v << 16 | v << 8 | v;
                const int32_t signedWord = word >= 0x800000 ? word - 0x1000000 : word;
                const float want = static_cast<float>(signedWord) * (1.0f / scale);
                ASSERT_EQ(left[i], want) << "signal " << signal << " sample " << i;
                ASSERT_EQ(right[i], want) << "signal " << signal << " sample " << i;
            }
        }
    }
    // Test Signal 3: the first sample after a reset gives all six bytes 1.
    ExpanderTestPattern pattern;
    float l = 0, r = 0;
    CorvelFrame::RenderTest(pattern, 3, kCatA, &l, &r, 1);
    EXPECT_EQ(l, static_cast<float>(0x010101) * (1.0f / kCatA));
}

TEST(CorvelParameters, TableFollowsTheNamePatterns) {
    const QndlParamInfo* t = corvel::CorvelParameterTable();
    const struct {
        int id;
        const char* name;
        int32_t unit;
        float min, max, defaultValue;
    } rows[] = {
        {0, "Output 1", kAudioUnitParameterUnit_Indexed, 0, 255, 0},
        {5, "Output 6", kAudioUnitParameterUnit_Indexed, 0, 255, 0},
        {6, "OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
        {7, "Test Signal", kAudioUnitParameterUnit_Indexed, 0, 4, 0},
        {8, "Gates 1 MIDI Channel", kAudioUnitParameterUnit_Indexed, 0, 16, 0},
        {19, "Gates 6 Base Note", kAudioUnitParameterUnit_MIDINoteNumber, 0, 127, 48},
        {20, "Byte 1", kAudioUnitParameterUnit_Indexed, 0, 255, 248},
        {26, "MIDI Out Output", kAudioUnitParameterUnit_Indexed, 0, 47, 0},
        {28, "MIDI Clock Swing", kAudioUnitParameterUnit_Percent, 0, 100, 50},
        {30, "Input Thru", kAudioUnitParameterUnit_Indexed, 0, 4, 1},
        {31, "MIDI Clock Offset", kAudioUnitParameterUnit_Milliseconds, -100, 100, 0},
        {32, "Trigger 1/1 Length", kAudioUnitParameterUnit_Milliseconds, 0, 100, 0},
        {79, "Trigger 6/8 Length", kAudioUnitParameterUnit_Milliseconds, 0, 100, 0},
        {80, "MIDI Out Channelise", kAudioUnitParameterUnit_Indexed, 0, 16, 0},
        {81, "Accent 1/2", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
        {104, "Accent 6/8", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
        {105, "Input 1 To Gate", kAudioUnitParameterUnit_Indexed, 0, 48, 0},
        {112, "Input 8 To Gate", kAudioUnitParameterUnit_Indexed, 0, 48, 0},
        {113, "Interface Category", kAudioUnitParameterUnit_Indexed, 0, 1, 0},
        {114, "MIDI Out Polyphony", kAudioUnitParameterUnit_Indexed, 0, 7, 0},
        {118, "Delay Stop Slice", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(t[row.id].name, row.name);
        EXPECT_EQ(t[row.id].unit, row.unit);
        EXPECT_EQ(t[row.id].min, row.min);
        EXPECT_EQ(t[row.id].max, row.max);
        EXPECT_EQ(t[row.id].defaultValue, row.defaultValue);
    }
    for (int a = 0; a < corvel::kParameterCount; ++a)
        for (int b = a + 1; b < corvel::kParameterCount; ++b)
            ASSERT_STRNE(t[a].name, t[b].name) << a << " and " << b;
}

TEST(CorvelParameters, ValueNamesAndOffTexts) {
    const struct {
        int id;
        uint32_t count;
        uint32_t index;
        const char* name;
    } rows[] = {
        {105, 49, 0, "Off"},      {112, 49, 48, "Gates 6/8"}, {112, 49, 9, "Gates 2/1"},
        {26, 48, 47, "Gates 6/8"}, {26, 48, 0, "Gates 1/1"},  {30, 5, 4, "7/8"},
        {113, 2, 1, "Cat B"},     {25, 18, 17, "Omni"},       {80, 17, 16, "16"},
        {29, 2, 1, "8"},          {114, 8, 1, "2"},
    };
    for (const auto& row : rows) {
        const QN::ValueStrings* names = corvel::ParameterValueNames(row.id);
        ASSERT_NE(names, nullptr) << row.id;
        EXPECT_EQ(names->count, row.count) << row.id;
        EXPECT_STREQ(names->names[row.index], row.name) << row.id;
    }
    EXPECT_EQ(corvel::ParameterValueNames(0), nullptr);
    EXPECT_EQ(corvel::ParameterValueNames(9), nullptr);
    std::vector<int> off = {6, 7, 8, 10, 12, 14, 16, 18};
    for (int id = 32; id <= 79; ++id)
        off.push_back(id);
    for (int id = 0; id < corvel::kParameterCount; ++id) {
        bool want = false;
        for (int o : off)
            want = want || o == id;
        EXPECT_EQ(corvel::ShowsOffAtZero(id), want) << id;
    }
}

} // namespace
