// The Halvard controller as a host drives it: bytes and gates in the frame from notes, triggers,
// accents and audio inputs; the forwarded MIDI and the clock read back from the serial line by
// a 31250-baud receiver; late MIDI items; the virtual destination's packets; the reset property.
#include "host/ScopedInstance.h"
#include "plugins/HalvardController/QndlTidelockHalvardController.h"
#include "runtime/au/PropertyChannel.h"
#include "support/BlockRunner.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

using namespace Steinberg;

namespace {

constexpr float kCatA = 8388608.0f;
constexpr int32_t kBlock = 512;

// The frame's five bytes of one output sample pair, read back from the samples under "Cat A".
struct Frame {
    int32_t left;
    int32_t right;
    int Byte(int n) const {  // 1..5
        switch (n) {
        case 1: return (left >> 16) & 0xFF;
        case 2: return (left >> 8) & 0xFF;
        case 3: return (right >> 16) & 0xFF;
        case 4: return (right >> 8) & 0xFF;
        default: return (left & 0xF0) | ((right >> 4) & 0x0F);
        }
    }
};

int32_t Word(float sample) { return static_cast<int32_t>(std::lround(static_cast<double>(sample) * kCatA)) & 0xFFFFFF; }

class Halvard {
public:
    explicit Halvard(double sampleRate = 48000.0) : m_instance(TL_BUNDLE_PATH, "TL Halvard Controller", Config(sampleRate)) {
        m_instance->fillInputs(0.0f);
    }
    TLHost::Instance& operator*() { return *m_instance; }
    TLHost::Instance* operator->() { return &*m_instance; }

    void Set(const std::string& title, double plain) {
        const auto p = m_instance->findParameter(title);
        ASSERT_TRUE(p.has_value()) << title;
        const QndlParamInfo& info = QndlTidelockHalvardController::HalvardParameterTable()[p->id];
        m_instance->setParamNormalized(p->id, (plain - info.min) / (info.max - info.min));
    }
    void Process(int32_t frames = kBlock) { ASSERT_EQ(m_instance->process(frames), kResultOk); }
    Frame At(int32_t i) { return {Word(m_instance->outputChannel(0)[i]), Word(m_instance->outputChannel(1)[i])}; }

private:
    static TLHost::ProcessConfig Config(double sampleRate) {
        TLHost::ProcessConfig config;
        config.sampleRate = sampleRate;
        return config;
    }
    TLHost::ScopedInstance m_instance;
};

// An asynchronous serial receiver at 31250 baud, as a MIDI input samples its line: a falling
// edge starts a byte, each bit is read in the middle of its bit time, the stop bit must be high.
class SerialReceiver {
public:
    explicit SerialReceiver(double sampleRate) : m_bit(sampleRate / 31250.0) {}
    // One line sample: true is high (idle, stop, 1 bits).
    void Push(bool line) { m_line.push_back(line); }
    // Every byte the line has carried so far; framing errors are kept as -1.
    std::vector<int> Bytes() {
        std::vector<int> bytes;
        size_t i = 1;
        while (i < m_line.size()) {
            if (!(m_line[i - 1] && !m_line[i])) {
                ++i;
                continue;
            }
            const double start = static_cast<double>(i);
            const size_t stop = static_cast<size_t>(start + 9.5 * m_bit);
            if (stop >= m_line.size())
                break;
            int byte = 0;
            for (int b = 0; b < 8; ++b)
                if (m_line[static_cast<size_t>(start + (1.5 + b) * m_bit)])
                    byte |= 1 << b;
            bytes.push_back(m_line[stop] ? byte : -1);
            i = stop;
        }
        return bytes;
    }

private:
    double m_bit;  // samples per bit
    std::vector<bool> m_line{true};
};

// Gate 0 ("Gates 1/1") is bit 0 of byte 1, bit 16 of the left word; a set gate is a low line.
void Listen(Halvard& h, SerialReceiver& receiver, int32_t frames = kBlock) {
    for (int32_t i = 0; i < frames; ++i)
        receiver.Push(((h.At(i).left >> 16) & 1) == 0);
}

std::vector<int> WithoutClockTicks(const std::vector<int>& bytes) {
    std::vector<int> out;
    for (int b : bytes)
        if (b != 0xF8)
            out.push_back(b);
    return out;
}

void Transport(TLHost::Instance& instance, bool playing, double position) {
    Vst::ProcessContext& context = instance.processContext();
    context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid |
                    Vst::ProcessContext::kProjectTimeMusicValid | (playing ? Vst::ProcessContext::kPlaying : 0);
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    context.projectTimeMusic = position;
}

} // namespace

// Defaults: byte 1 carries channel 1's pitch, (0 - 48) & 63 = 16 steps of 4 before any note;
// note 60 makes it 48 (left sample 0.375) from the note's own sample, and its gate sets byte 3.
TEST(HalvardController, NoteSetsPitchByteAndGateFromItsSample) {
    Halvard h;
    h.Set("Input Thru", 0);
    h->inputEvents().addNoteOn(100, 0, 60, 100.0f / 127.0f);
    h.Process();
    for (int32_t i : {0, 99}) {
        EXPECT_EQ(h->outputChannel(0)[i], 0.5f) << i;
        EXPECT_EQ(h.At(i).Byte(3), 0) << i;
    }
    for (int32_t i : {100, 101, 511}) {
        EXPECT_EQ(h->outputChannel(0)[i], 0.375f) << i;
        EXPECT_EQ(h.At(i).Byte(3), 255) << i;
    }
    h->inputEvents().addNoteOff(300, 0, 60, 0.0f);
    h.Process();
    EXPECT_EQ(h.At(299).Byte(3), 255);
    EXPECT_EQ(h.At(300).Byte(3), 0);
    EXPECT_EQ(h.At(300).Byte(1), 48);  // the pitch stays
    // Note 109 lies beyond "Ch 1 Range Max" 108.
    h->inputEvents().addNoteOn(0, 0, 109, 0.5f);
    h.Process();
    EXPECT_EQ(h.At(10).Byte(1), 48);
    EXPECT_EQ(h.At(10).Byte(3), 0);
}

// "Trigger 2/1 Length" 5 ms at 48 kHz: 240 samples of bit 0 in byte 2, also across a block end,
// or fewer when the note-off comes first. Accents open the next gate above velocity 63.
TEST(HalvardController, TriggersAndAccents) {
    struct Case {
        int32_t noteAt;
        int32_t offAt;  // -1 none
        int32_t expectedEnd;
    };
    const Case cases[] = {{10, -1, 250}, {400, -1, 640}, {10, 100, 100}};
    for (const Case& c : cases) {
        Halvard h;
        h.Set("Gates 2 MIDI Channel", 10);
        h.Set("Gates 2 Base Note", 36);
        h.Set("Trigger 2/1 Length", 5);
        h->inputEvents().addNoteOn(c.noteAt, 9, 36, 1.0f);
        if (c.offAt >= 0)
            h->inputEvents().addNoteOff(c.offAt, 9, 36, 0.0f);
        std::vector<int> bit;
        for (int b = 0; b < 2; ++b) {
            h.Process();
            for (int32_t i = 0; i < kBlock; ++i)
                bit.push_back(h.At(i).Byte(2) & 1);
        }
        for (int32_t i = 0; i < 2 * kBlock; ++i)
            EXPECT_EQ(bit[static_cast<size_t>(i)], i >= c.noteAt && i < c.expectedEnd ? 1 : 0) << i;
    }
    for (const int velocity : {63, 64}) {
        Halvard h;
        h.Set("Gates 3 MIDI Channel", 5);
        h.Set("Gates 3 Base Note", 48);
        h.Set("Accent 3/2", 1);
        h->inputEvents().addNoteOn(0, 4, 48, static_cast<float>(velocity) / 127.0f);
        h.Process();
        EXPECT_EQ(h.At(1).Byte(3), velocity > 63 ? 0x03 : 0x01) << velocity;
    }
}

// Bytes from audio: "Input 1" "3" bipolar at -1 adds trunc(1.5); "Input 8 To Gate" "Gates 5/8"
// sets bit 7 of byte 5, the high nibble of the left word. NaN and huge inputs leave the frame
// as a zero input would, apart from the saturated bytes.
TEST(HalvardController, InputBytesAndGates) {
    Halvard h;
    h.Set("Input Thru", 0);
    h.Set("Input 1", 3);
    h.Set("Input Mode 1", 1);
    h.Set("Input 8 To Gate", 40);
    std::fill(h->inputChannel(2), h->inputChannel(2) + kBlock, -1.0f);
    std::fill(h->inputChannel(7), h->inputChannel(7) + kBlock, 0.5f);
    h.Process();
    EXPECT_EQ(h.At(5).Byte(1), 65);
    EXPECT_EQ(h.At(5).left & 0x80, 0x80);
    EXPECT_EQ(h.At(5).Byte(5), 0x80);
    h->inputChannel(2)[3] = std::nanf("");
    h->inputChannel(2)[4] = 1e30f;
    h->inputChannel(7)[3] = std::nanf("");
    h.Process();
    EXPECT_EQ(h.At(3).Byte(1), 64 + 128);
    EXPECT_EQ(h.At(3).Byte(5), 0);
    EXPECT_EQ(h.At(4).Byte(1), 255);
}

// What goes out on the serial line at 44.1 kHz, decoded by a receiver of its own: the start
// with the clock, forwarded notes on the channelised channel, and at the stop the held notes'
// note-offs ("Match Note Offs") followed by Stop.
TEST(HalvardController, SerialMidiReadsBackAt31250Baud) {
    const double rate = 44100.0;
    Halvard h(rate);
    h.Set("Input Thru", 0);
    h.Set("MIDI Out MIDI Channel", 1);
    h.Set("MIDI Out Channelise", 3);
    h.Set("MIDI Out Clock", 1);
    h.Set("Match Note Offs", 1);
    SerialReceiver receiver(rate);
    double position = 0.0;
    const double quartersPerBlock = kBlock / rate * 2.0;
    for (int b = 0; b < 40; ++b) {
        Transport(*h, true, position);
        if (b == 0)
            h->inputEvents().addNoteOn(0, 0, 60, 100.0f / 127.0f);  // with the start: after it
        if (b == 2) {
            h->inputEvents().addNoteOff(7, 0, 60, 0.0f);
            h->inputEvents().addNoteOn(7, 0, 60, 100.0f / 127.0f);
            h->inputEvents().addNoteOn(300, 0, 64, 100.0f / 127.0f);
        }
        if (b == 3)
            h->inputEvents().addNoteOn(5, 1, 67, 0.5f);  // channel 2: filtered out
        h.Process();
        Listen(h, receiver);
        position += quartersPerBlock;
    }
    for (int b = 0; b < 4; ++b) {
        Transport(*h, false, position);
        h.Process();
        Listen(h, receiver);
    }
    const std::vector<int> bytes = receiver.Bytes();
    const std::vector<int> expected = {0xFA, 0x92, 60, 100, 0x82, 60, 0,    0x92, 60, 100, 0x92, 64,
                                       100,  0x82, 60, 64,  0x82, 64, 64,   0xFC};
    EXPECT_EQ(WithoutClockTicks(bytes), expected);
    // 40 blocks of 512 samples at 918.75 samples per tick.
    const size_t ticks = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), 0xF8));
    EXPECT_EQ(ticks, static_cast<size_t>(std::ceil(40.0 * kBlock / 918.75)));
}

// A project that starts playing at 1.5 quarters in the first block ever processed: the clock
// waits for bar 2 and sends the song position there, continue, then the tick.
TEST(HalvardController, FirstBlockStartSendsTheSongPosition) {
    const double rate = 44100.0;
    Halvard h(rate);
    h.Set("Input Thru", 0);
    h.Set("MIDI Out Clock", 1);
    h.Set("Use MIDI SPP", 1);
    SerialReceiver receiver(rate);
    double position = 1.5;
    for (int b = 0; b < 120; ++b) {
        Transport(*h, true, position);
        h.Process();
        Listen(h, receiver);
        position += kBlock / rate * 2.0;
    }
    const std::vector<int> bytes = receiver.Bytes();
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::vector<int>(bytes.begin(), bytes.begin() + 6), (std::vector<int>{0xF2, 0x10, 0x00, 0xFB, 0xF8, 0xF8}));
}

// Items stamped at or beyond the block's end are all handed over after its last slice: the next
// block starts with both notes played (priority "Newest": note 72, byte 1 = 96, left 0.75).
TEST(HalvardController, LateItemsAreHandedOverAtTheBlockEnd) {
    Halvard h;
    h.Set("Input Thru", 0);
    h->inputEvents().addNoteOn(520, 0, 60, 0.5f);
    h->inputEvents().addNoteOn(530, 0, 72, 0.5f);
    h.Process();
    EXPECT_EQ(h.At(511).Byte(1), 64);
    h.Process();
    EXPECT_EQ(h->outputChannel(0)[0], 0.75f);
}

namespace {

class FakePackets : public QndlTidelockExpanderController::MidiPacketSource {
public:
    std::deque<std::vector<uint8_t>> packets;
    bool HasPacket() override { return !packets.empty(); }
    void GetPacket(std::vector<uint8_t>& bytes) override {
        bytes.clear();
        if (packets.empty())
            return;
        bytes = packets.front();
        packets.pop_front();
    }
    size_t MaxPacketBytes() const override { return 64; }
    int32_t UniqueId() const override { return 1234; }
    void SetUniqueId(int32_t) override {}
};

} // namespace

// Every packet waiting at the virtual destination goes to stream 0 in one block.
TEST(HalvardController, VirtualDestinationIsDrainedEachBlock) {
    auto* plugin = new QndlTidelockHalvardController::QndlTidelock(false);
    auto fake = std::make_unique<FakePackets>();
    FakePackets* packets = fake.get();
    for (int n = 0; n < 300; ++n)
        packets->packets.push_back({0x90, static_cast<uint8_t>(n & 0x7F), 100});
    plugin->SetPacketSource(std::move(fake));
    TLTest::BlockRunner runner(plugin, kBlock, 48000.0);
    runner.Run(0, {2, 2, 2, 2}, {2});
    EXPECT_TRUE(packets->packets.empty());
    EXPECT_EQ(plugin->Streams().Count(0), 900);
}

// Property 64094 queues all sound off for every channel: forwarded on the channels the filter
// lets through, and the pitch channel returns to note 0.
TEST(HalvardController, ResetPropertySendsAllSoundOff) {
    auto* plugin = new QndlTidelockHalvardController::QndlTidelock(false);
    TLTest::BlockRunner runner(plugin, kBlock, 48000.0);
    plugin->setParamNormalized(QndlTidelockHalvardController::kMidiOutChannel, 1.0);  // "Omni"
    runner.events.addNoteOn(0, 0, 60, 0.5f);
    runner.Run(kBlock, {2, 2, 2, 2}, {2});
    EXPECT_EQ(plugin->Channel(0).Note(), 60.0f);
    const int32_t before = plugin->Streams().Count(0);
    const uint8_t one = 1;
    ASSERT_EQ(AudioUnitSetProperty(plugin, QndlTidelockHalvardController::QndlTidelock::kResetProperty, 0, 0, &one, 1),
              kAudioNoError);
    runner.Run(0, {2, 2, 2, 2}, {2});
    EXPECT_EQ(plugin->Channel(0).Note(), 0.0f);
    EXPECT_FALSE(plugin->Channel(0).Gate());
    ASSERT_EQ(plugin->Streams().Count(0) - before, 16 * 3);
    for (int ch = 0; ch < 16; ++ch) {
        EXPECT_EQ(plugin->Streams().QueuedByte(0, before + 3 * ch), 0xB0 | ch);
        EXPECT_EQ(plugin->Streams().QueuedByte(0, before + 3 * ch + 1), 120);
    }
}

// A reset the full command queue cannot take is answered as a failure; once a block has drained
// the queue, resets are taken again.
TEST(HalvardController, ResetOnAFullCommandQueueIsAnsweredAsAFailure) {
    auto* plugin = new QndlTidelockHalvardController::QndlTidelock(false);
    TLTest::BlockRunner runner(plugin, kBlock, 48000.0);
    const uint8_t one = 1;
    const uint32_t reset = QndlTidelockHalvardController::QndlTidelock::kResetProperty;
    for (int n = 0; n < 63; ++n)
        ASSERT_EQ(AudioUnitSetProperty(plugin, reset, 0, 0, &one, 1), kAudioNoError) << n;
    EXPECT_NE(AudioUnitSetProperty(plugin, reset, 0, 0, &one, 1), kAudioNoError);
    runner.Run(kBlock, {2, 2, 2, 2}, {2});
    EXPECT_EQ(AudioUnitSetProperty(plugin, reset, 0, 0, &one, 1), kAudioNoError);
}

// "Send" sends its bytes once on the rising edge, to stream 0 only, whatever the polyphony.
TEST(HalvardController, SendGoesOutOnceToStreamZero) {
    using namespace QndlTidelockHalvardController;
    auto* plugin = new QndlTidelock(false);
    TLTest::BlockRunner runner(plugin, kBlock, 48000.0);
    plugin->SetParameter(kByte1, 176);
    plugin->SetParameter(kByte2, 7);
    plugin->SetParameter(kByte3, 100);
    plugin->SetParameter(kBytes, 3);
    plugin->SetParameter(kMidiOutPolyphony, 2);
    plugin->SetParameter(kSend, 1);
    for (int b = 0; b < 4; ++b)
        runner.Run(64, {2, 2, 2, 2}, {2});
    // 256 samples at 16 per byte: all three are on the line and gone, none sent twice.
    EXPECT_EQ(plugin->Streams().Count(0), 0);
    EXPECT_EQ(plugin->Streams().Count(1), 0);
    plugin->SetParameter(kSend, 0);
    runner.Run(64, {2, 2, 2, 2}, {2});
    plugin->SetParameter(kSend, 1);
    runner.Run(1, {2, 2, 2, 2}, {2});
    ASSERT_EQ(plugin->Streams().Count(0), 3);
    EXPECT_EQ(plugin->Streams().QueuedByte(0, 0), 176);
    EXPECT_EQ(plugin->Streams().QueuedByte(0, 1), 7);
    EXPECT_EQ(plugin->Streams().QueuedByte(0, 2), 100);
    EXPECT_EQ(plugin->Streams().Count(1), 0);
    EXPECT_EQ(plugin->Streams().Count(2), 0);
}

// Bytes 0x12, 0x34, 0x56, 0x78, 0x9A from "Output 1" .. "Output 5": left word 0x123490, right
// word 0x5678A0, and the editor's copy of the frame gives the five bytes back.
TEST(HalvardController, OutputBytesFrameAndEditorCopy) {
    using namespace QndlTidelockHalvardController;
    auto* plugin = new QndlTidelock(false);
    TLTest::BlockRunner runner(plugin, kBlock, 48000.0);
    const int bytes[kByteCount] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    for (int n = 0; n < kByteCount; ++n)
        plugin->SetParameter(kFirstOutput + n, static_cast<float>(bytes[n]));
    plugin->SetParameter(ChannelParameter(0, kChannelMidi), 0);
    plugin->SetParameter(kInputThru, 0);
    runner.Run(64, {2, 2, 2, 2}, {2});
    EXPECT_EQ(runner.outBuffers[0][10], static_cast<float>(0x123490) / kCatA);
    EXPECT_EQ(runner.outBuffers[1][10], static_cast<float>(0x5678A0) / kCatA);
    for (int n = 0; n < kByteCount; ++n)
        EXPECT_EQ(QN::LoadRelaxed(plugin->GetDataToGui()->expanderBytes[n]), bytes[n]) << n;
}

// "MIDI Out Output" "Gates 5/8" leaves room for one stream only: with "MIDI Out Polyphony" "3"
// every note still goes out, on that stream.
TEST(HalvardController, VoicesOnlyOnStreamsInUse) {
    using namespace QndlTidelockHalvardController;
    auto* plugin = new QndlTidelock(false);
    TLTest::BlockRunner runner(plugin, kBlock, 48000.0);
    plugin->SetParameter(kMidiOutChannel, 17);
    plugin->SetParameter(kMidiOutOutput, 39);
    plugin->SetParameter(kMidiOutPolyphony, 2);
    for (int16_t note : {60, 62, 64})
        runner.events.addNoteOn(0, 0, note, 0.5f);
    runner.Run(1, {2, 2, 2, 2}, {2});
    EXPECT_EQ(plugin->Streams().StreamsInUse(), 1);
    EXPECT_EQ(plugin->Streams().Count(0), 3 * 3);  // one voice: forwarded as they come
    EXPECT_EQ(plugin->Forwarder().Voices().VoiceCount(), 1);
}

// "Test Signal" 5: the left word 0, the right word a 20-bit counter in bits 4..23, from 1 at the
// first sample; no serial line moves meanwhile.
TEST(HalvardController, TestSignalFiveCountsInTheRightWord) {
    Halvard h;
    h.Set("Test Signal", 5);
    h.Process();
    for (int32_t i : {0, 1, 2, 511}) {
        EXPECT_EQ(h.At(i).left, 0) << i;
        EXPECT_EQ(h.At(i).right, (i + 1) << 4) << i;
    }
}
