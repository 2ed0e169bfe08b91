// Voice Controller self-calibration: the pitch detector and the step sequence on their own, then
// the plug-in in a closed loop, its output 1 driving a model oscillator whose sine comes back on
// its input, and the resulting table checked against the oscillator's own curve.
#include "plugins/VoiceController/QndlTidelockVoiceController.h"
#include "plugins/VoiceController/SelfCalibration.h"
#include "plugins/dsp/CalibrationProperties.h"
#include "platform/Preferences.h"
#include "runtime/au/PropertyChannel.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace QndlTidelockVoiceController;
using namespace QndlTidelockGlobals;

namespace {

constexpr double kTwoPi = 6.283185307179586;

class PreferencesHome : public ::testing::Environment {
public:
    void SetUp() override {
        char path[] = "/tmp/vc-calibration-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        setenv("XDG_CONFIG_HOME", path, 1);
        SetPrefInt("VC output arrangement", 1);
    }
};
const auto* const g_home = ::testing::AddGlobalTestEnvironment(new PreferencesHome);

// A sine oscillator whose frequency follows a control value; its phase runs on across calls.
struct ModelOscillator {
    std::function<double(double)> hz; // control value (output units) -> Hz
    double sampleRate;
    double phase = 0.0; // cycles

    float Next(float control) {
        phase += hz(control) / sampleRate;
        phase -= std::floor(phase);
        return static_cast<float>(std::sin(kTwoPi * phase));
    }
};

// A 1 V/oct oscillator behind an interface of 2.5 V per output unit, with a gain error of 3 %
// and an offset of -0.2 octave: the note it plays for a control value u.
double CurveNote(double u, double gain) { return 69.0 + 12.0 * (gain * 2.5 * u - 0.2); }
double CurveHz(double u, double gain) { return 440.0 * std::exp2((CurveNote(u, gain) - 69.0) / 12.0); }

// Feeds the calibration a signal of the given period (samples) until its step moves on, and
// answers the step it reached.
int RunStepWith(SelfCalibration& calibration, CalibrationTable& table, const std::function<float(double)>& signal,
                double& clock) {
    const int step = calibration.Step();
    std::vector<float> block(256);
    while (calibration.Step() == step && !calibration.Done()) {
        for (float& x : block)
            x = signal(clock++);
        uint32_t at = 0;
        while (at < block.size() && calibration.Step() == step) {
            float voltage = 0.0f;
            at += calibration.Run(block.data() + at, static_cast<uint32_t>(block.size()) - at, table, voltage);
            EXPECT_EQ(voltage, SelfCalibration::StepVoltage(step));
        }
    }
    return calibration.Step();
}

std::function<float(double)> Sine(double periodSamples) {
    return [periodSamples](double t) { return static_cast<float>(std::sin(kTwoPi * t / periodSamples)); };
}

TEST(PitchDetector, CleanPeriodAfterSixUpwardCrossings) {
    PitchDetector detector;
    detector.Reset();
    // Upward crossings at 99.75, 199.75, ... (and one before the first sample, unseen).
    std::vector<float> sine(650);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(std::sin(kTwoPi * (static_cast<double>(i) + 0.25) / 100.0));
    detector.Feed(sine.data(), 550);  // five crossings, four periods
    EXPECT_EQ(detector.PeriodCount(), 4);
    EXPECT_FALSE(detector.Full());
    detector.Feed(sine.data() + 550, 100);  // the sixth crossing, the previous sample carried over
    ASSERT_TRUE(detector.Full());
    EXPECT_NEAR(detector.MedianPeriod(), 100.0, 1e-4);
    EXPECT_NEAR(48000.0 / detector.MedianPeriod(), 480.0, 1e-3);
}

TEST(SelfCalibrationSteps, SettleAndWindowLengths) {
    struct Case {
        float sampleRate;
        uint32_t maxSlice;
        uint32_t settle, window;  // samples
    };
    const Case cases[] = {
        {48000.0f, 512, 12000, 48000},   // a quarter second is longer than four slices
        {44100.0f, 512, 11025, 44100},
        {44100.0f, 8192, 32768, 44100},  // four slices are longer
        {48000.0f, 4096, 16384, 48000},
    };
    for (const Case& c : cases) {
        SelfCalibration calibration;
        CalibrationTable table;
        table.LoadHalvard();
        calibration.Start(SelfCalibration::Space::Notes, c.sampleRate, c.maxSlice, table);
        EXPECT_EQ(calibration.SettleLength(), c.settle) << c.sampleRate << " " << c.maxSlice;
        EXPECT_EQ(calibration.WindowLength(), c.window) << c.sampleRate << " " << c.maxSlice;
        EXPECT_EQ(calibration.Step(), 0);
        for (int i = 0; i < QndlTidelockGlobals::kCalibrationEntryCount; ++i) {
            ASSERT_EQ(table.Value(i), 0.0f) << i;
            ASSERT_FALSE(table.Calibrated(i)) << i;
        }
    }
}

// Points at notes 48.3 and 60.2 fill 49..60 linearly in notes; the first fills nothing; a step
// without five periods leaves a gap that the next point bridges.
TEST(SelfCalibrationSteps, NotesBetweenMeasuredPointsAreFilled) {
    const double rate = 48000.0;
    auto periodOf = [rate](double note) { return rate / (440.0 * std::exp2((note - 69.0) / 12.0)); };
    SelfCalibration calibration;
    CalibrationTable table;
    calibration.Start(SelfCalibration::Space::Notes, static_cast<float>(rate), 512, table);
    double clock = 0.0;
    ASSERT_EQ(RunStepWith(calibration, table, Sine(periodOf(48.3)), clock), 1);
    for (int i = 0; i < 128; ++i)
        ASSERT_FALSE(table.Calibrated(i)) << i;
    ASSERT_EQ(RunStepWith(calibration, table, [](double) { return 0.0f; }, clock), 2);  // silence
    ASSERT_EQ(RunStepWith(calibration, table, Sine(periodOf(60.2)), clock), 3);
    const float v0 = SelfCalibration::StepVoltage(0), v2 = SelfCalibration::StepVoltage(2);
    for (int j = 0; j < 128; ++j) {
        EXPECT_EQ(table.Calibrated(j), j >= 49 && j <= 60) << j;
        if (j >= 49 && j <= 60) {
            EXPECT_NEAR(table.Value(j), v0 + (j - 48.3) / (60.2 - 48.3) * (v2 - v0), 2e-5) << j;
        }
    }
}

// A square wave of exactly 100 samples at 44 kHz is 440 Hz, note 69 exactly, measured alike on
// two steps: the note lies "between" the two equal points and must not become 0/0.
TEST(SelfCalibrationSteps, EqualPointsFillNothing) {
    SelfCalibration calibration;
    CalibrationTable table;
    calibration.Start(SelfCalibration::Space::Notes, 44000.0f, 512, table);
    const auto square = [](double t) { return std::fmod(t, 100.0) < 50.0 ? -1.0f : 1.0f; };
    double clock = 0.0;
    ASSERT_EQ(RunStepWith(calibration, table, square, clock), 1);
    ASSERT_EQ(RunStepWith(calibration, table, square, clock), 2);
    EXPECT_FALSE(table.Calibrated(69));
    EXPECT_EQ(table.Value(69), 0.0f);
    // The next step bridges from the last point.
    const auto higher = [](double t) { return std::fmod(t, 50.0) < 25.0 ? -1.0f : 1.0f; };  // 880 Hz, note 81
    ASSERT_EQ(RunStepWith(calibration, table, higher, clock), 3);
    for (int j = 69; j <= 81; ++j) {
        ASSERT_TRUE(table.Calibrated(j)) << j;
        EXPECT_TRUE(std::isfinite(table.Value(j))) << j;
        EXPECT_NEAR(table.Value(j), SelfCalibration::StepVoltage(1) + (j - 69) / 12.0 * 0.125, 1e-6) << j;
    }
}

class SelfCalibrationLoop : public ::testing::Test {
protected:
    void Make(double sampleRate, int maxBlock) {
        runner.reset();
        vc = new QndlTidelock(false);
        runner = std::make_unique<TLTest::BlockRunner>(vc, maxBlock, sampleRate);
        block = maxBlock;
        rate = sampleRate;
    }
    void TearDown() override { runner.reset(); }
    void Command(uint32_t id) {
        const uint8_t one = 1;
        ASSERT_EQ(AudioUnitSetProperty(vc, id, 0, 0, &one, 1), kAudioNoError);
    }
    std::string CalibrationName() {
        uint32_t size = 0;
        EXPECT_EQ(AudioUnitGetPropertyInfo(vc, kCalibrationNameProperty, 0, 0, &size, nullptr), kAudioNoError);
        std::vector<char> text(size + 1, 0);
        EXPECT_EQ(AudioUnitGetProperty(vc, kCalibrationNameProperty, 0, 0, text.data(), &size), kAudioNoError);
        return text.data();
    }
    // Runs the calibration with output 1 driving the oscillator, one block behind (the sine of a
    // block follows the previous block's output 1, sample by sample), until it is over. Answers
    // the samples it took.
    long CloseTheLoop(const std::function<double(double)>& hz, uint32_t command) {
        Command(command);
        ModelOscillator oscillator{hz, rate};
        std::vector<float> control(static_cast<size_t>(block), 0.0f), input(static_cast<size_t>(block));
        long samples = 0;
        for (int b = 0; b < 100000; ++b) {
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = oscillator.Next(control[i]);
            runner->RunWithInput(input);
            samples += block;
            control = runner->outBuffers[0];
            if (b > 0 && vc->Mode() != QndlTidelock::kModeCalibrating)
                break;
        }
        return samples;
    }

    QndlTidelock* vc = nullptr;  // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
    int block = 512;
    double rate = 48000.0;
};

TEST_F(SelfCalibrationLoop, NoteSpaceTableFollowsTheOscillatorWithinOneCent) {
    struct Case {
        double sampleRate;
        int maxBlock;
    };
    const Case cases[] = {{48000.0, 512}, {44100.0, 512}, {44100.0, 8192}, {48000.0, 64}};
    const double gain = 1.03;
    // Measured points from u = -1 (note 35.7) to +1 (97.5): notes 36..97 between them.
    const int lowest = static_cast<int>(std::ceil(CurveNote(-1.0, gain)));
    const int highest = static_cast<int>(std::floor(CurveNote(1.0, gain)));
    for (const Case& c : cases) {
        Make(c.sampleRate, c.maxBlock);
        CloseTheLoop([gain](double u) { return CurveHz(u, gain); }, kCalibrateNotesProperty);
        ASSERT_EQ(vc->Mode(), QndlTidelock::kModePlayback) << c.sampleRate;
        double worst = 0.0;  // cents
        for (int j = 0; j < 128; ++j) {
            const bool inside = j >= lowest && j <= highest;
            ASSERT_EQ(vc->Table().Calibrated(j), inside) << c.sampleRate << " note " << j;
            if (!inside)
                continue;
            const double cents = 100.0 * (CurveNote(vc->Table().Value(j), gain) - j);
            worst = std::max(worst, std::fabs(cents));
            EXPECT_LE(std::fabs(cents), 1.0) << c.sampleRate << "/" << c.maxBlock << " note " << j;
        }
        std::printf("worst calibration error at %.0f Hz, blocks of %d: %.4f cents\n", c.sampleRate, c.maxBlock, worst);
        // The octave fill: notes below and above repeat the nearest measured octave.
        EXPECT_EQ(vc->Table().Value(lowest - 12), vc->Table().Value(lowest));
        EXPECT_EQ(vc->Table().Value(highest + 12), vc->Table().Value(highest));
        EXPECT_EQ(CalibrationName(), "<>");
    }
}

// Linear in Hz between the points: checked against the same interpolation made from the
// oscillator's own curve, and lower than the note-space value at every note between points.
TEST_F(SelfCalibrationLoop, FrequencySpaceIsLinearInHertzBetweenThePoints) {
    const double gain = 1.03;
    Make(48000.0, 512);
    CloseTheLoop([gain](double u) { return CurveHz(u, gain); }, kCalibrateFrequencyProperty);
    ASSERT_EQ(vc->Mode(), QndlTidelock::kModePlayback);
    int checked = 0;
    for (int j = 0; j < 128; ++j) {
        if (!vc->Table().Calibrated(j))
            continue;
        const double hz = 440.0 * std::exp2((j - 69) / 12.0);
        int step = 0;
        while (step < 16 && CurveHz(SelfCalibration::StepVoltage(step + 1), gain) < hz)
            ++step;
        const double u0 = SelfCalibration::StepVoltage(step), u1 = SelfCalibration::StepVoltage(step + 1);
        const double f0 = CurveHz(u0, gain), f1 = CurveHz(u1, gain);
        const double linearInHz = u0 + (hz - f0) / (f1 - f0) * (u1 - u0);
        const double onTheCurve = (((j - 69.0) / 12.0 + 0.2) / (gain * 2.5));
        EXPECT_NEAR(vc->Table().Value(j), linearInHz, 2e-4) << j;
        EXPECT_LT(vc->Table().Value(j), onTheCurve + 1e-4) << j;
        ++checked;
    }
    EXPECT_EQ(checked, 62);
}

TEST_F(SelfCalibrationLoop, FallingOscillatorFillsNothing) {
    Make(48000.0, 512);
    vc->SetParameter(kOverridePitch, 1.0f);  // playback afterwards reads note 64 of the table
    CloseTheLoop([](double u) { return CurveHz(-u, 1.0); }, kCalibrateNotesProperty);
    ASSERT_EQ(vc->Mode(), QndlTidelock::kModePlayback);
    for (int j = 0; j < QndlTidelockGlobals::kCalibrationEntryCount; ++j) {
        ASSERT_EQ(vc->Table().Value(j), 0.0f) << j;
        ASSERT_FALSE(vc->Table().Calibrated(j)) << j;
    }
    runner->Run(64, {1}, {2, 2, 2});
    EXPECT_EQ(runner->outBuffers[0][63], 0.0f);
}

// With nothing on the input no step measures: each takes its settle and window exactly, output 1
// holding (step - 8) / 8, output 2 the open gate, and MIDI changes nothing meanwhile.
TEST_F(SelfCalibrationLoop, SilentInputStepsAtSettlePlusWindow) {
    Make(48000.0, 512);
    vc->SetParameter(kGateOpenVoltage, 0.75f);
    vc->SetParameter(kFirstOutputSmoothing, 100.0f);  // not applied to the calibration voltages
    Command(kCalibrateNotesProperty);
    const long stepLength = 12000 + 48000;
    const long end = 17 * stepLength;  // then playback: an empty table gives 0, the gate closed
    long t = 0;
    while (t < end + 512) {
        if (t == 3 * 512)
            runner->events.addNoteOn(7, 0, 60, 1.0f);
        runner->Run(512, {1}, {2, 2, 2}, 0.0f);
        for (int i = 0; i < 512; ++i, ++t) {
            const float pitch = t < end ? SelfCalibration::StepVoltage(static_cast<int>(t / stepLength)) : 0.0f;
            ASSERT_EQ(runner->outBuffers[0][static_cast<size_t>(i)], pitch) << t;
            ASSERT_EQ(runner->outBuffers[1][static_cast<size_t>(i)], t < end ? 0.75f : 0.0f) << t;
        }
        ASSERT_EQ(vc->Mode(), t < end ? QndlTidelock::kModeCalibrating : QndlTidelock::kModePlayback) << t;
    }
    EXPECT_FALSE(vc->Voice().GateOn());
}

// Becoming a master abandons a calibration; a calibration command to a master is refused, so its
// table is not cleared for nothing.
TEST_F(SelfCalibrationLoop, MasterRoleAndCalibration) {
    Make(48000.0, 512);
    Command(kHalvardCalibrationProperty);
    runner->Run(64, {1}, {2, 2, 2});
    vc->SetParameter(kPolyMode, kPolyMaster);
    runner->Run(64, {1}, {2, 2, 2});
    ASSERT_EQ(vc->Mode(), QndlTidelock::kModePolyMaster);
    Command(kCalibrateNotesProperty);
    runner->Run(64, {1}, {2, 2, 2});
    EXPECT_EQ(vc->Mode(), QndlTidelock::kModePolyMaster);
    EXPECT_TRUE(vc->Table().Calibrated(60));
    EXPECT_EQ(vc->Table().Value(60), 12 * 0.015686275f);

    vc->SetParameter(kPolyMode, kPolyOff);
    runner->Run(64, {1}, {2, 2, 2});
    Command(kCalibrateNotesProperty);
    runner->Run(64, {1}, {2, 2, 2});
    ASSERT_EQ(vc->Mode(), QndlTidelock::kModeCalibrating);
    vc->SetParameter(kPolyMode, kPolyMaster);
    runner->Run(64, {1}, {2, 2, 2});
    EXPECT_EQ(vc->Mode(), QndlTidelock::kModePolyMaster);
    EXPECT_FALSE(vc->Table().Calibrated(60));  // as far as it got: cleared, nothing measured
}

} // namespace
