// The DC plug-in's levels, input mixing, smoothing and displays, on the object itself.
#include "plugins/DC/QndlTidelockDC.h"
#include "runtime/au/CAAUParameter.h"
#include "runtime/base/ScopedFlushToZero.h"
#include "support/BlockRunner.h"
#include "support/PlainSmoother.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace QndlTidelockDC;

namespace {

class DCTest : public ::testing::Test {
protected:
    void SetUp() override {
        dc = new QndlTidelock();
        runner = std::make_unique<TLTest::BlockRunner>(dc);
    }
    QndlTidelock* dc = nullptr;  // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
};

// Independent form of the DC kernel with smoothing off.
float Expected(float positive, float symmetric, float multiplier, float add, float multiply, float x) {
    const float level = (positive + symmetric) * multiplier;
    return x * add + level * ((1.0f - multiply) + x * multiply);
}

TEST_F(DCTest, LevelsAndInputMixing) {
    struct Case {
        int channel;
        float positive, symmetric, multiplier, add, multiply, input;
        float expected;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 0, 0, 0.7f, 0.0f},        // defaults: 0 whatever the input
        {0, 1, -1, 1, 0, 0, 0.3f, 0.0f},       // level 0
        {0, 0.5f, 0, -2, 0, 1, 0.25f, -0.25f}, // level as gain on the input
        {1, 0, 0, 1, 1, 0, 0.4f, 0.4f},        // input added on top of level 0
        {1, 0.25f, 0.5f, 2, 0.5f, 0.5f, -0.6f, Expected(0.25f, 0.5f, 2, 0.5f, 0.5f, -0.6f)},
    };
    for (const Case& c : cases) {
        const int base = c.channel * kChannelStride;
        dc->SetParameter(base + kOutputPositiveL, c.positive);
        dc->SetParameter(base + kOutputSymmetricL, c.symmetric);
        dc->SetParameter(base + kMultiplierL, c.multiplier);
        dc->SetParameter(base + kInputAddL, c.add);
        dc->SetParameter(base + kInputMultiplyL, c.multiply);
        runner->Run(256, {2}, {2}, c.input);
        for (float v : runner->outBuffers[static_cast<size_t>(c.channel)])
            ASSERT_FLOAT_EQ(v, c.expected);
        for (int p = 0; p < 5; ++p)
            dc->SetParameter(base + p, astParamInfos[p].defaultValue);
    }
}

TEST_F(DCTest, SmoothingSlewsFromZeroAfterStart) {
    dc->SetParameter(kOutputPositiveL, 1.0f);
    dc->SetParameter(kSmoothingL, 10.0f);  // 480 samples for a swing of 2 at 48 kHz
    runner->Run(512);
    const auto& left = runner->outBuffers[0];
    const float step = 2.0f / (10.0f * (48000.0f * 0.001f));
    float reference = 0.0f;
    for (int i = 0; i < 240; ++i) {
        reference += step;
        ASSERT_FLOAT_EQ(left[static_cast<size_t>(i)], reference) << i;
    }
    EXPECT_EQ(left[300], 1.0f);
    EXPECT_EQ(runner->outBuffers[1][0], 0.0f);
}

// One bad input sample on both channels among settled samples. Left runs the configuration under
// test, right keeps the defaults (output 0 whatever the input). Outputs stay finite on every
// sample and are back at the kernel's level afterwards; a non-finite sample reads as 0.
TEST(DCBadInput, OutputsStayFiniteAndRecover) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float bads[] = {nan, inf, -inf, 1e30f, -1e30f};
    const float smoothings[] = {10.0f, -10.0f, 0.0f};  // slew, lag, off (ms)
    struct Mixing {
        float add, multiply;
    };
    const Mixing mixings[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    constexpr float kInput = 0.25f;
    constexpr int kBlock = 512;
    constexpr int kSecond = 48000 / kBlock + 1;  // blocks
    constexpr int kBadAt = 100;
    constexpr float kSettled = 2e-5f;  // a float lag stops a few ulps short of its target
    for (float smoothing : smoothings) {
        for (const Mixing& mixing : mixings) {
            for (float bad : bads) {
                SCOPED_TRACE("smoothing " + std::to_string(smoothing) + " add " + std::to_string(mixing.add) +
                             " multiply " + std::to_string(mixing.multiply) + " bad " + std::to_string(bad));
                auto* dc = new QndlTidelock();
                TLTest::BlockRunner runner(dc);
                dc->SetParameter(kOutputPositiveL, 0.5f);
                dc->SetParameter(kOutputSymmetricL, 0.25f);
                dc->SetParameter(kMultiplierL, -2.0f);  // level -1.5
                dc->SetParameter(kInputAddL, mixing.add);
                dc->SetParameter(kInputMultiplyL, mixing.multiply);
                dc->SetParameter(kSmoothingL, smoothing);
                const float level = Expected(0.5f, 0.25f, -2.0f, mixing.add, mixing.multiply, kInput);
                for (int b = 0; b < kSecond; ++b)
                    runner.Run(kBlock, {2}, {2}, kInput);
                ASSERT_NEAR(runner.outBuffers[0].back(), level, kSettled);

                runner.inBuffers[0][kBadAt] = bad;
                runner.inBuffers[1][kBadAt] = bad;
                runner.Run(kBlock, {2}, {2}, kInput);
                if (smoothing == 0.0f) {
                    // Outputs are held within +-1e30.
                    const float reads = std::isfinite(bad) ? bad : 0.0f;
                    const float raw = Expected(0.5f, 0.25f, -2.0f, mixing.add, mixing.multiply, reads);
                    EXPECT_FLOAT_EQ(runner.outBuffers[0][kBadAt], std::fmin(std::fmax(raw, -1e30f), 1e30f));
                }
                runner.inBuffers[0][kBadAt] = kInput;
                runner.inBuffers[1][kBadAt] = kInput;
                for (int b = 0; b <= kSecond; ++b) {
                    if (b > 0)
                        runner.Run(kBlock, {2}, {2}, kInput);
                    for (int i = 0; i < kBlock; ++i) {
                        ASSERT_TRUE(std::isfinite(runner.outBuffers[0][static_cast<size_t>(i)])) << b << " " << i;
                        ASSERT_EQ(runner.outBuffers[1][static_cast<size_t>(i)], 0.0f) << b << " " << i;
                    }
                }
                for (float v : runner.outBuffers[0])
                    ASSERT_NEAR(v, level, kSettled);
            }
        }
    }
}

TEST_F(DCTest, Displays) {
    struct Case {
        Vst::ParamID id;
        float plain;
        const char* text;
    };
    const Case cases[] = {
        {kOSCPortOffset, 0, "Off"}, {kOSCPortOffset, 1, "1"},       {kSmoothingL, 0.3f, "Off"},
        {kSmoothingR, -0.5f, "Off"}, {kSmoothingL, 10.0f, "10.00"}, {kSmoothingR, -250.0f, "-250.0"},
        {kMultiplierL, -2.0f, "-2.000"},
    };
    for (const Case& c : cases) {
        CAAUParameter p(dc, static_cast<long>(c.id));
        Vst::String128 text{};
        ASSERT_EQ(dc->getParamStringByValue(c.id, AUParameterValueToLinear(c.plain, &p), text), kResultOk);
        std::string narrow;
        for (int i = 0; text[i]; ++i)
            narrow += static_cast<char>(text[i]);
        EXPECT_EQ(narrow, c.text) << c.id;
    }
    AudioUnitParameterStringFromValue request{kInputAddL, nullptr, nullptr};
    EXPECT_FALSE(dc->GetParameterStringFromValue(request));
    const float one = 1.0f;
    AudioUnitParameterStringFromValue offset{kOSCPortOffset, &one, nullptr};
    EXPECT_TRUE(dc->GetParameterStringFromValue(offset));
    EXPECT_EQ(offset.outString, nullptr);
    for (uint32_t id = 0; id < kParameterCount; ++id)
        EXPECT_EQ(dc->GetParameterInfoFlags(id), id >= 10 ? 0x200000u : 0u) << id;
}

TEST_F(DCTest, Names) {
    EXPECT_STREQ(dc->GetSecondaryAppSupportName(), "Tidelock DC");
    EXPECT_STREQ(dc->GetSecondaryGuiFilename(), "gui_dc.lua");
    EXPECT_EQ(dc->OSCName(), "TLDC");
    EXPECT_FALSE(dc->IsInstrument());
    ASSERT_EQ(dc->PresetValues().size(), static_cast<size_t>(kParameterCount));
    EXPECT_EQ(dc->PresetValues()[kMultiplierL], 1.0f);
}

// ---------------------------------------------------------------------------------------------
// End to end through the plug-in object, against the DC as its definition reads, computed here
// per sample: the kernel, then the plain smoother, with every block's settings read at its start.

// The DC's kernel and smoothing, one sample at a time, from the plain parameter values.
struct PlainDC {
    struct Channel {
        float level = 0.0f, add = 0.0f, multiply = 0.0f;
        TLTest::PlainSmoother smoother;
    };
    Channel channels[2];

    void Set(const QndlTidelock& dc, float sampleRate) {
        for (int c = 0; c < 2; ++c) {
            const int base = c * kChannelStride;
            Channel& channel = channels[c];
            channel.level = (dc.GetParameter(base + kOutputPositiveL) + dc.GetParameter(base + kOutputSymmetricL)) *
                            dc.GetParameter(base + kMultiplierL);
            channel.add = dc.GetParameter(base + kInputAddL);
            channel.multiply = dc.GetParameter(base + kInputMultiplyL);
            channel.smoother.Set(dc.GetParameter(c == 0 ? kSmoothingL : kSmoothingR), sampleRate);
        }
    }

    // Computed under the same floating-point mode as the plug-in's process call.
    void Run(const std::vector<float>* in, std::vector<float>* out, size_t position, size_t frames) {
        const QN::ScopedFlushToZero flushToZero;
        for (int c = 0; c < 2; ++c) {
            Channel& channel = channels[c];
            for (size_t i = 0; i < frames; ++i) {
                const float x = TLTest::PlainSmoother::Read(in[c][position + i]);
                const float raw = x * channel.add + channel.level * ((1.0f - channel.multiply) + x * channel.multiply);
                out[c][i] = channel.smoother.Step(raw);
            }
        }
    }
};

using Settings = std::vector<std::pair<int, float>>;  // (parameter id, plain value)

struct NamedSettings {
    const char* name;
    Settings values;
};

// Every setting below starts from the table's defaults.
const NamedSettings kDCSettings[] = {
    // The benchmark's set-up: the level as a gain on the input on the left, slew left, lag right.
    {"gain, slew and lag", {{kOutputPositiveL, 0.5f}, {kInputMultiplyL, 0.5f}, {kSmoothingL, 100.0f}, {kSmoothingR, -100.0f}}},
    // Both input controls at 0: the input makes no difference to a level other than 0.
    {"levels only",
     {{kOutputPositiveL, 0.75f}, {kSmoothingL, 10.0f}, {kOutputSymmetricR, 0.25f}, {kMultiplierR, -2.0f}, {kSmoothingR, -10.0f}}},
    // Levels of -0 (0 times a negative multiplier), whose output sign follows the input's, and of
    // a value below the normal range; unsmoothed, so that an output's sign and bits show.
    {"signed zero and tiny levels", {{kMultiplierL, -2.0f}, {kOutputPositiveR, 1e-39f}}},
    {"add and multiply",
     {{kOutputPositiveL, 0.25f}, {kOutputSymmetricL, 0.5f}, {kMultiplierL, 2.0f}, {kInputAddL, 0.5f},
      {kInputMultiplyL, 0.5f}, {kSmoothingL, 2.0f}, {kSmoothingR, 0.3f}, {kOutputPositiveR, 1.0f},
      {kOutputSymmetricR, -1.0f}, {kInputAddR, 1.0f}, {kInputMultiplyR, 0.25f}}},
    {"smoothing off, input added", {{kOutputSymmetricL, -0.5f}, {kInputAddL, 1.0f}, {kInputAddR, 0.75f}}},
};

struct NamedInputs {
    const char* name;
    std::vector<float> channels[2];
};

constexpr size_t kDCFrames = 24000;

std::vector<NamedInputs> DCInputs() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> silence(kDCFrames, 0.0f);
    std::vector<float> spiked = TLTest::NoiseWithHolds(5, kDCFrames, 1.0f);
    for (size_t i = 0; i < spiked.size(); i += 1009)
        spiked[i] = i % 3 == 0 ? nan : i % 3 == 1 ? -inf : 1e30f;
    return {
        {"silence", {silence, silence}},
        {"held and stepped",
         {TLTest::Stepped({0.25f, -0.5f, 0.0f, -0.0f, 1.0f, nan}, {3000, 10, 700, 1, 64, 5000}, kDCFrames),
          TLTest::Stepped({-0.0f, 0.5f, inf, 0.0f}, {2000, 17, 4000, 333}, kDCFrames)}},
        {"noise", {TLTest::Noise(1, kDCFrames, 1.0f), TLTest::Noise(2, kDCFrames, 2.0f)}},
        {"noise with holds", {TLTest::NoiseWithHolds(3, kDCFrames, 1.0f), TLTest::NoiseWithHolds(4, kDCFrames, 0.5f)}},
        {"noise left, silence right", {TLTest::Noise(6, kDCFrames, 1.0f), silence}},
        {"bad values in held runs", {spiked, TLTest::Stepped({nan, 0.5f, -inf}, {900, 1100, 40}, kDCFrames)}},
    };
}

// One process call over the given channel buffers (2 in, 2 out; the same buffers when in place),
// with note-ons at the given offsets, which make the audio road render the block in slices.
void ProcessBlock(QndlTidelock& dc, float* const* in, float* const* out, int32_t frames,
                  const std::vector<int32_t>& noteOffsets) {
    using namespace Steinberg::Vst;
    TLHost::EventList events;
    for (int32_t offset : noteOffsets)
        events.addNoteOn(offset, 0, 60, 0.5f);
    AudioBusBuffers inBus{};
    inBus.numChannels = 2;
    inBus.channelBuffers32 = const_cast<float**>(in);
    AudioBusBuffers outBus{};
    outBus.numChannels = 2;
    outBus.channelBuffers32 = const_cast<float**>(out);
    ProcessData data;
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputEvents = &events;
    ASSERT_EQ(dc.process(data), kResultOk);
}

void Restart(QndlTidelock& dc, double sampleRate) {
    using namespace Steinberg::Vst;
    dc.setProcessing(false);
    dc.setActive(false);
    ProcessSetup setup{kRealtime, kSample32, 512, sampleRate};
    ASSERT_EQ(dc.setupProcessing(setup), kResultOk);
    dc.setActive(true);
    dc.setProcessing(true);
}

// Runs the inputs through a fresh plug-in and through the reference. schedule holds the settings
// taken in turn, each for blocksPerSetting blocks (all the run when there is one); block sizes
// vary, some blocks are cut into slices by notes, and half way the sample rate goes from 48 to
// 96 kHz.
void ExpectDCMatchesDefinition(const NamedInputs& inputs, const std::vector<const NamedSettings*>& schedule,
                               size_t blocksPerSetting, bool inPlace) {
    const int32_t blockSizes[] = {64, 512, 1, 100, 17, 256, 65, 3};
    auto* dc = new QndlTidelock();
    TLTest::BlockRunner runner(dc);  // 48 kHz, blocks of up to 512
    PlainDC reference;
    float sampleRate = 48000.0f;
    std::vector<float> buffers[4];
    for (std::vector<float>& buffer : buffers)
        buffer.resize(512);
    std::vector<float> expected[2] = {std::vector<float>(512), std::vector<float>(512)};
    size_t position = 0;
    size_t setting = ~size_t{0};
    for (size_t block = 0; position < kDCFrames; ++block) {
        const size_t wanted = blocksPerSetting > 0 ? (block / blocksPerSetting) % schedule.size() : 0;
        if (wanted != setting) {
            setting = wanted;
            for (uint32_t id = 0; id < kParameterCount; ++id)
                dc->SetParameter(static_cast<int>(id), astParamInfos[id].defaultValue);
            for (const auto& [id, plain] : schedule[setting]->values)
                dc->SetParameter(id, plain);
        }
        if (position >= kDCFrames / 2 && sampleRate == 48000.0f) {
            sampleRate = 96000.0f;
            Restart(*dc, sampleRate);
        }
        const int32_t frames =
            static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(blockSizes[block % std::size(blockSizes)]), kDCFrames - position));
        std::vector<int32_t> notes;
        if (block % 3 == 1)
            notes = {frames / 3, frames / 3, frames / 2};
        float* in[2] = {buffers[0].data(), buffers[1].data()};
        float* out[2] = {inPlace ? in[0] : buffers[2].data(), inPlace ? in[1] : buffers[3].data()};
        for (int c = 0; c < 2; ++c) {
            std::fill(out[c], out[c] + 512, -9.0f);
            std::copy(inputs.channels[c].begin() + static_cast<std::ptrdiff_t>(position),
                      inputs.channels[c].begin() + static_cast<std::ptrdiff_t>(position) + frames, in[c]);
        }
        ProcessBlock(*dc, in, out, frames, notes);
        reference.Set(*dc, sampleRate);
        reference.Run(inputs.channels, expected, position, static_cast<size_t>(frames));
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(TLTest::FirstBitDifference(out[c], expected[c].data(), static_cast<size_t>(frames)), "")
                << "channel " << c << ", block " << block << " (" << frames << " samples) at sample " << position
                << ", setting " << schedule[setting]->name;
        position += static_cast<size_t>(frames);
    }
}

TEST(DCEndToEnd, OutputsMatchThePerSampleDefinition) {
    const std::vector<NamedInputs> inputs = DCInputs();
    std::vector<const NamedSettings*> all;
    for (const NamedSettings& settings : kDCSettings)
        all.push_back(&settings);
    for (bool inPlace : {false, true}) {
        for (const NamedInputs& input : inputs) {
            for (const NamedSettings& settings : kDCSettings) {
                SCOPED_TRACE(std::string(input.name) + ", " + settings.name + (inPlace ? ", in place" : ""));
                ExpectDCMatchesDefinition(input, {&settings}, 0, inPlace);
                if (HasFatalFailure())
                    return;
            }
            // Settings changing mid-stream, every seven blocks.
            SCOPED_TRACE(std::string(input.name) + ", changing settings" + (inPlace ? ", in place" : ""));
            ExpectDCMatchesDefinition(input, all, 7, inPlace);
            if (HasFatalFailure())
                return;
        }
    }
}

} // namespace
