// Serial MIDI on gates: bit timing at every supported rate for both controllers, read back by an
// independent 31250-baud receiver; the queue limit, the stream cap and the idle cases.
#include "plugins/expander/MidiOutQueue.h"
#include "plugins/expander/MidiOutStreams.h"
#include "plugins/expander/SerialTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace QndlTidelockExpander;

namespace {

struct Rate {
    double hz;
    int rateClass;
};
const Rate kRates[] = {{44100, 1}, {48000, 2}, {88200, 3}, {96000, 4}, {176400, 5}, {192000, 6}};

// A MIDI receiver as a module would be: the line is at logical 0 while the gate is set; after a
// falling edge it reads each of the ten bits at its centre at 31250 baud.
std::vector<int> Receive(const std::vector<bool>& gate, double rate, int& framingErrors) {
    std::vector<int> bytes;
    framingErrors = 0;
    const double samplesPerBit = rate / 31250.0;
    auto level = [&](double t) {
        const size_t n = static_cast<size_t>(std::floor(t));
        return n < gate.size() && gate[n] ? 0 : 1;
    };
    size_t n = 0;
    while (n < gate.size()) {
        if (!gate[n]) {
            ++n;
            continue;
        }
        const double start = static_cast<double>(n);
        if (level(start + 0.5 * samplesPerBit) != 0) {
            ++framingErrors;  // glitch shorter than half a bit
            ++n;
            continue;
        }
        int value = 0;
        for (int i = 0; i < 8; ++i)
            value |= level(start + (1.5 + i) * samplesPerBit) << i;
        const double stopCentre = start + 9.5 * samplesPerBit;
        if (level(stopCentre) != 1)
            ++framingErrors;
        bytes.push_back(value);
        n = static_cast<size_t>(std::floor(stopCentre)) + 1;
    }
    return bytes;
}

MidiOutSettings Settings(SerialTiming timing, int rateClass, int firstGate = 0, int polyphony = 0) {
    MidiOutSettings s;
    s.timing = timing;
    s.gateCount = timing == SerialTiming::kCorvel ? 48 : 40;
    s.firstGate = firstGate;
    s.polyphony = polyphony;
    s.rateClass = rateClass;
    return s;
}

bool GateBit(const uint8_t* bytes, int gate) { return (bytes[gate >> 3] >> (gate & 7)) & 1; }

TEST(SerialTiming, RateClasses) {
    const struct {
        double rate;
        int rateClass;
    } cases[] = {{44100, 1}, {48000, 2}, {88200, 3}, {96000, 4}, {176400, 5}, {192000, 6}, {32000, 0},
                 {44100.001, 1}, {44101, 0}, {0, 0}, {-48000, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {1e300, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RateClass(c.rate), c.rateClass) << c.rate;
}

// Samples per serial position (start, bits 0..7, stop and the idle before the end step) and the
// end step's phase value, per rate class.
TEST(SerialTiming, SamplesPerPosition) {
    struct Row {
        SerialTiming timing;
        int rateClass;
        int samples[10];
        int end;
    };
    const Row rows[] = {
        {SerialTiming::kHalvard, 1, {1, 2, 1, 2, 1, 2, 1, 1, 2, 1}, 15},
        {SerialTiming::kHalvard, 2, {2, 1, 2, 1, 2, 1, 2, 1, 2, 1}, 16},
        {SerialTiming::kHalvard, 3, {3, 3, 3, 2, 3, 3, 3, 3, 2, 3}, 29},
        {SerialTiming::kHalvard, 4, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 31},
        {SerialTiming::kHalvard, 5, {6, 5, 6, 6, 5, 6, 5, 6, 6, 6}, 58},
        {SerialTiming::kHalvard, 6, {6, 6, 6, 7, 6, 6, 6, 6, 6, 6}, 62},
        {SerialTiming::kCorvel, 1, {1, 2, 1, 2, 1, 2, 1, 1, 2, 1}, 15},
        {SerialTiming::kCorvel, 2, {2, 1, 2, 1, 2, 1, 2, 1, 2, 1}, 16},
        {SerialTiming::kCorvel, 3, {2, 4, 2, 4, 2, 4, 2, 2, 4, 3}, 30},
        {SerialTiming::kCorvel, 4, {4, 2, 4, 2, 4, 2, 4, 2, 4, 3}, 32},
        {SerialTiming::kCorvel, 5, {4, 8, 4, 8, 4, 8, 4, 4, 8, 7}, 60},
        {SerialTiming::kCorvel, 6, {8, 4, 8, 4, 8, 4, 8, 4, 8, 7}, 64},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(EndPhase(row.timing, row.rateClass), row.end);
        int counted[11] = {};
        int last = -1;
        for (int p = 1; p <= row.end; ++p) {
            const int position = PositionAt(row.timing, row.rateClass, p);
            EXPECT_GE(position, last) << row.rateClass << " p " << p;
            last = position;
            ++counted[position];
        }
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(counted[i], row.samples[i]) << static_cast<int>(row.timing) << " class " << row.rateClass << " position " << i;
        EXPECT_EQ(counted[kEndStep], 1);
        EXPECT_EQ(PositionAt(row.timing, row.rateClass, row.end), kEndStep);
    }
    EXPECT_EQ(EndPhase(SerialTiming::kHalvard, 0), 0);
}

TEST(MidiOutStreams, ByteOnFirstGateAt44100) {
    auto streams = std::make_unique<MidiOutStreams>();
    streams->Reset();
    streams->Configure(Settings(SerialTiming::kHalvard, 1));
    ASSERT_TRUE(streams->AppendMIDI1(0x90, 0));
    EXPECT_EQ(streams->Phase(0), 1);
    // start; bits 0,0,0,0,1,0,0,1 over 2,1,2,1,2,1,1,2 samples; stop; end step.
    const bool expected[15] = {1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0};
    for (int i = 0; i < 15; ++i) {
        uint8_t bytes[6] = {};
        streams->WriteSample(bytes);
        EXPECT_EQ(GateBit(bytes, 0), expected[i]) << i;
        EXPECT_EQ(bytes[0] & ~1, 0);
    }
    EXPECT_EQ(streams->Count(0), 0);
    EXPECT_EQ(streams->Phase(0), 0);
}

// Random runs on several streams at once, each read back from its own gate.
TEST(MidiOutStreams, ReceiverReadsRandomRunsAtEveryRate) {
    auto streams = std::make_unique<MidiOutStreams>();
    std::mt19937 random(7);
    for (SerialTiming timing : {SerialTiming::kHalvard, SerialTiming::kCorvel}) {
        for (const Rate& rate : kRates) {
            const int firstGate = 5;
            const int polyphony = 2;  // three streams
            streams->Reset();
            streams->Configure(Settings(timing, rate.rateClass, firstGate, polyphony));
            ASSERT_EQ(streams->StreamsInUse(), 3);
            std::vector<int> sent[3];
            for (int s = 0; s < 3; ++s) {
                for (int i = 0; i < 40; ++i) {
                    const uint8_t b = static_cast<uint8_t>(random());
                    ASSERT_TRUE(streams->AppendMIDI1(b, s));
                    sent[s].push_back(b);
                }
            }
            std::vector<bool> gates[3];
            for (int n = 0; n < 40 * 70; ++n) {
                uint8_t bytes[6] = {};
                streams->WriteSample(bytes);
                for (int s = 0; s < 3; ++s)
                    gates[s].push_back(GateBit(bytes, firstGate + s));
            }
            for (int s = 0; s < 3; ++s) {
                int framingErrors = 0;
                EXPECT_EQ(Receive(gates[s], rate.hz, framingErrors), sent[s])
                    << static_cast<int>(timing) << " " << rate.hz << " stream " << s;
                EXPECT_EQ(framingErrors, 0);
                EXPECT_EQ(streams->Count(s), 0);
            }
        }
    }
}

TEST(MidiOutStreams, MessagesToAllStreamsAndRuns) {
    auto streams = std::make_unique<MidiOutStreams>();
    streams->Reset();
    streams->Configure(Settings(SerialTiming::kCorvel, 2, 0, 3));
    EXPECT_TRUE(streams->AppendMIDI3(0x90, 60, 100));
    EXPECT_TRUE(streams->AppendMIDI2(0xC0, 5));
    EXPECT_TRUE(streams->AppendMIDI1(0xF8));
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(streams->Count(s), 6);
    EXPECT_EQ(streams->Count(4), 0);
    const uint8_t run[5] = {0xF0, 1, 2, 3, 0xF7};
    EXPECT_TRUE(streams->AppendRun(run, 5));
    EXPECT_EQ(streams->Count(0), 11);
    EXPECT_EQ(streams->Count(1), 6);
}

// With "MIDI Out Output" at "Gates 5/7", three streams asked for in the Halvard layout: only
// gates 38 and 39 exist, so two streams send and the third takes nothing.
TEST(MidiOutStreams, StreamsAreCappedAtTheGatesLeft) {
    auto streams = std::make_unique<MidiOutStreams>();
    streams->Reset();
    streams->Configure(Settings(SerialTiming::kHalvard, 1, 38, 2));
    EXPECT_EQ(streams->StreamsInUse(), 2);
    EXPECT_TRUE(streams->AppendMIDI1(0x00, 0));
    EXPECT_TRUE(streams->AppendMIDI1(0xFF, 1));
    EXPECT_FALSE(streams->AppendMIDI1(0x00, 2));
    EXPECT_TRUE(streams->AppendMIDI1(0xF8));  // to the two streams in use
    EXPECT_EQ(streams->Count(0), 2);
    EXPECT_EQ(streams->Count(1), 2);
    EXPECT_EQ(streams->Count(2), 0);
    uint8_t bytes[6] = {};
    streams->WriteSample(bytes);  // both start bits
    EXPECT_EQ(bytes[4], 0xC0);
    streams->Configure(Settings(SerialTiming::kCorvel, 1, 47, 7));
    EXPECT_EQ(streams->StreamsInUse(), 1);
    streams->Configure(Settings(SerialTiming::kCorvel, 1, 99, 7));  // out of range: the last gate
    EXPECT_EQ(streams->StreamsInUse(), 1);
}

TEST(MidiOutStreams, QueueLimit) {
    auto streams = std::make_unique<MidiOutStreams>();
    streams->Reset();
    streams->Configure(Settings(SerialTiming::kHalvard, 2));
    std::vector<uint8_t> run(MidiOutStreams::kLimit - 2, 0x42);
    EXPECT_TRUE(streams->AppendRun(run.data(), run.size()));
    EXPECT_FALSE(streams->AppendMIDI3(0x90, 1, 2, 0));  // dropped whole
    EXPECT_EQ(streams->Count(0), static_cast<int32_t>(MidiOutStreams::kLimit - 2));
    EXPECT_TRUE(streams->AppendMIDI2(0x80, 1, 0));
    EXPECT_EQ(streams->Count(0), static_cast<int32_t>(MidiOutStreams::kLimit));
    EXPECT_FALSE(streams->AppendMIDI1(0xF8, 0));
    EXPECT_FALSE(streams->AppendRun(run.data(), 1));
}

// The ring hands bytes back in order across its wrap.
TEST(MidiOutQueue, OrderAcrossTheWrap) {
    auto queue = std::make_unique<MidiOutQueue>();
    uint32_t pushed = 0, popped = 0, wrong = 0;
    for (size_t i = 0; i < MidiOutQueue::kLimit; ++i)
        queue->Push(static_cast<uint8_t>(pushed++ * 7));
    EXPECT_FALSE(queue->Fits(1));
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < MidiOutQueue::kLimit / 2 + 3; ++i) {
            wrong += queue->Front() != static_cast<uint8_t>(popped++ * 7);
            queue->PopFront();
        }
        while (queue->Fits(1))
            queue->Push(static_cast<uint8_t>(pushed++ * 7));
    }
    while (!queue->Empty()) {
        wrong += queue->Front() != static_cast<uint8_t>(popped++ * 7);
        queue->PopFront();
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(popped, pushed);
}

// No serial timing at this rate, a test pattern, or the serial mute: the lines stay idle, the
// phases stay put, and nothing piles up to burst out later.
TEST(MidiOutStreams, IdleWithoutTimingOrUnderTestPattern) {
    auto streams = std::make_unique<MidiOutStreams>();
    struct Case {
        int rateClass;
        bool testPattern;
        bool mute;
        bool appendTaken;
    };
    const Case cases[] = {{0, false, false, false}, {2, true, false, false}, {2, false, true, true}};
    for (const Case& c : cases) {
        streams->Reset();
        streams->Configure(Settings(SerialTiming::kHalvard, 2));
        ASSERT_TRUE(streams->AppendMIDI1(0x55, 0));
        MidiOutSettings held = Settings(SerialTiming::kHalvard, c.rateClass);
        held.testPattern = c.testPattern;
        held.mute = c.mute;
        streams->Configure(held);
        EXPECT_EQ(streams->AppendMIDI1(0xF8, 0), c.appendTaken);
        uint32_t setGates = 0;
        for (int n = 0; n < 100000; ++n) {
            uint8_t bytes[6] = {};
            streams->WriteSample(bytes);
            setGates += bytes[0] != 0;
        }
        EXPECT_EQ(setGates, 0u);
        EXPECT_EQ(streams->Phase(0), 1);
        EXPECT_EQ(streams->Count(0), c.appendTaken ? 2 : 1);
    }
}

// A byte in flight at 192000 Hz meets the 44100 Hz timing beyond its end step: it starts again
// and the line is read correctly.
TEST(MidiOutStreams, RateChangeMidByteRestartsIt) {
    auto streams = std::make_unique<MidiOutStreams>();
    streams->Reset();
    streams->Configure(Settings(SerialTiming::kHalvard, 6));
    ASSERT_TRUE(streams->AppendMIDI2(0xA5, 0x3C, 0));
    for (int n = 0; n < 40; ++n) {
        uint8_t bytes[6] = {};
        streams->WriteSample(bytes);
    }
    streams->Configure(Settings(SerialTiming::kHalvard, 1));
    std::vector<bool> gate;
    for (int n = 0; n < 60; ++n) {
        uint8_t bytes[6] = {};
        streams->WriteSample(bytes);
        gate.push_back(GateBit(bytes, 0));
    }
    int framingErrors = 0;
    EXPECT_EQ(Receive(gate, 44100, framingErrors), (std::vector<int>{0xA5, 0x3C}));
    EXPECT_EQ(framingErrors, 0);
    EXPECT_EQ(streams->Count(0), 0);
}

} // namespace
