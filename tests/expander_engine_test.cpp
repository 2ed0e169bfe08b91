// The expander controllers' MIDI-out engine kernels: the MIDI clock (ticks, start, song
// position, swing, loops, block boundaries), forwarding with its filters, voice allocation over
// the streams, the gate groups and the pitch channels' note priority.
#include "plugins/expander/CvNoteChannel.h"
#include "plugins/expander/GateGroups.h"
#include "plugins/expander/HalvardFrameRenderer.h"
#include "plugins/expander/MidiClock.h"
#include "plugins/expander/MidiForwarder.h"
#include "plugins/expander/MidiOutStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace QndlTidelockExpander;

namespace {

constexpr double kRate = 48000.0;

std::unique_ptr<MidiOutStreams> MakeStreams(int polyphony = 0, int rateClass = 2) {
    auto streams = std::make_unique<MidiOutStreams>();
    streams->Reset();
    MidiOutSettings settings;
    settings.rateClass = rateClass;
    settings.polyphony = polyphony;
    streams->Configure(settings);
    return streams;
}

std::vector<int> Queue(const MidiOutStreams& streams, int stream) {
    std::vector<int> bytes;
    for (int32_t i = 0; i < streams.Count(stream); ++i)
        bytes.push_back(streams.QueuedByte(stream, i));
    return bytes;
}

// The bytes one clock block sends, with the sample each went out at.
struct Sent {
    uint32_t at;
    int byte;
};

// Drives a clock through blocks as the engine does: transport read, block start, ticks at their
// samples, the block end. The transport advances with the samples at a fixed tempo.
class ClockRun {
public:
    ClockRun(double tempo, double startPosition, ClockSettings settings)
    : m_tempo(tempo), m_origin(startPosition), m_position(startPosition), m_settings(settings), m_streams(MakeStreams()) {
        m_clock.Reset();
    }
    void SetNumerator(int n, int d) {
        m_numerator = n;
        m_denominator = d;
    }
    // One block; the bytes are appended to sent with their absolute sample.
    void Block(uint32_t frames, bool playing = true) {
        TransportReading transport;
        transport.tempo = m_tempo;
        transport.position = m_position;
        transport.numerator = m_numerator;
        transport.denominator = m_denominator;
        transport.playing = playing;
        m_clock.ReadTransport(transport, m_settings, frames);
        m_clock.BeginBlock(m_settings, kRate, *m_streams);
        Collect(m_start);
        while (m_clock.NextTick() < frames) {
            const uint32_t at = m_clock.NextTick();
            m_clock.SendTick(*m_streams);
            Collect(m_start + at);
        }
        m_clock.EndBlock(m_clock.NextTick() == frames);
        m_start += frames;
        if (playing)
            m_position = m_origin + static_cast<double>(m_start) / kRate * m_tempo / 60.0;
    }
    void Settings(const ClockSettings& settings) { m_settings = settings; }
    void Position(double position) { m_position = position; }
    std::vector<Sent> sent;
    std::vector<uint32_t> TicksAt() const {
        std::vector<uint32_t> at;
        for (const Sent& s : sent)
            if (s.byte == 0xF8)
                at.push_back(s.at);
        return at;
    }
    MidiClock m_clock;

private:
    void Collect(uint32_t at) {
        for (int32_t i = m_taken; i < m_streams->Count(0); ++i)
            sent.push_back({at, m_streams->QueuedByte(0, i)});
        m_taken = m_streams->Count(0);
    }
    double m_tempo;
    double m_origin;
    double m_position;
    int m_numerator = 4;
    int m_denominator = 4;
    ClockSettings m_settings;
    std::unique_ptr<MidiOutStreams> m_streams;
    int32_t m_taken = 0;
    uint32_t m_start = 0;
};

ClockSettings ClockOn() {
    ClockSettings settings;
    settings.clockOn = true;
    return settings;
}

} // namespace

// 120 BPM at 48 kHz is 1000 samples per tick; the start block sends 0xFA and 0xF8 at sample 0.
// Block sizes that put ticks exactly on block ends (500, 1000) send each tick once, at its
// sample, the one on the end at sample 0 of the next block.
TEST(MidiClock, TicksEvery1000SamplesAt120BpmWhateverTheBlockSize) {
    for (const uint32_t block : {64u, 500u, 512u, 1000u, 4096u}) {
        SCOPED_TRACE(block);
        ClockRun run(120.0, 0.0, ClockOn());
        for (uint32_t done = 0; done < 48000; done += block)
            run.Block(block);
        ASSERT_GE(run.sent.size(), 2u);
        EXPECT_EQ(run.sent[0].byte, 0xFA);
        EXPECT_EQ(run.sent[0].at, 0u);
        const std::vector<uint32_t> ticks = run.TicksAt();
        ASSERT_GE(ticks.size(), 48u);
        for (size_t n = 0; n < ticks.size(); ++n)
            EXPECT_EQ(ticks[n], 1000u * n) << "tick " << n;
        EXPECT_EQ(run.sent.size(), ticks.size() + 1);
    }
}

// From 1.5 quarters in 4/4 the clock waits for bar 2 (quarter 4, tick 96, 2.5 quarters =
// 60000 samples later) and sends the song position (sixteenth 16), continue, then the tick.
TEST(MidiClock, StartInsideABarSendsTheSongPositionAtTheNextBarLine) {
    ClockSettings settings = ClockOn();
    settings.useSpp = true;
    ClockRun run(120.0, 1.5, settings);
    for (int b = 0; b < 130; ++b)
        run.Block(512);
    EXPECT_EQ(run.m_clock.FirstTick(), 96);
    EXPECT_EQ(run.m_clock.SongPositionValue(), 16);
    ASSERT_GE(run.sent.size(), 5u);
    const int expected[] = {0xF2, 0x10, 0x00, 0xFB, 0xF8};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(run.sent[static_cast<size_t>(i)].byte, expected[i]);
        EXPECT_EQ(run.sent[static_cast<size_t>(i)].at, 60000u);
    }
}

// The song position is in sixteenths, never negative and at most 14 bits; a start at or
// before the song's start sends Start.
TEST(MidiClock, SongPositionIsClampedAndStartsAtZeroSendStart) {
    struct Case {
        int32_t firstTick;
        int32_t spp;
    };
    const Case cases[] = {{-96, 0}, {-1, 0}, {0, 0}, {5, 0}, {96, 16}, {6 * 16383, 16383}, {6 * 20000, 16383}};
    for (const Case& c : cases)
        EXPECT_EQ(SongPosition(c.firstTick), c.spp) << c.firstTick;

    ClockSettings settings = ClockOn();
    settings.useSpp = true;
    for (const double start : {-6.0, -2.0, 0.0}) {
        SCOPED_TRACE(start);
        ClockRun run(120.0, start, settings);
        for (int b = 0; b < 200; ++b)
            run.Block(512);
        ASSERT_FALSE(run.sent.empty());
        EXPECT_EQ(run.sent[0].byte, 0xFA);
        for (const Sent& s : run.sent)
            EXPECT_NE(s.byte, 0xF2);
    }
    // Far into the song: the largest position, both data bytes 7-bit.
    ClockRun far(120.0, 100000.5, settings);
    for (int b = 0; b < 200; ++b)
        far.Block(512);
    ASSERT_GE(far.sent.size(), 3u);
    EXPECT_EQ(far.sent[0].byte, 0xF2);
    EXPECT_EQ(far.sent[1].byte, 0x7F);
    EXPECT_EQ(far.sent[2].byte, 0x7F);
}

// Swing 60 over "16" (12 ticks): the first half of each period is stretched by 1.2, the second
// squeezed by 0.8, so tick 6 comes at 7.2 ticks of time.
TEST(MidiClock, Swing60MovesTheMiddleTickTo7Point2) {
    EXPECT_DOUBLE_EQ(SwungTickTime(6.0, 0.6, 12.0), 7.2);
    // The engine's swing point is single precision; the two directions agree on it.
    const double u = 0.6f;
    for (const double tick : {0.0, 3.0, 6.0, 9.0, 12.0, 18.0})
        EXPECT_NEAR(StraightTickPosition(SwungTickTime(tick, u, 12.0), u, 12.0), tick, 1e-9) << tick;
    ClockSettings settings = ClockOn();
    settings.swingPercent = 60.0f;
    ClockRun run(120.0, 0.0, settings);
    for (int b = 0; b < 60; ++b)
        run.Block(512);
    const std::vector<uint32_t> ticks = run.TicksAt();
    ASSERT_GE(ticks.size(), 25u);
    for (size_t t = 0; t < ticks.size(); ++t) {
        const double r = static_cast<double>(t % 12);
        const double time = 12.0 * static_cast<double>(t / 12) + (r < 6.0 ? r * 1.2 : 7.2 + (r - 6.0) * 0.8);
        EXPECT_EQ(ticks[t], static_cast<uint32_t>(std::floor(time * 1000.0 + 0.5))) << "tick " << t;
    }
}

// A loop back over the cycle moves the tick counter back by the cycle's ticks; a repeated
// position (no movement) and a block of 0 frames are no loop.
TEST(MidiClock, LoopCompensationOnlyWhenThePositionMovesBack) {
    MidiClock clock;
    clock.Reset();
    const ClockSettings settings = ClockOn();
    TransportReading t;
    t.tempo = 120.0;
    t.cycleActive = true;
    t.cycleStart = 4.0;
    t.cycleEnd = 8.0;
    t.position = 4.0;
    clock.ReadTransport(t, settings, 512);  // start
    const int32_t counter = clock.TickCounter();
    struct Step {
        double position;
        uint32_t frames;
        int32_t moved;  // ticks the counter moved back
    };
    const Step steps[] = {{7.9, 512, 0}, {4.0, 0, 0}, {7.9, 512, 0}, {4.0, 512, 96}, {4.0, 512, 96}, {4.1, 512, 96}};
    for (const Step& s : steps) {
        t.position = s.position;
        clock.ReadTransport(t, settings, s.frames);
        EXPECT_EQ(counter - clock.TickCounter(), s.moved) << s.position << " " << s.frames;
    }
}

// The clock switched on while the transport plays counts from the next tick: one 0xF8 per tick,
// not two until it has caught up with every tick since the start.
TEST(MidiClock, SwitchingOnWhilePlayingSendsNoBurst) {
    ClockSettings off;
    ClockRun run(120.0, 0.0, off);
    for (int b = 0; b < 100; ++b)
        run.Block(480);
    EXPECT_TRUE(run.sent.empty());
    run.Settings(ClockOn());
    const uint32_t from = 100 * 480;
    for (int b = 0; b < 50; ++b)
        run.Block(480);
    const std::vector<uint32_t> ticks = run.TicksAt();
    ASSERT_FALSE(ticks.empty());
    // Ticks on every multiple of 1000 samples after the switch, once each.
    for (size_t n = 0; n < ticks.size(); ++n)
        EXPECT_EQ(ticks[n], from + 1000u * n) << n;
    EXPECT_EQ(ticks.size(), 24u);
}

// Stop with "Match Note Offs": the held notes' note-offs on the channelised channel, then 0xFC.
TEST(MidiClock, StopSendsHeldNoteOffsThenStop) {
    auto streams = MakeStreams(1);
    MidiForwarder forwarder;
    forwarder.Reset();
    ForwardSettings settings;
    settings.outChannel = 1;
    settings.channelise = 3;
    settings.matchNoteOffs = true;
    forwarder.Configure(settings, *streams);
    forwarder.Forward({0x90, 0, 64, 100}, *streams);
    forwarder.Forward({0x90, 0, 60, 100}, *streams);
    forwarder.Forward({0xB0, 0, 7, 90}, *streams);
    EXPECT_EQ(forwarder.Held().Count(0), 2);
    streams->Reset();

    MidiClock clock;
    clock.Reset();
    const ClockSettings clockSettings = ClockOn();
    TransportReading t;
    t.tempo = 120.0;
    EXPECT_EQ(clock.ReadTransport(t, clockSettings, 512), MidiClock::Edge::kStart);
    t.playing = false;
    ASSERT_EQ(clock.ReadTransport(t, clockSettings, 512), MidiClock::Edge::kStop);
    forwarder.StopHeldNotes(*streams);
    clock.BeginBlock(clockSettings, kRate, *streams);
    const std::vector<int> expected = {0x82, 60, 64, 0x82, 64, 64, 0xFC};
    // Two streams in use: both get everything.
    EXPECT_EQ(Queue(*streams, 0), expected);
    EXPECT_EQ(Queue(*streams, 1), expected);
    EXPECT_EQ(forwarder.Held().Count(0), 0);
}

// Forwarding: the channel filter, channelise, system messages whatever the filter, notes beyond
// 127 dropped and data bytes limited to 7 bits.
TEST(MidiForwarder, FiltersChannelsAndMasksDataBytes) {
    struct Case {
        int outChannel;
        int channelise;
        ControllerMidi message;
        std::vector<int> bytes;
    };
    const Case cases[] = {
        {kMidiOutChannelOmni, 0, {0x90, 5, 60, 100}, {0x95, 60, 100}},
        {2, 0, {0x90, 1, 60, 100}, {0x91, 60, 100}},
        {2, 0, {0x90, 0, 60, 100}, {}},
        {0, 0, {0x90, 0, 60, 100}, {}},
        {1, 3, {0x80, 0, 60, 10}, {0x82, 60, 10}},
        {1, 0, {0xC0, 0, 5, 0}, {0xC0, 5}},
        {1, 0, {0xD0, 0, 200, 0}, {0xD0, 0x48}},
        {1, 0, {0xB0, 0, 0xFF, 0xFF}, {0xB0, 0x7F, 0x7F}},
        {1, 0, {0xE0, 0, 0x80, 0xC0}, {0xE0, 0x00, 0x40}},
        {1, 0, {0x90, 0, 200, 100}, {}},
        {1, 0, {0xA0, 0, 128, 100}, {}},
        {0, 0, {0xF0, 8, 0, 0}, {0xF8}},
        {0, 0, {0xF0, 2, 0x85, 0x01}, {0xF2, 0x05, 0x01}},
        {0, 0, {0xF0, 3, 4, 0}, {0xF3, 4}},
        {0, 0, {0xF0, 4, 0, 0}, {}},
        {0, 0, {0xF0, 16, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        auto streams = MakeStreams();
        MidiForwarder forwarder;
        forwarder.Reset();
        ForwardSettings settings;
        settings.outChannel = c.outChannel;
        settings.channelise = c.channelise;
        forwarder.Configure(settings, *streams);
        forwarder.Forward(c.message, *streams);
        EXPECT_EQ(Queue(*streams, 0), c.bytes) << std::hex << int(c.message.status) << " " << int(c.message.channel)
                                               << " " << int(c.message.data1);
    }
}

TEST(MidiForwarder, SysExGoesToStreamZeroWithItsStatus) {
    auto streams = MakeStreams(2);
    MidiForwarder forwarder;
    forwarder.Reset();
    const uint8_t bytes[10] = {0x41, 1, 2, 3, 4, 5, 6, 7, 8, 0xF7};
    EXPECT_TRUE(forwarder.ForwardSysEx(bytes, 10, *streams));
    EXPECT_EQ(streams->Count(0), 11);
    EXPECT_EQ(streams->QueuedByte(0, 0), 0xF0);
    EXPECT_EQ(streams->QueuedByte(0, 10), 0xF7);
    EXPECT_EQ(streams->Count(1), 0);
}

// "MIDI Out Polyphony" "3": notes 60, 62, 64, 65 on streams 0, 1, 2, 0; the fourth steals
// voice 1 with (0x80, 60, 127) first.
TEST(MidiVoiceAllocator, RoundRobinOverStreamsWithStealing) {
    auto streams = MakeStreams(2);
    MidiForwarder forwarder;
    forwarder.Reset();
    ForwardSettings settings;
    settings.outChannel = kMidiOutChannelOmni;
    settings.polyphony = 2;
    forwarder.Configure(settings, *streams);
    for (const int note : {60, 62, 64, 65})
        forwarder.Forward({0x90, 0, static_cast<uint8_t>(note), 100}, *streams);
    EXPECT_EQ(Queue(*streams, 0), (std::vector<int>{0x90, 60, 100, 0x80, 60, 127, 0x90, 65, 100}));
    EXPECT_EQ(Queue(*streams, 1), (std::vector<int>{0x90, 62, 100}));
    EXPECT_EQ(Queue(*streams, 2), (std::vector<int>{0x90, 64, 100}));
    // A controller other than the pedal goes to every stream.
    forwarder.Forward({0xB0, 0, 7, 80}, *streams);
    EXPECT_EQ(streams->Count(1), 6);
}

// Sustain holds a released voice until the pedal is let go.
TEST(MidiVoiceAllocator, SustainDelaysTheNoteOff) {
    auto streams = MakeStreams(1);
    MidiVoiceAllocator voices;
    voices.Reset();
    voices.SetVoiceCount(2, *streams);
    voices.Handle({0x90, 0, 60, 100}, 0, *streams);
    voices.Handle({0xB0, 0, 64, 127}, 0, *streams);
    voices.Handle({0x80, 0, 60, 0}, 0, *streams);
    EXPECT_EQ(streams->Count(0), 3);
    EXPECT_EQ(voices.NoteOf(1), 60);
    EXPECT_TRUE(voices.Handle({0xB0, 0, 64, 0}, 0, *streams));
    EXPECT_EQ(Queue(*streams, 0), (std::vector<int>{0x90, 60, 100, 0x80, 60, 127}));
    EXPECT_EQ(voices.NoteOf(1), -1);
}

// A repeated note ends on its old voice, which is free afterwards: three voices then play three
// more notes without stealing.
TEST(MidiVoiceAllocator, RepeatedNoteFreesItsOldVoice) {
    auto streams = MakeStreams(2);
    MidiVoiceAllocator voices;
    voices.Reset();
    voices.SetVoiceCount(3, *streams);
    voices.Handle({0x90, 0, 60, 100}, 0, *streams);
    voices.Handle({0x90, 0, 60, 90}, 0, *streams);
    EXPECT_EQ(Queue(*streams, 0), (std::vector<int>{0x90, 60, 100, 0x80, 60, 127}));
    EXPECT_EQ(voices.NoteOf(1), -1);
    EXPECT_EQ(voices.VoiceOf(60), 2);
    voices.Handle({0x80, 0, 60, 0}, 0, *streams);
    EXPECT_EQ(voices.HeldCount(), 0);
    streams->Reset();
    for (const int note : {61, 62, 63})
        voices.Handle({0x90, 0, static_cast<uint8_t>(note), 100}, 0, *streams);
    for (int s = 0; s < 3; ++s) {
        ASSERT_EQ(streams->Count(s), 3) << s;
        EXPECT_EQ(streams->QueuedByte(s, 0), 0x90) << "no stolen note on stream " << s;
    }
}

// Lowering the polyphony releases the voices beyond it and empties their streams; raising it
// again finds them free.
TEST(MidiVoiceAllocator, LoweringThePolyphonyReleasesVoicesBeyondIt) {
    auto streams = MakeStreams(2);
    MidiVoiceAllocator voices;
    voices.Reset();
    voices.SetVoiceCount(3, *streams);
    for (const int note : {60, 62, 64})
        voices.Handle({0x90, 0, static_cast<uint8_t>(note), 100}, 0, *streams);
    voices.SetVoiceCount(1, *streams);
    EXPECT_EQ(voices.VoiceOf(62), 0);
    EXPECT_EQ(voices.VoiceOf(64), 0);
    EXPECT_EQ(voices.VoiceOf(60), 1);
    EXPECT_EQ(voices.HeldCount(), 1);
    EXPECT_EQ(streams->Count(1), 0);
    EXPECT_EQ(streams->Count(2), 0);
    EXPECT_EQ(streams->Phase(1), 0);
    voices.SetVoiceCount(3, *streams);
    voices.Handle({0x90, 0, 65, 100}, 0, *streams);
    voices.Handle({0x90, 0, 67, 100}, 0, *streams);
    EXPECT_EQ(Queue(*streams, 1), (std::vector<int>{0x90, 65, 100}));
    EXPECT_EQ(Queue(*streams, 2), (std::vector<int>{0x90, 67, 100}));
}

// Gate groups: a trigger of 5 ms at 48 kHz is 240 samples; accents open the next gate above
// velocity 63; a note-off closes both.
TEST(GateGroups, TriggersAndAccents) {
    EXPECT_EQ(TriggerSamples(5.0f, 48000.0f), 240);
    EXPECT_EQ(TriggerSamples(0.0f, 48000.0f), kHeldGate);
    EXPECT_EQ(TriggerSamples(0.001f, 48000.0f), 1);
    EXPECT_EQ(TriggerSamples(std::numeric_limits<float>::quiet_NaN(), 48000.0f), kHeldGate);
    GateGroups groups;
    groups.Reset();
    groups.SetGroupCount(5);
    GateGroupSettings s;
    s.channel = 10;
    s.baseNote = 36;
    s.triggerLength[0] = 240;
    s.accent[0] = true;
    groups.Configure(1, s);
    groups.Handle({0x90, 9, 36, 64});
    EXPECT_EQ(groups.Bits(1), 0x03);
    EXPECT_EQ(groups.NextTriggerEnd(), 240);
    groups.Advance(200);
    EXPECT_EQ(groups.Bits(1), 0x03);
    groups.Advance(40);
    EXPECT_EQ(groups.Bits(1), 0x02);  // the trigger ended; the accent gate is held
    groups.Handle({0x80, 9, 36, 0});
    EXPECT_EQ(groups.Bits(1), 0x00);
    groups.Handle({0x90, 9, 36, 63});
    EXPECT_EQ(groups.Bits(1), 0x01);
    groups.Handle({0x90, 9, 44, 127});  // beyond the eight notes
    EXPECT_EQ(groups.Bits(1), 0x01);
    groups.Handle({0xB0, 9, 123, 0});
    EXPECT_EQ(groups.Bits(1), 0x00);
    // A channel change closes the group's gates.
    groups.Handle({0x90, 9, 37, 100});
    s.channel = 11;
    groups.Configure(1, s);
    EXPECT_EQ(groups.Bits(1), 0x00);
}

// Note priority, with the newest held note found by a press counter that only grows.
TEST(CvNoteChannel, PriorityAndFallBack) {
    struct Press {
        bool on;
        int note;
    };
    struct Case {
        NotePriority priority;
        std::vector<Press> presses;
        float note;
        bool gate;
    };
    const Case cases[] = {
        {NotePriority::kLowest, {{true, 60}, {true, 55}}, 55, true},
        {NotePriority::kLowest, {{true, 60}, {true, 55}, {false, 55}}, 60, true},
        {NotePriority::kLowest, {{true, 60}, {true, 55}, {false, 55}, {false, 60}}, 60, false},
        {NotePriority::kHighest, {{true, 60}, {true, 67}, {true, 55}}, 67, true},
        {NotePriority::kNewest, {{true, 67}, {true, 60}, {true, 64}, {false, 64}}, 60, true},
        // 64 is pressed after 60 while as many notes are held as when 60 was pressed.
        {NotePriority::kNewest, {{true, 67}, {true, 60}, {false, 67}, {true, 64}, {true, 62}, {false, 62}}, 64, true},
    };
    for (const Case& c : cases) {
        CvNoteChannel channel;
        CvChannelSettings settings;
        settings.priority = c.priority;
        for (const Press& p : c.presses) {
            if (p.on)
                channel.StartNote(p.note, 0.5f, settings);
            else
                channel.StopNote(p.note, 0.25f, settings);
        }
        EXPECT_EQ(channel.Note(), c.note);
        EXPECT_EQ(channel.Gate(), c.gate);
    }
}

// Input samples become bytes after NaN and huge values are limited.
TEST(HalvardFrame, InputBytesClampBeforeConverting) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        bool bipolar;
        int32_t base;
        int32_t byte;
    };
    const Case cases[] = {{-1.0f, true, 64, 65},  {0.0f, true, 0, 128},  {1.0f, true, 0, 255}, {0.5f, false, 64, 192},
                          {nan, false, 64, 64},   {nan, true, 0, 128},   {1e30f, false, 0, 255}, {-1e30f, true, 200, 0},
                          {inf, true, 0, 255},    {-inf, false, 10, 0},  {2.0f, false, 0, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(InputByte(c.x, c.bipolar, c.base), c.byte) << c.x << " " << c.bipolar;
}

// "Delay Start Slice" and "Delay Stop Slice" pause the serial lines for the block of the edge.
TEST(MidiClock, DelaySlicesMuteTheEdgeBlockOnly) {
    MidiClock clock;
    clock.Reset();
    ClockSettings settings = ClockOn();
    TransportReading t;
    t.tempo = 120.0;
    struct Step {
        bool playing;
        bool delayStart;
        bool delayStop;
        bool mute;
    };
    const Step steps[] = {{true, true, false, true},  {true, true, true, false}, {false, true, false, false},
                          {true, false, true, false}, {false, false, true, true}, {false, true, true, false}};
    for (const Step& s : steps) {
        settings.delayStartSlice = s.delayStart;
        settings.delayStopSlice = s.delayStop;
        t.playing = s.playing;
        clock.ReadTransport(t, settings, 256);
        EXPECT_EQ(clock.SerialMute(), s.mute) << s.playing << s.delayStart << s.delayStop;
    }
}
