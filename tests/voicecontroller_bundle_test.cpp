// The Voice Controller through the built bundle, as a host sees it: output buses chosen by the
// preference, pitch from a restored calibration, gate and trigger on their outputs.
#include "host/ScopedInstance.h"
#include "support/VoiceControllerStates.h"
#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The pitch test compares samples with multiples of this step by exact float equality, so a change
// to the literal's rounding can fail it even when the pitch is musically right.
constexpr float kHalvardStep = 0.015686275f;  // 4/255 per semitone
const char* const kClass = "TL Voice Controller";

class VoiceControllerBundle : public ::testing::Test {
protected:
    // Each test gets its own empty configuration directory, so a preference set by one test can't
    // reach the next. mkdtemp rewrites the X characters in place, hence a writable array instead
    // of a string literal. A failed assertion here keeps the test body from running.
    void SetUp() override {
        char path[] = "/tmp/vc-bundle-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        setenv("XDG_CONFIG_HOME", path, 1);
    }
};

// Each case must split the same six channels: 1 x 6, 3 x 2 or 6 x 1. The value 5, beyond the three
// listed layouts, is expected to give the same stereo pairs as 1.
TEST_F(VoiceControllerBundle, OutputBusesFollowThePreference) {
    struct Case {
        int preference;
        std::vector<std::string> names;
        int channels;  // per bus
    };
    const Case cases[] = {
        {0, {"Output"}, 6},
        {1, {"Output1", "Output2", "Output3"}, 2},
        {2, {"Output1", "Output2", "Output3", "Output4", "Output5", "Output6"}, 1},
        {5, {"Output1", "Output2", "Output3"}, 2},
    };
    for (const Case& c : cases) {
        // Written before the instance is built, and a new instance is built per case, because the
        // buses are expected to reflect the preference at creation.
        SetPrefInt("VC output arrangement", c.preference);
        TLHost::ScopedInstance vc(TL_BUNDLE_PATH, kClass);
        const auto outputs = vc->buses(kAudio, kOutput);
        ASSERT_EQ(outputs.size(), c.names.size()) << c.preference;
        for (size_t b = 0; b < outputs.size(); ++b) {
            EXPECT_EQ(outputs[b].name, c.names[b]) << c.preference;
            EXPECT_EQ(outputs[b].channelCount, c.channels) << c.preference;
        }
        EXPECT_EQ(vc->outputChannelCount(), 6) << c.preference;
        const auto inputs = vc->buses(kAudio, kInput);
        ASSERT_EQ(inputs.size(), 1u);
        EXPECT_EQ(inputs[0].name, "Input");
        EXPECT_EQ(inputs[0].channelCount, 1);
        const auto events = vc->buses(kEvent, kInput);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, "MIDI in");
    }
}

TEST_F(VoiceControllerBundle, InstrumentTakesItsInputAsAuxiliary) {
    SetPrefInt("VC output arrangement", 1);
    auto module = TLHost::Module::load(TL_BUNDLE_PATH);
    // Goes through the classes by index because more than one may carry this name, differing in
    // their subcategories; creating by name couldn't tell them apart.
    for (int32_t i = 0; i < static_cast<int32_t>(module->classes().size()); ++i) {
        const TLHost::ClassRecord& record = module->classAt(i);
        if (record.name != kClass)
            continue;
        TLHost::Instance vc(module, i);
        BusInfo info{};
        ASSERT_EQ(vc.component()->getBusInfo(kAudio, kInput, 0, info), kResultOk);
        const bool instrument = record.subCategories.find("Instrument") != std::string::npos;
        EXPECT_EQ(info.busType, instrument ? kAux : kMain) << record.subCategories;
    }
}


TEST_F(VoiceControllerBundle, PitchFromARestoredHalvardCalibration) {
    struct Case {
        const char* name;
        double priority;            // "Note Priority", normalized
        std::vector<int16_t> notes; // pressed in order at offsets 0, 10, ...
        float value;
    };
    // A note's code is (note + 16) mod 64, and its output is code * 4/255. For note 60 that is 76
    // mod 64 = 12, about 0.188. In the last case 55 arrives ten samples after 60 but is lower, so
    // the pitch must stay at 60's value.
    const Case cases[] = {
        {"note 60", 0.0, {60}, 12 * kHalvardStep},  // code 12, 48/255
        {"lowest with 55", 0.5, {60, 55}, 7 * kHalvardStep},  // code (55 + 16) mod 64 = 7, 28/255
        {"highest keeps 60", 1.0, {60, 55}, 12 * kHalvardStep},
    };
    SetPrefInt("VC output arrangement", 1);
    for (const Case& c : cases) {
        TLHost::ScopedInstance vc(TL_BUNDLE_PATH, kClass);
        ASSERT_EQ(vc->setState(TLTest::HalvardState(*vc)), kResultOk);
        // Set after the state is restored, so that the restored parameters can't replace the
        // case's priority.
        vc->setParamNormalized(108, c.priority);
        for (size_t i = 0; i < c.notes.size(); ++i)
            vc->inputEvents().addNoteOn(static_cast<int32_t>(10 * i), 0, c.notes[i], 1.0f);
        ASSERT_EQ(vc->process(512), kResultOk);
        const float* pitch = vc->outputChannel(0);
        // Starts well past the last note-on, at offset 10, so the samples before the pitch settles
        // aren't judged.
        for (int i = 100; i < 512; ++i)
            ASSERT_EQ(pitch[i], c.value) << c.name << " @" << i;
    }
}

// The note ends with a note-off, or with a note-on of velocity 0 (MIDI's other note-off).
TEST_F(VoiceControllerBundle, GateAndNineSampleTrigger) {
    SetPrefInt("VC output arrangement", 2);
    for (bool noteOnEnds : {false, true}) {
        TLHost::ScopedInstance vc(TL_BUNDLE_PATH, kClass);
        vc->inputEvents().addNoteOn(37, 0, 60, 1.0f);
        if (noteOnEnds)
            vc->inputEvents().addNoteOn(300, 0, 60, 0.0f);
        else
            vc->inputEvents().addNoteOff(300, 0, 60, 0.0f);
        // -9 is neither of the expected levels, so a sample that process() leaves unwritten fails
        // the comparison.
        vc->fillOutputs(-9.0f);
        ASSERT_EQ(vc->process(512), kResultOk);
        const float* gate = vc->outputChannel(1);
        const float* trigger = vc->outputChannel(5);
        for (int i = 0; i < 512; ++i) {
            // The gate is high from sample 37 to 299 and low from 300, the exact offset of the
            // ending event. The trigger covers samples 37 to 45, whichever way the note ends.
            ASSERT_EQ(gate[i], i >= 37 && i < 300 ? 1.0f : 0.0f) << noteOnEnds << " @" << i;
            ASSERT_EQ(trigger[i], i >= 37 && i < 37 + 9 ? 1.0f : 0.0f) << noteOnEnds << " @" << i;
        }
    }
}

TEST_F(VoiceControllerBundle, SixChannelFirstBusLeavesNoStaleChannels) {
    SetPrefInt("VC output arrangement", 1);
    TLHost::ScopedInstance vc(TL_BUNDLE_PATH, kClass);
    // VST 3 bus arrangements are negotiated while the component is inactive, so processing stops
    // first and prepare() follows the change.
    vc->stop();
    ASSERT_EQ(vc->setBusArrangements({SpeakerArr::kMono}, {SpeakerArr::k51}), kResultTrue);
    vc->prepare();
    ASSERT_EQ(vc->buses(kAudio, kOutput)[0].channelCount, 6);
    // With no note played, a closed gate at 0.5 sets channel 1 apart from the silent ones, showing
    // that it was really written.
    vc->setParamNormalized(0, 0.75);  // "Gate Closed Voltage" 0.5
    vc->fillOutputs(-9.0f);
    ASSERT_EQ(vc->process(256), kResultOk);
    // The first bus now has six channels and the other two keep their stereo pairs: 6 + 2 + 2 =
    // 10. Channels are numbered across the buses, so 6 to 9 belong to the later ones and must be
    // cleared to 0 as well.
    ASSERT_EQ(vc->outputChannelCount(), 10);
    for (int32_t c = 0; c < vc->outputChannelCount(); ++c) {
        const float expected = c == 1 ? 0.5f : 0.0f;
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(vc->outputChannel(c)[i], expected) << "channel " << c << " @" << i;
    }
}

} // namespace
