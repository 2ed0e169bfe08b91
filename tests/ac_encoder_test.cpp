// The AC Encoders and SMUX on the objects themselves: carrier amplitudes and signs, channels
// passed through, the six-channel layout, and the interleaving of two pairs into one output each.
#include "plugins/ACEncoder/QndlTidelockACEncoder.h"
#include "plugins/SMUX/QndlTidelockSMUX.h"
#include "support/ChannelBlocks.h"
#include "support/PlainSmoother.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace QndlTidelockACEncoder;
using TLTest::Channels;
using TLTest::RunChannels;

namespace {

// Sign of overall sample n of an enabled channel since the start: positive on even samples.
float CarrierSign(size_t n) { return n % 2 == 0 ? 1.0f : -1.0f; }

TEST(ACEncoder, AmplitudesFollowPolarityAndRange) {
    struct Case {
        InputPolarity polarity;
        float min, max, input, amplitude;
    };
    const Case cases[] = {
        {kBipolar, 0.0f, 1.0f, 0.0f, 0.5f},   {kBipolar, 0.0f, 1.0f, 1.0f, 1.0f},
        {kBipolar, 0.0f, 1.0f, -1.0f, 0.0f},  {kBipolar, 0.0f, 1.0f, 3.0f, 1.0f},   // clipped to max
        {kBipolar, 0.2f, 0.8f, -0.5f, 0.35f}, {kUnipolar, 0.2f, 0.8f, 0.5f, 0.5f},
        {kUnipolar, 0.2f, 0.8f, 2.0f, 0.8f},  {kUnipolar, 0.2f, 0.8f, -1.0f, 0.2f}, // clipped to min
        {kUnipolar, 0.0f, 1.0f, 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.polarity) + " " + std::to_string(c.min) + ".." + std::to_string(c.max) +
                     " input " + std::to_string(c.input));
        // A new encoder for each case starts the sign at positive again. The runner owns the
        // object, so the test does not delete it.
        auto* encoder = new QndlTidelock();
        TLTest::BlockRunner runner(encoder);
        encoder->SetParameter(ChannelParameter(0, kEnable), 1.0f);
        encoder->SetParameter(ChannelParameter(0, kInputPolarity), static_cast<float>(c.polarity));
        encoder->SetParameter(ChannelParameter(0, kMinOutputLevel), c.min);
        encoder->SetParameter(ChannelParameter(0, kMaxOutputLevel), c.max);
        // R carries a different constant, so a mix-up of the two channels would show. The last two
        // arguments give one stereo bus on each side.
        const Channels out = RunChannels(runner, {std::vector<float>(8, c.input), std::vector<float>(8, 0.3f)}, {2}, {2});
        for (size_t i = 0; i < 8; ++i) {
            // The float tolerance allows for rounding in the level mapping; R is compared exactly
            // because nothing is computed on it.
            EXPECT_FLOAT_EQ(out[0][i], CarrierSign(i) * c.amplitude) << i;
            EXPECT_EQ(out[1][i], 0.3f) << i; // R is disabled: its input passes
        }
    }
}

// Blocks of odd and even lengths: the sign alternates on every sample since the start, and a
// stretch in which the channel is disabled copies its input and leaves the sign where it was.
TEST(ACEncoder, SignAlternatesAcrossBlocksAndHoldsWhileDisabled) {
    auto* encoder = new QndlTidelock();
    TLTest::BlockRunner runner(encoder);
    encoder->SetParameter(ChannelParameter(1, kEnable), 1.0f);
    encoder->SetParameter(ChannelParameter(1, kInputPolarity), static_cast<float>(kUnipolar));
    // Counts the samples rendered while the channel is enabled, which is what the sign follows.
    size_t enabledSamples = 0;
    // Blocks start at overall samples 0, 3, 8, 9, 11, 18 and 82. Several of these are odd, so a
    // sign restarted at each block would be caught.
    const size_t lengths[] = {3, 5, 1, 2, 7, 64, 1};
    for (size_t length : lengths) {
        // With unipolar polarity and the levels left at their defaults the amplitude is the input
        // itself, so the comparison can be exact.
        const Channels out = RunChannels(runner, {std::vector<float>(length), std::vector<float>(length, 0.6f)}, {2}, {2});
        for (size_t i = 0; i < length; ++i)
            ASSERT_EQ(out[1][i], CarrierSign(enabledSamples + i) * 0.6f) << "block of " << length << ", sample " << i;
        enabledSamples += length;
    }
    // Disabled for three samples: copied, bit for bit (a negative zero and a subnormal included).
    encoder->SetParameter(ChannelParameter(1, kEnable), 0.0f);
    // An ordinary comparison treats -0 and 0 as equal, hence the check of bits. Three is an odd
    // count, so a sign that moved on during this stretch would come back inverted.
    const std::vector<float> passed = {-0.0f, 1e-40f, -0.75f};
    Channels out = RunChannels(runner, {std::vector<float>(3), passed}, {2}, {2});
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(TLTest::BitsOf(out[1][i]), TLTest::BitsOf(passed[i])) << i;
    encoder->SetParameter(ChannelParameter(1, kEnable), 1.0f);
    out = RunChannels(runner, {std::vector<float>(2), std::vector<float>(2, 0.6f)}, {2}, {2});
    // 83 enabled samples came before, so the first value is -0.6 and the second 0.6. A sign
    // restarted by enabling, or one that also counted the three disabled samples up to 86, would
    // begin positive.
    EXPECT_EQ(out[1][0], CarrierSign(enabledSamples) * 0.6f);
    EXPECT_EQ(out[1][1], CarrierSign(enabledSamples + 1) * 0.6f);
}

// A bad sample on an enabled channel reads as 0; on a disabled one it is passed as 0.
TEST(ACEncoder, NonFiniteInputsReadAsZero) {
    auto* encoder = new QndlTidelock();
    TLTest::BlockRunner runner(encoder);
    encoder->SetParameter(ChannelParameter(0, kEnable), 1.0f); // bipolar 0..1: 0 reads as 0.5
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The last two values are huge but finite, so they must not be treated as bad: they are
    // clipped on L and copied on R.
    const std::vector<float> bad = {nan, inf, -inf, 1e30f, -1e30f};
    const Channels out = RunChannels(runner, {bad, bad}, {2}, {2});
    // Zero lies in the middle of the bipolar range and gives 0.5, so an infinity that was clipped
    // instead would show as 1 or 0.
    const float amplitudes[] = {0.5f, 0.5f, 0.5f, 1.0f, 0.0f};
    const float passed[] = {0.0f, 0.0f, 0.0f, 1e30f, -1e30f};
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FLOAT_EQ(out[0][i], CarrierSign(i) * amplitudes[i]) << i;
        EXPECT_EQ(out[1][i], passed[i]) << i;
    }
}

// Checks the six-channel plug-in's bus layout and parameter count, then that each channel follows
// its own enable and levels.
TEST(ACEncoder6, SixChannelsOnTheFivePointOneLayout) {
    auto* encoder = new QndlTidelockACEncoder6::QndlTidelock();
    TLTest::BlockRunner runner(encoder);
    Vst::SpeakerArrangement arrangement = 0;
    ASSERT_EQ(encoder->getBusArrangement(Vst::kInput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, Vst::SpeakerArr::k51);
    ASSERT_EQ(encoder->getBusArrangement(Vst::kOutput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, Vst::SpeakerArr::k51);
    EXPECT_EQ(encoder->NumInputs(), 6);
    EXPECT_EQ(encoder->NumOutputs(), 6);
    // Four parameters for each channel (enable, polarity, min and max level) and the OSC port
    // offset: 4 x 6 + 1.
    EXPECT_EQ(encoder->ParameterCount(), 25u);

    // Channel c enabled on the odd channels only, unipolar with max level 0.1 (c + 1).
    for (int c = 0; c < kMaxChannels; ++c) {
        // Alternating enables and levels that differ by channel make a parameter applied to the
        // wrong channel visible.
        encoder->SetParameter(ChannelParameter(c, kEnable), c % 2 != 0 ? 1.0f : 0.0f);
        encoder->SetParameter(ChannelParameter(c, kInputPolarity), static_cast<float>(kUnipolar));
        encoder->SetParameter(ChannelParameter(c, kMaxOutputLevel), 0.1f * static_cast<float>(c + 1));
    }
    Channels in;
    for (int c = 0; c < kMaxChannels; ++c)
        in.push_back(std::vector<float>(5, 0.05f * static_cast<float>(c + 1)));
    const Channels out = RunChannels(runner, in, {6}, {6});
    for (int c = 0; c < kMaxChannels; ++c)
        for (size_t i = 0; i < 5; ++i) {
            // For channel 1 the input is 0.1 and the max level 0.2, so its output alternates
            // between 0.02 and -0.02; channel 0 is disabled and passes its 0.05.
            const float x = in[static_cast<size_t>(c)][i];
            // Unipolar 0..max: the amplitude is x max.
            const float want = c % 2 != 0 ? CarrierSign(i) * (x * 0.1f * static_cast<float>(c + 1)) : x;
            EXPECT_FLOAT_EQ(out[static_cast<size_t>(c)][i], want) << "channel " << c << " sample " << i;
        }
}

// Creates both plug-ins side by side, because some texts are shared and others depend on the
// channel count.
TEST(ACEncoder, NamesAndDisplays) {
    auto* two = new QndlTidelock();
    TLTest::BlockRunner runner2(two);
    auto* six = new QndlTidelockACEncoder6::QndlTidelock();
    TLTest::BlockRunner runner6(six);
    EXPECT_STREQ(two->GetSecondaryAppSupportName(), "Tidelock AC Encoder");
    EXPECT_STREQ(six->GetSecondaryAppSupportName(), "Tidelock AC Encoder");
    EXPECT_STREQ(two->GetSecondaryGuiFilename(), "gui_acencoder.lua");
    EXPECT_STREQ(six->GetSecondaryGuiFilename(), "gui_acencoder6.lua");
    EXPECT_EQ(two->OSCName(), "TLACEncoder");
    EXPECT_EQ(two->ParameterCount(), 9u);
    EXPECT_FALSE(two->IsInstrument());

    const QN::ValueStrings* names = nullptr;
    // Channel indexes start at 0, so 5 is the last of six. The strings are in the order of the
    // enum's values, which a display uses as the index.
    ASSERT_EQ(six->GetParameterValueStrings(0, ChannelParameter(5, kInputPolarity), &names), kAudioNoError);
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->count, 2u);
    EXPECT_STREQ(names->names[0], "Bipolar");
    EXPECT_STREQ(names->names[1], "Unipolar");
    EXPECT_NE(two->GetParameterValueStrings(0, ChannelParameter(2, kInputPolarity), &names), kAudioNoError)
        << "the two-channel plug-in has no third channel";
    EXPECT_NE(two->GetParameterValueStrings(0, ChannelParameter(0, kEnable), &names), kAudioNoError);

    const float zero = 0.0f, one = 1.0f;
    // The last field starts null, so a string found there afterwards was put there by the call.
    AudioUnitParameterStringFromValue off{kOSCPortOffset, &zero, nullptr};
    EXPECT_TRUE(two->GetParameterStringFromValue(off));
    EXPECT_STREQ(off.outString, "Off");
    AudioUnitParameterStringFromValue on{kOSCPortOffset, &one, nullptr};
    EXPECT_TRUE(two->GetParameterStringFromValue(on));
    // A true result does not promise a string: for 1 the call succeeds and outString stays null,
    // so a caller has to test both.
    EXPECT_EQ(on.outString, nullptr);
    AudioUnitParameterStringFromValue level{static_cast<uint32_t>(ChannelParameter(0, kMaxOutputLevel)), &one, nullptr};
    // A level has no special text at all, which the false result tells apart from the case above.
    EXPECT_FALSE(two->GetParameterStringFromValue(level));
    // The loop visits all 25 ids, so a flag on another parameter fails too.
    for (uint32_t id = 0; id < six->ParameterCount(); ++id)
        EXPECT_EQ(six->GetParameterInfoFlags(id), id == kOSCPortOffset ? 0x200000u : 0u) << id;
    // Displayed channel numbers start at 1, so index 5 reads as 6. The two-channel plug-in uses
    // letters instead, index 1 being R.
    EXPECT_STREQ(six->ParameterTable()[ChannelParameter(5, kMaxOutputLevel)].name, "Max Output Level 6");
    EXPECT_STREQ(two->ParameterTable()[ChannelParameter(1, kEnable)].name, "Enable R");
}

// ---------------------------------------------------------------------------------------------
// SMUX: "Input1" interleaved into the left output, "Input2" into the right.

// Overall sample n of input channel c carries 100 (c + 1) + n, so every output sample names its source.
float Tagged(int channel, size_t n) { return 100.0f * static_cast<float>(channel + 1) + static_cast<float>(n); }

// Runs the four combinations of the two flips, each on a new plug-in so that the parity starts at
// even. The tags name both channel and sample, so a wrong source and a shifted sample can be told
// apart in a failure.
TEST(SMUX, ParityRunsOnAcrossBlocksAndFlipSwapsTheSources) {
    struct Case {
        bool flipL, flipR;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::string("flip L ") + (c.flipL ? "on" : "off") + ", flip R " + (c.flipR ? "on" : "off"));
        auto* smux = new QndlTidelockSMUX::QndlTidelock();
        TLTest::BlockRunner runner(smux);
        smux->SetParameter(QndlTidelockSMUX::kFlipL, c.flipL ? 1.0f : 0.0f);
        smux->SetParameter(QndlTidelockSMUX::kFlipR, c.flipR ? 1.0f : 0.0f);
        size_t n = 0;
        // Blocks start at overall samples 0, 3, 6, 9, 11 and 12. Where the start is odd, a parity
        // counted from the block would pick the other source: unflipped, left sample 3 must be
        // 203, not 103.
        for (size_t length : {3, 3, 3, 2, 1, 5}) {
            Channels in(4);
            for (int ch = 0; ch < 4; ++ch)
                for (size_t i = 0; i < length; ++i)
                    in[static_cast<size_t>(ch)].push_back(Tagged(ch, n + i));
            // Two stereo input buses: channels 0 and 1 form the first pair, 2 and 3 the second.
            // The single stereo output takes one channel from each pair.
            const Channels out = RunChannels(runner, in, {2, 2}, {2});
            for (size_t i = 0; i < length; ++i) {
                const size_t at = n + i;
                const bool even = at % 2 == 0;
                // The first source on even samples: left of the pair, or right when flipped.
                const int left = (even != c.flipL) ? 0 : 1;
                // The right output draws on channels 2 and 3 by the same rule: sample 4 is 304
                // unflipped and 404 flipped.
                const int right = (even != c.flipR) ? 2 : 3;
                // The tags are small whole numbers, exact in float, and with 17 samples in all
                // they never reach the next channel's hundred, so each value has one possible
                // source.
                ASSERT_EQ(out[0][i], Tagged(left, at)) << "sample " << at;
                ASSERT_EQ(out[1][i], Tagged(right, at)) << "sample " << at;
            }
            n += length;
        }
    }
}

// A flip switched between blocks swaps its pair's sources from the next block on, while the
// parity runs on; a block with no change keeps the flips as they were.
TEST(SMUX, FlipsSwitchedBetweenBlocksApplyFromTheNextBlock) {
    auto* smux = new QndlTidelockSMUX::QndlTidelock();
    TLTest::BlockRunner runner(smux);
    struct Step {
        size_t length;
        float flipL, flipR; // < 0: left as it is
    };
    // The steps change one flip alone, both at once in opposite directions, or neither, and the
    // blocks start on even and odd samples alike (3 and 13 are odd).
    const Step steps[] = {{3, -1, -1}, {3, 1, -1}, {2, -1, -1}, {5, 0, 1}, {1, -1, -1}, {4, 1, 0}, {3, -1, -1}};
    bool flipL = false, flipR = false;
    size_t n = 0;
    for (const Step& step : steps) {
        // A negative value sends no parameter at all, so the expected flag carries over from the
        // step before.
        if (step.flipL >= 0) {
            smux->SetParameter(QndlTidelockSMUX::kFlipL, step.flipL);
            flipL = step.flipL != 0;
        }
        if (step.flipR >= 0) {
            smux->SetParameter(QndlTidelockSMUX::kFlipR, step.flipR);
            flipR = step.flipR != 0;
        }
        Channels in(4);
        for (int ch = 0; ch < 4; ++ch)
            for (size_t i = 0; i < step.length; ++i)
                in[static_cast<size_t>(ch)].push_back(Tagged(ch, n + i));
        const Channels out = RunChannels(runner, in, {2, 2}, {2});
        for (size_t i = 0; i < step.length; ++i) {
            const size_t at = n + i;
            const bool even = at % 2 == 0;
            // In the second step flip L is on from sample 3: that odd sample now takes channel 0
            // and gives 103, and sample 4 takes channel 1 and gives 204.
            ASSERT_EQ(out[0][i], Tagged((even != flipL) ? 0 : 1, at)) << "sample " << at;
            ASSERT_EQ(out[1][i], Tagged((even != flipR) ? 2 : 3, at)) << "sample " << at;
        }
        n += step.length;
    }
}

// Copied bit for bit, except that a non-finite sample reads as 0.
TEST(SMUX, SamplesAreCopiedBitForBit) {
    auto* smux = new QndlTidelockSMUX::QndlTidelock();
    TLTest::BlockRunner runner(smux);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // This array has its special values at odd indexes and the next one at even indexes, with
    // plain zeros between them.
    const std::vector<float> odd = {0.0f, 1e-40f, 0.0f, -0.0f, 0.0f, nan, 0.0f, 3e38f};
    const std::vector<float> even = {-inf, 0.0f, -1e-45f, 0.0f, 0.125f, 0.0f, inf, 0.0f};
    // The first pair is even then odd, so the left output gathers every special value. The second
    // pair is reversed, so the right output gets just the zeros between them. A source picked with
    // the wrong parity would exchange the two results.
    const Channels out = RunChannels(runner, {even, odd, odd, even}, {2, 2}, {2});
    for (size_t i = 0; i < even.size(); ++i) {
        const float leftSource = i % 2 == 0 ? even[i] : odd[i];
        const float rightSource = i % 2 == 0 ? odd[i] : even[i];
        // The replacement is positive zero, which the comparison of bits tells from negative zero.
        // 3e38 is close to the float limit but finite, so it has to come through unchanged.
        const float left = std::isfinite(leftSource) ? leftSource : 0.0f;
        const float right = std::isfinite(rightSource) ? rightSource : 0.0f;
        EXPECT_EQ(TLTest::BitsOf(out[0][i]), TLTest::BitsOf(left)) << i;
        EXPECT_EQ(TLTest::BitsOf(out[1][i]), TLTest::BitsOf(right)) << i;
    }
}

TEST(SMUX, NamesAndDisplays) {
    auto* smux = new QndlTidelockSMUX::QndlTidelock();
    TLTest::BlockRunner runner(smux);
    EXPECT_STREQ(smux->GetSecondaryAppSupportName(), "Tidelock SMUX");
    EXPECT_STREQ(smux->GetSecondaryGuiFilename(), "gui_smux.lua");
    EXPECT_EQ(smux->OSCPortOffsetIndex(), QndlTidelockSMUX::kOSCPortOffset);
    EXPECT_EQ(smux->NumInputs(), 4);
    EXPECT_EQ(smux->NumOutputs(), 2);
    // As with the encoders, the OSC port offset is the one parameter expected to carry a flag.
    for (uint32_t id = 0; id < QndlTidelockSMUX::kParameterCount; ++id)
        EXPECT_EQ(smux->GetParameterInfoFlags(id), id == QndlTidelockSMUX::kOSCPortOffset ? 0x200000u : 0u) << id;
    const float zero = 0.0f;
    // A flip has no text of its own even at 0, while the port offset reads "Off" at the same
    // value.
    AudioUnitParameterStringFromValue flip{QndlTidelockSMUX::kFlipL, &zero, nullptr};
    EXPECT_FALSE(smux->GetParameterStringFromValue(flip));
    AudioUnitParameterStringFromValue off{QndlTidelockSMUX::kOSCPortOffset, &zero, nullptr};
    EXPECT_TRUE(smux->GetParameterStringFromValue(off));
    EXPECT_STREQ(off.outString, "Off");
}

} // namespace
