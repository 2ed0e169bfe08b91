// CV To MIDI's kernel on its own: the messages each mode makes and the samples they are made at,
// the hold-offs, note lengths, the note-offs a moved or disabled channel owes, bad input samples,
// and the most messages one block can make at the highest rate.
#include "plugins/CVToMIDI/CVToMIDIKernel.h"
#include "plugins/CVToMIDI/QndlTidelockCVToMIDI.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace QndlTidelockCVToMIDI;

namespace {

// One message as "sample: status data1 data2" in hex.
std::string Text(uint32_t sample, uint8_t status, uint8_t data1, uint8_t data2) {
    char text[32];
    std::snprintf(text, sizeof(text), "%u: %02X %02X %02X", sample, status, data1, data2);
    return text;
}

using Messages = std::vector<std::string>;
using Signal = std::function<float(uint32_t sample)>;

// Runs n samples of value and gate through the kernel; the messages it made.
Messages Kernel(const ChannelSettings& s, KernelState& state, uint32_t n, const Signal& value,
             const Signal& gate = [](uint32_t) { return 0.0f; }) {
    std::vector<float> v(n), g(n), out(n);
    for (uint32_t i = 0; i < n; ++i) {
        v[i] = value(i);
        g[i] = gate(i);
    }
    Messages made;
    RunChannel(s, state, v.data(), g.data(), out.data(), n,
               [&](uint32_t i, uint8_t status, uint8_t d1, uint8_t d2) { made.push_back(Text(i, status, d1, d2)); });
    return made;
}

Signal Steady(float x) {
    return [x](uint32_t) { return x; };
}
// a before sample at, b from it on.
Signal Step(float a, uint32_t at, float b) {
    return [=](uint32_t i) { return i < at ? a : b; };
}

// The settings at 48 kHz and Max Rate 1000 Hz: 48 samples of hold-off.
ChannelSettings Controller() {
    ChannelSettings s;
    s.enabled = true;
    s.ccEnabled = true;
    s.ccNumber = 1;
    s.ccMin = -1.0f;
    s.ccScale = 128.0f / 2.0f;
    s.holdoffSamples = 48;
    return s;
}

ChannelSettings Notes(int32_t onMode, int32_t offMode) {
    ChannelSettings s;
    s.enabled = true;
    s.noteEnabled = true;
    s.noteOnMode = onMode;
    s.noteOffMode = offMode;
    s.gateCloseMessage = true;
    s.pitchCentre = 48.0f;
    s.pitchSlope = 48.0f;
    s.gateThreshold = 0.01f;
    s.holdoffSamples = 48;
    return s;
}

TEST(CVToMIDIKernel, ControllerFollowsTheInputOverItsRange) {
    const ChannelSettings s = Controller();
    KernelState state;
    // -1 sends 0, 0 sends 64, 1 sends 127 (128.5 held at 127); a steady input sends once.
    EXPECT_EQ(Kernel(s, state, 100, Steady(-1.0f)), Messages{"0: B0 01 00"});
    EXPECT_EQ(Kernel(s, state, 100, Steady(0.0f)), Messages{"0: B0 01 40"});
    EXPECT_EQ(Kernel(s, state, 100, Steady(1.0f)), Messages{"0: B0 01 7F"});
    EXPECT_EQ(Kernel(s, state, 1000, Steady(1.0f)), Messages{});
    // Changes closer than the hold-off wait for it: sent at 0, then at 0 + 1 + 48.
    KernelState fresh;
    EXPECT_EQ(Kernel(s, fresh, 100, Step(-1.0f, 10, 1.0f)), (Messages{"0: B0 01 00", "49: B0 01 7F"}));

    ChannelSettings flat = Controller();
    flat.ccScale = 0.0f; // CC Min equal to CC Max
    KernelState again;
    EXPECT_EQ(Kernel(flat, again, 10, Steady(0.7f)), Messages{"0: B0 01 00"});
}

TEST(CVToMIDIKernel, NotesInEachMode) {
    struct Case {
        const char* what;
        ChannelSettings settings;
        uint32_t n;
        Signal value, gate;
        Messages expected;
    };
    const Case cases[] = {
        {"Continuous: 0 plays 48; 0.5 plays 72 once the hold-off after the first note ran out",
         Notes(kContinuous, kNoteOffNormal), 200, Step(0.0f, 10, 0.5f), Steady(0.0f),
         {"0: 90 30 40", "49: 80 30 00", "49: 90 48 40"}},
        {"Legato: the new note-on before the old note's note-off", Notes(kContinuous, kNoteOffLegato), 200,
         Step(0.0f, 10, 0.5f), Steady(0.0f), {"0: 90 30 40", "49: 90 48 40", "49: 80 30 00"}},
        {"None: no note-off, the notes pile up", Notes(kContinuous, kNoteOffNone), 200, Step(0.0f, 10, 0.5f),
         Steady(0.0f), {"0: 90 30 40", "49: 90 48 40"}},
        {"Gate Only: the gate starts a note at the value's pitch and its closing ends it, with no hold-off",
         Notes(kGateOnly, kNoteOffNormal), 200, Steady(0.25f),
         [](uint32_t i) { return (i >= 10 && i < 30) || i >= 32 ? 1.0f : 0.0f; },
         {"10: 90 3C 40", "30: 80 3C 00", "32: 90 3C 40"}},
        {"Gate Only: a pitch change under an open gate starts nothing", Notes(kGateOnly, kNoteOffNormal), 200,
         Step(0.0f, 100, 0.5f), Steady(1.0f), {"0: 90 30 40"}},
        {"Gated: a pitch change under an open gate starts a note once the hold-off allows",
         Notes(kGated, kNoteOffNormal), 200, Step(0.0f, 10, 0.5f), Steady(1.0f),
         {"0: 90 30 40", "48: 80 30 00", "48: 90 48 40"}},
        {"a gate equal to the threshold changes nothing", Notes(kGateOnly, kNoteOffNormal), 100, Steady(0.0f),
         Steady(0.01f), {}},
    };
    for (const Case& c : cases) {
        KernelState state;
        EXPECT_EQ(Kernel(c.settings, state, c.n, c.value, c.gate), c.expected) << c.what;
    }
}

TEST(CVToMIDIKernel, MaximumNoteLengthEndsANote4800SamplesAfterItsNoteOn) {
    // 100 ms at 48 kHz.
    for (int32_t mode : {kContinuous, kGateOnly, kGated}) {
        ChannelSettings s = Notes(mode, kNoteOffNormal);
        s.maxNoteSamples = 4800;
        KernelState state;
        EXPECT_EQ(Kernel(s, state, 6000, Steady(0.0f), Steady(1.0f)), (Messages{"0: 90 30 40", "4800: 80 30 00"}))
            << "mode " << mode;
    }
    // A note a Gated channel starts under its open gate: its length counts from the next sample
    // as well.
    {
        ChannelSettings s = Notes(kGated, kNoteOffNormal);
        s.maxNoteSamples = 4800;
        KernelState state;
        EXPECT_EQ(Kernel(s, state, 6000, Step(0.0f, 10, 0.5f), Steady(1.0f)),
                  (Messages{"0: 90 30 40", "48: 80 30 00", "48: 90 48 40", "4848: 80 48 00"}));
    }
    // A note that ended before is not ended again.
    ChannelSettings s = Notes(kGateOnly, kNoteOffNormal);
    s.maxNoteSamples = 4800;
    KernelState state;
    EXPECT_EQ(Kernel(s, state, 6000, Steady(0.0f), [](uint32_t i) { return i < 100 ? 1.0f : 0.0f; }),
              (Messages{"0: 90 30 40", "100: 80 30 00"}));
}

TEST(CVToMIDIKernel, ASoundingNoteEndsOnItsOwnChannelWhenTheChannelMovesOrStops) {
    ChannelSettings s = Notes(kContinuous, kNoteOffNormal);
    KernelState state;
    ASSERT_EQ(Kernel(s, state, 100, Steady(0.0f)), Messages{"0: 90 30 40"});

    // Notes switched off with Normal: the note-off at the start of the next slice; switched on
    // again, a new pitch plays once the note-off's hold-off ran out.
    ChannelSettings noNotes = s;
    noNotes.noteEnabled = false;
    EXPECT_EQ(Kernel(noNotes, state, 100, Steady(0.0f)), Messages{"0: 80 30 00"});
    EXPECT_EQ(Kernel(s, state, 100, Steady(0.5f)), Messages{"48: 90 48 40"});

    // Another MIDI channel: the old note ends on channel 1, the pitch sounds again on channel 2.
    ChannelSettings moved = s;
    moved.midiChannel = 1;
    EXPECT_EQ(Kernel(moved, state, 100, Steady(0.5f)), (Messages{"0: 80 48 00", "0: 91 48 40"}));

    // The channel disabled: its note ends on its channel, and nothing else is sent.
    ChannelSettings off = moved;
    off.enabled = false;
    EXPECT_EQ(Kernel(off, state, 100, Steady(0.5f)), Messages{"0: 81 48 00"});
    EXPECT_EQ(Kernel(off, state, 100, Steady(0.7f)), Messages{});
    // Enabled again, the pitch is taken afresh.
    EXPECT_EQ(Kernel(moved, state, 100, Steady(0.5f)), Messages{"0: 91 48 40"});
}

TEST(CVToMIDIKernel, NotesSwitchedOffAndOnAgainPlayTheSamePitchAgain) {
    // The note-off of notes switched off leaves nothing sounding, so the pitch plays again once
    // the note-off's hold-off ran out (Continuous: checked from the sample it is 0; Gated: counted
    // down first), though the value has not moved.
    struct Case {
        int32_t mode;
        const char* again;
    };
    const Case cases[] = {{kContinuous, "48: 90 30 40"}, {kGated, "47: 90 30 40"}};
    for (const Case& c : cases) {
        const ChannelSettings s = Notes(c.mode, kNoteOffNormal);
        ChannelSettings noNotes = s;
        noNotes.noteEnabled = false;
        KernelState state;
        ASSERT_EQ(Kernel(s, state, 100, Steady(0.0f), Steady(1.0f)), Messages{"0: 90 30 40"}) << c.mode;
        EXPECT_EQ(Kernel(noNotes, state, 100, Steady(0.0f), Steady(1.0f)), Messages{"0: 80 30 00"}) << c.mode;
        EXPECT_EQ(Kernel(s, state, 100, Steady(0.0f), Steady(1.0f)), Messages{c.again}) << c.mode;
    }
}

TEST(CVToMIDIKernel, WithNoteOffModeNoneAMovedOrDisabledChannelSendsNoNoteOff) {
    ChannelSettings s = Notes(kContinuous, kNoteOffNone);
    KernelState state;
    ASSERT_EQ(Kernel(s, state, 100, Steady(0.0f)), Messages{"0: 90 30 40"});
    // Another MIDI channel: the pitch sounds there too; the first note is left on, as every
    // note is with None.
    ChannelSettings moved = s;
    moved.midiChannel = 1;
    EXPECT_EQ(Kernel(moved, state, 100, Steady(0.0f)), Messages{"0: 91 30 40"});
    // Disabled and enabled again: nothing ends, and the note still on is not played again.
    ChannelSettings off = moved;
    off.enabled = false;
    EXPECT_EQ(Kernel(off, state, 100, Steady(0.0f)), Messages{});
    EXPECT_EQ(Kernel(moved, state, 100, Steady(0.0f)), Messages{});
    EXPECT_EQ(Kernel(moved, state, 100, Steady(0.5f)), Messages{"0: 91 48 40"});
}

TEST(CVToMIDIKernel, LegatoRetriggeringTheSoundingPitchEndsTheOldNoteFirst) {
    // Gate Close Msg "None": the note of the first gate still sounds when the gate opens again at
    // the same pitch. A note-off after the new note-on would end the new note at once.
    ChannelSettings s = Notes(kGateOnly, kNoteOffLegato);
    s.gateCloseMessage = false;
    KernelState state;
    const Signal gate = [](uint32_t i) { return (i >= 10 && i < 30) || i >= 32 ? 1.0f : 0.0f; };
    EXPECT_EQ(Kernel(s, state, 100, Step(0.25f, 50, 0.5f), gate),
              (Messages{"10: 90 3C 40", "32: 80 3C 00", "32: 90 3C 40"}));
    // Another pitch keeps Legato's order.
    KernelState other;
    EXPECT_EQ(Kernel(s, other, 100, Step(0.25f, 31, 0.5f), gate),
              (Messages{"10: 90 3C 40", "32: 90 48 40", "32: 80 3C 00"}));
}

TEST(CVToMIDIKernel, BadSamplesAreHeldBeforeTheyBecomeNotesOrValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        const char* note; // Pitch Centre 48, Slope 48
        const char* cc;   // CC Min -1, CC Max 1
    };
    const Case cases[] = {
        {nan, "0: 90 30 40", "0: B0 01 40"},    {inf, "0: 90 30 40", "0: B0 01 40"},
        {-inf, "0: 90 30 40", "0: B0 01 40"},   {1e30f, "0: 90 7F 40", "0: B0 01 7F"},
        {-1e30f, "0: 90 00 40", "0: B0 01 00"}, {3e38f, "0: 90 7F 40", "0: B0 01 7F"},
    };
    for (const Case& c : cases) {
        ChannelSettings s = Notes(kContinuous, kNoteOffNormal);
        s.ccEnabled = true;
        s.ccNumber = 1;
        s.ccMin = -1.0f;
        s.ccScale = 64.0f;
        KernelState state;
        EXPECT_EQ(Kernel(s, state, 4, Steady(c.x)), (Messages{c.note, c.cc})) << c.x;
    }
}

TEST(CVToMIDIKernel, OneSecondAtTheHighestRateFitsTheSendersRing) {
    // Every rate-limited message as often as Max Rate 1000 Hz allows, on both channels: notes
    // cut after one sample, Normal note-offs, the controller swinging end to end every sample.
    ChannelSettings s = Notes(kContinuous, kNoteOffNormal);
    s.maxNoteSamples = 1;
    s.ccEnabled = true;
    s.ccScale = 64.0f;
    s.ccMin = -1.0f;
    size_t count = 0;
    for (int channel = 0; channel < 2; ++channel) {
        KernelState state;
        count += Kernel(s, state, 48000, [](uint32_t i) { return i % 2 ? 1.0f : -1.0f; }).size();
    }
    EXPECT_GT(count, 63u);
    EXPECT_LE(count, QndlTidelock::kSenderSlots - 1);
}

} // namespace
