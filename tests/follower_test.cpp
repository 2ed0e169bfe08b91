// The Follower on the object itself: pitch from zero crossings (volts per octave, hertz per volt,
// expander scalings), the envelope with its gate, silence, and onsets that must not give a pitch.
#include "plugins/Follower/QndlTidelockFollower.h"
#include "runtime/au/PropertyChannel.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace QndlTidelockFollower;
using QndlTidelockGlobals::FollowerSettings;

namespace {

constexpr double kRate = 48000.0;  // Hz
constexpr double kPi = 3.14159265358979323846;

std::vector<float> Sine(double hz, double amplitude, size_t frames, double phase = 0.0) {
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate + phase));
    return out;
}

class FollowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        f = new QndlTidelock();
        runner = std::make_unique<TLTest::BlockRunner>(f);
    }
    // Feeds signal to both inputs in blocks; after each block, hands the frequency to seen (when
    // given). Answers the outputs of the last block.
    template <class Seen>
    std::vector<std::vector<float>> Feed(const std::vector<float>& signal, size_t block, Seen&& seen) {
        for (size_t start = 0; start < signal.size(); start += block) {
            const size_t n = std::min(block, signal.size() - start);
            runner->inBuffers.assign(8, std::vector<float>(n, 0.0f));
            for (int c = 0; c < 2; ++c)
                std::copy(signal.begin() + static_cast<long>(start), signal.begin() + static_cast<long>(start + n),
                          runner->inBuffers[static_cast<size_t>(c)].begin());
            runner->Run(static_cast<int32_t>(n), {2}, {2}, 0.0f);
            seen(f->Follower().Frequency());
        }
        return {runner->outBuffers[0], runner->outBuffers[1]};
    }
    std::vector<std::vector<float>> Feed(const std::vector<float>& signal, size_t block = 256) {
        return Feed(signal, block, [](float) {});
    }

    QndlTidelock* f = nullptr;  // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
};

TEST(FollowerWindow, TwentyMillisecondsAtMost2047Samples) {
    EXPECT_EQ(FollowerSettings::Window(48000.0f), 960);
    EXPECT_EQ(FollowerSettings::Window(44100.0f), 882);
    EXPECT_EQ(FollowerSettings::Window(192000.0f), 2047);
}

// A 440 Hz sine between the filter cutoffs has a period of 48000/440 = 109.09 samples; with zero
// note 48 and 1 V/octave it lies 21 semitones up: pitch value 1.75, output 0.175 (scale 10).
TEST_F(FollowerTest, SineGivesItsPitchInVoltsPerOctave) {
    const auto out = Feed(Sine(440.0, 0.5, 24000));
    EXPECT_FALSE(f->Follower().NoPitch());
    EXPECT_NEAR(f->Follower().Frequency(), 440.0f, 0.05f);
    EXPECT_NEAR(f->Follower().PitchValue(), 1.75f, 2e-4f);
    EXPECT_NEAR(f->Follower().OutputValue(), 0.175f, 2e-5f);
    for (float v : out[0])
        ASSERT_NEAR(v, 0.175f, 2e-5f);  // Output Pitch L 1, Output Env L 0
    // Output R is the envelope: 12 dB on a peak of 0.5, held at 1.
    EXPECT_NEAR(out[1].back(), 1.0f, 1e-3f);
    EXPECT_NEAR(QN::LoadRelaxed(f->Gui().followerFrequency), 440.0f, 0.5f);
    EXPECT_EQ(QN::LoadRelaxed(f->Gui().followerNoPitch), 0);
}

TEST_F(FollowerTest, PitchModesAndScalings) {
    struct Case {
        const char* what;
        double hz;
        float mode, zeroCoarse, vScaleMode, volts, hzPerVolt;
        float pitchValue, outputValue, tolerance;
    };
    const Case cases[] = {
        {"2 V/octave", 440, 0, 48, 0, 2, 1000, 3.5f, 0.35f, 4e-4f},
        {"Hz/V at the zero note", 440, 1, 69, 0, 1, 1000, 0.0f, 0.0f, 1e-4f},
        {"Hz/V 1000 Hz above", 1440, 1, 69, 0, 1, 1000, 1.0f, 0.1f, 2e-3f},
        {"Halvard", 440, 0, 48, 1, 1, 1000, 1.75f, 1.75f * 0.1882353f, 2e-4f},
        {"Halvard never below 0", 440, 0, 100, 1, 1, 1000, -31.0f / 12.0f, 0.0f, 2e-4f},
        {"Dunnet below 0", 440, 0, 100, 2, 1, 1000, -31.0f / 12.0f, -31.0f / 12.0f * 0.18754579f, 2e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f->SetParameter(kLowpassCutoff, 1000);
        f->SetParameter(kPitchMode, c.mode);
        f->SetParameter(kZeroVCoarse, c.zeroCoarse);
        f->SetParameter(kVScaleMode, c.vScaleMode);
        f->SetParameter(kVoltsPerOctave, c.volts);
        f->SetParameter(kHzPerVolt, c.hzPerVolt);
        Feed(Sine(c.hz, 0.5, 9600));
        EXPECT_NEAR(f->Follower().PitchValue(), c.pitchValue, c.tolerance);
        EXPECT_NEAR(f->Follower().OutputValue(), c.outputValue, c.tolerance);
    }
}

TEST_F(FollowerTest, CalibratedPitchGoesThroughTheTable) {
    // Values 0.01 per note: 440 Hz with zero note 48 looks up note 21 + 48 = 69.
    QndlTidelockGlobals::CalibrationEntry* entries = nullptr;
    uint32_t size = sizeof entries;
    ASSERT_EQ(AudioUnitGetProperty(f, 64016, 0, 0, &entries, &size), 0);
    for (int i = 0; i < 129; ++i)
        entries[i].value = 0.01f * static_cast<float>(i);
    f->SetParameter(kPitchMode, 2);
    Feed(Sine(440.0, 0.5, 9600));
    EXPECT_NEAR(f->Follower().OutputValue(), 0.69f, 2e-4f);
    EXPECT_NEAR(QN::LoadRelaxed(f->Gui().calibrationMarker.x), 69.0f, 0.02f);
}

// Silence after a tone: no crossing, the pitch output holds, the envelope falls with the release
// coefficient.
TEST_F(FollowerTest, SilenceHoldsThePitchAndReleasesTheEnvelope) {
    Feed(Sine(440.0, 0.5, 9600));
    Feed(std::vector<float>(48000, 0.0f));  // the filters ring down
    const float held = f->Follower().OutputValue();
    const auto out = Feed(std::vector<float>(48000, 0.0f));
    EXPECT_TRUE(f->Follower().NoPitch());
    EXPECT_EQ(QN::LoadRelaxed(f->Gui().followerNoPitch), 1);
    EXPECT_EQ(f->Follower().OutputValue(), held);
    EXPECT_EQ(out[0].back(), held);
    // 50 ms release: after one second the envelope is e^-20 of where it was.
    EXPECT_LT(out[1].back(), 1e-6f);
    EXPECT_EQ(f->Follower().Level(), 0.0f);
}

TEST_F(FollowerTest, ReleaseFollowsItsCoefficient) {
    f->SetParameter(kEnvRelease, 100);
    Feed(Sine(440.0, 0.5, 9600));
    const float start = f->Follower().EnvelopeOutput();
    // In silence the first detection finds no crossing in the tone's last window, then the
    // target is 0; from then on each sample keeps expf(-1/4800) of the level.
    Feed(std::vector<float>(4800, 0.0f));
    const float k = std::exp(-1.0f / (100.0f * 48.0f));
    const float later = f->Follower().EnvelopeOutput();
    Feed(std::vector<float>(4800, 0.0f));
    EXPECT_LT(later, start);
    EXPECT_NEAR(f->Follower().EnvelopeOutput(), later * std::pow(k, 4800.0f), 1e-4f * later);
}

// "Env Gate" 0.5 with a level of 0.4: the envelope's target is 0, the display still shows 0.4.
TEST_F(FollowerTest, EnvelopeGateClosesBelowItsLevel) {
    f->SetParameter(kEnvGain, 0);
    f->SetParameter(kEnvGate, 0.5f);
    Feed(Sine(440.0, 0.4, 48000));
    EXPECT_NEAR(f->Follower().Level(), 0.4f, 2e-3f);
    EXPECT_NEAR(QN::LoadRelaxed(f->Gui().followerEnvelope), 0.4f, 2e-3f);
    EXPECT_LT(f->Follower().EnvelopeOutput(), 1e-6f);
    f->SetParameter(kEnvGate, 0.3f);
    Feed(Sine(440.0, 0.4, 48000));
    EXPECT_NEAR(f->Follower().EnvelopeOutput(), 0.4f, 2e-3f);
}

// Every frequency the follower reports comes from two crossings a period apart: at the start (and
// after any window without a crossing) the first crossing only aligns the detector. Tones of several
// pitches and starting phases from rest are measured right from their first report.
TEST_F(FollowerTest, OnsetsGiveNoFalsePitch) {
    for (const double hz : {220.0, 440.0, 880.0}) {
        for (const double phase : {0.0, 1.3, 2.5, 4.0}) {
            SCOPED_TRACE(std::to_string(hz) + " Hz, phase " + std::to_string(phase));
            SetUp();
            std::vector<float> reported;
            Feed(Sine(hz, 0.5, 4800, phase), 16, [&](float seen) {
                if (seen != (reported.empty() ? 0.0f : reported.back()))
                    reported.push_back(seen);
            });
            ASSERT_FALSE(reported.empty());
            for (float seen : reported)
                EXPECT_NEAR(seen, hz, hz * 1e-3);
        }
    }
}

// After a silence the detector waits a period between searches; a tone that starts then is measured
// only from its second crossing on, while the filters still settle from the tone's start.
TEST_F(FollowerTest, ToneAfterSilenceIsMeasuredFromTwoCrossings) {
    for (const double hz : {220.0, 440.0, 880.0}) {
        SCOPED_TRACE(std::to_string(hz) + " Hz");
        SetUp();
        Feed(Sine(hz, 0.5, 4800));
        Feed(std::vector<float>(96000, 0.0f));
        std::vector<float> reported{f->Follower().Frequency()};
        Feed(Sine(hz, 0.5, 4800), 16, [&](float seen) {
            if (seen != reported.back())
                reported.push_back(seen);
        });
        ASSERT_GT(reported.size(), 1u);
        for (size_t k = 1; k < reported.size(); ++k)
            EXPECT_NEAR(reported[k], hz, hz * 0.025) << k;
    }
}

TEST_F(FollowerTest, DisplayTexts) {
    struct Case {
        int id;
        float value;
        bool answered;
        const char* text;
    };
    const Case cases[] = {
        {kOSCPortOffset, 0, true, "Off"}, {kSmoothingL, 0.4f, true, "Off"}, {kSmoothingR, 2, true, nullptr},
        {kEnvGate, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        AudioUnitParameterStringFromValue request{};
        request.inParamID = static_cast<uint32_t>(c.id);
        request.inValue = &c.value;
        EXPECT_EQ(f->GetParameterStringFromValue(request), c.answered) << c.id;
        EXPECT_STREQ(request.outString, c.text) << c.id;
    }
    const QN::ValueStrings* names = nullptr;
    ASSERT_EQ(f->GetParameterValueStrings(0, kPitchMode, &names), 0);
    EXPECT_STREQ(names->names[1], "Hz/V");
}

} // namespace

namespace {

// At 192000 Hz the search window is capped at 2047 samples: a period longer than that (below about
// 94 Hz) never fits between two crossings and is no pitch; 120 Hz (1600 samples) still is one.
TEST(FollowerAt192kHz, PeriodsLongerThanTheWindowAreNoPitch) {
    struct Case {
        double hz;
        bool pitch;
    };
    for (const Case& c : {Case{90.0, false}, Case{120.0, true}}) {
        SCOPED_TRACE(c.hz);
        auto* f = new QndlTidelock();
        TLTest::BlockRunner runner(f, 512, 192000.0);
        f->SetParameter(kHighpassCutoff, 10);
        for (int block = 0; block < 750; ++block) {  // two seconds
            runner.inBuffers.assign(8, std::vector<float>(512, 0.0f));
            for (int i = 0; i < 512; ++i) {
                const double t = static_cast<double>(block * 512 + i) / 192000.0;
                runner.inBuffers[0][static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * kPi * c.hz * t));
            }
            runner.Run(512, {2}, {2}, 0.0f);
        }
        EXPECT_EQ(f->Follower().NoPitch(), !c.pitch);
        if (c.pitch)
            EXPECT_NEAR(f->Follower().Frequency(), c.hz, c.hz * 1e-3);
        else
            EXPECT_EQ(f->Follower().Frequency(), 0.0f);  // never measured
    }
}

} // namespace
