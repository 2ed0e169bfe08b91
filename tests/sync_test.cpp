// The Sync plug-in: clock pulses and run signal from the host transport, read back from its DC
// outputs as a host drives the object; the clock kernel alone over an hour of host blocks; the
// FSK tone and the expander frame targets of its output kernel.
#include "plugins/Sync/QndlTidelockSync.h"
#include "plugins/Sync/SyncClock.h"
#include "plugins/Sync/SyncOutputs.h"
#include "support/BlockRunner.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace QndlTidelockSync;

namespace {

constexpr double kRate = 48000.0;

// Samples at which a signal rises above 0.5 (from at or below it), and the lengths of its highs.
std::vector<int64_t> Rises(const std::vector<float>& x) {
    std::vector<int64_t> rises;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] > 0.5f && (i == 0 || !(x[i - 1] > 0.5f)))
            rises.push_back(static_cast<int64_t>(i));
    return rises;
}
int64_t HighLength(const std::vector<float>& x, int64_t from) {
    int64_t n = 0;
    while (from + n < static_cast<int64_t>(x.size()) && x[static_cast<size_t>(from + n)] > 0.5f)
        ++n;
    return n;
}

// The plug-in driven directly, with a host transport that moves on by each block's length:
// the left output carries the clock ("Output 1", 0/1), the right one the run signal ("Output 2").
class SyncRig {
public:
    explicit SyncRig(int32_t maxBlock = 512) : m_sync(new QndlTidelock(false)) {
        m_runner = std::make_unique<TLTest::BlockRunner>(m_sync, maxBlock, kRate);
        m_runner->processContext = &context;
        Set(kDINsyncType, kType24);
    }
    QndlTidelock& operator*() { return *m_sync; }
    void Set(int id, float plain) { m_sync->SetParameter(id, plain); }

    // The transport of the next block: playing from a position (quarters) at tempo (BPM).
    void Locate(double quarters) {
        m_position = quarters;
    }
    // Runs samples at the current position in blocks of block frames (the last one shorter); with
    // cuts, a note at each cut offset splits every block into MIDI slices.
    void Run(int64_t samples, int32_t block = 512, bool playing = true, const std::vector<int32_t>& cuts = {}) {
        while (samples > 0) {
            const int32_t frames = static_cast<int32_t>(samples < block ? samples : block);
            Fill(playing);
            for (int32_t cut : cuts)
                if (cut < frames)
                    m_runner->events.addNoteOn(cut, 0, 60, 0.5f);
            m_runner->Run(frames, {2}, {2}, 0.0f);
            for (int32_t i = 0; i < frames; ++i) {
                left.push_back(m_runner->outBuffers[0][static_cast<size_t>(i)]);
                right.push_back(m_runner->outBuffers[1][static_cast<size_t>(i)]);
            }
            if (playing)
                m_position += frames * tempo / (60.0 * kRate);
            samples -= frames;
        }
    }

    Vst::ProcessContext context{};
    double tempo = 120.0;
    int32_t numerator = 4;
    bool cycle = false;
    double cycleStart = 0.0, cycleEnd = 0.0;
    std::vector<float> left, right;

private:
    void Fill(bool playing) {
        context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid |
                        Vst::ProcessContext::kProjectTimeMusicValid | (playing ? Vst::ProcessContext::kPlaying : 0);
        if (cycle)
            context.state |= Vst::ProcessContext::kCycleValid | Vst::ProcessContext::kCycleActive;
        context.tempo = tempo;
        context.timeSigNumerator = numerator;
        context.timeSigDenominator = 4;
        context.projectTimeMusic = m_position;
        context.cycleStartMusic = cycleStart;
        context.cycleEndMusic = cycleEnd;
    }
    QndlTidelock* m_sync;  // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> m_runner;
    double m_position = 0.0;
};

// Expects rises exactly every spacing samples from first, each high for high samples.
void ExpectPulseTrain(const std::vector<float>& x, int64_t first, int64_t spacing, int64_t high) {
    const std::vector<int64_t> rises = Rises(x);
    ASSERT_FALSE(rises.empty());
    for (size_t n = 0; n < rises.size(); ++n) {
        const int64_t want = first + static_cast<int64_t>(n) * spacing;
        ASSERT_EQ(rises[n], want) << "pulse " << n;
        if (want + high < static_cast<int64_t>(x.size())) {
            ASSERT_EQ(HighLength(x, want), high) << "pulse " << n;
        }
    }
    EXPECT_EQ(static_cast<int64_t>(rises.size()), (static_cast<int64_t>(x.size()) - first + spacing - 1) / spacing);
}

// 24 pulses per quarter at 120 BPM and 48 kHz: 1000 samples per pulse.
TEST(Sync, PulsesEveryPeriodHighForHalfOfIt) {
    SyncRig rig;
    rig.Run(10000);
    ExpectPulseTrain(rig.left, 0, 1000, 500);
    for (float r : rig.right)
        ASSERT_EQ(r, 1.0f);  // "Run": on while playing
}

TEST(Sync, PulseRateFromTypeDivisorAndMultiplier) {
    struct Case {
        int type;
        float ppqn, divisor, multiplier;
        int64_t spacing;  // samples at 120 BPM: 24000 / pulses per quarter
    };
    const Case cases[] = {
        {kType24, 1, 0, 1, 1000},      {kType48, 1, 0, 1, 500},      {kType24, 1, 2, 3, 12000},  // "/4", x3: 2 per quarter
        {kTypeCustom, 96, 1, 1, 500},  {kTypeCustom, 5, 0, 1, 4800}, {kType48, 1, 6, 1, 32000},  // "/64": 0.75
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " spacing " + std::to_string(c.spacing));
        SyncRig rig;
        rig.Set(kDINsyncType, static_cast<float>(c.type));
        rig.Set(kPPQN, c.ppqn);
        rig.Set(kDivisor, c.divisor);
        rig.Set(kMultiplier, c.multiplier);
        rig.Run(c.spacing * 4 + 100);
        ExpectPulseTrain(rig.left, 0, c.spacing, c.spacing / 2);
    }
}

TEST(Sync, TriggerLengthSetsTheHighTime) {
    SyncRig rig;
    rig.Set(kTriggerLength, 1.0f);  // 48 samples at 48 kHz
    rig.Run(5000);
    ExpectPulseTrain(rig.left, 0, 1000, 48);
}

// "Swing" 60 of type "16" at 24 pulses per quarter: within each 12-pulse period the middle pulse
// comes at 7.2 pulses of time, the others in proportion on either side.
TEST(Sync, SwingMovesThePulsesOfEachPeriod) {
    SyncRig rig;
    rig.Set(kSwing, 60.0f);
    rig.Run(24000);
    const std::vector<int64_t> rises = Rises(rig.left);
    ASSERT_EQ(rises.size(), 24u);
    const double u = 0.6, q = 12.0;
    for (size_t t = 0; t < rises.size(); ++t) {
        const double r = std::fmod(static_cast<double>(t), q), f = r / q;
        const double g = f >= 0.5 ? 2.0 * (1.0 - f) * (u - 1.0) + 1.0 : u * 2.0 * f;
        EXPECT_NEAR(static_cast<double>(rises[t]), (static_cast<double>(t) - r + g * q) * 1000.0, 1.0) << t;
    }
    EXPECT_EQ(rises[6], 7200);
}

// "1st Delay" starts the very first pulse a quarter period late and a quarter period long;
// "Skip First Clock" only counts it. The run signal starts with it either way.
TEST(Sync, FirstPulseDelayedOrSkipped) {
    struct Case {
        int parameter;
        std::vector<int64_t> rises;
        int64_t firstHigh;
    };
    for (const Case& c : {Case{kFirstDelay, {250, 1000, 2000}, 250}, Case{kSkipFirstClock, {1000, 2000}, 500}}) {
        SCOPED_TRACE(c.parameter);
        SyncRig rig;
        rig.Set(c.parameter, 1.0f);
        rig.Run(2600);
        EXPECT_EQ(Rises(rig.left), c.rises);
        EXPECT_EQ(HighLength(rig.left, c.rises[0]), c.firstHigh);
        EXPECT_EQ(Rises(rig.right), std::vector<int64_t>{0});
    }
}

// The first pulse and the run signal wait for the bar line; a start on one begins at once.
TEST(Sync, StartWaitsForTheNextBarLine) {
    struct Case {
        double start;  // quarters, 4/4
        int64_t first;  // samples
    };
    for (const Case& c : {Case{0.5, 84000}, Case{4.0, 0}, Case{3.99, 240}}) {
        SCOPED_TRACE(c.start);
        SyncRig rig;
        rig.Locate(c.start);
        rig.Run(c.first + 3000);
        ExpectPulseTrain(rig.left, c.first, 1000, 500);
        EXPECT_EQ(Rises(rig.right), std::vector<int64_t>{c.first});
    }
}

TEST(Sync, RunSignalTypes) {
    constexpr int64_t kPlay = 3000, kStopped = 3000, kTrigger = 240;  // 5 ms
    struct Case {
        int type;
        std::vector<std::pair<int64_t, int64_t>> highs;  // [from, to) samples
    };
    const Case cases[] = {
        {kRunLevel, {{0, kPlay}}},
        {kRunStart, {{0, kTrigger}}},
        {kRunStartStop, {{0, kTrigger}, {kPlay, kPlay + kTrigger}}},
        {kRunStop, {{kPlay, kPlay + kTrigger}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SyncRig rig;
        rig.Set(kRunSignalType, static_cast<float>(c.type));
        rig.Run(kPlay);
        rig.Run(kStopped, 512, false);
        for (int64_t i = 0; i < kPlay + kStopped; ++i) {
            bool on = false;
            for (const auto& h : c.highs)
                on = on || (i >= h.first && i < h.second);
            ASSERT_EQ(rig.right[static_cast<size_t>(i)], on ? 1.0f : 0.0f) << i;
        }
        // The clock stops with the transport.
        for (int64_t i = kPlay; i < kPlay + kStopped; ++i)
            ASSERT_EQ(rig.left[static_cast<size_t>(i)], 0.0f) << i;
    }
}

// "Run Beats" 4 of "1/4" at 24 pulses per quarter: a run trigger with the start and with every
// pulse whose index is a multiple of 96, once a bar.
TEST(Sync, RunBeatsTriggerOnceABar) {
    SyncRig rig;
    rig.Set(kRunSignalType, kRunStart);
    rig.Set(kRunBeats, 4.0f);
    rig.Run(3 * 96000 + 1000, 4096);
    EXPECT_EQ(Rises(rig.right), (std::vector<int64_t>{0, 96000, 192000, 288000}));
    EXPECT_EQ(HighLength(rig.right, 96000), 240);
}

// A late block (the host's position jumped on by a pulse and a half): the pulses it skipped are
// made up by a double pulse at once (high, low, high, low in quarter and eighth periods of the
// time to the next pulse), and the clock is back on the grid at the next pulse.
TEST(Sync, LateBlockIsMadeUpByADoublePulse) {
    SyncRig rig;
    rig.Run(2000, 500);
    rig.Locate(3500.0 / 24000.0);  // pulses 2 (at 2000) and 3 (at 3000) were never rendered
    rig.Run(4000, 500);
    const std::vector<int64_t> rises = Rises(rig.left);
    EXPECT_EQ(rises, (std::vector<int64_t>{0, 1000, 2000, 2250, 2500, 3500, 4500, 5500}));
    // In output samples: 2000 is host sample 3500; the next pulse (4) is 500 samples on.
    EXPECT_EQ(HighLength(rig.left, 2000), 125);
    EXPECT_EQ(HighLength(rig.left, 2250), 125);
    EXPECT_EQ(HighLength(rig.left, 2500), 500);
    EXPECT_EQ((*rig).Clock().PulseCounter(), 7);  // pulses 0 .. 7 counted, none lost
}

// Pulse times count from the block's start whatever cuts the block: MIDI items between slices,
// and blocks longer than the largest one announced, rendered in pieces.
TEST(Sync, SlicesAndPiecesGiveTheSamePulsesAsWholeBlocks) {
    struct Case {
        const char* what;
        int32_t block;
        std::vector<int32_t> cuts;
    };
    const Case cases[] = {
        {"whole blocks", 512, {}},
        {"MIDI slices", 512, {1, 100, 333, 334, 511}},
        {"pieces", 4096, {}},
        {"pieces and slices", 4096, {7, 600, 1999, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncRig rig(512);
        rig.Set(kDINsyncType, kTypeCustom);
        rig.Set(kPPQN, 7.0f);  // 3428.57 samples per pulse: pulses fall anywhere in a block
        rig.Set(kTriggerLength, 10.0f);
        rig.Run(200000, c.block, true, c.cuts);
        const std::vector<int64_t> rises = Rises(rig.left);
        ASSERT_EQ(rises.size(), 59u);
        for (size_t n = 0; n < rises.size(); ++n) {
            const int64_t want = static_cast<int64_t>(std::floor(n * 24000.0 / 7.0 + 0.5));
            ASSERT_EQ(rises[n], want) << "pulse " << n;
            ASSERT_EQ(HighLength(rig.left, want), 480) << "pulse " << n;
        }
    }
}

// A host loop back to the cycle's start keeps the count going without a gap or a double pulse; a
// host that sends one position twice has not looped.
TEST(Sync, LoopBackKeepsTheCountAndARepeatedPositionIsNoLoop) {
    SyncRig rig;
    rig.cycle = true;
    rig.cycleEnd = 4.0;  // 96 pulses
    rig.Run(96000, 500);
    rig.Locate(0.0);
    rig.Run(48000, 500);
    ExpectPulseTrain(rig.left, 0, 1000, 500);
    EXPECT_EQ((*rig).Clock().PulseCounter(), 143 - 96);

    SyncRig repeat;
    repeat.cycle = true;
    repeat.cycleEnd = 4.0;
    repeat.Run(2000, 500);
    repeat.Locate(1500.0 / 24000.0);  // the last block's position again
    repeat.Run(3500, 500);
    const std::vector<int64_t> rises = Rises(repeat.left);
    EXPECT_EQ(rises, (std::vector<int64_t>{0, 1000, 2500, 3500, 4500}));
    EXPECT_EQ((*repeat).Clock().PulseCounter(), 4);
}

// A start before the song's first bar counts pulses the same way as one after it: with 1.5
// pulses per quarter in 3/4 (16000 samples each), the pulse at or before the next bar line is
// due at once, the next one 0.8 pulses on.
TEST(Sync, PositionsBeforeTheSongStartAreFloored) {
    for (const double start : {-3.2, 2.8}) {
        SCOPED_TRACE(start);
        SyncRig rig;
        rig.numerator = 3;
        rig.Set(kDINsyncType, kTypeCustom);
        rig.Set(kPPQN, 3.0f);
        rig.Set(kDivisor, 1.0f);
        rig.Locate(start);
        rig.Run(50000);
        EXPECT_EQ(Rises(rig.left), (std::vector<int64_t>{0, 12800, 28800, 44800}));
        EXPECT_EQ(HighLength(rig.left, 0), 6400);
    }
}

// Transport values no host should send: the outputs stay finite and the clock recovers.
TEST(Sync, ExtremeTransportValuesAreSurvived) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double tempo, position, cycleEnd;
    };
    const Case cases[] = {{1e12, 0, 4},  {120, 1e300, 4}, {120, -1e300, 4}, {nan, nan, nan},
                          {inf, -inf, inf}, {1e-300, 1e15, -1}, {-120, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tempo) + " " + std::to_string(c.position));
        SyncRig rig;
        rig.Set(kDINsyncType, kType48);
        rig.cycle = true;
        rig.cycleEnd = c.cycleEnd;
        rig.tempo = c.tempo;
        rig.Locate(c.position);
        rig.Run(2048, 256);
        rig.Locate(c.position);
        rig.Run(1024, 64);
        for (size_t i = 0; i < rig.left.size(); ++i)
            ASSERT_TRUE(std::isfinite(rig.left[i]) && std::isfinite(rig.right[i])) << i;
    }
}

// ---------------------------------------------------------------------------------------------
// The clock kernel alone

// One simulated hour at 97.3 BPM in blocks of 1 to 4096 samples, each block's position taken from
// the host's sample count: every pulse starts within one sample of its exact time, none is
// lost and none doubled.
TEST(SyncClock, AnHourAt97Point3BpmKeepsToTheGrid) {
    constexpr double kTempo = 97.3;
    constexpr int64_t kHour = static_cast<int64_t>(kRate) * 3600;
    const double samplesPerPulse = 60.0 * kRate / (kTempo * 24.0);  // exact grid, 1233.30 samples
    SyncTiming timing;
    timing.clockOn = true;
    timing.pulsesPerQuarter = 24.0;
    SyncClock clock;
    QndlTidelockExpander::TransportReading transport;
    transport.tempo = kTempo;
    transport.numerator = 4;
    transport.denominator = 4;

    uint32_t noise = 12345;
    int64_t sample = 0;
    int64_t pulses = 0;
    double worst = 0.0;
    bool high = false;
    bool failed = false;
    while (sample < kHour && !failed) {
        noise = noise * 1664525u + 1013904223u;
        uint32_t frames = 1 + (noise >> 8) % 4096;
        if (sample + frames > kHour)
            frames = static_cast<uint32_t>(kHour - sample);
        transport.position = static_cast<double>(sample) * kTempo / (60.0 * kRate);
        clock.ReadTransport(transport, timing, frames);
        // Every block also cut in two at a varying point, as a MIDI item would.
        const uint32_t cut = frames > 1 ? (noise >> 4) % frames : frames;
        uint32_t done = 0;
        for (const uint32_t part : {cut, frames - cut}) {
            if (part == 0)
                continue;
            clock.Render(timing, static_cast<float>(kRate), part, [&](uint32_t offset, uint32_t, bool clockHigh, bool) {
                if (clockHigh && !high) {
                    const double at = static_cast<double>(sample + done + offset);
                    const double exact = static_cast<double>(pulses) * samplesPerPulse;
                    const double error = std::fabs(at - exact);
                    worst = error > worst ? error : worst;
                    if (error > 1.0 && !failed)
                        ADD_FAILURE() << "pulse " << pulses << " starts at " << at << ", exactly " << exact;
                    failed = failed || error > 1.0;
                    ++pulses;
                }
                high = clockHigh;
            });
            done += part;
        }
        sample += frames;
    }
    EXPECT_EQ(pulses, static_cast<int64_t>(std::ceil(static_cast<double>(kHour) / samplesPerPulse)));
    RecordProperty("worst_pulse_error_samples", std::to_string(worst));
    std::printf("worst pulse start error over the hour: %.4f samples\n", worst);
}

// ---------------------------------------------------------------------------------------------
// The output kernel

constexpr float kCatA = QndlTidelockExpander::kCatAScale;

int32_t Word(float sample) { return static_cast<int32_t>(std::lround(static_cast<double>(sample) * kCatA)) & 0xFFFFFF; }

// Byte n (1..6) of a frame in the layout of mode.
int FrameByte(int mode, float left, float right, int n) {
    const int32_t l = Word(left), r = Word(right);
    if (mode == kModeCorvel)
        return ((n <= 3 ? l : r) >> (8 * (2 - (n - 1) % 3))) & 0xFF;
    switch (n) {
    case 1: return (l >> 16) & 0xFF;
    case 2: return (l >> 8) & 0xFF;
    case 3: return (r >> 16) & 0xFF;
    case 4: return (r >> 8) & 0xFF;
    case 5: return (l & 0xF0) | ((r >> 4) & 0x0F);
    default: return 0;
    }
}

struct FrameRender {
    std::vector<float> left, right;
};
FrameRender RenderOutputs(SyncOutputs& outputs, const SyncOutputSettings& s, bool clockHigh, bool run, uint32_t frames,
                          float inLeft = 0.0f, float inRight = 0.0f) {
    std::vector<float> inL(frames, inLeft), inR(frames, inRight);
    FrameRender r{std::vector<float>(frames), std::vector<float>(frames)};
    outputs.Render(s, clockHigh, run, static_cast<float>(kRate), inL.data(), inR.data(), r.left.data(), r.right.data(),
                   frames);
    return r;
}

// The frame targets: which byte or bit each target drives in each layout, with the clock low,
// the clock high, and the run level on.
TEST(SyncOutputs, FrameTargets) {
    struct Case {
        const char* what;
        int mode;
        int clockTarget, runTarget;
        float clockLow, clockHigh, runLow;
        bool mute;
        int byte;       // 1..6
        int values[3];  // clock low, clock high, run on
    };
    const Case cases[] = {
        {"Halvard gates 1/1 and 1/2", kModeHalvard, 7, 8, 0, 1, 0, false, 1, {0, 1, 2}},
        {"Halvard clock on Output 3 from -1", kModeHalvard, 3, 0, -1, 1, 0, false, 3, {0, 255, 0}},
        {"Corvel run on gates 6/8", kModeCorvel, 0, 54, 0, 1, 0, false, 6, {0, 0, 128}},
        {"Halvard has no gates 6/8", kModeHalvard, 0, 54, 0, 1, 0, false, 5, {0, 0, 0}},
        {"Corvel clock on Output 6", kModeCorvel, 6, 0, 0, 1, 0, false, 6, {0, 255, 0}},
        {"Halvard clock on Output 6: no sixth byte", kModeHalvard, 6, 0, 0, 1, 0, false, 5, {0, 0, 0}},
        {"reversed gate: Clock Low above High", kModeCorvel, 16, 0, 1, -1, 0, false, 2, {2, 0, 2}},
        {"muted clock", kModeHalvard, 7, 0, 0, 1, 0, true, 1, {0, 0, 0}},
        {"run wins a byte both name", kModeCorvel, 4, 4, 0, 1, -1, false, 4, {0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncOutputSettings s;
        s.mode = c.mode;
        s.clockOn = true;
        s.clockTarget = c.clockTarget;
        s.runTarget = c.runTarget;
        s.clockLow = c.clockLow;
        s.clockHigh = c.clockHigh;
        s.runLow = c.runLow;
        s.muteClocks = c.mute;
        SyncOutputs outputs;
        const bool states[3][2] = {{false, false}, {true, false}, {false, true}};
        for (int k = 0; k < 3; ++k) {
            const FrameRender r = RenderOutputs(outputs, s, states[k][0], states[k][1], 8);
            EXPECT_EQ(FrameByte(c.mode, r.left[7], r.right[7], c.byte), c.values[k]) << "render " << k;
            EXPECT_EQ(outputs.LastBytes()[c.byte - 1], c.values[k]) << "render " << k;
        }
    }
}

// The inputs are chained through as thru words OR-ed into the frame; in mode "Off" they are added
// to the levels, and with "DINsync Type" "Off" they pass alone.
TEST(SyncOutputs, InputsChainThroughEveryMode) {
    SyncOutputSettings s;
    s.clockOn = true;
    s.clockTarget = 7;  // "Gates 1/1"
    s.runTarget = 0;
    s.mode = kModeHalvard;
    SyncOutputs outputs;
    const float thru = 0x000400 / kCatA;  // bit 10: byte 2, bit 2
    const FrameRender frame = RenderOutputs(outputs, s, true, false, 4, thru, 0.0f);
    EXPECT_EQ(Word(frame.left[3]), 0x010400);
    s.mode = kModeDC;
    s.clockTarget = 1;
    s.runTarget = 2;
    const FrameRender dc = RenderOutputs(outputs, s, true, true, 4, 0.25f, -0.5f);
    EXPECT_EQ(dc.left[3], 1.25f);
    EXPECT_EQ(dc.right[3], 0.5f);
    s.clockOn = false;
    const FrameRender off = RenderOutputs(outputs, s, true, true, 4, 0.25f, -0.5f);
    EXPECT_EQ(off.left[3], 0.25f);
    EXPECT_EQ(off.right[3], -0.5f);
}

// Upward crossings of mid in x, and the spacing of each from the one before.
std::vector<int64_t> CrossingSpacings(const std::vector<float>& x, float mid, size_t from, size_t to) {
    std::vector<int64_t> spacings;
    int64_t last = -1;
    for (size_t i = from + 1; i < to; ++i)
        if (x[i - 1] < mid && x[i] >= mid) {
            if (last >= 0)
                spacings.push_back(static_cast<int64_t>(i) - last);
            last = static_cast<int64_t>(i);
        }
    return spacings;
}

// The "FSK Tape Sync" preset, playing at 120 BPM: the left output is a sine between -1 and 1 of
// 1200 Hz (40 samples a cycle at 48 kHz), 2400 Hz (20 samples) while a pulse is high; the right
// output is the right input.
TEST(Sync, FskTapeSyncPreset) {
    SyncRig rig;
    for (int id = 0; id < kParameterCount; ++id)
        rig.Set(id, qnPresets[1].values[id]);
    rig.Run(6000);
    // Pulses high over [0, 500), [1000, 1500) ...: whole cycles inside each part.
    for (const auto& [from, to, period] : {std::tuple<size_t, size_t, int64_t>{20, 480, 20},
                                           std::tuple<size_t, size_t, int64_t>{520, 980, 40},
                                           std::tuple<size_t, size_t, int64_t>{5020, 5480, 20}}) {
        SCOPED_TRACE(from);
        const std::vector<int64_t> spacings = CrossingSpacings(rig.left, 0.0f, from, to);
        ASSERT_GE(spacings.size(), 8u);
        for (int64_t d : spacings)
            EXPECT_NEAR(static_cast<double>(d), static_cast<double>(period), 1.0);
    }
    float lowest = 2, highest = -2;
    for (float v : rig.left) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_NEAR(lowest, -1.0f, 2e-3f);
    EXPECT_NEAR(highest, 1.0f, 2e-3f);
    for (float v : rig.right)
        ASSERT_EQ(v, 0.0f);  // the right input, silent
}

// With FSK on, the clock's byte target carries the tone in both layouts (between the byte levels
// of "Clock Low" and "Clock High") and a gate target a square wave of the tone's frequency.
TEST(SyncOutputs, FskOnExpanderTargets) {
    struct Case {
        int mode, target, byte;
        bool gate;
    };
    for (const Case& c : {Case{kModeHalvard, 2, 2, false}, Case{kModeCorvel, 6, 6, false}, Case{kModeCorvel, 7 + 3, 1, true}}) {
        SCOPED_TRACE(c.target);
        SyncOutputSettings s;
        s.mode = c.mode;
        s.clockOn = true;
        s.fsk = true;
        s.clockTarget = c.target;
        s.runTarget = 0;
        s.clockLow = -1.0f;
        SyncOutputs outputs;
        const FrameRender r = RenderOutputs(outputs, s, false, false, 400);
        std::vector<float> values;
        for (size_t i = 0; i < r.left.size(); ++i)
            values.push_back(static_cast<float>(FrameByte(c.mode, r.left[i], r.right[i], c.byte)));
        const float mid = c.gate ? 4.0f : 127.0f;  // gate 4 is bit 3 of byte 1
        const std::vector<int64_t> spacings = CrossingSpacings(values, mid, 0, values.size());
        ASSERT_GE(spacings.size(), 8u);
        for (int64_t d : spacings)
            EXPECT_NEAR(static_cast<double>(d), 40.0, 1.0);
        if (!c.gate) {
            EXPECT_EQ(*std::min_element(values.begin(), values.end()), 0.0f);
            EXPECT_EQ(*std::max_element(values.begin(), values.end()), 254.0f);
        }
    }
}

} // namespace
