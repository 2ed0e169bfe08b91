// The LFO plug-in on the object itself: waveforms, sync modes, quadrature, note reset and the
// DIN sync preset, against references written here from the waveform definitions.
#include "plugins/LFO/QndlTidelockLFO.h"
#include "runtime/au/CAAUParameter.h"
#include "support/BlockRunner.h"
#include "support/KeptAgainstFresh.h"
#include "support/TestTransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace QndlTidelockLFO;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRate = 48000.0;

class LFOTest : public ::testing::Test {
protected:
    void SetUp() override {
        lfo = new QndlTidelock();
        runner = std::make_unique<TLTest::BlockRunner>(lfo);
    }
    // Plain values of the left channel's block (id of the left parameter), or of the right one.
    void Set(int leftId, float plain, int channel = 0) { lfo->SetParameter(leftId + channel * kChannelStride, plain); }
    // n samples of both channels in blocks of 512, input 0.
    std::vector<std::vector<float>> Play(int n) {
        std::vector<std::vector<float>> out(2);
        for (int done = 0; done < n; done += 512)
            transport.Run(*runner, std::min(512, n - done), {2}, &out);
        return out;
    }
    // The phase (cycles) at sample i of a channel running free from phase 0 at its current speed,
    // accumulated sample by sample in double precision as an oscillator does.
    double FreePhase(int i, int channel = 0) {
        static const double kMultipliers[] = {0.1, 1, 10, 100};
        const int base = channel * kChannelStride;
        const double f = lfo->GetParameter(kSpeedL + base) *
                         kMultipliers[static_cast<int>(lfo->GetParameter(kSpeedMultiplierL + base))];
        const double increment = f * (1.0 / kRate);
        std::vector<double>& phases = m_phases[channel];
        if (increment != m_increments[channel]) {
            phases.assign(1, 0.0);
            m_increments[channel] = increment;
        }
        while (static_cast<int>(phases.size()) <= i) {
            const double p = phases.back();
            phases.push_back(p + increment >= 1.0 ? p + increment - 1.0 : p + increment);
        }
        return phases[static_cast<size_t>(i)];
    }

    QndlTidelock* lfo = nullptr; // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
    TLTest::TestTransport transport;

private:
    std::vector<double> m_phases[2];
    double m_increments[2] = {-1, -1};
};

TEST_F(LFOTest, DefaultsGiveZero) {
    const auto out = Play(2048);
    for (int c = 0; c < 2; ++c)
        for (float v : out[c])
            ASSERT_EQ(v, 0.0f);
}

TEST_F(LFOTest, OneHertzSineAtHalfSpeed) {
    lfo->setParamNormalized(kSpeedL, 0.5); // logarithmic 0.05 .. 20 Hz: the middle is 1 Hz
    EXPECT_NEAR(lfo->GetParameter(kSpeedL), 1.0f, 1e-6f);
    Set(kSineL, 1.0f);
    const auto out = Play(48000);
    EXPECT_EQ(out[0][0], 0.0f);
    EXPECT_NEAR(out[0][12000], 1.0f, 1e-5f);
    EXPECT_NEAR(out[0][36000], -1.0f, 1e-5f);
    for (int i = 0; i < 48000; ++i)
        ASSERT_NEAR(out[0][i], std::sin(kTwoPi * FreePhase(i)), 2e-5) << i;
    for (float v : out[1])
        ASSERT_EQ(v, 0.0f);
}

// Square and saw against the phase share where they are high, with pulse width and asymmetry.
TEST_F(LFOTest, SquareAndSawFollowPulseWidthAndAsymmetry) {
    struct Case {
        float pulseWidth, asymmetry;
        double highShare; // of the cycle the square is +1
    };
    const Case cases[] = {{25, 0, 0.25}, {75, 0, 0.75}, {25, 100, 0.5}, {50, -50, 0.25}, {50, 0, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pulse width " << c.pulseWidth << " asymmetry " << c.asymmetry);
        lfo->initialize();
        Set(kSpeedL, 1.0f);
        Set(kSpeedMultiplierL, 3); // x 100: about 480 samples per cycle
        Set(kSquareL, 1.0f);
        Set(kPulseWidthL, c.pulseWidth);
        Set(kAsymmetryL, c.asymmetry);
        const auto out = Play(4800);
        for (int i = 0; i < 4800; ++i) {
            const double p = FreePhase(i);
            if (std::fabs(p - c.highShare) < 1e-3 || p < 1e-3 || p > 1 - 1e-3)
                continue; // an edge, where rounding decides
            ASSERT_EQ(out[0][i], p < c.highShare ? 1.0f : -1.0f) << i;
        }
    }
    // Saw with asymmetry -100: the warped phase is 0.5 p + 0.5, so the saw rises from 0 to +1.
    lfo->initialize();
    Set(kSquareL, 0.0f);
    Set(kSawL, 1.0f);
    Set(kAsymmetryL, -100.0f);
    const auto out = Play(4800);
    for (int i = 0; i < 4800; ++i)
        ASSERT_NEAR(out[0][i], FreePhase(i), 1e-4) << i;
}

TEST_F(LFOTest, HeldRandomChangesOnTheWrapSample) {
    Set(kSpeedL, 1.0f);
    Set(kSpeedMultiplierL, 3);
    Set(kRandomL, 1.0f);
    const auto out = Play(4800);
    // The noise generator's value drawn at each sample (one per sample from state 0).
    uint32_t state = 0;
    float held = 0.0f;
    int wraps = 0;
    for (int i = 0; i < 4800; ++i) {
        state = state * 49979693u + 15485867u;
        const float z = static_cast<float>(static_cast<int32_t>(state & 0xFFFFF) - 0x80000) * 0x1p-19f;
        if (FreePhase(i + 1) < FreePhase(i)) {
            held = z; // the advance of sample i wraps: its own output already carries the new value
            ++wraps;
        }
        ASSERT_EQ(out[0][i], held) << i;
    }
    EXPECT_EQ(wraps, 9);
}

TEST_F(LFOTest, StartStopIsALevelOfThePlayState) {
    Set(kSyncL, kSyncStartStop);
    Set(kSquareL, 1.0f);
    for (const bool playing : {true, false, true}) {
        transport.playing = playing;
        const auto out = Play(1024);
        for (float v : out[0])
            ASSERT_EQ(v, playing ? 1.0f : -1.0f);
    }
}

// Transport2 re-locks to the position also while stopped (and stands still); Transport runs on.
TEST_F(LFOTest, Transport2PhaseFollowsThePosition) {
    Set(kSyncL, kSyncTransport2);
    Set(kSyncL, kSyncTransport, 1);
    for (int c = 0; c < 2; ++c) {
        Set(kSawL, 1.0f, c);
        Set(kBeatsL, 4, c); // four quarters per cycle
        Set(kBeatDivisorL, 2, c);
    }
    transport.playing = false;
    const double positions[] = {0.0, 1.0, 2.5, -1.0, 5.0};
    for (const double position : positions) {
        SCOPED_TRACE(position);
        transport.position = position;
        double w = position / 4.0;
        w -= std::floor(w);
        const auto out = Play(512);
        for (float v : out[0])
            ASSERT_NEAR(v, 2.0 * w - 1.0, 1e-6);
        // Stopped "Transport" keeps running at the tempo frequency: 0.5 Hz at 120 quarters per minute.
        EXPECT_NEAR(out[1][511] - out[1][0], 2.0 * 511 * 0.5 / kRate, 1e-5);
    }
}

TEST_F(LFOTest, QuadratureFollowsTheOtherChannelAQuarterOn) {
    Set(kSpeedL, 2.0f);
    Set(kSawL, 1.0f);
    Set(kSawL, 1.0f, 1);
    Set(kSyncL, kSyncQuadrature, 1);
    Set(kPhaseL, 90.0f, 1);
    const auto out = Play(48000);
    for (int i = 0; i < 48000; ++i) {
        const double left = (out[0][i] + 1.0) * 0.5;
        double right = left + 0.25;
        right -= std::floor(right);
        if (right < 1e-3 || right > 1 - 1e-3)
            continue;
        ASSERT_NEAR(out[1][i], 2.0 * right - 1.0, 1e-5) << i;
    }
    EXPECT_EQ(QN::LoadRelaxed(lfo->GetDataToGui()->lfoReferencePhase[1]), 0.25);
    EXPECT_EQ(QN::LoadRelaxed(lfo->GetDataToGui()->lfoFrequency[1]), QN::LoadRelaxed(lfo->GetDataToGui()->lfoFrequency[0]));
}

TEST_F(LFOTest, NoteResetsThePhaseAtItsSample) {
    for (int c = 0; c < 2; ++c) {
        Set(kSawL, 1.0f, c);
        Set(kSpeedL, 1.0f, c);
    }
    Set(kPhaseL, 180.0f);
    Set(kResetByNoteL, 1.0f);
    Play(1000);
    runner->events.addNoteOn(100, 3, 64, 0.7f);
    const auto out = Play(512);
    for (int i = 0; i < 512; ++i) {
        const int since = i - 100;
        const double left = since < 0 ? FreePhase(1000 + i) : 0.5 + since * lfo->GetParameter(kSpeedL) / kRate;
        ASSERT_NEAR(out[0][i], 2.0 * left - 1.0, 1e-5) << i;
        ASSERT_NEAR(out[1][i], 2.0 * FreePhase(1000 + i, 1) - 1.0, 1e-5) << i;
    }
}

TEST_F(LFOTest, DinSyncPresetGives24PulsesPerQuarter) {
    const std::vector<float>& presets = lfo->PresetValues();
    ASSERT_EQ(presets.size(), static_cast<size_t>(kPresetCount * kParameterCount));
    for (int id = 0; id < kParameterCount; ++id)
        lfo->SetParameter(id, presets[kParameterCount + id]);
    // 120 quarter notes per minute at 48 kHz: 24000 samples per quarter, 1000 per pulse.
    const auto out = Play(48000);
    int rises = 0;
    for (int i = 0; i < 48000; ++i) {
        const float v = out[0][i];
        ASSERT_TRUE(v == 0.0f || v == 1.0f) << i;
        if (i % 500 != 0) { // the edges themselves fall to rounding
            ASSERT_EQ(v, (i % 1000) < 500 ? 1.0f : 0.0f) << i;
        }
        if (i > 0 && v > out[0][i - 1])
            ++rises;
        ASSERT_EQ(out[1][i], 1.0f) << i;
    }
    EXPECT_EQ(rises, 47);
    transport.playing = false;
    const auto stopped = Play(512);
    for (float v : stopped[1])
        ASSERT_EQ(v, 0.0f);
}

// Swing warps the tempo-synced phase by cells of the transport; a block cut into slices by notes
// plays exactly as the same block uncut, the swing pattern running on from slice to slice.
TEST_F(LFOTest, SwingRunsOnAcrossSlices) {
    auto* uncut = new QndlTidelock();
    TLTest::BlockRunner uncutRunner(uncut);
    TLTest::TestTransport uncutTransport;
    for (QndlTidelock* p : {lfo, uncut}) {
        p->SetParameter(kSyncL, kSyncTempo);
        p->SetParameter(kBeatsL, 1);
        p->SetParameter(kBeatDivisorL, 4); // a sixteenth: 6000 samples per cycle
        p->SetParameter(kSawL, 1.0f);
        p->SetParameter(kSwingL, 60.0f);
    }
    std::vector<std::vector<float>> cut(2), whole(2);
    for (int b = 0; b < 60; ++b) {
        runner->events.addNoteOn(17 * (b % 29), 0, 60, 0.5f);
        runner->events.addNoteOn(300 + b, 0, 61, 0.5f);
        transport.Run(*runner, 512, {2}, &cut);
        uncutTransport.Run(uncutRunner, 512, {2}, &whole);
    }
    for (size_t i = 0; i < cut[0].size(); ++i)
        ASSERT_EQ(cut[0][i], whole[0][i]) << i;
    // Swung: the first 60 % of each sixteenth (3600 samples) plays half the cycle.
    const double rate = 1.0 / 6000.0;
    EXPECT_NEAR(whole[0][3600], 2.0 * (3600 * rate * 0.5 / 0.6) - 1.0, 1e-3);
    EXPECT_NEAR(whole[0][6000 + 3600], 2.0 * (3600 * rate * 0.5 / 0.6) - 1.0, 1e-3);
}

// Without a process context a block counts as playing at position 0 without a tempo: "Tempo"
// stands still and "Transport" holds at its phase.
TEST_F(LFOTest, NoProcessContext) {
    Set(kSyncL, kSyncTempo);
    Set(kSyncL, kSyncTransport, 1);
    Set(kPhaseL, 90.0f, 1);
    for (int c = 0; c < 2; ++c)
        Set(kSawL, 1.0f, c);
    runner->processContext = nullptr;
    for (int b = 0; b < 4; ++b) {
        runner->Run(512, {2}, {2}, 0.0f);
        for (int i = 0; i < 512; ++i) {
            ASSERT_EQ(runner->outBuffers[0][i], -1.0f);
            ASSERT_EQ(runner->outBuffers[1][i], -0.5f);
        }
    }
    EXPECT_EQ(QN::LoadRelaxed(lfo->GetDataToGui()->lfoFrequency[0]), 0.0);
    EXPECT_EQ(QN::LoadRelaxed(lfo->GetDataToGui()->lfoReferencePhase[0]), -1.0);
    EXPECT_EQ(QN::LoadRelaxed(lfo->GetDataToGui()->lfoReferencePhase[1]), 0.25);
}

TEST_F(LFOTest, Displays) {
    const QN::ValueStrings* names = nullptr;
    ASSERT_EQ(lfo->GetParameterValueStrings(0, kSyncL + kChannelStride, &names), kAudioNoError);
    EXPECT_STREQ(names->names[5], "Transport2");
    ASSERT_EQ(lfo->GetParameterValueStrings(0, kSwingTypeR, &names), kAudioNoError);
    EXPECT_STREQ(names->names[1], "8");
    EXPECT_NE(lfo->GetParameterValueStrings(0, kSineL, &names), kAudioNoError);
    EXPECT_EQ(lfo->GetParameterInfoFlags(kSmoothingR), 0x200000u);
    EXPECT_EQ(lfo->GetParameterInfoFlags(kSwingL), 0u);
    const float zero = 0.0f;
    AudioUnitParameterStringFromValue request{kSmoothingL, &zero, nullptr};
    ASSERT_TRUE(lfo->GetParameterStringFromValue(request));
    EXPECT_STREQ(request.outString, "Off");
}

// Whether a channel's phase at the start of a block carries over from earlier blocks (rather than
// being locked to the transport); sync is its "Sync", other the other channel's.
bool RunsOn(int sync, int other, bool playing) {
    switch (sync) {
    case kSyncTransport: return !playing;
    case kSyncTransport2:
    case kSyncStartStop: return false;
    // Both in quadrature, the left one runs free and the right one follows it.
    case kSyncQuadrature: return other == kSyncQuadrature || RunsOn(other, kSyncFree, playing);
    default: return true;
    }
}

// The block set-up is made again only when a setting changes. Whatever a block depends on from
// earlier blocks is taken out of it: every channel is reset by a note at the block's start
// whenever its phase would run on, and the sources that carry state (random, noise) stay off.
// Then a fresh object given the kept one's settings, the same transport, input and notes plays
// the block that the kept one must play, bit for bit: over runs of blocks in which nothing changes
// (while the transport moves on, stops, starts and changes tempo), and at the block after
// settings changed between blocks or by automation at its start.
TEST(LFOSetUp, KeptWhileNothingChangesAndRedoneWhenSomethingDoes) {
    const int stride = kChannelStride;
    TLTest::FreshCheck check;
    check.choices = {
        {kSpeedL, kSpeedL + stride, {0.05f, 1.0f, 7.3f, 20.0f}},
        {kSpeedMultiplierL, kSpeedMultiplierL + stride, {0, 1, 2, 3}},
        {kSyncL,
         kSyncL + stride,
         {kSyncFree, kSyncTempo, kSyncTransport, kSyncQuadrature, kSyncStartStop, kSyncTransport2}},
        {kBeatDivisorL, kBeatDivisorL + stride, {0, 2, 4, 7}},
        {kBeatsL, kBeatsL + stride, {0, 1, 3, 128}},
        {kTripletL, kTripletL + stride, {0, 1}},
        {kPhaseL, kPhaseL + stride, {0, 90, 200, 360}},
        {kOffsetL, kOffsetL + stride, {-1.0f, 0.0f, 0.3f}},
        {kSineL, kSineL + stride, {-0.5f, 0.0f, 1.0f}},
        {kTriangleL, kTriangleL + stride, {-1.0f, 0.0f, 0.7f}},
        {kSquareL, kSquareL + stride, {-0.3f, 0.0f, 1.0f}},
        {kSawL, kSawL + stride, {-1.0f, 0.0f, 0.4f}},
        {kPulseWidthL, kPulseWidthL + stride, {0, 25, 50, 90}},
        {kAsymmetryL, kAsymmetryL + stride, {-100, -30, 0, 60, 100}},
        {kInputModeL, kInputModeL + stride, {kInputAdd, kInputMultiply, kInputCombine}},
        {kSmoothingL, kSmoothingR, {0.0f, 0.3f, 2.0f, 40.0f, -1.0f, -100.0f}},
        {kSwingL, kSwingR, {50, 30, 62, 95}},
        {kSwingTypeL, kSwingTypeR, {0, 1}},
    };
    check.held = kSyncL;
    check.smoothing[0] = kSmoothingL;
    check.smoothing[1] = kSmoothingR;
    check.oscPortOffset = kOSCPortOffset;
    check.seed = 2024;
    TLTest::PlayKeptAgainstFresh<QndlTidelock>(
        check,
        [](QndlTidelock& kept) {
            kept.SetParameter(kResetByNoteL, 1.0f);
            kept.SetParameter(kResetByNoteR, 1.0f);
        },
        [](int32_t frames, std::mt19937& rng) {
            std::vector<float> input(static_cast<size_t>(frames));
            for (float& x : input)
                x = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
            return std::vector<std::vector<float>>(8, input);
        },
        [&](QndlTidelock& kept, bool playing, int32_t frames, std::mt19937& rng) {
            std::vector<std::pair<int32_t, int16_t>> notes;
            const int left = static_cast<int>(kept.GetParameter(kSyncL));
            const int right = static_cast<int>(kept.GetParameter(kSyncL + stride));
            if (RunsOn(left, right, playing) || RunsOn(right, left, playing))
                notes.emplace_back(0, 60);
            if (rng() % 3 == 0)
                notes.emplace_back(static_cast<int32_t>(rng() % static_cast<uint32_t>(frames)), 61);
            return notes;
        });
}

} // namespace
