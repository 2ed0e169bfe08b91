// The Corvel controller end to end through the bundle: the data bytes, gate groups, input gates
// and test signals on the output samples, and serial MIDI at the Corvel timing.
#include "host/ScopedInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace Steinberg;

namespace {

constexpr int32_t kBlock = 512;
constexpr float kCatA = 8388608.0f;

// Independent reader of an output sample under "Cat A": the 24-bit word nearest to it.
int32_t ReadWord(float sample) {
    return static_cast<int32_t>(std::llround(static_cast<double>(sample) * 8388608.0) & 0xFFFFFF);
}

void SetPlain(TLHost::Instance& instance, const std::string& title, double plain, double min, double max) {
    const auto p = instance.findParameter(title);
    ASSERT_TRUE(p) << title;
    instance.setParamNormalized(p->id, (plain - min) / (max - min));
}

struct Corvel {
    explicit Corvel(const TLHost::ProcessConfig& config = {}) : scoped(TL_BUNDLE_PATH, "TL Corvel Controller", config) {
        scoped->fillInputs(0.0f);
    }
    TLHost::Instance& operator*() const { return *scoped; }
    TLHost::Instance* operator->() const { return scoped.operator->(); }
    TLHost::ScopedInstance scoped;
};

TEST(CorvelPlugin, OutputSixIsTheRightWordsLowByte) {
    Corvel c;
    SetPlain(*c, "Output 6", 90, 0, 255);
    ASSERT_EQ(c->process(kBlock), kResultOk);
    for (int32_t i = 0; i < kBlock; ++i) {
        ASSERT_EQ(c->outputChannel(0)[i], 0.0f) << i;
        ASSERT_EQ(c->outputChannel(1)[i], 90.0f / 8388608.0f) << i;
    }
}

// Each data byte n as "Output n" and as gate group n: notes from the base note on set the bits of
// the group's byte, in the Corvel layout.
TEST(CorvelPlugin, GateGroupsSetTheBitsOfTheirBytes) {
    const struct {
        int group;  // 1-based
        int channel;
        int baseNote;
        int note;
        int bit;
    } cases[] = {{1, 1, 48, 48, 0}, {3, 10, 36, 43, 7}, {4, 16, 0, 5, 5}, {6, 2, 120, 127, 7}};
    for (const auto& k : cases) {
        SCOPED_TRACE("group " + std::to_string(k.group));
        Corvel c;
        const std::string g = "Gates " + std::to_string(k.group);
        SetPlain(*c, g + " MIDI Channel", k.channel, 0, 16);
        SetPlain(*c, g + " Base Note", k.baseNote, 0, 127);
        c->inputEvents().addNoteOn(100, static_cast<int16_t>(k.channel - 1), static_cast<int16_t>(k.note), 0.8f);
        c->inputEvents().addNoteOff(300, static_cast<int16_t>(k.channel - 1), static_cast<int16_t>(k.note), 0.5f);
        ASSERT_EQ(c->process(kBlock), kResultOk);
        const int byte = k.group - 1;
        const int shift = 16 - 8 * (byte % 3);
        for (int32_t i = 0; i < kBlock; ++i) {
            const int32_t want = i >= 100 && i < 300 ? (1 << k.bit) << shift : 0;
            ASSERT_EQ(ReadWord(c->outputChannel(byte < 3 ? 0 : 1)[i]), want) << "sample " << i;
            ASSERT_EQ(ReadWord(c->outputChannel(byte < 3 ? 1 : 0)[i]), 0) << "sample " << i;
        }
    }
}

// The last group's trigger lengths and accents sit where the Corvel table has them: "Trigger 6/8
// Length" 1 ms at 48000 Hz holds gate 6/8 for 48 samples; "Accent 6/8" opens gate 6/8 with 6/7
// for velocities above 63, 6/8 with its own trigger length, 6/7 until the note-off.
TEST(CorvelPlugin, LastGroupsTriggersAndAccents) {
    Corvel c;
    SetPlain(*c, "Gates 6 MIDI Channel", 3, 0, 16);
    SetPlain(*c, "Gates 6 Base Note", 60, 0, 127);
    SetPlain(*c, "Trigger 6/8 Length", 1, 0, 100);
    SetPlain(*c, "Accent 6/8", 1, 0, 1);
    c->inputEvents().addNoteOn(20, 2, 67, 0.5f);   // gate 6/8, a trigger
    c->inputEvents().addNoteOn(200, 2, 66, 0.6f);  // gate 6/7, accented: 6/8 too
    c->inputEvents().addNoteOff(400, 2, 66, 0.5f);
    c->inputEvents().addNoteOn(450, 2, 66, 0.4f);  // velocity 50: no accent
    ASSERT_EQ(c->process(kBlock), kResultOk);
    for (int32_t i = 0; i < kBlock; ++i) {
        int32_t want = 0;
        if (i >= 20 && i < 68)
            want |= 0x80;
        if (i >= 200 && i < 248)
            want |= 0x80;
        if (i >= 200 && i < 400)
            want |= 0x40;
        if (i >= 450)
            want |= 0x40;
        ASSERT_EQ(ReadWord(c->outputChannel(1)[i]), want) << "sample " << i;
    }
}

// Controllers 120 and 123 close every gate of the groups on their channel, controller 64 none; a
// note number above 127 (the low byte of a host pitch) opens nothing.
TEST(CorvelPlugin, ControllersAndOutOfRangeNotes) {
    const struct {
        int controller;
        bool closes;
    } cases[] = {{120, true}, {123, true}, {64, false}, {7, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE("controller " + std::to_string(k.controller));
        Corvel c;
        SetPlain(*c, "Gates 2 MIDI Channel", 1, 0, 16);
        SetPlain(*c, "Gates 2 Base Note", 60, 0, 127);
        c->inputEvents().addNoteOn(0, 0, 61, 0.8f);
        ASSERT_EQ(c->process(kBlock), kResultOk);
        ASSERT_EQ(ReadWord(c->outputChannel(0)[kBlock - 1]), 0x02 << 8);
        c->inputParameterChanges().addPoint(10002 + k.controller, 0, 1.0);
        ASSERT_EQ(c->process(kBlock), kResultOk);
        EXPECT_EQ(ReadWord(c->outputChannel(0)[kBlock - 1]), k.closes ? 0 : 0x02 << 8);
    }
    Corvel c;
    SetPlain(*c, "Gates 1 MIDI Channel", 1, 0, 16);
    SetPlain(*c, "Gates 1 Base Note", 127, 0, 127);
    for (int16_t pitch = 128; pitch < 136; ++pitch)
        c->inputEvents().addNoteOn(0, 0, pitch, 0.8f);
    ASSERT_EQ(c->process(kBlock), kResultOk);
    for (int32_t i = 0; i < kBlock; ++i)
        ASSERT_EQ(ReadWord(c->outputChannel(0)[i]), 0) << i;
}

// "Input 8 To Gate" "Gates 6/8": a positive sample on input channel 8 sets bit 7 of byte 6, the
// low byte of the right word; NaN and huge samples are read without harm.
TEST(CorvelPlugin, InputEightSwitchesTheLastGate) {
    Corvel c;
    SetPlain(*c, "Input Thru", 0, 0, 4);
    SetPlain(*c, "Input 8 To Gate", 48, 0, 48);
    float* in = c->inputChannel(7);
    const float values[] = {1.0f, 0.0f, -1.0f, NAN, 1e30f, -1e30f, INFINITY};
    const bool set[] = {true, false, false, false, true, false, true};
    for (int32_t i = 0; i < kBlock; ++i)
        in[i] = values[i % 7];
    ASSERT_EQ(c->process(kBlock), kResultOk);
    for (int32_t i = 0; i < kBlock; ++i) {
        EXPECT_EQ(c->outputChannel(1)[i], set[i % 7] ? 128.0f / kCatA : 0.0f) << i;
        EXPECT_EQ(c->outputChannel(0)[i], 0.0f) << i;
    }
}

// "Test Signal" 3: every byte counts up from 1 at the first sample.
TEST(CorvelPlugin, TestSignalThreeCountsFromOne) {
    Corvel c;
    SetPlain(*c, "Output 1", 200, 0, 255);
    SetPlain(*c, "Test Signal", 3, 0, 4);
    ASSERT_EQ(c->process(kBlock), kResultOk);
    for (int32_t i = 0; i < kBlock; ++i) {
        const int32_t v = (i + 1) & 0xFF;
        const int32_t word = v << 16 | v << 8 | v;
        const float want = static_cast<float>(word >= 0x800000 ? word - 0x1000000 : word) * (1.0f / kCatA);
        ASSERT_EQ(c->outputChannel(0)[i], want) << i;
        ASSERT_EQ(c->outputChannel(1)[i], want) << i;
    }
}

// A forwarded note-on on "Gates 6/8" at 96000 Hz: three bytes of 32 samples each, every one
// starting with 4 samples of start bit, then the line idle. A note above 127 sends nothing.
TEST(CorvelPlugin, SerialBytesTake32SamplesAt96k) {
    TLHost::ProcessConfig config;
    config.sampleRate = 96000.0;
    Corvel c(config);
    SetPlain(*c, "MIDI Out MIDI Channel", 17, 0, 17);
    SetPlain(*c, "MIDI Out Output", 47, 0, 47);
    SetPlain(*c, "Output 6", 1, 0, 255);
    c->inputEvents().addNoteOn(5, 0, 200, 0.5f);  // a note number above 127: not sent
    c->inputEvents().addNoteOn(10, 0, 60, 0.5f);  // velocity trunc(63.5)
    ASSERT_EQ(c->process(kBlock), kResultOk);
    std::vector<bool> gate;
    for (int32_t i = 0; i < kBlock; ++i) {
        const int32_t right = ReadWord(c->outputChannel(1)[i]);
        ASSERT_EQ(right & ~0x80, 0x01) << i;
        gate.push_back((right & 0x80) != 0);
    }
    const int bytes[] = {0x90, 60, 63};
    const int lengths[] = {4, 2, 4, 2, 4, 2, 4, 2, 4, 3, 1};
    size_t n = 0;
    for (int i = 0; i < 10; ++i)
        ASSERT_FALSE(gate[n++]) << "idle before the note, sample " << n - 1;
    for (int b : bytes) {
        for (int position = 0; position < 11; ++position) {
            const bool want = position == 0 || (position <= 8 && ((b >> (position - 1)) & 1) == 0);
            for (int s = 0; s < lengths[position]; ++s, ++n)
                ASSERT_EQ(gate[n], want) << "byte " << b << " position " << position << " sample " << n;
        }
    }
    ASSERT_EQ(n, 10u + 96u);
    for (; n < gate.size(); ++n)
        ASSERT_FALSE(gate[n]) << "idle after the note, sample " << n;
}

} // namespace
