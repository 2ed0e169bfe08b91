// The Trigger plug-in driven directly as a host drives it: gates, trigger pulses, velocity and
// envelopes from notes at their samples, the threshold trigger on an input, the controllers that
// end notes, the reset and envelope layout properties, and the instrument class without inputs.
#include "plugins/Trigger/QndlTidelockTrigger.h"
#include "plugins/dsp/EnvelopeGenerator.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace QndlTidelockTrigger;

namespace {

constexpr int32_t kBlock = 512;

class TriggerRig {
public:
    explicit TriggerRig(bool instrument = false) : m_trigger(new QndlTidelock(instrument)), m_instrument(instrument) {
        m_runner = std::make_unique<TLTest::BlockRunner>(m_trigger, kBlock, 48000.0);
    }
    QndlTidelock& operator*() { return *m_trigger; }
    QndlTidelock* operator->() { return m_trigger; }
    void Set(int id, float plain) { m_trigger->SetParameter(id, plain); }
    void NoteOn(int32_t offset, int note, int velocity) {
        m_runner->events.addNoteOn(offset, 0, static_cast<int16_t>(note), static_cast<float>(velocity) / 127.0f);
    }
    void NoteOff(int32_t offset, int note) { m_runner->events.addNoteOff(offset, 0, static_cast<int16_t>(note), 0.0f); }
    // A controller through its hidden parameter, as a host's MIDI mapping sends it.
    void Controller(int32_t offset, int number, int value) {
        m_runner->changes.addPoint(static_cast<Vst::ParamID>(10002 + number), offset, value / 127.0);
    }
    // One block; with input, the effect's input carries it (the runner keeps input buffers of the
    // block's length and its last level, 0).
    const std::vector<float>& Run(int32_t frames = kBlock, const std::vector<float>* input = nullptr) {
        if (input) {
            m_runner->inBuffers.assign(8, std::vector<float>(static_cast<size_t>(frames), 0.0f));
            m_runner->inBuffers[0] = *input;
        }
        if (m_instrument)
            m_runner->Run(frames, {}, {1});
        else
            m_runner->Run(frames, {1}, {1}, 0.0f);
        return m_runner->outBuffers[0];
    }

private:
    QndlTidelock* m_trigger;  // owned by the runner
    bool m_instrument;
    std::unique_ptr<TLTest::BlockRunner> m_runner;
};

// Expects out[from, to) to be value.
void ExpectRun(const std::vector<float>& out, int32_t from, int32_t to, float value) {
    for (int32_t i = from; i < to; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], value) << "sample " << i;
}

// Defaults: "Gate" mode, "Trigger Note" 60, Min 0, Max 1.
TEST(Trigger, GateFollowsTheTriggerNoteFromItsSample) {
    struct Case {
        const char* what;
        int note;
        bool anyNote;
        int offVelocityZeroNote;  // a note-on of velocity 0 at 300 instead of a note-off, or -1
        bool opens;
    };
    const Case cases[] = {
        {"trigger note", 60, false, -1, true},
        {"other note", 61, false, -1, false},
        {"other note with Any Note", 61, true, -1, true},
        {"closed by a note-on of velocity 0", 60, false, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TriggerRig rig;
        rig.Set(kAnyNote, c.anyNote ? 1.0f : 0.0f);
        rig.NoteOn(100, c.note, 100);
        if (c.offVelocityZeroNote >= 0)
            rig.NoteOn(300, c.offVelocityZeroNote, 0);
        else
            rig.NoteOff(300, c.note);
        const std::vector<float>& out = rig.Run();
        ExpectRun(out, 0, 100, 0.0f);
        ExpectRun(out, 100, 300, c.opens ? 1.0f : 0.0f);
        ExpectRun(out, 300, kBlock, 0.0f);
    }
}

// "Trigger Length" 0.2 ms at 48 kHz: the integer part of 9.6 samples; 0 ms: one sample. A pulse
// late in a block goes on into the next one.
TEST(Trigger, TriggerPulseLength) {
    struct Case {
        float ms;
        int32_t at;
        int32_t samples;
    };
    for (const Case& c : {Case{0.2f, 40, 9}, Case{0.0f, 40, 1}, Case{1.0f, 500, 48}}) {
        SCOPED_TRACE(c.ms);
        TriggerRig rig;
        rig.Set(kOutputMode, kModeTrigger);
        rig.Set(kTriggerLength, c.ms);
        rig.NoteOn(c.at, 60, 100);
        std::vector<float> out = rig.Run();
        const std::vector<float>& next = rig.Run();
        out.insert(out.end(), next.begin(), next.end());
        ExpectRun(out, 0, c.at, 0.0f);
        ExpectRun(out, c.at, c.at + c.samples, 1.0f);
        ExpectRun(out, c.at + c.samples, 2 * kBlock, 0.0f);
    }
}

// Velocity 64 gives 64/127 of the way from Min Voltage to Max Voltage, held after the note-off.
TEST(Trigger, VelocityModeHoldsTheNoteVelocity) {
    TriggerRig rig;
    rig.Set(kOutputMode, kModeVelocity);
    rig.Set(kMinVoltage, -0.5f);
    rig.Set(kMaxVoltage, 1.0f);
    rig.NoteOn(10, 60, 64);
    rig.NoteOff(200, 60);
    const std::vector<float>& out = rig.Run();
    ExpectRun(out, 0, 10, -0.5f);
    const float want = (1.0f - -0.5f) * (64.0f / 127.0f) + -0.5f;
    ExpectRun(out, 10, kBlock, want);
}

// "Override Gate" with "Gate" 0.5 puts the output halfway between Min and Max in "Gate" mode,
// whatever the notes; in the other modes it changes nothing.
TEST(Trigger, OverrideGateOnlyInGateMode) {
    for (int mode : {kModeGate, kModeTrigger, kModeVelocity}) {
        SCOPED_TRACE(mode);
        TriggerRig rig;
        rig.Set(kOutputMode, static_cast<float>(mode));
        rig.Set(kOverrideGate, 1.0f);
        rig.Set(kGate, 0.5f);
        rig.Set(kMinVoltage, -1.0f);
        const std::vector<float>& out = rig.Run();
        ExpectRun(out, 0, kBlock, mode == kModeGate ? 0.0f : -1.0f);
    }
}

// The threshold trigger on a sine: the gate equals (x > threshold) sample for sample, with no
// hysteresis.
TEST(Trigger, ThresholdGateFollowsTheInput) {
    for (const float threshold : {0.0f, 0.3f, -0.7f}) {
        SCOPED_TRACE(threshold);
        TriggerRig rig;
        rig.Set(kCVTriggerEnable, 1.0f);
        rig.Set(kCVTriggerThreshold, threshold);
        rig.Set(kMinVoltage, -0.25f);
        std::vector<float> x(kBlock);
        for (int32_t block = 0; block < 4; ++block) {
            for (int32_t i = 0; i < kBlock; ++i)
                x[static_cast<size_t>(i)] =
                    static_cast<float>(std::sin(2.0 * M_PI * (block * kBlock + i) / 97.0));
            const std::vector<float>& out = rig.Run(kBlock, &x);
            for (int32_t i = 0; i < kBlock; ++i)
                ASSERT_EQ(out[static_cast<size_t>(i)], x[static_cast<size_t>(i)] > threshold ? 1.0f : -0.25f)
                    << "block " << block << " sample " << i;
        }
    }
}

// Controller 123 lets the envelope release; controller 120 and the reset property silence it at
// once (the property at the next block).
TEST(Trigger, ControllersAndResetEndTheEnvelope) {
    enum Kind { kAllNotesOff, kAllSoundOff, kResetProperty };
    for (const Kind kind : {kAllNotesOff, kAllSoundOff, kResetProperty}) {
        SCOPED_TRACE(kind);
        TriggerRig rig;
        rig.Set(kOutputMode, kModeEnvelope);
        rig.NoteOn(0, 60, 127);
        rig.Run();
        rig.Run();
        std::vector<float> out;
        if (kind == kResetProperty) {
            const uint8_t any = 7;
            ASSERT_EQ(rig->SetProperty(QndlTidelock::kResetProperty, 0, 0, &any, 1), kAudioNoError);
            out = rig.Run();
            ExpectRun(out, 0, kBlock, 0.0f);
            continue;
        }
        rig.Controller(100, kind == kAllNotesOff ? 123 : 120, 0);
        out = rig.Run();
        EXPECT_GT(out[99], 0.1f);
        EXPECT_FALSE(rig->GateOpen());
        if (kind == kAllSoundOff) {
            ExpectRun(out, 100, kBlock, 0.0f);
            EXPECT_EQ(rig->Envelope().StageNumber(), QndlTidelockGlobals::kEnvStageIdle);
        } else {
            // Released: falling over R1 (0.1 s), not silent at once.
            EXPECT_GT(out[101], 0.0f);
            EXPECT_LT(out[kBlock - 1], out[101]);
            EXPECT_EQ(rig->Envelope().StageNumber(), QndlTidelockGlobals::kEnvStageR1);
        }
    }
}

// The reset reaches the audio thread through the command queue, which holds 63 commands until
// the next block drains it: a reset the full queue cannot take is answered as a failure, and
// one written after the drain succeeds again.
TEST(Trigger, ResetOnAFullCommandQueueIsAnsweredAsAFailure) {
    TriggerRig rig;
    const uint8_t any = 1;
    for (int n = 0; n < 63; ++n)
        ASSERT_EQ(rig->SetProperty(QndlTidelock::kResetProperty, 0, 0, &any, 1), kAudioNoError) << n;
    EXPECT_NE(rig->SetProperty(QndlTidelock::kResetProperty, 0, 0, &any, 1), kAudioNoError);
    rig.Run();
    EXPECT_EQ(rig->SetProperty(QndlTidelock::kResetProperty, 0, 0, &any, 1), kAudioNoError);
}

TEST(Trigger, PropertiesAndDisplayStrings) {
    TriggerRig rig;
    uint32_t size = 0;
    uint8_t writable = 1;
    ASSERT_EQ(rig->GetPropertyInfo(64015, 0, 0, size, writable), kAudioNoError);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(writable, 0);
    int32_t layout[4] = {};
    ASSERT_EQ(rig->GetProperty(64015, 0, 0, layout), kAudioNoError);
    EXPECT_EQ(std::vector<int32_t>(layout, layout + 4), (std::vector<int32_t>{7, 14, 28, 5}));
    ASSERT_EQ(rig->GetPropertyInfo(QndlTidelock::kResetProperty, 0, 0, size, writable), kAudioNoError);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(writable, 1);

    struct Case {
        int id;
        float value;
        bool answers;
        const char* text;  // or none
    };
    const Case cases[] = {{kOSCPortOffset, 0, true, "Off"},  {kOSCPortOffset, 3, true, nullptr},
                          {kSmoothing, 0.5f, true, "Off"},   {kSmoothing, -0.6f, true, nullptr},
                          {kTriggerLength, 0, false, nullptr}};
    for (const Case& c : cases) {
        AudioUnitParameterStringFromValue request{};
        request.inParamID = static_cast<uint32_t>(c.id);
        request.inValue = &c.value;
        EXPECT_EQ(rig->GetParameterStringFromValue(request), c.answers) << c.id;
        EXPECT_STREQ(request.outString, c.text) << c.id << " " << c.value;
        EXPECT_EQ(rig->GetParameterInfoFlags(static_cast<uint32_t>(c.id)), c.answers ? 0x200000u : 0u) << c.id;
    }
}

// The instrument has no input: the threshold trigger reads silence, which lies above -0.5.
TEST(Trigger, InstrumentThresholdReadsSilence) {
    TriggerRig rig(true);
    rig.Set(kCVTriggerEnable, 1.0f);
    rig.Set(kCVTriggerThreshold, -0.5f);
    ExpectRun(rig.Run(), 0, kBlock, 1.0f);
    rig.Set(kCVTriggerThreshold, 0.5f);
    ExpectRun(rig.Run(), 0, kBlock, 0.0f);
}

} // namespace
