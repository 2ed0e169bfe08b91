// CV To MIDI sending to a MIDI port of the test's own on the MIDI service (the ALSA sequencer, or
// the JACK server that scripts/test starts): the bytes of controllers and notes as a receiving
// application gets them, a whole block's messages at the highest rate, and the note-offs owed
// when the channel moves, the destination changes or the plug-in closes.
#include "platform/MidiSystem.h"
#include "plugins/CVToMIDI/QndlTidelockCVToMIDI.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/midi/midiDestination.h"
#include "support/BlockRunner.h"
#include "support/MidiPorts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace QndlTidelockCVToMIDI;

namespace {

using Bytes = std::vector<uint8_t>;

std::string Hex(const Bytes& bytes) {
    std::string text;
    char byte[4];
    for (uint8_t b : bytes) {
        std::snprintf(byte, sizeof(byte), "%02X ", b);
        text += byte;
    }
    return text;
}

// A port of ours that other clients send to.
class Port {
public:
    explicit Port(const std::string& name) : m_destination(name.c_str()) {
        m_listed = TLTest::ListedDestination(m_destination.PortName());
    }
    const std::string& Listed() const { return m_listed; }
    // The bytes of the messages that come until count bytes have come or wait has passed.
    Bytes Receive(size_t count, std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) {
        Bytes all;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (!m_destination.HasPacket()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            Bytes packet;
            m_destination.GetPacket(packet);
            all.insert(all.end(), packet.begin(), packet.end());
        }
        return all;
    }

private:
    midiDestination m_destination;
    std::string m_listed;
};

constexpr int32_t kBlock = 512;

class CVToMIDIPorts : public testing::Test {
protected:
    void SetUp() override {
        static const bool available = QN::MidiSystemAvailable();
        if (!available)
            GTEST_SKIP() << "no MIDI service: no ALSA sequencer and no JACK server reachable (scripts/test starts one)";
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_base = std::string("Tidelock CVToMIDI ") + std::to_string(getpid()) + " " + info->name();
        port = std::make_unique<Port>(m_base + " A");
        ASSERT_NE(port->Listed(), "");
        plugin = new QndlTidelock();
        runner = std::make_unique<TLTest::BlockRunner>(plugin, 4096);
        runner->Run(kBlock); // defaults send nothing
        Choose(port->Listed());
    }
    void TearDown() override { runner.reset(); }

    void Set(int channel, ChannelSetting setting, float plain) {
        plugin->SetParameter(ChannelParameter(channel, setting), plain);
    }
    void Choose(const std::string& destination) {
        ASSERT_EQ(AudioUnitSetProperty(plugin, kMIDIDestinationProperty, 0, 0, destination.c_str(),
                                       static_cast<uint32_t>(destination.size() + 1)),
                  kAudioNoError);
        // The service may miss the first connection while it is busy with other ports; the
        // sender connects again with its next message. The right channel's controller 119 on
        // MIDI channel 16 goes until one arrives, and is then switched off.
        Set(1, kChannel, 16);
        Set(1, kSendCC, 119);
        Set(1, kEnableCC, 1);
        Port& to = destination == port->Listed() ? *port : *other;
        Bytes got;
        for (int attempt = 0; attempt < 20 && got.empty(); ++attempt) {
            Block(0.0f, attempt % 2 ? 1.0f : -1.0f);
            got = to.Receive(3, std::chrono::milliseconds(500));
        }
        ASSERT_FALSE(got.empty()) << "the sender never reached " << destination;
        Block(0.0f, 0.0f); // the right controller's last value is 64 from here on
        Set(1, kEnableCC, 0);
        Set(1, kChannel, 1);
        to.Receive(1000, std::chrono::milliseconds(300));
    }
    // One block of the two input signals (the runner keeps buffers it did not fill itself as long
    // as their length and its last input value, 0.25, stay).
    void Block(const std::vector<float>& left, const std::vector<float>& right) {
        const size_t frames = left.size();
        runner->inBuffers.assign(8, std::vector<float>(frames, 0.25f));
        runner->inBuffers[0] = left;
        runner->inBuffers[1] = right;
        runner->Run(static_cast<int32_t>(frames), {2}, {2}, 0.25f);
    }
    void Block(float left, float right) {
        Block(std::vector<float>(kBlock, left), std::vector<float>(kBlock, right));
    }
    std::string Expect(Port& at, const Bytes& bytes) { return Hex(at.Receive(bytes.size())); }

    std::string m_base;
    std::unique_ptr<Port> port;
    std::unique_ptr<Port> other;
    QndlTidelock* plugin = nullptr; // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
};

TEST_F(CVToMIDIPorts, ControllerBytes) {
    Set(0, kEnableCC, 1);
    Block(-1.0f, 0.0f);
    Block(0.0f, 0.0f);
    Block(1.0f, 0.0f);
    Block(1.0f, 0.0f);
    EXPECT_EQ(Expect(*port, {0xB0, 0x01, 0x00, 0xB0, 0x01, 0x40, 0xB0, 0x01, 0x7F}), "B0 01 00 B0 01 40 B0 01 7F ");
    EXPECT_EQ(Hex(port->Receive(1, std::chrono::milliseconds(300))), "") << "a steady input sends once";
}

TEST_F(CVToMIDIPorts, ContinuousNotesInNormalAndLegatoOrder) {
    Set(0, kEnableNote, 1);
    Block(0.0f, 0.0f);
    Block(0.5f, 0.0f);
    EXPECT_EQ(Expect(*port, {0x90, 48, 64, 0x80, 48, 0, 0x90, 72, 64}), "90 30 40 80 30 00 90 48 40 ");
    Set(0, kNoteOffMode, kNoteOffLegato);
    Block(0.0f, 0.0f);
    EXPECT_EQ(Expect(*port, {0x90, 48, 64, 0x80, 72, 0}), "90 30 40 80 48 00 ");
}

TEST_F(CVToMIDIPorts, GateOnlyAndGatedNotes) {
    Set(0, kEnableNote, 1);
    Set(0, kNoteOnMode, kGateOnly);
    Block(0.25f, 0.0f); // gate closed: nothing
    Block(0.25f, 1.0f); // opens: note 60
    Block(0.5f, 1.0f);  // Gate Only: a new pitch under the open gate plays nothing
    Block(0.5f, 0.0f);  // closes: "Note Off"
    EXPECT_EQ(Expect(*port, {0x90, 60, 64, 0x80, 60, 0}), "90 3C 40 80 3C 00 ");
    Set(0, kNoteOnMode, kGated);
    Block(0.0f, 1.0f);
    Block(0.5f, 1.0f); // Gated: the new pitch plays under the open gate
    EXPECT_EQ(Expect(*port, {0x90, 48, 64, 0x80, 48, 0, 0x90, 72, 64}), "90 30 40 80 30 00 90 48 40 ");
}

TEST_F(CVToMIDIPorts, MaximumNoteLengthEndsTheNote) {
    Set(0, kEnableNote, 1);
    Set(0, kMaxNoteLength, 100.0f); // 4800 samples at 48 kHz: in the tenth block of 512
    for (int b = 0; b < 9; ++b)
        Block(0.0f, 0.0f);
    EXPECT_EQ(Expect(*port, {0x90, 48, 64}), "90 30 40 ");
    EXPECT_EQ(Hex(port->Receive(1, std::chrono::milliseconds(200))), "");
    Block(0.0f, 0.0f);
    EXPECT_EQ(Expect(*port, {0x80, 48, 0}), "80 30 00 ");
}

TEST_F(CVToMIDIPorts, AWholeBlockAtTheHighestRateArrives) {
    // Both controllers swing end to end every sample over 4096 samples; at Max Rate 1000 Hz each
    // sends at samples 0, 49, 98, ... (a send, then 48 samples of hold-off): 84 values each.
    Set(0, kEnableCC, 1);
    Set(1, kEnableCC, 1);
    Set(1, kChannel, 2);
    Set(1, kSendCC, 2);
    std::vector<float> swing(4096);
    for (size_t i = 0; i < swing.size(); ++i)
        swing[i] = i % 2 ? -1.0f : 1.0f;
    Bytes expected;
    for (uint8_t status : {uint8_t(0xB0), uint8_t(0xB1)})
        for (size_t i = 0; i < swing.size(); i += 49)
            expected.insert(expected.end(), {status, static_cast<uint8_t>(status & 0x0F ? 2 : 1),
                                             static_cast<uint8_t>(swing[i] > 0 ? 127 : 0)});
    ASSERT_EQ(expected.size(), 2u * 84u * 3u);
    Block(swing, swing);
    EXPECT_EQ(Expect(*port, expected), Hex(expected));
}

TEST_F(CVToMIDIPorts, AMovedOrDisabledChannelEndsItsNote) {
    Set(0, kEnableNote, 1);
    Block(0.0f, 0.0f);
    Set(0, kChannel, 2);
    Block(0.0f, 0.0f);
    Set(0, kEnable, 0);
    Block(0.0f, 0.0f);
    EXPECT_EQ(Expect(*port, {0x90, 48, 64, 0x80, 48, 0, 0x91, 48, 64, 0x81, 48, 0}), "90 30 40 80 30 00 91 30 40 81 30 00 ");
}

TEST_F(CVToMIDIPorts, ANewDestinationOrClosingEndsTheNotesWhereTheyPlay) {
    Set(0, kEnableNote, 1);
    Block(0.0f, 0.0f);
    EXPECT_EQ(Expect(*port, {0x90, 48, 64}), "90 30 40 ");
    other = std::make_unique<Port>(m_base + " B");
    ASSERT_NE(other->Listed(), "");
    Choose(other->Listed());
    EXPECT_EQ(Expect(*port, {0x80, 48, 0}), "80 30 00 ");
    Block(0.5f, 0.0f);
    EXPECT_EQ(Expect(*other, {0x80, 48, 0, 0x90, 72, 64}), "80 30 00 90 48 40 ");
    runner.reset();
    EXPECT_EQ(Expect(*other, {0x80, 72, 0}), "80 48 00 ");
    EXPECT_EQ(Hex(port->Receive(1, std::chrono::milliseconds(200))), "");
}

} // namespace
