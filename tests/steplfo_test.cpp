// The Step LFO on the object itself: step timing, lengths, gate, range and glide, trigger and
// reset inputs, the random register and DAC, the register edit and live-array properties, the
// live arrays following parameters and state, and the written-back steps reaching the host
// from the main thread only.
#include "plugins/StepLFO/QndlTidelockStepLFO.h"
#include "plugins/StepLFO/StepKernel.h"
#include "plugins/dsp/RelaxedAccess.h"
#include "host/ComponentHandler.h"
#include "runtime/au/CAAUParameter.h"
#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"
#include "support/KeptAgainstFresh.h"
#include "support/TestTransport.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace QndlTidelockStepLFO;
using namespace QndlTidelockGlobals;

namespace {

// A host run loop whose timers the test fires by hand, as a host's main loop would.
class ManualRunLoop : public Linux::IRunLoop {
public:
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override {
        return kNotImplemented;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override { return kNotImplemented; }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval) override {
        timers.push_back(handler);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (*it == handler) {
                timers.erase(it);
                return kResultOk;
            }
        return kInvalidArgument;
    }
    void Fire() {
        for (Linux::ITimerHandler* timer : timers)
            timer->onTimer();
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            *obj = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<Linux::ITimerHandler*> timers;
};

// The test host's context, also offering the run loop.
class RunLoopHostContext : public TLHost::HostContext {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
            return runLoop.queryInterface(iid, obj);
        return TLHost::HostContext::queryInterface(iid, obj);
    }
    ManualRunLoop runLoop;
};

constexpr int kBlock = 512;
const std::vector<int> kInputBuses = {2, 1, 1, 1, 1};

class StepLFOTest : public ::testing::Test {
protected:
    void SetUp() override {
        lfo = new QndlTidelock();
        runner = std::make_unique<TLTest::BlockRunner>(lfo, kBlock, 48000.0, &host);
        handler = new TLHost::ComponentHandler();
        lfo->setComponentHandler(handler);
        runner->inBuffers.assign(8, std::vector<float>(kBlock, 0.0f));
    }
    void TearDown() override {
        runner.reset();
        handler->release();
    }
    void Set(int id, float plain) { lfo->SetParameter(id, plain); }
    // Sets steps from first on and answers the values as the parameters keep them.
    std::vector<float> SetSteps(int first, const std::vector<float>& values) {
        std::vector<float> kept;
        for (size_t n = 0; n < values.size(); ++n) {
            Set(first + static_cast<int>(n), values[n]);
            kept.push_back(lfo->GetParameter(first + static_cast<int>(n)));
        }
        return kept;
    }
    // n samples (a multiple of the block) of both outputs; aux1 (input 3), when given, is fed from
    // its sample `done` on.
    std::vector<std::vector<float>> Play(int n, const std::vector<float>* aux1 = nullptr) {
        std::vector<std::vector<float>> out(2);
        for (int done = 0; done < n; done += kBlock) {
            if (aux1)
                for (int i = 0; i < kBlock; ++i)
                    runner->inBuffers[2][i] = (*aux1)[static_cast<size_t>(done + i)];
            transport.Run(*runner, kBlock, kInputBuses, &out);
        }
        return out;
    }
    float* Live(uint32_t property) {
        float* address = nullptr;
        EXPECT_EQ(lfo->GetProperty(property, 0, 0, &address), kAudioNoError);
        return address;
    }
    void Edit(int32_t channel, uint8_t bit, int32_t op) {
        const RegisterEditMessage message{channel, bit, {0, 0, 0}, op};
        EXPECT_EQ(lfo->SetProperty(kRegisterEditProperty, 0, 0, &message, sizeof(message)), kAudioNoError);
    }
    uint64_t RegisterBits(int c) const { return QN::LoadRelaxed(lfo->GetDataToGui()->registerBits[c]); }

    RunLoopHostContext host;
    QndlTidelock* lfo = nullptr; // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
    TLHost::ComponentHandler* handler = nullptr;
    TLTest::TestTransport transport;
};

std::vector<float> Ramp(int count, float first, float step) {
    std::vector<float> values;
    for (int n = 0; n < count; ++n)
        values.push_back(first + step * static_cast<float>(n));
    return values;
}

// Defaults: "Transport", "Step" speed, one sixteenth per step: 6000 samples at 120 quarters per
// minute and 48 kHz, 16 steps to the bar.
TEST_F(StepLFOTest, SixteenthStepsFollowTheTransport) {
    const std::vector<float> values = SetSteps(kFirstStepL, Ramp(16, -0.75f, 0.1f));
    const auto out = Play(6000 * 32 + 256);
    for (size_t i = 0; i < out[0].size(); ++i) {
        if (i % 6000 == 0)
            continue; // the boundary itself falls to rounding
        ASSERT_EQ(out[0][i], values[(i / 6000) % 16]) << i;
        ASSERT_EQ(out[1][i], 0.0f) << i;
    }
    // Stopped, the channels add nothing to their inputs.
    transport.playing = false;
    runner->inBuffers.assign(8, std::vector<float>(kBlock, 0.3f));
    transport.Run(*runner, kBlock, kInputBuses, nullptr, 0.3f);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ(runner->outBuffers[0][i], 0.3f);
}

// The right channel in quadrature with "Phase R" 90 plays a quarter of the cycle (four sixteenths)
// ahead of the transport-locked left one.
TEST_F(StepLFOTest, QuadraturePlaysAQuarterCycleAhead) {
    const std::vector<float> values = SetSteps(kFirstStepL, Ramp(16, -0.75f, 0.1f));
    SetSteps(kFirstStepR, Ramp(16, -0.75f, 0.1f));
    Set(kSyncL + kChannelStride, kSyncQuadrature);
    Set(kPhaseL + kChannelStride, 90.0f);
    const auto out = Play(6000 * 20);
    for (size_t i = 0; i < out[1].size(); ++i) {
        if (i % 6000 == 0)
            continue;
        ASSERT_EQ(out[1][i], values[(i / 6000 + 4) % 16]) << i;
    }
}

// A stopped "Transport" channel stands at phase 0 before the other channel takes its phase in
// quadrature: every block the right one starts again a quarter cycle on, at the start of step 5.
TEST_F(StepLFOTest, QuadratureFollowsAStoppedTransportChannelFromPhaseZero) {
    const std::vector<float> values = SetSteps(kFirstStepR, Ramp(16, -0.75f, 0.1f));
    Set(kSyncL + kChannelStride, kSyncQuadrature);
    Set(kPhaseL + kChannelStride, 90.0f);
    Set(kInterpolationL + kChannelStride, 1); // linear: the output tells the position in the step
    transport.playing = false;
    for (int b = 0; b < 4; ++b) {
        transport.Run(*runner, kBlock, kInputBuses);
        ASSERT_EQ(runner->outBuffers[1][0], values[4]) << b;
        // Then on at the left channel's tempo frequency: a step per 6000 samples.
        const float glide = values[4] + (values[5] - values[4]) * (static_cast<float>(kBlock - 1) / 6000.0f);
        ASSERT_NEAR(runner->outBuffers[1][kBlock - 1], glide, 1e-5f) << b;
    }
}

TEST_F(StepLFOTest, CycleLengthsGateRangeAndGlide) {
    struct Case {
        const char* what;
        int start, length, lengthMode, end;
        float gate;
        int range, interpolation;
        int cycle; // steps played
    };
    const Case cases[] = {
        {"start 90 length 16 is cut to 96", 90, 16, 0, 16, 100, 1, 0, 7},
        {"start/end with the end before the start", 10, 16, 1, 4, 100, 1, 0, 1},
        {"start/end", 3, 16, 1, 6, 100, 1, 0, 4},
        {"gate 50", 1, 4, 0, 16, 50, 1, 0, 4},
        {"gate 25 unipolar", 1, 4, 0, 16, 25, 0, 0, 4},
        {"linear", 1, 4, 0, 16, 100, 1, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lfo->initialize();
        transport.position = 0.0;
        const std::vector<float> values = SetSteps(kFirstStepL, Ramp(kStepCount, -0.5f, 0.0125f));
        Set(kStartStepL, static_cast<float>(c.start));
        Set(kLengthInStepsL, static_cast<float>(c.length));
        Set(kLengthModeL, static_cast<float>(c.lengthMode));
        Set(kEndStepL, static_cast<float>(c.end));
        Set(kGateLengthL, c.gate);
        Set(kRangeModeL, static_cast<float>(c.range));
        Set(kInterpolationL, static_cast<float>(c.interpolation));
        const auto out = Play(6000 * 2 * c.cycle + kBlock);
        for (size_t i = 0; i < out[0].size(); ++i) {
            const size_t within = i % 6000;
            if (within == 0 || within == 5999 || within == 6000 * c.gate / 100)
                continue; // boundaries fall to rounding
            const int k = static_cast<int>((i / 6000) % static_cast<size_t>(c.cycle));
            const float share = static_cast<float>(within) / 6000.0f;
            float v = values[static_cast<size_t>(c.start - 1 + k)];
            if (c.interpolation == 1)
                v += (values[static_cast<size_t>(c.start - 1 + (k + 1) % c.cycle)] - v) * share;
            if (c.range == 0)
                v = std::max(v, 0.0f);
            if (share > c.gate / 100)
                v = 0.0f;
            ASSERT_NEAR(out[0][i], v, 2e-6f) << i;
        }
    }
}

// "Trig Free" through AuxInput1: each trigger plays the next step once and holds at its end; the
// last step holds too, and the next trigger plays the first. The Schmitt input fires above 0.21
// and re-arms only below 0.19.
TEST_F(StepLFOTest, TriggerInputPlaysOneStepPerTrigger) {
    Set(kSyncL, kSyncTrigFree);
    Set(kTriggerInputL, 3); // AuxInput1
    Set(kSpeedMultiplierL, 2);  // 5 x 10 steps per second: 960 samples per step
    Set(kLengthInStepsL, 3);
    const std::vector<float> v = SetSteps(kFirstStepL, {0.1f, 0.2f, 0.3f});
    // The right channel the same, its register rotating (only) at each step it runs into.
    Set(kSyncL + kChannelStride, kSyncTrigFree);
    Set(kTriggerInputL + kInputStride, 3);
    Set(kSpeedMultiplierL + kChannelStride, 2);
    Set(kLengthInStepsL + kChannelStride, 3);
    Set(kRandomEnableL + kRandomStride, 1);
    Set(kRandomnessL + kRandomStride, 1);
    Edit(1, 0, kEditSet);
    Edit(1, 0, kEditNone);
    std::vector<float> aux(16384, 0.0f);
    auto pulse = [&](int at, int length, float level) {
        for (int i = at; i < at + length; ++i)
            aux[static_cast<size_t>(i)] = level;
    };
    pulse(1000, 10, 0.3f);
    pulse(1010, 10, 0.19f); // not below 0.19: stays disarmed
    pulse(1020, 10, 0.3f);  // so this does not fire
    pulse(4000, 10, 0.22f);
    pulse(8000, 10, 0.5f);
    pulse(12000, 10, 0.5f);
    const auto out = Play(16384, &aux);
    struct Span {
        int from, to;
        float value;
    };
    const Span spans[] = {{0, 1000, v[0]}, {1000, 4000, v[1]}, {4000, 8000, v[2]}, {8000, 12000, v[0]},
                          {12000, 16384, v[1]}};
    for (const Span& s : spans)
        for (int i = s.from; i < s.to; ++i)
            ASSERT_EQ(out[0][static_cast<size_t>(i)], s.value) << i;
    // Runs into steps 3, 1 (the wrap), 2 and 3: four rotations of 0b1 in 8 bits.
    EXPECT_EQ(RegisterBits(1), 0b00010000u);
}

// Swing and asymmetry leave the trigger modes working: with swing the channel still holds at the
// end of each triggered step, and with asymmetry a trigger still moves it on (the step it is in is
// the one the warped phase plays, so it does not stop dead).
TEST_F(StepLFOTest, TriggerModesWithSwingAndAsymmetry) {
    struct Case {
        float swing, asymmetry;
        std::vector<std::pair<int, int>> expected; // sample, step index
        int rotations;                             // of the right channel's 48-bit register
    };
    const Case cases[] = {
        {60, 0, {{999, 0}, {1500, 1}, {3999, 1}, {4500, 2}, {7999, 2}, {8500, 0}, {11999, 0}}, 3},
        // Asymmetry 50: the steps are warped apart from the thirds of the cycle that triggers move
        // by, so a channel may hold the step it was in; it still moves on at the next trigger.
        {50, 50, {{999, 0}, {1100, 0}, {3999, 0}, {4100, 1}, {7999, 1}, {8100, 0}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "swing " << c.swing << " asymmetry " << c.asymmetry);
        lfo->initialize();
        transport.position = 0.0;
        Set(kSyncL, kSyncTrigFree);
        Set(kTriggerInputL, 3);
        Set(kSpeedMultiplierL, 2); // 960 samples per step unswung
        Set(kLengthInStepsL, 3);
        Set(kSwingL, c.swing);
        Set(kAsymmetryL, c.asymmetry);
        const std::vector<float> v = SetSteps(kFirstStepL, {0.1f, 0.2f, 0.3f});
        // The right channel the same, counting with its register the steps it runs into.
        Set(kSyncL + kChannelStride, kSyncTrigFree);
        Set(kTriggerInputL + kInputStride, 3);
        Set(kSpeedMultiplierL + kChannelStride, 2);
        Set(kLengthInStepsL + kChannelStride, 3);
        Set(kSwingL + kChannelStride, c.swing);
        Set(kAsymmetryL + kChannelStride, c.asymmetry);
        Set(kRandomEnableL + kRandomStride, 1);
        Set(kRandomnessL + kRandomStride, 1);
        Set(kRegisterLengthL + kRandomStride, 48);
        Edit(1, 0, kEditSet);
        Edit(1, 0, kEditNone);
        std::vector<float> aux(12288, 0.0f);
        for (int at : {1000, 4000, 8000})
            for (int i = at; i < at + 10; ++i)
                aux[static_cast<size_t>(i)] = 0.5f;
        const auto out = Play(12288, &aux);
        for (const auto& [at, step] : c.expected)
            EXPECT_EQ(out[0][static_cast<size_t>(at)], v[static_cast<size_t>(step)]) << at;
        // One rotation per step entered, none while holding.
        EXPECT_EQ(RegisterBits(1), uint64_t{1} << (48 - c.rotations));
    }
}

// Trigger notes in their range advance a trigger-mode channel one step each, from Start Step on;
// notes outside the range, and notes in a channel that is not in a trigger mode, do nothing.
TEST_F(StepLFOTest, TriggerNotesInTheirRange) {
    Set(kSyncL, kSyncTrigTempo);
    Set(kStartStepL, 5);
    Set(kLengthInStepsL, 2);
    Set(kTriggerNoteMinL, 60);
    Set(kTriggerNoteMaxL, 72);
    const std::vector<float> v = SetSteps(kFirstStepL + 4, {0.4f, 0.6f});
    transport.playing = false; // the right channel, in "Transport", adds nothing
    SetSteps(kFirstStepR, {0.9f});
    struct Note {
        int at;
        int16_t pitch;
    };
    const Note notes[] = {{1000, 50}, {3000, 60}, {20000, 72}, {30000, 73}, {40000, 66}};
    std::vector<std::vector<float>> out(2);
    for (int done = 0; done < 50176; done += kBlock) {
        for (const Note& n : notes)
            if (n.at >= done && n.at < done + kBlock)
                runner->events.addNoteOn(n.at - done, 2, n.pitch, 0.5f);
        transport.Run(*runner, kBlock, kInputBuses, &out);
    }
    struct Span {
        int from, to;
        float value;
    };
    // Each step lasts a sixteenth of the tempo (6000 samples); a trigger plays the next one and
    // holds at its end, the first (step 5) after the last.
    const Span spans[] = {{0, 3000, v[0]}, {3000, 20000, v[1]}, {20000, 40000, v[0]}, {40000, 50176, v[1]}};
    for (const Span& span : spans)
        for (int i = span.from; i < span.to; ++i)
            ASSERT_EQ(out[0][static_cast<size_t>(i)], span.value) << i;
    for (float x : out[1])
        ASSERT_EQ(x, 0.0f);
}

// Each trigger plays the next step of the cycle, for every cycle length: the step a trigger
// moves to is the one the channel then plays, never the one it holds nor the one after.
TEST_F(StepLFOTest, EveryTriggerPlaysTheNextStepWhateverTheCycleLength) {
    for (const int count : {16, 22, 23, 37, 41, 96}) {
        SCOPED_TRACE(count);
        lfo->initialize();
        transport.position = 0.0;
        Set(kSyncL, kSyncTrigFree);
        Set(kSpeedMultiplierL, 2); // 50 steps per second: 960 samples per step
        Set(kLengthInStepsL, static_cast<float>(count));
        const std::vector<float> values = SetSteps(kFirstStepL, Ramp(count, -0.99f, 1.98f / 96.0f));
        constexpr int kApart = 2048; // samples between triggers: each step plays out and holds
        const int triggers = count + 2;
        std::vector<std::vector<float>> out(2);
        for (int b = 0; b < (triggers + 1) * kApart / kBlock; ++b) {
            if (b % (kApart / kBlock) == 0 && b > 0)
                runner->events.addNoteOn(100, 0, 60, 0.5f);
            transport.Run(*runner, kBlock, kInputBuses, &out);
        }
        for (int t = 0; t <= triggers; ++t) {
            // Before the first trigger the channel holds step 1; trigger t plays step t + 1.
            const size_t from = static_cast<size_t>(t * kApart + (t > 0 ? 100 : 0));
            const float expected = values[static_cast<size_t>(t % count)];
            for (size_t i = from; i < from + 1900 && i < out[0].size(); ++i)
                ASSERT_EQ(out[0][i], expected) << "trigger " << t << " sample " << i;
        }
    }
}

// Reset "Closest" in "Transport": early in step 3 it goes back to step 1 at once (from the next
// block), keeping the position inside the step; late in step 3 it waits for the step's end.
TEST_F(StepLFOTest, ClosestResetInTransport) {
    struct Case {
        int noteAt;    // sample
        int firstStep; // sample from which step 1 plays again
    };
    const Case cases[] = {{12000 + 1800, 13824}, {12000 + 4200, 18000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noteAt);
        lfo->initialize();
        transport.position = 0.0;
        const std::vector<float> values = SetSteps(kFirstStepL, Ramp(16, 0.05f, 0.05f));
        Set(kResetByNoteL, kResetClosest);
        std::vector<std::vector<float>> out(2);
        for (int done = 0; done < 24 * kBlock * 4; done += kBlock) {
            if (c.noteAt >= done && c.noteAt < done + kBlock)
                runner->events.addNoteOn(c.noteAt - done, 0, 60, 0.8f);
            transport.Run(*runner, kBlock, kInputBuses, &out);
        }
        for (int i = 12001; i < c.firstStep; ++i)
            ASSERT_EQ(out[0][static_cast<size_t>(i)], values[2]) << i;
        // From there the steps run on from step 1 in sixteenths again.
        const int shift = c.firstStep - (c.firstStep == 18000 ? 18000 : 12000 + 1824);
        for (int i = c.firstStep + 1; i < c.firstStep + 30000; ++i) {
            if ((i - shift) % 6000 == 0)
                continue;
            const int k = (i - c.firstStep + (c.firstStep == 18000 ? 0 : 1824)) / 6000;
            ASSERT_EQ(out[0][static_cast<size_t>(i)], values[static_cast<size_t>(k)]) << i;
        }
    }
}

TEST(RandomRegister, RotationsAndReadings) {
    struct Rotation {
        uint64_t bits;
        int32_t length;
        bool left, flip;
        uint64_t expected;
    };
    const Rotation rotations[] = {
        {0b00000001, 8, false, false, 0b10000000}, {0b00000001, 8, true, false, 0b00000010},
        {0b10000000, 8, true, false, 0b00000001},  {0b00000000, 8, true, true, 0b00000001},
        {0x100000001, 8, false, false, 0x80000080},  // right keeps the bits above the length, moved down
        {0x100000001, 8, true, false, 0b10},         // left clears them
        {uint64_t{1} << 47, 48, true, false, 1},
    };
    for (const Rotation& r : rotations)
        EXPECT_EQ(RotateRegister(r.bits, r.length, r.left, r.flip), r.expected) << r.bits << " " << r.left;

    float weights[kDacMaxBits] = {1, 1, 1, 1};
    RegisterSettings off;
    off.dacBits = 8;
    EXPECT_EQ(RegisterValue(0xFF, off, weights), 1.0f);
    EXPECT_EQ(RegisterValue(0, off, weights), -1.0f);
    EXPECT_EQ(RegisterValue(0x80, off, weights), (128.0f - 127.5f) / 127.5f);
    EXPECT_EQ(RegisterValue(0x1FF, off, weights), 1.0f); // bits beyond dacBits are not read

    RegisterSettings on;
    on.dacEnabled = true;
    on.dacBits = 4;
    on.dacBipolar = true;
    on.dacScale = DacScale(DacScaleMode::Automatic, 8, 4, weights);
    EXPECT_EQ(RegisterValue(0b0011, on, weights), 0.5f);
    weights[1] = -1;
    EXPECT_EQ(RegisterValue(0b0011, on, weights), 0.0f);
    on.dacBipolar = false; // unipolar: the negative weight adds nothing
    EXPECT_EQ(RegisterValue(0b0011, on, weights), 0.25f);
    EXPECT_EQ(DacScale(DacScaleMode::Manual, 8, 4, weights), 0.125f);

    // Dynamic: the sum of the weights; a negative sum scales by its magnitude (so the weights
    // alone give the sign), none by 0.
    const float zeros[kDacMaxBits] = {};
    EXPECT_EQ(DacScale(DacScaleMode::Dynamic, 8, 4, zeros), 0.0f);
    const float negative[kDacMaxBits] = {-1, -1, 0.5f};
    EXPECT_EQ(DacScale(DacScaleMode::Dynamic, 8, 3, negative), 1.0f / 1.5f);
    RegisterSettings dynamic;
    dynamic.dacEnabled = true;
    dynamic.dacBipolar = true;
    dynamic.dacBits = 3;
    dynamic.dacScale = DacScale(DacScaleMode::Dynamic, 8, 3, negative);
    EXPECT_FLOAT_EQ(RegisterValue(0b001, dynamic, negative), -1.0f / 1.5f);
    EXPECT_FLOAT_EQ(RegisterValue(0b100, dynamic, negative), 0.5f / 1.5f);
}

// Randomness -1 inverts every returning bit: "Rotate Left" from 0 fills the register with ones,
// then empties it again.
TEST(RandomRegister, RandomnessMinusOneSequence) {
    StepSettings s;
    s.stepCount = 16;
    s.randomEnabled = true;
    s.random.rotateLeft = true;
    s.random.length = 8;
    s.random.randomness = -1.0f;
    StepState state;
    float steps[kStepCount] = {};
    const float weights[kDacBitCount] = {};
    const uint64_t expected[] = {1, 3, 7, 15, 31, 63, 127, 255, 254, 252, 248, 240, 224, 192, 128, 0, 1};
    for (size_t n = 0; n < sizeof(expected) / sizeof(expected[0]); ++n) {
        RegisterStep(s, state, steps, weights, static_cast<int32_t>(n % 16));
        ASSERT_EQ(state.registerBits, expected[n]) << n;
        const float m = 255.0f;
        ASSERT_EQ(steps[n % 16], (static_cast<float>(expected[n]) - m * 0.5f) / (m * 0.5f)) << n;
    }
    // Randomness 1 only rotates; "Random Set Next" writes the step after (the first after the last).
    s.random.randomness = 1.0f;
    s.random.rotateLeft = false;
    s.setNext = true;
    state.registerBits = 1;
    RegisterStep(s, state, steps, weights, 15);
    EXPECT_EQ(state.registerBits, 0b10000000u);
    EXPECT_EQ(steps[0], (128.0f - 127.5f) / 127.5f);
}

// Register edits through the property reach the register at the next block; the last edit stays
// in force after each rotation until the display sends "none".
TEST_F(StepLFOTest, RegisterEditsAndTheRegisterAtStepChanges) {
    Set(kRandomEnableL, 1);
    Set(kRandomnessL, 1); // rotation only
    Edit(0, 0, kEditSet);
    Edit(0, 0, kEditNone);
    Edit(1, 5, kEditToggle);
    Edit(2, 1, kEditSet); // no such channel
    const RegisterEditMessage wrongSize{0, 2, {0, 0, 0}, kEditSet};
    EXPECT_NE(lfo->SetProperty(kRegisterEditProperty, 0, 0, &wrongSize, 11), kAudioNoError);
    Play(kBlock);
    EXPECT_EQ(RegisterBits(0), 1u);
    EXPECT_EQ(RegisterBits(1), 1u << 5);

    // Each step change rotates the register right once and writes its reading into the new step.
    const float* steps = Live(kStepValuesProperty);
    Play(6000 * 3);
    EXPECT_EQ(RegisterBits(0), 0b00100000u); // three rotations of 0b1 in 8 bits
    EXPECT_EQ(steps[1], (128.0f - 127.5f) / 127.5f);
    EXPECT_EQ(steps[2], (64.0f - 127.5f) / 127.5f);
    EXPECT_EQ(steps[3], (32.0f - 127.5f) / 127.5f);
    EXPECT_EQ(steps[4], 0.0f);
    EXPECT_EQ(RegisterBits(1), 1u << 5); // the right channel's register is off

    // A held "set" acts at once and again after every rotation.
    Edit(0, 7, kEditSet);
    Play(6000);
    EXPECT_EQ(RegisterBits(0), 0b11010000u);
}

// The edit queue holds 63 edits between blocks; one more is dropped, and the writer hears so.
TEST_F(StepLFOTest, AnEditTheFullQueueDropsIsReportedAsNotTaken) {
    for (int n = 0; n < 63; ++n) {
        const RegisterEditMessage message{0, static_cast<uint8_t>(n % 48), {0, 0, 0}, kEditToggle};
        ASSERT_EQ(lfo->SetProperty(kRegisterEditProperty, 0, 0, &message, sizeof(message)), kAudioNoError) << n;
    }
    const RegisterEditMessage dropped{0, 47, {0, 0, 0}, kEditToggle};
    EXPECT_NE(lfo->SetProperty(kRegisterEditProperty, 0, 0, &dropped, sizeof(dropped)), kAudioNoError);
    Play(kBlock);
    // Bits 0..47 toggled once, bits 0..14 a second time; the dropped toggle of bit 47 never came.
    EXPECT_EQ(RegisterBits(0), ((uint64_t{1} << 48) - 1) & ~((uint64_t{1} << 15) - 1));
    Edit(0, 0, kEditSet); // room again once the block has read the queue
}

TEST_F(StepLFOTest, LiveArraysThroughProperties) {
    const uint32_t ids[] = {kStepValuesProperty, kStepValuesProperty + 1, kDACWeightsProperty,
                            kDACWeightsProperty + 1};
    for (uint32_t id : ids) {
        uint32_t size = 0;
        uint8_t writable = 1;
        ASSERT_EQ(lfo->GetPropertyInfo(id, 0, 0, size, writable), kAudioNoError);
        EXPECT_EQ(size, 8u);
        EXPECT_EQ(writable, 0);
    }
    uint32_t size = 0;
    uint8_t writable = 0;
    ASSERT_EQ(lfo->GetPropertyInfo(kRegisterEditProperty, 0, 0, size, writable), kAudioNoError);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(writable, 1);
    // The base's own properties still answer.
    ASSERT_EQ(lfo->GetPropertyInfo(64001, 0, 0, size, writable), kAudioNoError);

    float* stepsL = Live(kStepValuesProperty);
    float* stepsR = Live(kStepValuesProperty + 1);
    float* weightsL = Live(kDACWeightsProperty);
    float* weightsR = Live(kDACWeightsProperty + 1);
    EXPECT_EQ(stepsR, stepsL + kStepCount);
    EXPECT_EQ(weightsL, stepsL + 2 * kStepCount);
    EXPECT_EQ(weightsR, weightsL + kDacBitCount);

    // Every step and weight parameter set through setParamNormalized lands in its live value.
    struct Mirror {
        int id;
        float* live;
    };
    const Mirror mirrors[] = {{kFirstStepL, stepsL},
                              {kFirstStepL + 95, stepsL + 95},
                              {kFirstStepR, stepsR},
                              {kFirstStepR + 95, stepsR + 95},
                              {kFirstDacBitL, weightsL},
                              {kFirstDacBitL + 23, weightsL + 23},
                              {kFirstDacBitR, weightsR},
                              {kFirstDacBitR + 23, weightsR + 23}};
    for (const Mirror& m : mirrors) {
        lfo->setParamNormalized(static_cast<Vst::ParamID>(m.id), 0.75);
        EXPECT_EQ(*m.live, 0.5f) << m.id;
        EXPECT_EQ(*m.live, lfo->GetParameter(m.id)) << m.id;
    }
    lfo->setParamNormalized(kFirstStepL + 1, std::nan(""));
    EXPECT_EQ(stepsL[1], 0.0f);

    // A state restore brings the live arrays to the restored parameters.
    MemoryStream saved;
    lfo->setParamNormalized(kFirstStepL + 7, 1.0);
    ASSERT_EQ(lfo->getState(&saved), kResultOk);
    stepsL[7] = -0.25f;
    weightsR[3] = 0.125f;
    lfo->setParamNormalized(kFirstStepL, 0.5);
    saved.seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(lfo->setState(&saved), kResultOk);
    EXPECT_EQ(stepsL[7], 1.0f);
    EXPECT_EQ(stepsL[0], 0.5f);
    EXPECT_EQ(weightsR[3], 0.0f);
}

// Random steps written back when the transport stops and when "Random Enable" goes off: the
// parameters take the live values on the audio thread, and the host hears of each changed step
// only from the main thread (the run loop's timer), as one gesture.
TEST_F(StepLFOTest, WrittenBackStepsReachTheHostFromTheMainThread) {
    ASSERT_EQ(host.runLoop.timers.size(), 1u);
    Set(kRandomEnableL, 1);
    Set(kRandomnessL, 1);
    Edit(0, 0, kEditSet);
    Edit(0, 0, kEditNone);
    Set(kFirstStepL + 10, 0.3f); // a step the register does not reach
    Play(6000 * 2 + 1000);       // steps 2 and 3 rewritten
    const float* steps = Live(kStepValuesProperty);
    const float rewritten[2] = {steps[1], steps[2]};
    EXPECT_NE(rewritten[0], lfo->GetParameter(kFirstStepL + 1));
    handler->clear();

    transport.playing = false;
    Play(kBlock);
    EXPECT_TRUE(handler->records().empty()); // nothing from the audio thread
    for (int n = 1; n <= 2; ++n) {
        // The live value then holds what the parameter keeps (single-precision normalized).
        EXPECT_EQ(lfo->GetParameter(kFirstStepL + n), steps[n]);
        EXPECT_NEAR(steps[n], rewritten[n - 1], 1e-6f);
    }
    EXPECT_EQ(lfo->GetParameter(kFirstStepL + 3), 0.0f);

    host.runLoop.Fire();
    using Kind = TLHost::EditRecord::Kind;
    const auto records = handler->records();
    ASSERT_EQ(records.size(), 6u);
    for (size_t k = 0; k < 2; ++k) {
        const Vst::ParamID id = kFirstStepL + 1 + static_cast<Vst::ParamID>(k);
        EXPECT_EQ(records[3 * k].kind, Kind::BeginEdit);
        EXPECT_EQ(records[3 * k].id, id);
        EXPECT_EQ(records[3 * k + 1].kind, Kind::PerformEdit);
        EXPECT_EQ(records[3 * k + 1].id, id);
        EXPECT_EQ(records[3 * k + 1].value, lfo->getParamNormalized(id));
        EXPECT_EQ(records[3 * k + 2].kind, Kind::EndEdit);
    }
    handler->clear();
    host.runLoop.Fire();
    EXPECT_TRUE(handler->records().empty()); // each change told once

    // The write-back itself, as the audio thread runs it, allocates nothing.
    Live(kStepValuesProperty)[40] = 0.5f;
    {
        TLTest::AllocationCounter counter;
        lfo->WriteBackStepValues(0);
        EXPECT_EQ(counter.Count(), 0);
    }
    EXPECT_EQ(lfo->GetParameter(kFirstStepL + 40), 0.5f);
    host.runLoop.Fire();
    bool told = false;
    for (const auto& r : handler->records(TLHost::EditRecord::Kind::PerformEdit))
        told = told || r.id == kFirstStepL + 40;
    EXPECT_TRUE(told);
    handler->clear();

    // Switching random off writes back as well.
    transport.playing = true;
    Play(6000 * 2);
    Set(kRandomEnableL, 0);
    Play(kBlock);
    EXPECT_TRUE(handler->records().empty());
    host.runLoop.Fire();
    EXPECT_FALSE(handler->records(Kind::PerformEdit).empty());
    for (const auto& r : handler->records(Kind::PerformEdit))
        EXPECT_EQ(lfo->GetParameter(static_cast<int>(r.id)), steps[r.id - kFirstStepL]) << r.id;

    runner.reset();
    EXPECT_TRUE(host.runLoop.timers.empty()); // terminate unregisters the timer
}

// Whether a channel's phase at the start of a block carries over from earlier blocks (rather than
// being locked to the transport, or standing at 0 while it is stopped); sync is its "Sync", other
// the other channel's.
bool RunsOn(int sync, int other) {
    switch (sync) {
    case kSyncTransport: return false;
    // Both in quadrature, the left one runs free and the right one follows it.
    case kSyncQuadrature: return other == kSyncQuadrature || RunsOn(other, kSyncFree);
    default: return true;
    }
}

// The block set-up is made again only when a setting changes. Whatever a block depends on from
// earlier blocks is taken out of it: a channel whose phase would run on is reset by its own note
// ("Reset By Note" "On", each channel its own note range) at the block's start, the random
// register stays off and trigger pulses end low within their block. Then a fresh object given the
// kept one's settings, the same transport, inputs and notes plays the block that the kept one must
// play, bit for bit: over runs of blocks in which nothing changes (while the transport moves on,
// stops, starts and changes tempo), and at the block after settings changed between blocks or by
// automation at its start. Last, a "Dynamic" DAC scale follows weights the editor writes straight
// into the live array, which moves no setting, from the next block on.
TEST(StepLFOSetUp, KeptWhileNothingChangesAndRedoneWhenSomethingDoes) {
    const int stride = kChannelStride;
    TLTest::FreshCheck check;
    check.choices = {
        {kSpeedModeL, kSpeedModeL + stride, {0, 1}},
        {kSpeedL, kSpeedL + stride, {0.05f, 1.0f, 7.3f, 20.0f}},
        {kSpeedMultiplierL, kSpeedMultiplierL + stride, {1, 2, 3}},
        {kSyncL,
         kSyncL + stride,
         {kSyncFree, kSyncTempo, kSyncTransport, kSyncQuadrature, kSyncTrigFree, kSyncTrigTempo}},
        {kBeatDivisorL, kBeatDivisorL + stride, {2, 5, 6, 7}},
        {kBeatsL, kBeatsL + stride, {0, 1, 3, 16}},
        {kTripletL, kTripletL + stride, {0, 1}},
        {kPhaseL, kPhaseL + stride, {0, 90, 200, 360}},
        {kOffsetL, kOffsetL + stride, {-0.5f, 0.0f, 0.3f}},
        {kMultiplierL, kMultiplierL + stride, {-2.0f, 0.5f, 1.0f}},
        {kAsymmetryL, kAsymmetryL + stride, {-100, -30, 0, 60}},
        {kRangeModeL, kRangeModeL + stride, {0, 1}},
        {kLengthModeL, kLengthModeL + stride, {0, 1}},
        {kStartStepL, kStartStepL + stride, {1, 5, 90, 96}},
        {kLengthInStepsL, kLengthInStepsL + stride, {1, 3, 16, 96}},
        {kEndStepL, kEndStepL + stride, {1, 8, 96}},
        {kInterpolationL, kInterpolationL + stride, {0, 1}},
        {kInputModeL, kInputModeL + stride, {0, 1, 2}},
        {kSmoothingL, kSmoothingL + stride, {0.0f, 0.3f, 2.0f, 40.0f, -1.0f, -100.0f}},
        {kSwingL, kSwingL + stride, {50, 30, 62, 95}},
        {kSwingTypeL, kSwingTypeL + stride, {0, 1}},
        {kSignalInputL, kSignalInputR, {0, 1, 2, 3, 5}},
        {kTriggerInputL, kTriggerInputL + kInputStride, {0, 4, 5}}, // AuxInput2, AuxInput3: pulses
        {kGateLengthL, kGateLengthR, {100, 50, 10}},
        {kFirstStepL + 1, kFirstStepR + 1, {-1.0f, 0.2f, 0.9f}},
        {kFirstStepL + 7, kFirstStepR + 7, {-0.4f, 0.0f, 1.0f}},
    };
    check.held = kSyncL;
    check.smoothing[0] = kSmoothingL;
    check.smoothing[1] = kSmoothingL + stride;
    check.oscPortOffset = kOSCPortOffset;
    check.maxBlock = kBlock;
    check.inputBuses = kInputBuses;
    check.seed = 2025;
    // Each channel's own reset and trigger notes.
    const int16_t resetNote[2] = {15, 35};
    const int16_t triggerNote[2] = {55, 75};
    TLTest::PlayKeptAgainstFresh<QndlTidelock>(
        check,
        [&](QndlTidelock& kept) {
            for (int c = 0; c < 2; ++c) {
                const int notes = kResetByNoteL + c * kNoteStride;
                kept.SetParameter(notes, kResetOn);
                kept.SetParameter(notes + 1, resetNote[c] - 5);
                kept.SetParameter(notes + 2, resetNote[c] + 5);
                kept.SetParameter(notes + 3, triggerNote[c] - 5);
                kept.SetParameter(notes + 4, triggerNote[c] + 5);
                for (int n = 0; n < 16; ++n)
                    kept.SetParameter((c == 0 ? kFirstStepL : kFirstStepR) + n, -0.75f + 0.1f * static_cast<float>(n));
                // Short steps (1/64, a tenth of a second free), gliding: the output tells the phase.
                kept.SetParameter(kBeatDivisorL + c * stride, 6);
                kept.SetParameter(kSpeedMultiplierL + c * stride, 2);
                kept.SetParameter(kInterpolationL + c * stride, 1);
            }
        },
        // Noise on the main and the first aux inputs, pulses on AuxInput2 and 3.
        [](int32_t frames, std::mt19937& rng) {
            std::vector<std::vector<float>> inputs(8, std::vector<float>(static_cast<size_t>(frames), 0.0f));
            for (size_t k = 0; k < 8; ++k) {
                if (k == 3 || k == 4) {
                    for (int p = frames > 16 ? static_cast<int>(rng() % 3) : 0; p > 0; --p) {
                        const uint32_t at = rng() % static_cast<uint32_t>(frames - 12);
                        for (uint32_t i = at; i < at + 4; ++i)
                            inputs[k][i] = 0.5f;
                    }
                    continue;
                }
                for (float& x : inputs[k])
                    x = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
            }
            return inputs;
        },
        // A reset at the start for each channel whose phase would run on, now and then a trigger.
        [&](QndlTidelock& kept, bool, int32_t frames, std::mt19937& rng) {
            std::vector<std::pair<int32_t, int16_t>> notes;
            auto syncOf = [&](int c) { return static_cast<int>(kept.GetParameter(kSyncL + c * stride)); };
            for (int c = 0; c < 2; ++c)
                if (RunsOn(syncOf(c), syncOf(1 - c)))
                    notes.emplace_back(0, resetNote[c]);
            if (rng() % 3 == 0)
                notes.emplace_back(static_cast<int32_t>(rng() % static_cast<uint32_t>(frames)),
                                   triggerNote[rng() % 2]);
            return notes;
        });

    // A one-bit register holding bit 0, read by a two-bit DAC: every step change writes
    // w1 / |w1 + w2| into the step it enters, 24 samples apart (2000 steps per second).
    TLTest::Driven<QndlTidelock> dac(kBlock, 48000.0);
    QndlTidelock& lfo = *dac.plugin;
    const std::pair<int, float> settings[] = {
        {kSyncL, kSyncFree},     {kSpeedModeL, 1},       {kSpeedL, 20},          {kSpeedMultiplierL, 3},
        {kLengthInStepsL, 2},    {kRangeModeL, 1},       {kGateLengthL, 100},    {kMultiplierL, 1},
        {kRandomEnableL, 1},     {kRandomnessL, 1},      {kRegisterLengthL, 1},  {kDacBitsL, 2},
        {kDacEnableL, 1},        {kDacScaleModeL, 2},    {kDacRangeModeL, 1},    {kFirstDacBitL, 0.5f},
        {kFirstDacBitL + 1, 0.5f},
    };
    for (const auto& [id, plain] : settings)
        lfo.SetParameter(id, plain);
    const RegisterEditMessage set{0, 0, {0, 0, 0}, kEditSet}; // held: bit 0 set at every step change
    ASSERT_EQ(lfo.SetProperty(kRegisterEditProperty, 0, 0, &set, sizeof(set)), kAudioNoError);
    float* weights = nullptr;
    ASSERT_EQ(lfo.GetProperty(kDACWeightsProperty, 0, 0, &weights), kAudioNoError);
    const float w1 = lfo.GetParameter(kFirstDacBitL);
    TLTest::TestTransport clock;
    for (const float w2 : {0.5f, 0.75f, -0.25f, 0.75f}) {
        SCOPED_TRACE(testing::Message() << "weight 2 " << w2);
        const uint32_t generation = lfo.SettingsGeneration();
        RelaxedStore(weights[1], w2);
        EXPECT_EQ(lfo.SettingsGeneration(), generation); // the editor's write moves no setting
        clock.Run(dac.runner, kBlock, kInputBuses);
        float expected = w1 * (1.0f / std::fabs(w1 + w2));
        expected = expected > 1.0f ? 1.0f : expected;
        for (int i = 48; i < kBlock; ++i)
            ASSERT_EQ(dac.runner.outBuffers[0][static_cast<size_t>(i)], expected) << i;
    }
}

} // namespace
