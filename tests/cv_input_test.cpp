// The CV Input on the object itself: the plain and bipolar decoders, the generator, and the
// Orrin decoder against a model of its loop and filter written here; the loop alone on inputs
// that would throw its phase and frequency out of range.
#include "plugins/CVInput/QndlTidelockCVInput.h"
#include "plugins/dsp/PhaseLockedLoop.h"
#include "support/ChannelBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

using namespace QndlTidelockCVInput;
using TLTest::Channels;
using TLTest::RunChannels;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSampleRate = 48000.0;

std::vector<float> Held(size_t frames, float value) { return std::vector<float>(frames, value); }

TEST(CVInput, DecoderRectifiesByDefault) {
    auto* plugin = new QndlTidelock();
    TLTest::BlockRunner runner(plugin);
    const std::vector<float> in = {0.3f, -0.3f, 0.0f, -1.0f, 0.75f, -0.125f};
    const Channels out = RunChannels(runner, {in, in}, {2}, {2});
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(out[0][i], std::fabs(in[i])) << i;
        EXPECT_EQ(out[1][i], std::fabs(in[i])) << i;
    }
    plugin->SetParameter(kScaleR, -2.0f);
    const Channels scaled = RunChannels(runner, {in, in}, {2}, {2});
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_FLOAT_EQ(scaled[1][i], std::fabs(in[i]) * -2.0f) << i;
}

// The sign runs on across slices of odd length: of 3, then of 2 samples with a constant 0.2.
TEST(CVInput, BipolarSignCarriesAcrossSlices) {
    auto* plugin = new QndlTidelock();
    TLTest::BlockRunner runner(plugin);
    plugin->SetParameter(kBipolarL, 1.0f);
    plugin->SetParameter(kBipolarR, 1.0f);
    plugin->SetParameter(kScaleR, 2.0f);
    const Channels first = RunChannels(runner, {Held(3, 0.2f), Held(3, 0.2f)}, {2}, {2});
    const Channels second = RunChannels(runner, {Held(2, 0.2f), Held(2, 0.2f)}, {2}, {2});
    const float signs[] = {1, -1, 1, -1, 1};
    for (size_t n = 0; n < 5; ++n) {
        const float left = n < 3 ? first[0][n] : second[0][n - 3];
        const float right = n < 3 ? first[1][n] : second[1][n - 3];
        EXPECT_FLOAT_EQ(left, signs[n] * 0.2f) << n;
        EXPECT_FLOAT_EQ(right, signs[n] * 0.4f) << n;
    }
}

// Level^3 on alternating signs, not smoothed; and a generator entered from a decoder whose
// smoother holds some other value starts its carrier from the top all the same.
TEST(CVInput, GeneratorSendsTheCubeOfItsLevel) {
    auto* plugin = new QndlTidelock();
    TLTest::BlockRunner runner(plugin);
    plugin->SetParameter(kLevelL, 0.5f);
    plugin->SetParameter(kLevelR, 0.9f);
    plugin->SetParameter(kSmoothingL, 10.0f);
    plugin->SetParameter(kSmoothingR, -10.0f);
    // Decoders first: their smoothers settle on 0.37 (L) and 0.8 (R).
    for (int b = 0; b < 20; ++b)
        RunChannels(runner, {Held(512, 0.37f), Held(512, -0.8f)}, {2}, {2});
    ASSERT_NEAR(plugin->Channel(0).smoother.state, 0.37f, 1e-6f);
    ASSERT_NEAR(plugin->Channel(1).smoother.state, 0.8f, 1e-4f);
    plugin->SetParameter(kModeL, static_cast<float>(kCarrierGenerator));
    plugin->SetParameter(kModeR, static_cast<float>(kCarrierGenerator));
    const float levels[] = {0.5f * 0.5f * 0.5f, 0.9f * 0.9f * 0.9f};
    size_t n = 0;
    for (size_t length : {3, 4, 1}) {
        const Channels out = RunChannels(runner, {Held(length, 0.6f), Held(length, -0.6f)}, {2}, {2});
        for (size_t i = 0; i < length; ++i, ++n)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(out[static_cast<size_t>(c)][i], (n % 2 == 0 ? 1.0f : -1.0f) * levels[c])
                    << "channel " << c << " sample " << n;
    }
}

// Smoothing 0 and Force Smooth -0.5 at 48 kHz: the lag of a -24-sample setting. A slew stays as
// it is; outside the Orrin decoder the setting alone counts.
TEST(CVInput, OrrinDecoderForcesALag) {
    struct Case {
        int mode;
        float smoothing, force;
        float slewStep, lagCoefficient;
    };
    const Case cases[] = {
        {kOrrinDecoder, 0.0f, -0.5f, 0.0f, std::exp(5.2f / -24.0f)},
        {kOrrinDecoder, -1.0f, -0.5f, 0.0f, std::exp(5.2f / -48.0f)},
        {kOrrinDecoder, -0.25f, -0.5f, 0.0f, std::exp(5.2f / -24.0f)},
        {kOrrinDecoder, 1.0f, -0.5f, 2.0f / 48.0f, 0.0f},
        {kOrrinDecoder, 0.0f, 0.0f, 0.0f, 0.0f},
        {kCarrierDecoder, 0.0f, -0.5f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " smoothing " + std::to_string(c.smoothing) + " force " +
                     std::to_string(c.force));
        auto* plugin = new QndlTidelock();
        TLTest::BlockRunner runner(plugin);
        plugin->SetParameter(kModeL, static_cast<float>(c.mode));
        plugin->SetParameter(kSmoothingL, c.smoothing);
        plugin->SetParameter(kOrrinForceSmooth, c.force);
        RunChannels(runner, {Held(4, 0.0f), Held(4, 0.0f)}, {2}, {2});
        EXPECT_FLOAT_EQ(plugin->Channel(0).smoother.slewStep, c.slewStep);
        EXPECT_FLOAT_EQ(plugin->Channel(0).smoother.lagCoefficient, c.lagCoefficient);
    }
}

// ---------------------------------------------------------------------------------------------
// The Orrin decoder against a model of it, in double precision throughout: the loop as its
// definition reads (phase advance, error K x cos(phase), loop filter K (z - p) / (z - 1)), an
// order-10 Butterworth low-pass made here from its analogue poles as five second-order sections
// of unity gain at 0 Hz, and the output lag.

struct ModelSection {
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;
    double Run(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

struct OrrinModel {
    double loopGain, feedback, period, omega, phase = 0.0, previousError = 0.0;
    std::vector<ModelSection> sections;
    double offset, scale, lag, state = 0.0;

    OrrinModel(double sampleRate, double centre, double tau1, double tau2, double fc, double orrinOffset,
               double scaleSetting, double lagSamples)
    : offset(orrinOffset), scale(scaleSetting / orrinOffset), lag(std::exp(5.2 / lagSamples)) {
        Retune(sampleRate, centre, tau1, tau2);
        const double warped = 2.0 * std::tan(kPi * fc);
        for (int k = 0; k < 5; ++k) {
            const double theta = kPi * (0.5 + (2.0 * k + 1.0) / 20.0); // 99, 117, ... 171 degrees
            const std::complex<double> s = warped * std::polar(1.0, theta);
            const std::complex<double> z = (2.0 + s) / (2.0 - s);
            const double a1 = -2.0 * z.real();
            const double a2 = std::norm(z);
            const double g = (1.0 + a1 + a2) / 4.0;
            sections.push_back({g, 2.0 * g, g, a1, a2});
        }
    }

    // New loop coefficients: the frequency starts again from the centre; the phase and the error
    // of the last sample run on.
    void Retune(double sampleRate, double centre, double tau1, double tau2) {
        const double w = std::tan(1.0 / (2.0 * sampleRate * tau2));
        const double p = (1.0 - w) / (1.0 + w);
        loopGain = 2.0 * tau2 / (tau1 * (1.0 + p));
        feedback = static_cast<double>(static_cast<float>(-p));
        period = 1.0 / sampleRate;
        omega = 2.0 * kPi * centre;
    }

    double Step(double x) {
        phase += omega * period;
        while (phase >= kPi)
            phase -= 2.0 * kPi;
        while (phase < -kPi)
            phase += 2.0 * kPi;
        const double error = loopGain * x * std::cos(phase);
        omega += previousError * feedback + error;
        previousError = error;
        double v = std::sin(phase) * x;
        for (ModelSection& s : sections)
            v = s.Run(v);
        const double y = (offset - v) * scale;
        state = (state - y) * lag + y;
        return state;
    }
};

// A 17 kHz sine of amplitude a, as the Orrin module sends it, starting at sample n0.
std::vector<float> Carrier(double amplitude, size_t n0, size_t frames, double sampleRate = kSampleRate) {
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * 17000.0 * static_cast<double>(n0 + i) / sampleRate));
    return out;
}

// Defaults otherwise: centre 17000 Hz, Tau 1 100, Tau 2 100, Filter Freq 0.117, Offset 0.5,
// Scale 1, Smoothing 0 with Force Smooth -0.5 (a lag of 24 samples).
constexpr double kModelTolerance = 1e-5; // plug-in (single-precision samples) against the model
// The loop's proportional path swings the reference's phase with the error term at twice the
// carrier frequency, which takes about 1.5 % x a^2 off a perfect lock's filtered amplitude a / 2:
// the settled filtered amplitude lies within kLockTolerance x a^2 of a / 2.
constexpr double kLockTolerance = 0.02;
// Output of a recovered channel against one that never saw the bad sample (both settled).
constexpr double kRecoveryTolerance = 1e-3;

// At 48 and 44.1 kHz, and at 32 kHz, where the carrier lies above half the sample rate and the
// loop follows its alias; there the demodulated term at twice the carrier frequency aliases to
// 2 kHz, inside the pass band, so the output keeps a ripple and only the model is compared.
TEST(CVInputOrrin, DecodesACarrierAsTheModelDoes) {
    for (const double sampleRate : {48000.0, 44100.0, 32000.0}) {
        for (const double amplitude : {0.0, 0.5, 1.0, 2.0}) {
            SCOPED_TRACE("sample rate " + std::to_string(sampleRate) + ", amplitude " + std::to_string(amplitude));
            auto* plugin = new QndlTidelock();
            TLTest::BlockRunner runner(plugin, 512, sampleRate);
            plugin->SetParameter(kModeL, static_cast<float>(kOrrinDecoder));
            const float lag = -0.5f * (static_cast<float>(sampleRate) * 0.001f);
            OrrinModel model(sampleRate, plugin->GetParameter(kOrrinCentre), 100 * 1e-7f, 100 * 0.001f, 0.117f, 0.5f,
                             1.0, lag);
            double worst = 0.0;
            float last = 0.0f;
            size_t n = 0;
            for (; n < static_cast<size_t>(sampleRate); n += 512) { // about 1 s
                const std::vector<float> in = Carrier(amplitude, n, 512, sampleRate);
                const Channels out = RunChannels(runner, {in, Held(512, 0.0f)}, {2}, {2});
                for (size_t i = 0; i < 512; ++i) {
                    const double want = model.Step(in[i]);
                    worst = std::max(worst, std::fabs(out[0][i] - want));
                }
                last = out[0][511];
            }
            EXPECT_LT(worst, kModelTolerance);
            // The filtered amplitude v = offset - output / scale against a / 2 of a perfect lock.
            const double filtered = 0.5 - last * 0.5;
            if (sampleRate > 2.0 * 17000.0) {
                EXPECT_NEAR(filtered, amplitude / 2.0, kLockTolerance * amplitude * amplitude + 1e-6);
            }
            std::printf("Orrin decoder at %g Hz, amplitude %g: output %.6f, filtered amplitude %.6f (a / 2 = %g), "
                        "largest difference from the model %.3g\n",
                        sampleRate, amplitude, last, filtered, amplitude / 2.0, worst);
        }
    }
}

// New loop settings mid-stream (Tau 1, Tau 2, then the centre): both loops start again from the
// centre frequency, and only from there; their phase and the error of the last sample carry on.
TEST(CVInputOrrin, NewLoopSettingsRestartTheFrequencyOnly) {
    auto* plugin = new QndlTidelock();
    TLTest::BlockRunner runner(plugin);
    plugin->SetParameter(kModeL, static_cast<float>(kOrrinDecoder));
    plugin->SetParameter(kModeR, static_cast<float>(kOrrinDecoder));
    const float lag = -0.5f * (static_cast<float>(kSampleRate) * 0.001f);
    auto tau1 = [&] { return static_cast<double>(plugin->GetParameter(kOrrinTau1) * 1e-7f); };
    auto tau2 = [&] { return static_cast<double>(plugin->GetParameter(kOrrinTau2) * 0.001f); };
    auto centre = [&] { return static_cast<double>(plugin->GetParameter(kOrrinCentre)); };
    OrrinModel left(kSampleRate, centre(), tau1(), tau2(), 0.117f, 0.5f, 1.0, lag);
    OrrinModel right = left;
    struct Change {
        int id;
        float value;
    };
    const Change changes[] = {{-1, 0.0f}, {kOrrinTau1, 150.0f}, {kOrrinTau2, 60.0f}, {kOrrinCentre, 16900.0f}};
    double worst = 0.0;
    size_t n = 0;
    for (const Change& change : changes) {
        if (change.id >= 0) {
            plugin->SetParameter(change.id, change.value);
            left.Retune(kSampleRate, centre(), tau1(), tau2());
            right.Retune(kSampleRate, centre(), tau1(), tau2());
        }
        for (int b = 0; b < 8; ++b, n += 512) {
            const std::vector<float> inL = Carrier(1.0, n, 512);
            const std::vector<float> inR = Carrier(0.5, n, 512);
            const Channels out = RunChannels(runner, {inL, inR}, {2}, {2});
            for (size_t i = 0; i < 512; ++i) {
                worst = std::max(worst, std::fabs(out[0][i] - left.Step(inL[i])));
                worst = std::max(worst, std::fabs(out[1][i] - right.Step(inR[i])));
            }
        }
    }
    EXPECT_LT(worst, kModelTolerance);
}

// A non-finite sample restarts the loop and clears the filter, so the carrier is decoded again
// soon after; huge finite samples leave phase, frequency and output finite, and are forgotten
// as well.
TEST(CVInputOrrin, RecoversAfterABadSample) {
    const float bads[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e30f, -3e38f};
    for (const float bad : bads) {
        SCOPED_TRACE("bad sample " + std::to_string(bad));
        auto* plugin = new QndlTidelock();
        TLTest::BlockRunner runner(plugin);
        auto* reference = new QndlTidelock();
        TLTest::BlockRunner referenceRunner(reference);
        for (QndlTidelock* p : {plugin, reference}) {
            p->SetParameter(kModeL, static_cast<float>(kOrrinDecoder));
            p->SetParameter(kModeR, static_cast<float>(kOrrinDecoder));
        }
        size_t n = 0;
        Channels out, want;
        for (int b = 0; b < 100; ++b, n += 512) {
            std::vector<float> left = Carrier(1.0, n, 512);
            want = RunChannels(referenceRunner, {left, Carrier(0.5, n, 512)}, {2}, {2});
            if (b == 40)
                left[100] = bad;
            out = RunChannels(runner, {left, Carrier(0.5, n, 512)}, {2}, {2});
            for (size_t i = 0; i < 512; ++i) {
                ASSERT_TRUE(std::isfinite(out[0][i])) << "block " << b << " sample " << i;
                ASSERT_EQ(out[1][i], want[1][i]) << "the other channel never saw it; block " << b << " sample " << i;
            }
            const QndlTidelockGlobals::PLLState& loop = plugin->Channel(0).Loop();
            ASSERT_TRUE(loop.carrierPhase >= -kPi && loop.carrierPhase < kPi);
            ASSERT_LE(std::fabs(loop.omega - 2.0 * kPi * 17000.0), kPi * kSampleRate);
        }
        for (size_t i = 0; i < 512; ++i)
            ASSERT_NEAR(out[0][i], want[0][i], kRecoveryTolerance) << i;
    }
}

// A mode change clears the filter histories only: the loop keeps its phase and frequency through
// a stretch in another mode, and a loop restarted by new loop settings starts from the centre.
TEST(CVInputOrrin, ModeChangesKeepTheLoop) {
    auto* plugin = new QndlTidelock();
    TLTest::BlockRunner runner(plugin);
    plugin->SetParameter(kModeL, static_cast<float>(kOrrinDecoder));
    size_t n = 0;
    for (int b = 0; b < 10; ++b, n += 512)
        RunChannels(runner, {Carrier(1.0, n, 512), Held(512, 0.0f)}, {2}, {2});
    const QndlTidelockGlobals::PLLState locked = plugin->Channel(0).Loop();
    for (const int mode : {kCarrierDecoder, kCarrierGenerator}) {
        plugin->SetParameter(kModeL, static_cast<float>(mode));
        RunChannels(runner, {Carrier(1.0, n, 512), Held(512, 0.0f)}, {2}, {2});
        n += 512;
        const QndlTidelockGlobals::PLLState& kept = plugin->Channel(0).Loop();
        EXPECT_EQ(kept.carrierPhase, locked.carrierPhase);
        EXPECT_EQ(kept.omega, locked.omega);
        EXPECT_EQ(kept.previousError, locked.previousError);
    }
    plugin->SetParameter(kOrrinCentre, 16500.0f);
    RunChannels(runner, {Held(1, 0.0f), Held(1, 0.0f)}, {2}, {2});
    EXPECT_DOUBLE_EQ(plugin->Channel(0).Loop().omega, 2.0 * kPi * plugin->GetParameter(kOrrinCentre));
    EXPECT_DOUBLE_EQ(plugin->Channel(1).Loop().omega, 2.0 * kPi * plugin->GetParameter(kOrrinCentre));
}

// Every Filter Freq gives a finite, bounded output on a carrier; from 0.5 up the design is held
// just below 0.5 (the same output as there), and below 0.068 at 0.068.
TEST(CVInputOrrin, EveryFilterFreqIsDesignedInRange) {
    auto run = [](float freq) {
        auto* plugin = new QndlTidelock();
        TLTest::BlockRunner runner(plugin);
        plugin->SetParameter(kModeL, static_cast<float>(kOrrinDecoder));
        plugin->SetParameter(kOrrinFilterFreq, freq);
        std::vector<float> all;
        size_t n = 0;
        for (int b = 0; b < 24; ++b, n += 512) {
            const Channels out = RunChannels(runner, {Carrier(1.0, n, 512), Held(512, 0.0f)}, {2}, {2});
            all.insert(all.end(), out[0].begin(), out[0].end());
        }
        return all;
    };
    float lowest = 0.0f, highest = 0.0f;
    QndlTidelockGlobals::FilterCutoffRange(kOrrinFilterOrder, lowest, highest);
    EXPECT_LT(highest, 0.5f);
    EXPECT_EQ(QndlTidelock::FilterFreqDesigned(0.0f), 0.068f);
    EXPECT_EQ(QndlTidelock::FilterFreqDesigned(0.3f), 0.3f);
    const std::vector<float> atHighest = run(highest);
    const std::vector<float> atLowest = run(0.068f);
    for (const float freq : {0.0f, 0.05f, 0.068f, 0.117f, 0.3f, 0.45f, highest, 0.5f, 0.6f, 0.75f, 0.9f, 1.0f}) {
        SCOPED_TRACE("Filter Freq " + std::to_string(freq));
        EXPECT_LE(QndlTidelock::FilterFreqDesigned(freq), highest);
        const std::vector<float> out = run(freq);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(std::isfinite(out[i]) && std::fabs(out[i]) < 10.0f) << i << ": " << out[i];
        if (freq >= highest) {
            EXPECT_EQ(out, atHighest);
        }
        if (freq <= 0.068f) {
            EXPECT_EQ(out, atLowest);
        }
    }
}

// The loop alone: an input far beyond any carrier would swing its frequency out of all range;
// instead the loop starts again from its centre frequency once it strays by more than half the
// sample rate, and its phase stays in [-pi, pi) (wrapped by a modulo, not one turn at a time).
TEST(PhaseLockedLoopState, PhaseAndFrequencyStayInRange) {
    QndlTidelockGlobals::PhaseLockedLoop coefficients;
    ASSERT_TRUE(coefficients.computeCoeffs(48000.0f, 17000.0f, 1e-5f, 0.1f));
    QndlTidelockGlobals::PLLState loop;
    loop.loop = &coefficients;
    loop.Restart();
    const double inputs[] = {1e30, -1e30, 3.4e38, 1.0, -3.4e38, 0.5, 0.0, 1e20};
    int restarts = 0;
    for (int k = 0; k < 400; ++k) {
        const double x = inputs[k % 8];
        bool restarted = false;
        const double reference = loop.Step(x, restarted);
        ASSERT_TRUE(std::isfinite(reference));
        ASSERT_TRUE(loop.carrierPhase >= -kPi && loop.carrierPhase < kPi) << k << ": " << loop.carrierPhase;
        ASSERT_LE(std::fabs(loop.omega - coefficients.omegaCentre), kPi * 48000.0) << k;
        ASSERT_TRUE(std::isfinite(loop.previousError));
        if (restarted) {
            ++restarts;
            EXPECT_EQ(loop.omega, coefficients.omegaCentre);
            EXPECT_EQ(loop.previousError, 0.0);
        }
    }
    EXPECT_GT(restarts, 0);
    // An ordinary input moves the frequency without a restart.
    loop.Restart();
    bool restarted = true;
    loop.Step(0.5, restarted);
    EXPECT_FALSE(restarted);
    EXPECT_NE(loop.omega, coefficients.omegaCentre);
    // A phase far outside the interval comes back into it in one step.
    loop.carrierPhase = 1e12;
    loop.omega = 0.0;
    loop.Step(0.0, restarted);
    EXPECT_NEAR(loop.carrierPhase, std::remainder(1e12, 2.0 * kPi), 1e-3);
}

TEST(CVInput, NamesAndDisplays) {
    auto* plugin = new QndlTidelock();
    TLTest::BlockRunner runner(plugin);
    EXPECT_STREQ(plugin->GetSecondaryAppSupportName(), "Tidelock CV Input");
    EXPECT_STREQ(plugin->GetSecondaryGuiFilename(), "gui_cvinput.lua");
    EXPECT_EQ(plugin->OSCName(), "TLCVInput");
    EXPECT_EQ(plugin->ParameterCount(), 18u);
    const QN::ValueStrings* names = nullptr;
    ASSERT_EQ(plugin->GetParameterValueStrings(0, kModeR, &names), kAudioNoError);
    ASSERT_EQ(names->count, 3u);
    EXPECT_STREQ(names->names[2], "Orrin Decoder");
    EXPECT_NE(plugin->GetParameterValueStrings(0, kBipolarL, &names), kAudioNoError);
    struct Case {
        uint32_t id;
        float value;
        bool answers;
        const char* text;
    };
    const Case cases[] = {
        {kOSCPortOffset, 0, true, "Off"}, {kOSCPortOffset, 3, true, nullptr}, {kSmoothingL, 0.5f, true, "Off"},
        {kSmoothingR, -0.4f, true, "Off"}, {kSmoothingR, 2.0f, true, nullptr}, {kScaleL, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        AudioUnitParameterStringFromValue request{c.id, &c.value, nullptr};
        EXPECT_EQ(plugin->GetParameterStringFromValue(request), c.answers) << c.id;
        if (c.text) {
            EXPECT_STREQ(request.outString, c.text) << c.id;
        } else {
            EXPECT_EQ(request.outString, nullptr) << c.id;
        }
    }
    for (uint32_t id = 0; id < kParameterCount; ++id)
        EXPECT_EQ(plugin->GetParameterInfoFlags(id), id == 0 || id == 5 || id == 10 ? 0x200000u : 0u) << id;
}

} // namespace
