// The Voice Controller on the object itself: parameter table, note priorities and retriggering,
// sustain and all-notes-off, bend, glide, envelopes, Scala tuning, properties and saved state.
#include "plugins/VoiceController/QndlTidelockVoiceController.h"
#include "plugins/dsp/CalibrationChunkFormat.h"
#include "plugins/dsp/CalibrationProperties.h"
#include "platform/Preferences.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"
#include "support/BlockRunner.h"
#include "support/RecordingPlugin.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace QndlTidelockVoiceController;

namespace {

// Preferences of a private folder, so the user's own never matter.
class PreferencesHome : public ::testing::Environment {
public:
    // The path must be a writable array, because mkdtemp overwrites the six X characters with the
    // name it picked. The order matters: the folder exists and XDG_CONFIG_HOME names it before the
    // first preference is written. A failed mkdtemp leaves SetUp at the assertion, so neither the
    // variable nor the preference is set.
    void SetUp() override {
        char path[] = "/tmp/vc-test-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        setenv("XDG_CONFIG_HOME", path, 1);
        SetPrefInt("VC output arrangement", 1);
    }
};
// The variable exists to make this call run during static initialisation, before RUN_ALL_TESTS.
// GoogleTest takes ownership of the environment and runs its SetUp once ahead of the first test,
// so the object must not be deleted here.
const auto* const g_home = ::testing::AddGlobalTestEnvironment(new PreferencesHome);

constexpr float kDunnetStep = 0.015628817f;  // 64/4095 per semitone
// The controller number is added to this base: the sustain pedal is 10002 + 64 = 10066 and All
// Notes Off is 10002 + 123 = 10125. Values sent this way are normalized, so 1.0 is a fully pressed
// pedal.
constexpr Vst::ParamID kCC = 10002;          // hidden controller parameters
constexpr Vst::ParamID kBend = 10000;

// One key movement for Play. The velocity is the raw MIDI value from 0 to 127, unlike the 0 to 1
// velocities given to the runner's event list.
struct Step {
    enum Kind { On, Off } kind;
    int note;
    int velocity;
};

class VoiceControllerTest : public ::testing::Test {
protected:
    // Replaces the plug-in and its runner, so that a test looping over cases can call it first and
    // start each case from default parameters with no notes held. A pointer or buffer reference
    // taken before the call is dead afterwards.
    void Make(double sampleRate = 48000.0, bool instrument = false) {
        // The old runner goes first and takes its plug-in with it, so the old instance is gone
        // before the new one is constructed. From here until the next line vc dangles.
        runner.reset();
        vc = new QndlTidelock(instrument);
        runner = std::make_unique<TLTest::BlockRunner>(vc, 512, sampleRate);
    }
    void SetUp() override { Make(); }
    // Destroying the runner also destroys the plug-in, so vc must not be used after this.
    void TearDown() override { runner.reset(); }

    // Feeds one mono input bus and three stereo output buses. The runner numbers the output
    // channels straight through the buses, which gives the six outputs that Out reads.
    void Run(int frames) { runner->Run(frames, {1}, {2, 2, 2}); }
    // A block of 0 frames: parameters and commands take effect, nothing is rendered.
    void Prepare() { Run(0); }
    // Takes the output number as the parameter names show it, from 1 to 6: Out(3) is
    // outBuffers[2], the left channel of the second stereo bus. It returns a reference to the
    // runner's buffer, so values must be read before the next Run writes over them.
    const std::vector<float>& Out(int output) { return runner->outBuffers[static_cast<size_t>(output - 1)]; }

    // Hands a message straight to the plug-in, outside any block. Notes and controllers therefore
    // show in Voice() at once with nothing rendered, whereas a parameter set just before needs
    // Prepare first. The low four bits of the status are the channel; the tests use 0.
    void Midi(uint8_t status, int data1, int data2) {
        QN::MessageQueueItem item;
        item.type = QN::kMessageTypeMIDI;
        item.status = status;
        item.data1 = static_cast<uint8_t>(data1);
        item.data2 = static_cast<uint8_t>(data2);
        vc->HandleMessageQueueItemPlayback(item);
    }
    void Play(const std::vector<Step>& steps) {
        for (const Step& s : steps)
            Midi(s.kind == Step::On ? 0x90 : 0x80, s.note, s.velocity);
    }
    // Sends a command property; the id carries the meaning and the single byte is a plain 1. A
    // failed assertion here leaves this helper but not the calling test, which goes on and is
    // reported as failed.
    void Command(uint32_t id) {
        const uint8_t one = 1;
        ASSERT_EQ(AudioUnitSetProperty(vc, id, 0, 0, &one, 1), kAudioNoError);
    }
    // The size includes the terminating NUL, so an empty text is sent as one byte and not as zero
    // bytes.
    OSStatus SetString(uint32_t id, const std::string& text) {
        return AudioUnitSetProperty(vc, id, 0, 0, text.c_str(), static_cast<uint32_t>(text.size() + 1));
    }
    // Asks for the size first and then reads into a buffer one byte larger. The buffer is filled
    // with 'x' and not zeros, so the terminator that ends the returned string has to come from the
    // property itself.
    std::string GetString(uint32_t id) {
        uint32_t size = 0;
        EXPECT_EQ(AudioUnitGetPropertyInfo(vc, id, 0, 0, &size, nullptr), kAudioNoError);
        std::vector<char> buffer(size + 1, 'x');
        EXPECT_EQ(AudioUnitGetProperty(vc, id, 0, 0, buffer.data(), &size), kAudioNoError);
        return std::string(buffer.data());
    }

    QndlTidelock* vc = nullptr;  // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
};

TEST_F(VoiceControllerTest, ParameterTable) {
    struct Case {
        int id;
        const char* name;
        int32_t unit;
        float min, max, defaultValue;
    };
    // The rows sample the edges of each parameter group. An envelope takes 14 ids from 12 on, so
    // envelope 2 starts at 26 and its "Shape R1", offset 8, is 34. The matrix takes 8 ids per
    // output from 55 on: output 3 starts at 55 + 2 * 8 = 71, and its "Env1", offset 3, is 74.
    // Envelope types take 5 ids each from 137 on.
    const Case cases[] = {
        {0, "Gate Closed Voltage", kAudioUnitParameterUnit_Generic, -1, 1, 0},
        {5, "Pitch", kAudioUnitParameterUnit_MIDINoteNumber, 0, 127, 64},
        {11, "Pitch LFO Speed", kAudioUnitParameterUnit_Hertz, 0.05f, 20, 5},
        {12, "Env 1 Time A1", kAudioUnitParameterUnit_Seconds, 0, 5, 0},
        {15, "Env 1 Time R1", kAudioUnitParameterUnit_Seconds, 0, 5, 0.1f},
        {17, "Env 1 Shape A1", kAudioUnitParameterUnit_Generic, 0, 1, 0.5f},
        {24, "Env 1 Sustain", kAudioUnitParameterUnit_LinearGain, 0, 1, 0.5f},
        {34, "Env 2 Shape R1", kAudioUnitParameterUnit_Generic, 0, 1, 0.5f},
        {53, "Env 3 Level R1", kAudioUnitParameterUnit_LinearGain, 0, 1, 0},
        {54, "OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
        {55, "Output 1 Offset", kAudioUnitParameterUnit_Generic, -1, 1, 0},
        {56, "Output 1 Pitch", kAudioUnitParameterUnit_Generic, -1, 1, 1},
        {74, "Output 3 Env1", kAudioUnitParameterUnit_Generic, -1, 1, 1},
        {75, "Output 3 Env2", kAudioUnitParameterUnit_Generic, -1, 1, 0},
        {101, "Output 6 Trigger", kAudioUnitParameterUnit_Generic, -1, 1, 1},
        {102, "Output 6 Velocity", kAudioUnitParameterUnit_Generic, -1, 1, 0},
        {103, "Velocity Min Voltage", kAudioUnitParameterUnit_Generic, -1, 1, -1},
        {107, "Env 3 Velocity Depth", kAudioUnitParameterUnit_Generic, -1, 1, 0},
        {111, "Polyphony/Voice", kAudioUnitParameterUnit_Indexed, 1, 16, 1},
        {114, "Env 3 Reset To Zero", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
        {120, "Output 6 Smoothing", kAudioUnitParameterUnit_Milliseconds, -500, 500, 0},
        {122, "Portamento Time", kAudioUnitParameterUnit_Generic, 0, 10, 0.1f},
        {127, "Env 3 Multiplier", kAudioUnitParameterUnit_Indexed, 0, 3, 1},
        {131, "Bipolar 5", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
        {133, "Trigger Length", kAudioUnitParameterUnit_Milliseconds, 0, 100, 0.2f},
        {137, "Env 1 Type A1", kAudioUnitParameterUnit_Indexed, 0, 1, 1},
        {151, "Env 3 Type R2", kAudioUnitParameterUnit_Indexed, 0, 1, 1},
        {152, "Enable .scl Tuning", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    };
    ASSERT_EQ(vc->ParameterCount(), 153u);
    for (const Case& c : cases) {
        const QndlParamInfo* info = vc->ParameterInfo(static_cast<uint32_t>(c.id));
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->name, c.name) << c.id;
        EXPECT_EQ(info->unit, c.unit) << c.id;
        // Exact comparison is right here: the expected values are float literals that went through
        // no arithmetic, so a tolerance would only hide a changed table entry.
        EXPECT_EQ(info->min, c.min) << c.id;
        EXPECT_EQ(info->max, c.max) << c.id;
        EXPECT_EQ(info->defaultValue, c.defaultValue) << c.id;
    }
    // Only the six diagonal matrix entries default to 1.
    int ones = 0;
    // Covers all 6 * 8 = 48 matrix entries, while the table above samples a few. Each comparison
    // adds 0 or 1. The diagonal ids lie 9 apart, one output plus one signal: 56, 65, 74, 83, 92,
    // 101.
    for (int id = 55; id <= 102; ++id)
        ones += vc->ParameterInfo(static_cast<uint32_t>(id))->defaultValue == 1.0f;
    EXPECT_EQ(ones, 6);
}

TEST_F(VoiceControllerTest, ValueNamesAndDisplays) {
    struct Case {
        uint32_t id;
        std::vector<std::string> names;
    };
    // The order of the names is part of the check, since each name is compared by its index.
    // Rearranging a list in the plug-in would make a stored number show a different choice.
    const Case cases[] = {
        {108, {"Newest", "Lowest", "Highest"}},
        {109, {"Retrig On", "Retrig Off"}},
        {110, {"Poly Off", "Master", "Voice"}},
        {121, {"Off", "Auto", "Fingered", "CT Auto", "CT Fingered"}},
        {126, {"0.1", "1", "10", "100"}},
        {128, {"None", "Halvard", "Dunnet", "Fenrow"}},
        {134, {"Cat A", "Cat B"}},
        {135, {"Halvard", "Corvel"}},
        {136, {"1", "2", "3", "4", "5", "6"}},
        {145, {"Parabolic", "Exponential"}},
    };
    for (const Case& c : cases) {
        const QN::ValueStrings* names = nullptr;
        ASSERT_EQ(vc->GetParameterValueStrings(0, c.id, &names), kAudioNoError) << c.id;
        ASSERT_EQ(names->count, c.names.size()) << c.id;
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(names->names[i], c.names[i]) << c.id;
    }
    // Both parameters have the indexed unit but are plain numbers, so asking for a name list must
    // fail instead of returning an empty one.
    const QN::ValueStrings* none = nullptr;
    EXPECT_NE(vc->GetParameterValueStrings(0, 111, &none), kAudioNoError);
    EXPECT_NE(vc->GetParameterValueStrings(0, 54, &none), kAudioNoError);

    struct Display {
        uint32_t id;
        float value;
        bool off;
    };
    // Text is expected when the OSC offset is 0 and when a smoothing time is close to zero on
    // either side: 0.5 and -0.4 get one, 12 ms does not. A null outString means that there is no
    // special text for the value.
    const Display displays[] = {{54, 0, true}, {54, 3, false}, {115, 0.5f, true}, {120, -0.4f, true}, {118, 12, false}};
    for (const Display& d : displays) {
        AudioUnitParameterStringFromValue request{d.id, &d.value, nullptr};
        EXPECT_TRUE(vc->GetParameterStringFromValue(request));
        EXPECT_EQ(request.outString != nullptr, d.off) << d.id;
    }
    // The flag must sit on exactly the parameters that have such a display text: the OSC offset,
    // 54, and the six smoothing times, 115 to 120. All 153 ids are checked, so a stray flag
    // elsewhere fails too.
    for (uint32_t id = 0; id < 153; ++id)
        EXPECT_EQ(vc->GetParameterInfoFlags(id), id == 54 || (id >= 115 && id <= 120) ? 0x200000u : 0u) << id;
    EXPECT_STREQ(vc->GetSecondaryAppSupportName(), "Tidelock Voice Controller");
    EXPECT_STREQ(vc->GetSecondaryGuiFilename(), "gui_voicecontroller.lua");
}

TEST_F(VoiceControllerTest, NotePrioritiesAndTies) {
    struct Case {
        const char* name;
        int priority;
        std::vector<Step> steps;
        int note;   // sounding afterwards
        bool gate;
    };
    // Two rows are easy to misread. After "all released" the gate is closed but the current note
    // stays at 60, so the pitch does not jump during the release. In the tie row 62 and 64 are
    // both held at the end, and 62 is expected to sound although 64 was pressed later.
    const Case cases[] = {
        {"newest: release 67 of 60 64 67", kPriorityNewest, {{Step::On, 60, 100}, {Step::On, 64, 100}, {Step::On, 67, 100}, {Step::Off, 67, 0}}, 64, true},
        {"newest: then release 64", kPriorityNewest, {{Step::On, 60, 100}, {Step::On, 64, 100}, {Step::On, 67, 100}, {Step::Off, 67, 0}, {Step::Off, 64, 0}}, 60, true},
        {"newest: all released", kPriorityNewest, {{Step::On, 60, 100}, {Step::On, 64, 100}, {Step::Off, 64, 0}, {Step::Off, 60, 0}}, 60, false},
        {"newest: tie goes to the lower note", kPriorityNewest, {{Step::On, 60, 100}, {Step::On, 62, 100}, {Step::Off, 60, 0}, {Step::On, 64, 100}, {Step::On, 67, 100}, {Step::Off, 67, 0}}, 62, true},
        {"lowest: 55 under 60", kPriorityLowest, {{Step::On, 60, 100}, {Step::On, 55, 100}}, 55, true},
        {"lowest: 70 keeps 55", kPriorityLowest, {{Step::On, 60, 100}, {Step::On, 55, 100}, {Step::On, 70, 100}}, 55, true},
        {"lowest: release 55 hands to 60", kPriorityLowest, {{Step::On, 60, 100}, {Step::On, 55, 100}, {Step::On, 70, 100}, {Step::Off, 55, 0}}, 60, true},
        {"highest: 65 under 72", kPriorityHighest, {{Step::On, 60, 100}, {Step::On, 72, 100}, {Step::On, 65, 100}}, 72, true},
        {"highest: release 72 hands to 65", kPriorityHighest, {{Step::On, 60, 100}, {Step::On, 72, 100}, {Step::On, 65, 100}, {Step::Off, 72, 0}}, 65, true},
    };
    for (const Case& c : cases) {
        Make();
        // The priority must be in force before the first key. Play delivers the notes outside any
        // block, so without the empty block in between they would meet the previous setting.
        vc->SetParameter(kNotePriority, static_cast<float>(c.priority));
        Prepare();
        Play(c.steps);
        EXPECT_EQ(vc->Voice().CurrentNote(), c.note) << c.name;
        EXPECT_EQ(vc->Voice().GateOn(), c.gate) << c.name;
    }
}

// A key that loses the priority contest still counts as a new attack. With 55 and 60 held,
// pressing 70 leaves the pitch at 55, but the voice takes the velocity of 70 and the envelope
// starts over.
TEST_F(VoiceControllerTest, LowestPriorityRestartsWithTheNewVelocity) {
    vc->SetParameter(kNotePriority, kPriorityLowest);
    Prepare();
    Play({{Step::On, 60, 127}, {Step::On, 55, 127}});
    Run(200);  // into the attack's second segment
    // A precondition for the last check: the envelope has to have left the first attack stage, or
    // finding it there later would not prove a restart. "Env 1 Time A1" is 0 by default, so 200
    // samples are enough.
    ASSERT_EQ(vc->Voice().Envelope(0).StageNumber(), QndlTidelockGlobals::kEnvStageA2);
    Midi(0x90, 70, 64);
    EXPECT_EQ(vc->Voice().CurrentNote(), 55);
    EXPECT_FLOAT_EQ(vc->Voice().NoteVelocity(), 64.0f / 127.0f);
    EXPECT_EQ(vc->Voice().Envelope(0).StageNumber(), QndlTidelockGlobals::kEnvStageA1);
}

// The note starts at sample 100, inside the block, so the test also pins the sample accuracy: gate
// and trigger are 0 up to sample 99 and rise together at 100.
TEST_F(VoiceControllerTest, GateAndTriggerFromTheNoteOffset) {
    struct Case {
        float lengthMs;
        int samples;  // trigger pulse at 48 kHz
    };
    // The pulse length is cut down to whole samples and is at least one sample long: 0.2 ms * 48 =
    // 9.6 gives 9, 0 ms still gives 1, and 1 ms gives 48.
    const Case cases[] = {{0.2f, 9}, {0.0f, 1}, {1.0f, 48}};
    for (const Case& c : cases) {
        Make();
        vc->SetParameter(kTriggerLength, c.lengthMs);
        runner->events.addNoteOn(100, 0, 60, 1.0f);
        Run(512);
        for (int i = 0; i < 512; ++i) {
            const size_t k = static_cast<size_t>(i);
            ASSERT_EQ(Out(2)[k], i < 100 ? 0.0f : 1.0f) << c.lengthMs << " @" << i;
            ASSERT_EQ(Out(6)[k], i >= 100 && i < 100 + c.samples ? 1.0f : 0.0f) << c.lengthMs << " @" << i;
        }
    }
}

TEST_F(VoiceControllerTest, RetriggerModeWithOverlappingNotes) {
    struct Case {
        int mode;
        float triggerAtSecondNote;
    };
    for (const Case& c : {Case{kRetrigOn, 1.0f}, Case{kRetrigOff, 0.0f}}) {
        Make();
        vc->SetParameter(kRetriggerMode, static_cast<float>(c.mode));
        runner->events.addNoteOn(0, 0, 60, 1.0f);
        // The first key is still down when the second arrives, which is what makes the notes
        // overlap. The first pulse lasts 9 samples at the default length, so a 1 on output 6 at
        // sample 100 can come only from the second note. The pitch moves to 64 in both modes.
        runner->events.addNoteOn(100, 0, 64, 1.0f);
        Run(512);
        EXPECT_EQ(Out(6)[100], c.triggerAtSecondNote) << c.mode;
        EXPECT_EQ(vc->Voice().CurrentNote(), 64) << c.mode;
    }
}

// With the pedal down, letting the key go leaves the gate open; lifting the pedal then closes it.
// The release velocity is 1.0 in that case, not the 0 that came with the note-off.
TEST_F(VoiceControllerTest, SustainPedalHoldsTheGate) {
    Prepare();
    Midi(0xB0, 64, 127);
    Play({{Step::On, 60, 100}, {Step::Off, 60, 0}});
    EXPECT_TRUE(vc->Voice().GateOn());
    Midi(0xB0, 64, 0);
    EXPECT_FALSE(vc->Voice().GateOn());
    EXPECT_EQ(vc->Voice().ReleaseVelocity(), 1.0f);
}

// All Notes Off has to clear the held notes as a whole. Were they released one at a time, the
// priority could hand over to a remaining key and start it again, which would show as an open gate
// or a new trigger pulse after sample 300.
TEST_F(VoiceControllerTest, AllNotesOffReleasesOnceWhateverThePedalAndPriority) {
    struct Case {
        const char* name;
        int priority;
        bool pedal;
        std::vector<int> held;  // still pressed at the All Notes Off
    };
    const Case cases[] = {
        {"pedal down, note let go", kPriorityNewest, true, {}},
        {"pedal down, notes held", kPriorityLowest, true, {60, 64, 67}},
        {"lowest, three held", kPriorityLowest, false, {60, 64, 67}},
        {"highest, three held", kPriorityHighest, false, {60, 64, 67}},
        {"newest, three held", kPriorityNewest, false, {67, 60, 64}},
    };
    for (const Case& c : cases) {
        Make();
        vc->SetParameter(kNotePriority, static_cast<float>(c.priority));
        if (c.pedal)
            runner->changes.addPoint(kCC + 64, 0, 1.0);
        // Here the pedal alone keeps the gate open: the key goes up at sample 50, yet the gate
        // must still be 1 at sample 299. All Notes Off has to end the note although the pedal
        // stays down.
        if (c.held.empty()) {
            runner->events.addNoteOn(0, 0, 60, 1.0f);
            runner->events.addNoteOff(50, 0, 60, 1.0f);
        }
        // Spacing the keys 10 samples apart fixes their order, which matters for the newest
        // priority. Its row presses 67 first and 64 last, so the newest key is neither the lowest
        // nor the highest.
        for (size_t i = 0; i < c.held.size(); ++i)
            runner->events.addNoteOn(static_cast<int32_t>(10 * i), 0, static_cast<int16_t>(c.held[i]), 1.0f);
        runner->changes.addPoint(kCC + 123, 300, 0.0);
        Run(512);
        EXPECT_EQ(Out(2)[299], 1.0f) << c.name;
        for (size_t i = 300; i < 512; ++i) {
            ASSERT_EQ(Out(2)[i], 0.0f) << c.name << " gate @" << i;
            ASSERT_EQ(Out(6)[i], 0.0f) << c.name << " trigger @" << i;
        }
        // "Env 1 Time R1" defaults to 0.1 s, 4800 samples, so 212 samples after the release the
        // envelope is still in its first release stage. Output 3 carries envelope 1 by default,
        // and its last sample must lie below the one at 300.
        EXPECT_EQ(vc->Voice().Envelope(0).StageNumber(), QndlTidelockGlobals::kEnvStageR1) << c.name;
        EXPECT_LT(Out(3)[511], Out(3)[300]) << c.name;
        EXPECT_EQ(vc->Voice().Notes().Count(), 0) << c.name;
    }
}

// The reset property and controller 120 must leave the same state. The command waits for the next
// block, hence the Prepare in that branch, while the MIDI message acts at once. Unlike a normal
// release, both also lift the pedal, return the pitch to 60 and stop the envelope without a
// release stage.
TEST_F(VoiceControllerTest, ResetCommandAndAllSoundOff) {
    for (bool command : {true, false}) {
        Make();
        Prepare();
        Play({{Step::On, 72, 100}});
        Midi(0xB0, 64, 127);
        if (command) {
            Command(kResetProperty);
            Prepare();
        } else {
            Midi(0xB0, 120, 0);
        }
        EXPECT_FALSE(vc->Voice().GateOn());
        EXPECT_FALSE(vc->Voice().SustainDown());
        EXPECT_EQ(vc->Voice().CurrentNote(), 60);
        EXPECT_EQ(vc->Voice().CurrentPitch(), 60.0f);
        EXPECT_EQ(vc->Voice().Notes().Count(), 0);
        EXPECT_EQ(vc->Voice().Envelope(0).StageNumber(), QndlTidelockGlobals::kEnvStageIdle);
    }
}

TEST_F(VoiceControllerTest, PitchBendRange) {
    struct Case {
        float range;
        double normalized;  // hidden bend parameter
        float bend;         // semitones
    };
    // The normalized value becomes a 14-bit bend around the centre 8192, so the two directions are
    // not equal: 0.0 reaches the full -8192/8192 of the range, but 1.0 reaches 8191/8192. With a
    // range of 2 the top is about 1.99976 semitones, and 0.5 must give no bend at all.
    const Case cases[] = {
        {2, 1.0, 2.0f * 8191.0f / 8192.0f}, {2, 0.0, -2.0f}, {2, 0.5, 0.0f}, {12, 0.0, -12.0f}, {48, 1.0, 48.0f * 8191.0f / 8192.0f},
    };
    for (const Case& c : cases) {
        vc->SetParameter(kPitchWheelRange, c.range);
        Prepare();
        runner->changes.addPoint(kBend, 0, c.normalized);
        Run(16);
        EXPECT_FLOAT_EQ(vc->Voice().Bend(), c.bend) << c.range << " " << c.normalized;
    }
}

// The transposed note is held to 0..127 before the table lookup. 100 + 48 = 148 becomes 127, and
// (127 + 4) mod 128 - 64 = -61 steps. 30 - 48 = -18 becomes 0, which gives 4 - 64 = -60 steps. 60
// + 12 = 72 is inside the range and gives 76 - 64 = 12.
TEST_F(VoiceControllerTest, PitchIsClampedAndTransposed) {
    Command(QndlTidelockGlobals::kDunnetCalibrationProperty);
    struct Case {
        float transpose;
        int note;
        float value;  // Dunnet table: ((note + 4) mod 128 - 64) steps
    };
    const Case cases[] = {{48, 100, -61 * kDunnetStep}, {12, 60, 12 * kDunnetStep}, {-48, 30, -60 * kDunnetStep}};
    for (const Case& c : cases) {
        vc->SetParameter(kTranspose, c.transpose);
        runner->events.addNoteOn(0, 0, static_cast<int16_t>(c.note), 1.0f);
        Run(64);
        EXPECT_FLOAT_EQ(Out(1)[10], c.value) << c.transpose;
    }
}

// The glide closes a fixed fraction of the remaining distance per sample. The coefficient exp(-4 /
// samples) leaves exp(-4), about 1.8 percent, once the set time has passed.
TEST_F(VoiceControllerTest, AutoGlideReachesTheTarget) {
    for (float time : {0.0f, 0.01f}) {
        Make();
        Command(QndlTidelockGlobals::kDunnetCalibrationProperty);
        vc->SetParameter(kPortamentoMode, kGlideAuto);
        vc->SetParameter(kPortamentoTime, time);
        runner->events.addNoteOn(0, 0, 60, 1.0f);  // value 0, where the glide starts
        Run(512);
        ASSERT_EQ(Out(1)[511], 0.0f);
        // The time is read back from the plug-in and not taken from the loop variable, so the
        // expected curve uses the value the parameter really holds.
        const float samples = vc->GetParameter(kPortamentoTime) * 48000.0f;
        // A time of 0 would divide by zero, so the coefficient is 0 and the first sample already
        // is the target. For 0.01 s it is exp(-4 / 480), about 0.9917.
        const float c = samples > 0 ? std::exp(-4.0f / samples) : 0.0f;
        const float target = 12 * kDunnetStep;
        runner->events.addNoteOn(0, 0, 72, 1.0f);
        Run(512);
        float g = 0.0f;
        for (size_t i = 0; i < 512; ++i) {
            // Multiplies before the first comparison, because the sample at the note itself has
            // already moved: with 480 samples it is about 0.00156 of the 0.18755 to go. The float
            // type is deliberate, as the comparison below allows just a few rounding steps.
            g = (g - target) * c + target;
            ASSERT_FLOAT_EQ(Out(1)[i], g) << time << " @" << i;
        }
        if (time == 0.0f) {
            EXPECT_EQ(Out(1)[0], target);
        }
        // Another 10240 samples, more than twenty times the glide time, so what is left of the
        // distance is far below the tolerance.
        for (int b = 0; b < 20; ++b)
            Run(512);
        // The float recurrence settles within a rounding step of the target.
        EXPECT_NEAR(Out(1)[511], target, 1e-6) << time;
    }
}

// This glide takes the same time for any interval and lands exactly on the target, unlike the
// exponential one. Here the shape value 0 is the straight line and 1 the parabola.
TEST_F(VoiceControllerTest, ConstantTimeGlideShapes) {
    struct Case {
        float shape;
        bool parabola;
    };
    for (const Case& c : {Case{0.0f, false}, Case{1.0f, true}}) {
        Make();
        Command(QndlTidelockGlobals::kDunnetCalibrationProperty);
        vc->SetParameter(kPortamentoMode, kGlideCTAuto);
        vc->SetParameter(kPortamentoTime, 0.01f);
        vc->SetParameter(kPortamentoShape, c.shape);
        runner->events.addNoteOn(0, 0, 48, 1.0f);
        // Glide is already on when 48 is played, so the pitch may have to travel there first. Two
        // blocks, 1024 samples, are more than twice the glide time, and the assertion below
        // confirms that it rests at the start value.
        Run(512);
        Run(512);
        const float start = -12 * kDunnetStep;
        ASSERT_EQ(Out(1)[511], start);
        // The cast cuts down to whole samples, about 480 here. The two limits make sure the ramp
        // ends inside the 512-sample block, so that index d can be read at the end.
        const int d = static_cast<int>(vc->GetParameter(kPortamentoTime) * 48000.0f);
        ASSERT_GT(d, 470);
        ASSERT_LT(d, 512);
        const float target = 12 * kDunnetStep;
        runner->events.addNoteOn(0, 0, 72, 1.0f);
        Run(512);
        for (int i = 0; i < 512; ++i) {
            // x runs from 1 at the note, where the output still has the start value, down to 0 at
            // sample d. Halfway, at 240 of 480, x is 0.5: the line is at 12 - 24 * 0.5 = 0 steps,
            // the parabola at 12 - 24 * 0.25 = 6 steps.
            const double x = i < d ? static_cast<double>(d - i) / d : 0.0;
            const double expected = target + (start - target) * (c.parabola ? x * x : x);
            // x steps down by 1/D in single precision, so it drifts by some ulps over the ramp.
            ASSERT_NEAR(Out(1)[static_cast<size_t>(i)], expected, 1e-5) << c.shape << " @" << i;
        }
        // Exact on purpose: rounding in the ramp may drift on the way, but nothing of it may
        // remain when the glide ends.
        EXPECT_EQ(Out(1)[static_cast<size_t>(d)], target);
    }
}

// Uses its own runner instead of the fixture, because a sample rate of 8 Hz turns the attack into
// four samples that can be checked by hand.
TEST(VoiceControllerEnvelope, ParabolicAttackOnOutput3) {
    struct Case {
        float shape;
        float levels[4];
    };
    // The first sample is already a quarter of the way up and the fourth reaches the full level.
    // Shape 1 gives i / 4 and shape 0 its square, such as 0.75 * 0.75 = 0.5625. This is the
    // reverse of the portamento shape, where 0 is the line. All the values are exact in binary, so
    // they are compared without a tolerance.
    const Case cases[] = {{1.0f, {0.25f, 0.5f, 0.75f, 1.0f}}, {0.0f, {0.0625f, 0.25f, 0.5625f, 1.0f}}};
    for (const Case& c : cases) {
        auto* vc = new QndlTidelock(false);
        TLTest::BlockRunner runner(vc, 512, 8.0);  // 0.5 s is exactly 4 samples
        vc->SetParameter(kFirstEnvType, 0);        // "Env 1 Type A1" parabolic
        vc->SetParameter(kFirstEnvelopeParameter + 0, 0.5f);   // "Env 1 Time A1"
        vc->SetParameter(kFirstEnvelopeParameter + 5, c.shape);  // "Env 1 Shape A1"
        vc->SetParameter(kFirstEnvelopeParameter + 10, 1.0f);  // "Env 1 Level A1"
        runner.events.addNoteOn(0, 0, 60, 1.0f);
        runner.Run(8, {1}, {2, 2, 2});
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(runner.outBuffers[2][i], c.levels[i]) << c.shape << " @" << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Scala tuning

struct ScalaFiles {
    ScalaScale scale{};
    ScalaKeyboardMap map{};
    // Succeeds only when both files open and both parsers return 0. The && chain stops at the
    // first failure, so a parser is not handed a null file. Whichever file did open is closed on
    // either path.
    bool Load(const char* scl, const char* kbm) {
        const std::string dir = std::string(TL_TEST_DATA_DIR) + "/scala/";
        FILE* s = std::fopen((dir + scl).c_str(), "rb");
        FILE* k = std::fopen((dir + kbm).c_str(), "rb");
        const bool ok = s && k && ScalaParseScale(s, &scale) == 0 && ScalaParseKeyboardMapping(k, &map) == 0;
        if (s)
            std::fclose(s);
        if (k)
            std::fclose(k);
        return ok;
    }
};

// The listener is registered with a null context, so it reports through a global. A test has to
// clear the flag just before the action it watches, or an earlier notification would count.
bool g_statusTold = false;
void StatusListener(void*, QndlAuBase*, uint32_t id, uint32_t, uint32_t) {
    if (id == kNoteStatusProperty)
        g_statusTold = true;
}

TEST_F(VoiceControllerTest, ScalaReferenceAndUnmappedKey) {
    ScalaFiles tet, unmapped;
    ASSERT_TRUE(tet.Load("12tet.scl", "12tet.kbm"));
    ASSERT_TRUE(unmapped.Load("12tet.scl", "unmapped.kbm"));
    // The tuning needs all of these together: the two records, the two file names and the switch.
    // The records alone carry the pitches; the names decide whether the tuning is in use, as the
    // last part of this test shows.
    ASSERT_EQ(AudioUnitSetProperty(vc, kScaleDataProperty, 0, 0, &tet.scale, sizeof(tet.scale)), kAudioNoError);
    ASSERT_EQ(AudioUnitSetProperty(vc, kKeyboardMapDataProperty, 0, 0, &tet.map, sizeof(tet.map)), kAudioNoError);
    ASSERT_EQ(SetString(kScaleFileNameProperty, "12tet.scl"), kAudioNoError);
    ASSERT_EQ(SetString(kKeyboardMapFileNameProperty, "12tet.kbm"), kAudioNoError);
    AudioUnitAddPropertyListener(vc, kNoteStatusProperty, StatusListener, nullptr);

    // Without the switch the file names alone change nothing.
    Prepare();
    Play({{Step::On, 69, 100}});
    EXPECT_EQ(vc->NoteStatus(), "");

    vc->SetParameter(kEnableScalaTuning, 1);
    Prepare();
    // Cleared after the block and just before the key, so the check below is about the status text
    // written for that note.
    g_statusTold = false;
    Play({{Step::On, 69, 100}});
    EXPECT_EQ(vc->NoteStatus(), " 69: 440.000000Hz");
    EXPECT_EQ(GetString(kNoteStatusProperty), " 69: 440.000000Hz");
    EXPECT_TRUE(g_statusTold);
    EXPECT_EQ(vc->Voice().CurrentPitch(), 69.0f);
    Play({{Step::On, 81, 100}});
    EXPECT_EQ(vc->NoteStatus(), " 81: 880.000000Hz");
    EXPECT_FLOAT_EQ(vc->Voice().CurrentPitch(), 81.0f);

    // Only the mapping record is replaced; the scale, the names and the switch stay. The following
    // block puts it to use before the next key.
    ASSERT_EQ(AudioUnitSetProperty(vc, kKeyboardMapDataProperty, 0, 0, &unmapped.map, sizeof(unmapped.map)), kAudioNoError);
    Prepare();
    Play({{Step::On, 61, 100}});
    EXPECT_EQ(vc->NoteStatus(), " 61: Unmapped key");
    // An unmapped key must not change the sounding note, so 81 stays. The key is nevertheless
    // entered in the list of held notes.
    EXPECT_EQ(vc->Voice().CurrentNote(), 81);
    EXPECT_TRUE(vc->Voice().Notes().Held(61));

    // An empty mapping file name turns the tuning off again.
    ASSERT_EQ(SetString(kKeyboardMapFileNameProperty, ""), kAudioNoError);
    Prepare();
    Play({{Step::On, 62, 100}});
    EXPECT_EQ(vc->NoteStatus(), "");
    EXPECT_EQ(vc->Voice().CurrentPitch(), 62.0f);
}

// A record is refused as a whole when its size is not the exact record size or when the count in
// its first bytes is out of range. The caller sees that as an error from the property call.
TEST_F(VoiceControllerTest, ScalaRecordsAreValidated) {
    std::vector<char> bytes(sizeof(ScalaScale), 0);
    const int32_t badCount = 5000;
    std::memcpy(bytes.data(), &badCount, 4);
    EXPECT_NE(AudioUnitSetProperty(vc, kScaleDataProperty, 0, 0, bytes.data(), 8200), kAudioNoError);
    EXPECT_NE(AudioUnitSetProperty(vc, kScaleDataProperty, 0, 0, bytes.data(), 8196), kAudioNoError);
    std::vector<char> map(sizeof(ScalaKeyboardMap), 0);
    map[0] = static_cast<char>(200);  // map size above 135
    EXPECT_NE(AudioUnitSetProperty(vc, kKeyboardMapDataProperty, 0, 0, map.data(), 152), kAudioNoError);
}

// ---------------------------------------------------------------------------------------------
// Properties

TEST_F(VoiceControllerTest, Properties) {
    int32_t layout[4] = {};
    uint32_t size = sizeof(layout);
    ASSERT_EQ(AudioUnitGetProperty(vc, 64015, 0, 0, layout, &size), kAudioNoError);
    EXPECT_EQ(size, 16u);
    // The four numbers describe where the envelope parameters lie: the first one is 12, each
    // envelope has 14, the first type parameter is 137 and each envelope has 5 types. "Env 3 Type
    // R2" is therefore 137 + 2 * 5 + 4 = 151.
    EXPECT_EQ(layout[0], 12);
    EXPECT_EQ(layout[1], 14);
    EXPECT_EQ(layout[2], 137);
    EXPECT_EQ(layout[3], 5);

    struct Role {
        float mode, voice;
        int32_t role;
    };
    // The voice number counts only in voice mode, where it is the role itself. With poly off the
    // role is 0 and for a master it is -1, although the parameter holds 3 in all three rows.
    for (const Role& r : {Role{kPolyOff, 3, 0}, Role{kPolyMaster, 3, -1}, Role{kPolyVoice, 3, 3}}) {
        vc->SetParameter(kPolyMode, r.mode);
        vc->SetParameter(kPolyphonyVoice, r.voice);
        // Starts with a value that is not a possible answer, so a call that succeeds without
        // writing anything is noticed.
        int32_t role = 99;
        size = 4;
        ASSERT_EQ(AudioUnitGetProperty(vc, kPolyRoleProperty, 0, 0, &role, &size), kAudioNoError);
        EXPECT_EQ(role, r.role);
    }

    // Preset to 1 so that the expected 0 must have been written by the property. It stays 0 until
    // a calibration name is set, which has to make it change.
    uint64_t stamp = 1;
    size = 8;
    ASSERT_EQ(AudioUnitGetProperty(vc, 64020, 0, 0, &stamp, &size), kAudioNoError);
    EXPECT_EQ(stamp, 0u);
    ASSERT_EQ(SetString(64121, "my.cal"), kAudioNoError);
    ASSERT_EQ(AudioUnitGetProperty(vc, 64020, 0, 0, &stamp, &size), kAudioNoError);
    EXPECT_NE(stamp, 0u);
    EXPECT_EQ(GetString(64121), "my.cal");

    // Strings are read only as far as the size given, NUL or not.
    const char unterminated[] = {'a', 'b', 'c', 'd'};
    ASSERT_EQ(AudioUnitSetProperty(vc, kScaleDescriptionProperty, 0, 0, unterminated, 3), kAudioNoError);
    EXPECT_EQ(GetString(kScaleDescriptionProperty), "abc");
    ASSERT_EQ(AudioUnitSetProperty(vc, kNoteStatusProperty, 0, 0, unterminated, 2), kAudioNoError);
    EXPECT_EQ(GetString(kNoteStatusProperty), "ab");

    char scratch[8200];
    size = sizeof(scratch);
    // The two records can be written but not read back this way; the information call still tells
    // their size and that they are writable. Their contents leave the plug-in through the saved
    // state.
    EXPECT_EQ(AudioUnitGetProperty(vc, kScaleDataProperty, 0, 0, scratch, &size), kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(AudioUnitGetProperty(vc, kKeyboardMapDataProperty, 0, 0, scratch, &size), kAudioUnitErr_InvalidProperty);
    uint8_t writable = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(vc, kScaleDataProperty, 0, 0, &size, &writable), kAudioNoError);
    EXPECT_EQ(size, 8200u);
    EXPECT_EQ(writable, 1);
    ASSERT_EQ(AudioUnitGetPropertyInfo(vc, 64016, 0, 0, &size, &writable), kAudioNoError);
    EXPECT_EQ(writable, 0);
    // The size is the right one for this property, so the refusal is about writing to it and not
    // about the data.
    EXPECT_NE(AudioUnitSetProperty(vc, 64015, 0, 0, layout, 16), kAudioNoError);

    // Built-in calibration as a command, applied at the next block.
    Command(QndlTidelockGlobals::kHalvardCalibrationProperty);
    // The command has been accepted but the table must not change between blocks: note 60 still
    // reads 0 here and 12 steps after the next block. The command leaves the calibration file name
    // as it was.
    EXPECT_EQ(vc->Table().Value(60), 0.0f);
    Prepare();
    EXPECT_EQ(vc->Table().Value(60), 12 * 0.015686275f);
    EXPECT_EQ(GetString(64121), "my.cal");
}

// ---------------------------------------------------------------------------------------------
// Buses

TEST(VoiceControllerBuses, SixChannelProposalAndSilentExtraChannels) {
    SetPrefInt("VC output arrangement", 1);
    auto* vc = new QndlTidelock(false);
    TLTest::BlockRunner runner(vc);
    // VST 3 allows bus arrangements to change only while the component is inactive. Processing
    // stops before deactivation, and the order is reversed when both are switched on again below.
    vc->setProcessing(false);
    vc->setActive(false);
    Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono, surround = Vst::SpeakerArr::k51;
    Vst::SpeakerArrangement outs[3] = {surround, Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo};
    // A 5.1 arrangement has six channels, so all six outputs fit on the first bus. The two refused
    // proposals that follow must leave this accepted layout in place, as the rendering at the end
    // relies on it.
    EXPECT_EQ(vc->setBusArrangements(&mono, 1, outs, 3), kResultTrue);
    Vst::SpeakerArrangement first = 0;
    ASSERT_EQ(vc->getBusArrangement(Vst::kOutput, 0, first), kResultTrue);
    EXPECT_EQ(first, Vst::SpeakerArr::k51);
    Vst::SpeakerArrangement twoIns[2] = {mono, mono};
    EXPECT_EQ(vc->setBusArrangements(twoIns, 2, outs, 1), kResultFalse);
    Vst::SpeakerArrangement stereoOut = Vst::SpeakerArr::kStereo;
    EXPECT_EQ(vc->setBusArrangements(&mono, 1, &stereoOut, 1), kResultFalse);
    vc->setActive(true);
    vc->setProcessing(true);

    vc->SetParameter(kGateClosedVoltage, 0.5f);
    // The output index counts from 0 here, so 5 is output 6, and the parameter is 55 + 5 * 8 = 95.
    // No note is played, so its trigger share is 0 and the offset is all that remains.
    vc->SetParameter(MatrixParameter(5, kSignalOffset), 0.25f);
    // Two output buses of 6 and 2 channels: outBuffers 0 to 5 are the six outputs, 6 and 7 belong
    // to the second bus, which has no signal of its own.
    runner.Run(64, {1}, {6, 2});
    for (size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(runner.outBuffers[1][i], 0.5f);   // output 2: gate closed
        ASSERT_EQ(runner.outBuffers[5][i], 0.25f);  // output 6
        ASSERT_EQ(runner.outBuffers[6][i], 0.0f);   // the second bus: zeros, not the host's -9
        ASSERT_EQ(runner.outBuffers[7][i], 0.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// State

std::vector<char> SaveBlob(QndlTidelock* vc) {
    // The bytes are copied into the vector before the stream, which owns them, goes out of scope.
    MemoryStream stream;
    EXPECT_EQ(vc->getState(&stream), kResultOk);
    return std::vector<char>(stream.getData(), stream.getData() + stream.getSize());
}

void LoadBlob(QndlTidelock* vc, const std::vector<char>& blob) {
    // The stream works directly on the vector's memory and takes a non-const pointer. The cast is
    // acceptable because setState reads from the stream; the vector must outlive it.
    MemoryStream stream(const_cast<char*>(blob.data()), static_cast<TSize>(blob.size()));
    EXPECT_EQ(vc->setState(&stream), kResultOk);
}

uint32_t LE32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // the test machine is little-endian, as the format
}

// Pins the saved format down to the byte, so that a reordered, resized or added chunk is noticed.
// The sum comes to 10312 bytes.
TEST_F(VoiceControllerTest, FreshStateSizeAndChunkOrder) {
    const std::vector<char> blob = SaveBlob(vc);
    // Header 12; each chunk 8 + its length padded to 4: parm 153 doubles, calt 653, four empty
    // strings of one NUL, scld 8200, kbmd 152.
    const size_t expected = 12 + (8 + 153 * 8) + (8 + 656) + (8 + 4) + (8 + 4) + (8 + 8200) + (8 + 4) + (8 + 152);
    EXPECT_EQ(blob.size(), expected);
    const char* order[] = {"parm", "calt", "sclf", "sclD", "scld", "kbmf", "kbmd"};
    size_t at = 12;
    for (const char* id : order) {
        // Makes sure a whole chunk header is left before the id and the length are read from it.
        ASSERT_LE(at + 8, blob.size());
        // ChunkId takes the four letters as an array of five characters including the NUL. The
        // loop variable is only a pointer, so the cast gives the array type back.
        EXPECT_EQ(LE32(blob.data() + at), ChunkId(*reinterpret_cast<const char(*)[5]>(id))) << id;
        // Steps over the 8 header bytes and the data rounded up to a multiple of 4. The
        // calibration chunk, 653 bytes long, takes (653 + 3) / 4 * 4 = 656.
        at += 8 + ((LE32(blob.data() + at + 4) + 3) / 4) * 4;
    }
    EXPECT_EQ(at, blob.size());
}

bool g_scaleNameTold = false;
void ScaleNameListener(void*, QndlAuBase*, uint32_t id, uint32_t, uint32_t) {
    if (id == kScaleFileNameProperty)
        g_scaleNameTold = true;
}

TEST_F(VoiceControllerTest, StateRoundTrip) {
    ScalaFiles tet;
    ASSERT_TRUE(tet.Load("12tet.scl", "12tet.kbm"));
    ASSERT_EQ(AudioUnitSetProperty(vc, kScaleDataProperty, 0, 0, &tet.scale, sizeof(tet.scale)), kAudioNoError);
    ASSERT_EQ(AudioUnitSetProperty(vc, kKeyboardMapDataProperty, 0, 0, &tet.map, sizeof(tet.map)), kAudioNoError);
    SetString(kScaleFileNameProperty, "12tet.scl");
    SetString(kKeyboardMapFileNameProperty, "12tet.kbm");
    SetString(kScaleDescriptionProperty, "12-tone equal temperament");
    Command(QndlTidelockGlobals::kHalvardCalibrationProperty);
    // The calibration command takes effect at a block, so it has to run before the state is saved,
    // or the blob would hold the old table.
    Prepare();
    vc->SetParameter(kNotePriority, kPriorityHighest);
    vc->SetParameter(kEnableScalaTuning, 1);
    const std::vector<char> blob = SaveBlob(vc);

    auto* other = new QndlTidelock(false);
    TLTest::BlockRunner otherRunner(other);
    g_scaleNameTold = false;
    // Registered before the load, since restoring the state must itself announce the new file name
    // to a listener such as an open editor.
    AudioUnitAddPropertyListener(other, kScaleFileNameProperty, ScaleNameListener, nullptr);
    LoadBlob(other, blob);
    EXPECT_TRUE(g_scaleNameTold);
    // Saving the restored instance must give the same bytes, which covers all the chunks at once.
    // The checks after it show that the values are also in use and not merely stored.
    EXPECT_EQ(SaveBlob(other), blob);
    EXPECT_EQ(other->Table().Value(60), 12 * 0.015686275f);
    EXPECT_TRUE(other->Table().Calibrated(48));
    EXPECT_EQ(other->GetParameter(kNotePriority), static_cast<float>(kPriorityHighest));

    // The restored records tune notes.
    otherRunner.Run(0, {1}, {2, 2, 2});
    QN::MessageQueueItem item;
    item.type = QN::kMessageTypeMIDI;
    item.status = 0x90;
    item.data1 = 69;
    item.data2 = 100;
    other->HandleMessageQueueItemPlayback(item);
    EXPECT_EQ(other->NoteStatus(), " 69: 440.000000Hz");
}

TEST_F(VoiceControllerTest, DamagedScalaChunksLeaveTheRecords) {
    const std::vector<char> fresh = SaveBlob(vc);
    ChunkyChunkReader reader;
    ASSERT_TRUE(reader.Read(fresh.data(), static_cast<uint32_t>(fresh.size())));
    // The parameters are taken from a real saved state, so that the damaged blobs differ from a
    // good one in the Scala records and not in the parameters.
    const ChunkyChunkReader::Entry* parm = reader.Find(ChunkId("parm"));
    ASSERT_NE(parm, nullptr);

    struct Case {
        const char* name;
        uint32_t scaleBytes;
        int32_t count;
    };
    // Each row breaks one thing: the first has a valid count but is 4 bytes short, the second has
    // the full 8200 bytes but a count out of range. The load itself still has to succeed and just
    // pass over the bad record.
    for (const Case& c : {Case{"short scld", 8196, 12}, Case{"count beyond 1024", 8200, 5000}}) {
        ChunkyChunkWriter writer;
        writer.Append(ChunkId("parm"), parm->data, parm->length);
        std::vector<char> scale(c.scaleBytes, 0);
        std::memcpy(scale.data(), &c.count, 4);
        writer.Append(ChunkId("scld"), scale.data(), c.scaleBytes);
        std::vector<char> map(152, 0);
        // One above the largest map size, 135, in a record of the correct length.
        map[0] = static_cast<char>(136);
        writer.Append(ChunkId("kbmd"), map.data(), 152);
        uint32_t size = 0;
        // The writer hands over a new array and gives its length through size, so the array is
        // owned here and freed after each case.
        std::unique_ptr<char[]> bytes(writer.Finalise(size));
        LoadBlob(vc, std::vector<char>(bytes.get(), bytes.get() + size));
        EXPECT_EQ(SaveBlob(vc), fresh) << c.name;
    }
}

// Another plug-in type that answers the poly role property as a master would.
class ImpostorMaster : public TLTest::RecordingPlugin {
public:
    // Both the information and the value call are answered, with the size and the -1 of a real
    // master. The property alone therefore cannot tell the two types apart; all other ids go to
    // the base class.
    OSStatus GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size, uint8_t& writable) override {
        if (id != kPolyRoleProperty)
            return RecordingPlugin::GetPropertyInfo(id, scope, element, size, writable);
        size = sizeof(int32_t);
        writable = 0;
        return kAudioNoError;
    }
    OSStatus GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) override {
        if (id != kPolyRoleProperty)
            return RecordingPlugin::GetProperty(id, scope, element, data);
        const int32_t master = -1;
        std::memcpy(data, &master, sizeof(master));
        return kAudioNoError;
    }
};

// Instances found through the registry are read as Voice Controllers only when they are ones
// and answer their role: the impostor, registered first, is never taken for the master.
TEST(VoiceControllerPolyRole, OnlyVoiceControllersAreReadThroughTheRegistry) {
    FUnknown* impostor = QndlTidelockBase::Create<ImpostorMaster>();
    ASSERT_NE(impostor, nullptr);
    int32_t role = 0;
    // The pointer is cast back in two steps through the interface it was returned as. FUnknown is
    // a base of several interfaces, so a direct cast to the plug-in class would be ambiguous.
    auto* asBase = static_cast<ImpostorMaster*>(static_cast<Vst::IAudioProcessor*>(impostor));
    // A null result is required although the property would answer -1, so the type has to be
    // checked and not just the role.
    EXPECT_EQ(QndlTidelock::PolyRoleOf(asBase, role), nullptr);
    EXPECT_EQ(QndlTidelock::FindPolyMaster(), nullptr);

    FUnknown* unknown = QndlTidelock::createInstance(nullptr);
    auto* master = static_cast<QndlTidelock*>(static_cast<Vst::IAudioProcessor*>(unknown));
    // The role follows the parameter at once; no block is run before the master is looked up.
    master->SetParameter(kPolyMode, kPolyMaster);
    EXPECT_EQ(QndlTidelock::PolyRoleOf(master, role), master);
    EXPECT_EQ(role, -1);
    EXPECT_EQ(QndlTidelock::FindPolyMaster(), master);
    // No voice is registered: the preferred voice is the answer.
    EXPECT_EQ(QndlTidelock::FindBestFreeVoice(3, 4), 3);
    // No runner owns these two instances, so the references obtained at creation are given back
    // here.
    master->release();
    impostor->release();
}

} // namespace
