// Virtual MIDI destinations and the MIDI sender: the receive procedure, the packet list, the
// naming and the unique ids on their own, then real ports on the MIDI service (the ALSA
// sequencer, or the JACK server that scripts/test starts).
#include "platform/MidiOutput.h"
#include "platform/MidiSystem.h"
#include "platform/MidiVirtualInput.h"
#include "runtime/midi/DestinationNumber.h"
#include "runtime/midi/MIDISender.h"
#include "runtime/midi/MidiPacketAssembler.h"
#include "runtime/midi/MidiPacketList.h"
#include "runtime/midi/MidiUniqueIds.h"
#include "runtime/midi/midiDestination.h"
#include "support/AllocationCounter.h"
#include "support/MidiPorts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Packets = std::vector<Bytes>;

// The loop asks HasPacket() and does not look for empty bytes, because an empty packet is a valid
// entry and must not end the drain.
Packets Drain(QN::MidiPacketList& list) {
    Packets packets;
    while (list.HasPacket()) {
        Bytes bytes;
        list.GetPacket(bytes);
        packets.push_back(bytes);
    }
    return packets;
}

// Brackets keep the packet borders visible in a failure message: an empty packet reads "[]", while
// no packet at all gives an empty string.
std::string Hex(const Packets& packets) {
    std::string text;
    // Two hex digits, a space and the closing zero fill the four bytes exactly.
    char byte[4];
    for (const Bytes& packet : packets) {
        text += "[";
        for (uint8_t b : packet) {
            std::snprintf(byte, sizeof(byte), "%02X ", b);
            text += byte;
        }
        text += "]";
    }
    return text;
}

// ---- The receive procedure ----

struct AssemblyCase {
    const char* what;
    // Each entry is passed to Receive() in a call of its own, so the splits between entries are
    // part of the case.
    Packets received;
    // What must be waiting in the list afterwards, in order and with the same packet borders.
    Packets queued;
};

// A SysEx is queued when its 0xF7 arrives, so anything that may pass through it comes out first.
// With F0 01, then F8, then 02 FE F7, the list holds F8, FE and then F0 01 02 F7. Any other status
// byte throws the unfinished SysEx away, and nothing of it is queued.
const AssemblyCase kAssemblyCases[] = {
    {"a short message is queued as it came", {{0x90, 0x3C, 0x40}}, {{0x90, 0x3C, 0x40}}},
    {"two short messages in one packet stay one packet",
     {{0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00}}, {{0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00}}},
    {"an empty packet is queued empty", {{}}, {{}}},
    {"a SysEx split over three packets arrives whole",
     {{0xF0, 0x7D, 0x01}, {0x02, 0x03}, {0x04, 0xF7}}, {{0xF0, 0x7D, 0x01, 0x02, 0x03, 0x04, 0xF7}}},
    {"an empty packet inside a SysEx adds nothing",
     {{0xF0, 0x7D}, {}, {0xF7}}, {{0xF0, 0x7D, 0xF7}}},
    {"a short message after a SysEx in the same packet is kept",
     {{0xF0, 0x7D, 0x01, 0xF7, 0x90, 0x3C, 0x40}}, {{0xF0, 0x7D, 0x01, 0xF7}, {0x90, 0x3C, 0x40}}},
    {"a short message before a SysEx in the same packet is kept",
     {{0xB0, 0x07, 0x64, 0xF0, 0x7D, 0xF7}}, {{0xB0, 0x07, 0x64}, {0xF0, 0x7D, 0xF7}}},
    {"two SysEx messages in one packet",
     {{0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}}, {{0xF0, 0x01, 0xF7}, {0xF0, 0x02, 0xF7}}},
    {"an unterminated SysEx is abandoned at the next status byte",
     {{0xF0, 0x7D, 0x01}, {0x90, 0x3C, 0x40}, {0xF0, 0x05, 0xF7}}, {{0x90, 0x3C, 0x40}, {0xF0, 0x05, 0xF7}}},
    {"a status byte inside the SysEx's packet abandons it",
     {{0xF0, 0x7D, 0x01, 0xB0, 0x07, 0x64}}, {{0xB0, 0x07, 0x64}}},
    {"a new SysEx abandons the unfinished one", {{0xF0, 0x01}, {0xF0, 0x02, 0xF7}}, {{0xF0, 0x02, 0xF7}}},
    {"real-time bytes inside a SysEx go out on their own and do not end it",
     {{0xF0, 0x01}, {0xF8}, {0x02, 0xFE, 0xF7}}, {{0xF8}, {0xFE}, {0xF0, 0x01, 0x02, 0xF7}}},
    {"a stray SysEx end outside a SysEx is passed on", {{0xF7, 0x90, 0x3C, 0x40}}, {{0xF7, 0x90, 0x3C, 0x40}}},
};

TEST(MidiPacketAssembler, QueuesShortMessagesByPacketAndSysExWhole) {
    for (const AssemblyCase& test : kAssemblyCases) {
        // A fresh list and assembler for each case, since an assembler remembers an unfinished
        // SysEx between calls.
        QN::MidiPacketList list;
        QN::MidiPacketAssembler assembler(list);
        for (const Bytes& packet : test.received)
            assembler.Receive(packet.data(), packet.size());
        EXPECT_EQ(Hex(Drain(list)), Hex(test.queued)) << test.what;
    }
}

TEST(MidiPacketAssembler, DropsASysExLongerThanItsBufferWithOneLine) {
    // The limit counts the whole message, with the 0xF0 and the 0xF7 included.
    constexpr size_t kMax = QN::MidiPacketAssembler::kMaxPacketBytes;
    // The filler 0x11 is below 0x80 and so is plain data; a status byte there would end the
    // message early. The length must be at least two for the two end bytes to be separate.
    auto sysEx = [](size_t length) {
        Bytes bytes(length, 0x11);
        bytes.front() = 0xF0;
        bytes.back() = 0xF7;
        return bytes;
    };
    QN::MidiPacketList list;
    QN::MidiPacketAssembler assembler(list);
    // The two lengths sit on either side of the limit: the longest one must pass unchanged, and a
    // single byte more loses the whole message.
    const Bytes longest = sysEx(kMax);
    const Bytes tooLong = sysEx(kMax + 1);
    const Bytes note = {0x90, 0x3C, 0x40};

    testing::internal::CaptureStderr();
    assembler.Receive(longest.data(), longest.size());
    // Split, so that the end arrives after the buffer is full.
    assembler.Receive(tooLong.data(), kMax / 2);
    assembler.Receive(tooLong.data() + kMax / 2, tooLong.size() - kMax / 2);
    // A short message afterwards shows that the assembler has left the dropped SysEx behind and
    // takes new input.
    assembler.Receive(note.data(), note.size());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "midiDestination: MIDI packet too long, dropped\n");
    const Packets packets = Drain(list);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0], longest);
    EXPECT_EQ(packets[1], note);
}

// ---- The packet list ----

TEST(MidiPacketList, GetPacketWithNothingQueuedEmptiesTheBytes) {
    QN::MidiPacketList list;
    Bytes bytes = {1, 2, 3};
    EXPECT_FALSE(list.HasPacket());
    // A caller that reuses its buffer must not find the bytes of an earlier packet in it, so the
    // old content is cleared when nothing is waiting.
    list.GetPacket(bytes);
    EXPECT_TRUE(bytes.empty());
}

// Two limits apply independently, one on the number of packets and one on their total bytes. A
// refused packet leaves the list as it was.
TEST(MidiPacketList, HoldsAtMostItsPacketsAndBytesWithOneLinePerOverflow) {
    constexpr size_t kPackets = QN::MidiPacketList::kMaxPackets;
    // One-byte packets reach the packet limit long before they use up the bytes.
    const uint8_t clock = 0xF8;
    QN::MidiPacketList list;
    for (size_t i = 0; i < kPackets; ++i)
        ASSERT_TRUE(list.Push(&clock, 1)) << i;
    testing::internal::CaptureStderr();
    // The first refused push writes the line and the second stays silent, so a long run of drops
    // does not flood stderr.
    EXPECT_FALSE(list.Push(&clock, 1));
    EXPECT_FALSE(list.Push(&clock, 1));
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line, "midiDestination: packet list full, dropping packets\n");

    // Taking one makes room for one; the next run of drops writes the line again.
    Bytes bytes;
    list.GetPacket(bytes);
    EXPECT_TRUE(list.Push(&clock, 1));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(list.Push(&clock, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    // One packet was taken and one was added, so the list is back at its full count; the refused
    // ones left no trace.
    EXPECT_EQ(Drain(list).size(), kPackets);

    // Few packets, many bytes: the byte budget holds too.
    const Bytes quarter(QN::MidiPacketList::kMaxBytes / 4, 0x22);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(list.Push(quarter.data(), quarter.size())) << i;
    // Captured just to keep the expected overflow line out of the test's output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(list.Push(&clock, 1));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Drain(list).size(), 4u);
}

TEST(MidiPacketList, KeepsOrderAndBytesAcrossTheRingsEnd) {
    // A reference list of the same packets, checked after every step.
    std::deque<Bytes> reference;
    size_t waiting = 0; // bytes in reference
    QN::MidiPacketList list;
    // A fixed seed repeats the same run each time, so the step number in a failure leads back to
    // the same state.
    uint32_t seed = 12345;
    // A linear congruential generator. The low bits of such a generator repeat after short
    // periods, so the lowest eight are dropped before the value is used with %.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    Bytes got;
    testing::internal::CaptureStderr(); // the overflow lines
    for (int step = 0; step < 10000; ++step) {
        // About two steps in three push, so the list fills up and then stays near its limits,
        // where refusals and the wrap at the end of the ring happen.
        if (next() % 3 != 0) {
            // Sizes run from 0 to 2999 bytes, so empty packets are stored and returned as well.
            Bytes packet(next() % 3000);
            for (uint8_t& b : packet)
                b = static_cast<uint8_t>(next());
            // Worked out from the reference before the push. The list must agree in both
            // directions: refusing a packet that fits is as wrong as taking one that does not.
            const bool fits = reference.size() < QN::MidiPacketList::kMaxPackets &&
                              waiting + packet.size() <= QN::MidiPacketList::kMaxBytes;
            ASSERT_EQ(list.Push(packet.data(), packet.size()), fits) << step;
            if (fits) {
                reference.push_back(packet);
                waiting += packet.size();
            }
        } else {
            // Called without asking HasPacket() first, so that taking from an empty list is part
            // of the run.
            list.GetPacket(got);
            if (reference.empty()) {
                ASSERT_TRUE(got.empty()) << step;
            } else {
                ASSERT_EQ(got, reference.front()) << step;
                // The size has to be subtracted before the pop, which destroys the packet it is
                // read from.
                waiting -= reference.front().size();
                reference.pop_front();
            }
        }
    }
    testing::internal::GetCapturedStderr();
}

TEST(MidiPacketList, ReceivingAndDrainingAllocateNothing) {
    QN::MidiPacketList list;
    QN::MidiPacketAssembler assembler(list);
    Bytes bytes;
    // The largest packet is given room ahead of the counted part; otherwise the first GetPacket()
    // into this buffer would allocate and be counted.
    bytes.reserve(midiDestination::kMaxPacketBytes);
    const Bytes sysEx(1000, 0x33);
    const uint8_t sysExStart = 0xF0, sysExEnd = 0xF7;
    const uint8_t note[] = {0x90, 0x3C, 0x40};
    size_t drained = 0;
    {
        // Counts while this block is open. The list, the assembler and the buffers are made before
        // it, so their own allocations stay out.
        TLTest::AllocationCounter counter;
        // Each round queues two packets, the note and a SysEx of 1 + 1000 + 1 bytes joined from
        // three calls, and drains them again. Fifty rounds give the 100 expected at the end.
        for (int block = 0; block < 50; ++block) {
            assembler.Receive(note, sizeof(note));
            assembler.Receive(&sysExStart, 1);
            assembler.Receive(sysEx.data(), sysEx.size());
            assembler.Receive(&sysExEnd, 1);
            while (list.HasPacket()) {
                list.GetPacket(bytes);
                ++drained;
            }
        }
        EXPECT_EQ(counter.Count(), 0);
    }
    // Without this check, a list that dropped everything would also pass as free of allocations.
    EXPECT_EQ(drained, 100u);
}

// ---- Names and ids ----

struct NumberCase {
    const char* listed;
    // -1 stands for a listed name that is not a numbered port of the given name.
    int number;
};

TEST(DestinationNumber, ReadsTheNumberAfterTheNameWithOrWithoutAClientPrefix) {
    const std::string name = "Tidelock Halvard Controller";
    // The client prefix may contain colons itself, as in "QN::MIDISender:", so the first colon
    // does not mark its end. After it the port name must begin with the wanted name, which rules
    // out "My Tidelock ...". The rest must be digits alone, and ten of them are refused even
    // though 1234567890 would fit an int.
    const NumberCase cases[] = {
        {"Tidelock Halvard Controller 3", 3},
        {"Tidelock:Tidelock Halvard Controller 12", 12},
        {"Tidelock-01:Tidelock Halvard Controller 2", 2},
        {"QN::MIDISender:Tidelock Halvard Controller 5", 5},
        {"Tidelock:Tidelock Halvard Controller", -1},
        {"Tidelock:Tidelock Halvard Controller ", -1},
        {"Tidelock:Tidelock Halvard Controller 2b", -1},
        {"Tidelock:Tidelock Halvard Controller -2", -1},
        {"Tidelock:Tidelock Halvard Controller 1234567890", -1},
        {"Tidelock:Tidelock Corvel Controller 7", -1},
        {"Tidelock:My Tidelock Halvard Controller 7", -1},
        {"system:midi_playback_1", -1},
    };
    for (const NumberCase& test : cases)
        EXPECT_EQ(QN::DestinationNumber(test.listed, name), test.number) << test.listed;

    // Only the first 99 bytes of the port's name count.
    const std::string longName(97, 'x');
    // The name takes 97 bytes and the space one more, so the digit 1 is byte 99 and the 2 is cut
    // off: the result is 1 and not 12.
    EXPECT_EQ(QN::DestinationNumber("c:" + longName + " 12", longName), 1);
}

// Ports with other names do not count, and a gap is not filled: with 1 and 3 present the next
// number is 4. Numbering starts at 1 when there is no match.
TEST(DestinationNumber, NextIsOneMoreThanTheLargestPresent) {
    const std::string name = "Tidelock Halvard Controller";
    EXPECT_EQ(QN::NextDestinationNumber({}, name), 1);
    EXPECT_EQ(QN::NextDestinationNumber({"system:midi_playback_1", "Tidelock:Tidelock Corvel Controller 4"}, name), 1);
    EXPECT_EQ(QN::NextDestinationNumber({"Tidelock:Tidelock Halvard Controller 1",
                                         "Tidelock-01:Tidelock Halvard Controller 3"}, name), 4);
}

TEST(MidiDisplayName, DropsAlsasNumbersAndKeepsJacksNames) {
    struct Case {
        const char* listed;
        bool alsa;
        const char* shown;
    };
    // For ALSA, a space and two numbers joined by a colon are removed from the end. "Port 1:x"
    // keeps its ending because x is no number. With the flag off, the name comes back unchanged.
    const Case cases[] = {
        {"Tidelock:Tidelock Halvard Controller 1 128:0", true, "Tidelock:Tidelock Halvard Controller 1"},
        {"Midi Through:Midi Through Port-0 14:0", true, "Midi Through:Midi Through Port-0"},
        {"Odd:Port without numbers", true, "Odd:Port without numbers"},
        {"Odd:Port 1:x", true, "Odd:Port 1:x"},
        {"Tidelock-01:Tidelock Halvard Controller 2", false, "Tidelock-01:Tidelock Halvard Controller 2"},
        {"a2j:Midi Through [14] (playback): Midi Through Port-0", false,
         "a2j:Midi Through [14] (playback): Midi Through Port-0"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(QN::MidiDisplayName(test.listed, test.alsa), test.shown) << test.listed;
}

// The ids in use are shared by the whole process. Taking one that is held fails until its holder
// releases it, and 0 can't be taken at all.
TEST(MidiUniqueIds, AnIdIsHeldByOneDestinationAtATime) {
    const int32_t first = QN::TakeNewMidiUniqueId();
    const int32_t second = QN::TakeNewMidiUniqueId();
    EXPECT_NE(first, 0);
    EXPECT_NE(first, second);
    EXPECT_FALSE(QN::TakeMidiUniqueId(first));
    EXPECT_FALSE(QN::TakeMidiUniqueId(0));
    QN::ReleaseMidiUniqueId(first);
    EXPECT_TRUE(QN::TakeMidiUniqueId(first));
    // Both are given back, so that later tests in this process do not find them taken.
    QN::ReleaseMidiUniqueId(first);
    QN::ReleaseMidiUniqueId(second);
}

TEST(midiDestination, SetUIDTakesAFreeIdAndKeepsItsOwnWhenTheIdIsTaken) {
    midiDestination a("Tidelock Test Ids A");
    midiDestination b("Tidelock Test Ids B");
    const int32_t aId = a.GetUID();
    const int32_t bId = b.GetUID();
    EXPECT_NE(aId, bId);

    // The id is already marked as taken, by this very destination. Setting it again must not be
    // treated as a clash that loses it.
    a.SetUID(aId);
    EXPECT_EQ(a.GetUID(), aId) << "its own id is kept";
    a.SetUID(bId);
    EXPECT_EQ(a.GetUID(), aId) << "another destination's id is not taken";

    // Starts at 1 because 0 is no valid id. With two ids to avoid, the search ends at 3 at the
    // latest.
    int32_t freeId = 1;
    while (freeId == aId || freeId == bId)
        ++freeId;
    a.SetUID(freeId);
    EXPECT_EQ(a.GetUID(), freeId) << "a free id is taken";
    // Taking a new id must also release the old one, or this call would leave b with the id it
    // had.
    b.SetUID(aId);
    EXPECT_EQ(b.GetUID(), aId) << "the id given up is free again";
}

// Without a server to answer, no port is made and nothing is left behind (RtMidi's JACK ports
// leak what they made when they find no server; the leak check at exit sees it).
TEST(midiDestination, NoServerToAnswerMeansNoPortAndNothingLeft) {
    if (std::string(QN::MidiSystemName()) != "JACK")
        GTEST_SKIP() << "this machine's MIDI service is the ALSA sequencer";
    // The process id makes a server name that nothing on the machine is expected to answer to.
    const std::string none = "tidelock-no-server-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
    {
        midiDestination destination("Tidelock Test No Server");
        // A missing server is an ordinary state and no exception: the object can still be used, it
        // has no port and no packets, and it does hold an id.
        EXPECT_FALSE(destination.HasPort());
        EXPECT_FALSE(destination.HasPacket());
        EXPECT_NE(destination.GetUID(), 0) << "the id does not need a port";
    }
    EXPECT_FALSE(QN::MidiSystemAvailable());
    // Listing gives an empty result as well, so callers need no separate check before they go
    // through the names.
    EXPECT_TRUE(QN::MidiDestinationNames().empty());
}

// ---- The sender without a MIDI service ----

TEST(MIDISenderQueue, HoldsSixtyThreeMessagesInOrderThenReportsOverflow) {
    QN::MIDISender::MessageQueue queue;
    EXPECT_EQ(queue.Read(), nullptr);
    // The index goes into both the time stamp and the first data byte, so the reads below can
    // check order and content together.
    for (int i = 0; i < 63; ++i) {
        QN::MIDISender::Message message;
        message.timeStamp = static_cast<uint64_t>(i);
        message.length = 1;
        message.data[0] = static_cast<uint8_t>(i);
        ASSERT_TRUE(queue.Write(message)) << i;
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(queue.Write(QN::MIDISender::Message()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MIDISender::MessageQueue::Write() overflow\n");
    // All 63 must still be there and unchanged after the refused write.
    for (int i = 0; i < 63; ++i) {
        const QN::MIDISender::Message* message = queue.Read();
        ASSERT_NE(message, nullptr) << i;
        EXPECT_EQ(message->timeStamp, static_cast<uint64_t>(i));
        EXPECT_EQ(message->data[0], i);
    }
    EXPECT_EQ(queue.Read(), nullptr);
    EXPECT_TRUE(queue.Write(QN::MIDISender::Message()));
}

TEST(MIDISender, TaskLifecycleTexts) {
    QN::MIDISender sender;
    testing::internal::CaptureStdout();
    sender.DestroyTask();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "DestroyTask without CreateTask does nothing";

    sender.CreateTask();
    testing::internal::CaptureStdout();
    // The second call warns and returns; the task made by the first one stays, and one
    // DestroyTask() is enough to end it.
    sender.CreateTask();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: Attempt to recreate MIDI task\n");
    testing::internal::CaptureStdout();
    sender.DestroyTask();
    // Destroying twice is allowed and silent, so clean-up code may call it without knowing the
    // state.
    sender.DestroyTask();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// ---- Real ports on the MIDI service ----

class MidiService : public testing::Test {
protected:
    void SetUp() override {
        // Asked once per process and remembered, as each question means trying to reach the
        // service.
        static const bool available = QN::MidiSystemAvailable();
        if (!available)
            GTEST_SKIP() << "no MIDI service: no ALSA sequencer (/dev/snd/seq) and no JACK server reachable. "
                            "Start one (jackd --no-realtime -d dummy; set JACK_DEFAULT_SERVER for a named "
                            "server) or run scripts/test, which does.";
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep ports of parallel runs and of other tests apart.
        // That matters because a port left by someone else would change the number a new
        // destination gets.
        mBase = std::string("Tidelock Test ") + std::to_string(getpid()) + " " + info->name();
    }

    // Turns a port name into the full name under which the service lists it, which is what
    // connecting needs. An empty string means that it is not listed.
    static std::string Listed(const std::string& port) { return TLTest::ListedDestination(port); }

    // Takes packets until count have come or 10 s have passed.
    static Packets Receive(midiDestination& destination, size_t count,
                           std::chrono::steady_clock::duration wait = std::chrono::seconds(10)) {
        Packets packets;
        // The steady clock is not moved by changes of the system time, so the wait keeps its
        // length.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (packets.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (!destination.HasPacket()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            Bytes bytes;
            destination.GetPacket(bytes);
            packets.push_back(bytes);
        }
        // May hold fewer packets than asked for after a timeout. The callers compare the content,
        // so a shortfall shows up there.
        return packets;
    }

    std::string mBase; // a name no other test process uses
};

TEST_F(MidiService, ANewDestinationIsNumberedAfterTheLargestPresent) {
    static void (*const ignore)(const uint8_t*, size_t, void*) = [](const uint8_t*, size_t, void*) {};
    // Ports of another client, as another application would have them.
    QN::MidiVirtualInput one, three;
    ASSERT_TRUE(one.Open("midi_test", mBase + " 1", ignore, nullptr));
    ASSERT_TRUE(three.Open("midi_test", mBase + " 3", ignore, nullptr));

    midiDestination destination(mBase.c_str());
    EXPECT_EQ(destination.PortName(), mBase + " 4");
    ASSERT_TRUE(destination.HasPort());
    // Looks the port up at the service itself, so the name is known to be visible to other
    // programs and not just stored in the object.
    EXPECT_NE(Listed(mBase + " 4"), "");
}

TEST_F(MidiService, MidiFromAnotherClientReachesGetPacket) {
    midiDestination destination(mBase.c_str());
    ASSERT_TRUE(destination.HasPort());
    const std::string listed = Listed(destination.PortName());
    ASSERT_NE(listed, "");

    QN::MidiOutput output;
    ASSERT_TRUE(output.Create("midi_test"));
    ASSERT_TRUE(output.Connect("out", listed));
    // A SysEx between two short messages shows that the real path keeps both the order and the
    // borders of the messages.
    const Packets sent = {{0x90, 0x3C, 0x40}, {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7}, {0xB0, 0x07, 0x64}};
    for (const Bytes& message : sent)
        ASSERT_TRUE(output.Send(message.data(), message.size()));
    EXPECT_EQ(Hex(Receive(destination, sent.size())), Hex(sent));
}

TEST_F(MidiService, SenderMessagesReachTheDestinationNamedExactly) {
    midiDestination destination(mBase.c_str());
    ASSERT_TRUE(destination.HasPort());
    const std::string listed = Listed(destination.PortName());
    ASSERT_NE(listed, "");

    QN::MIDISender sender;
    sender.CreateTask();
    const uint8_t dropped[] = {0x90, 0x01, 0x01};
    // Without a destination, and with a name that only starts like one, nothing is queued.
    sender.Send(0, 3, dropped);
    // Without its last character the name is still a prefix of the listed one. Matching by prefix
    // would connect here, and the message would then arrive ahead of the expected ones.
    sender.SetMIDIEndpoint(listed.substr(0, listed.size() - 1));
    sender.Send(0, 3, dropped);

    const uint8_t six[] = {0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00};
    const uint8_t controller[] = {0xB0, 0x07, 0x64};
    // A message carries at most four bytes, so the six handed over are cut to 90 3C 40 80; the
    // rest is dropped and not sent as a second message.
    const Packets expected = {{0x90, 0x3C, 0x40, 0x80}, {0xB0, 0x07, 0x64}};
    // A server busy with other clients' ports may miss the first listing or connection; the
    // sender tries again with the next message, so the pair is sent until it arrives.
    Packets received;
    // Stops at the first attempt that receives anything, so a pair that arrived is not sent again.
    // Five attempts of two seconds each bound the wait.
    for (int attempt = 0; attempt < 5 && received.empty(); ++attempt) {
        sender.SetMIDIEndpoint(listed);
        sender.Send(0, 6, six);
        sender.Send(0, 3, controller);
        received = Receive(destination, expected.size(), std::chrono::seconds(2));
    }
    // The comparison covers the whole sequence, so it also shows that neither of the two earlier
    // messages was kept and sent later.
    EXPECT_EQ(Hex(received), Hex(expected));
    sender.DestroyTask();
}

} // namespace
