// The Voice Controller's voice kernel on its own: note priorities, retrigger, the sustain pedal,
// the glide modes and the matrix's small coefficients, with no plug-in around them.
#include "plugins/VoiceController/MonoVoice.h"
#include "plugins/VoiceController/OutputMatrix.h"
#include "plugins/VoiceController/VoiceSettings.h"
#include "plugins/dsp/CalibrationTable.h"
#include "plugins/dsp/EnvelopeGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace QndlTidelockVoiceController;
using QndlTidelockGlobals::CalibrationTable;
using QndlTidelockGlobals::kCalibrationEntryCount;

namespace {

// One millisecond is 48 samples at this rate, so a 0.2 ms pulse is 9.6 samples before truncation
// and a 0.01 s glide about 480.
constexpr float kRate = 48000.0f;  // Hz
// Note 60 reads 0.6 and an octave spans 0.12.
constexpr float kValuePerNote = 0.01f;  // the test table's output value per semitone

// Plain note numbers, every key mapped.
class PlainPitches : public NotePitchSource {
public:
    // Leaves the pitch argument as the caller passed it. The checks that CurrentPitch() equals the
    // note number rest on that.
    bool NotePitch(int, float&) override { return true; }
};

// A table whose value at note n is n * kValuePerNote, so integer pitches read back exactly.
CalibrationTable LinearTable() {
    // Initialise() comes first, so the ramp below is written over whatever it sets.
    CalibrationTable table;
    table.Initialise();
    // The same single-precision product as in ValueOf(), which lets the tests compare table values
    // with EXPECT_EQ.
    for (int i = 0; i < kCalibrationEntryCount; ++i)
        table.SetValue(i, kValuePerNote * static_cast<float>(i));
    return table;
}

// The parameter table's defaults for the envelopes: an instant A1, then 0.1 s segments.
QndlTidelockGlobals::EnvelopeParameters DefaultEnvelope() {
    QndlTidelockGlobals::EnvelopeParameters p{};
    // In samples: 0, then three times 4800, then 0. A slice of 200 samples after a note-on
    // therefore ends well inside A2, which the retrigger tests use.
    const float times[5] = {0.0f, 0.1f, 0.1f, 0.1f, 0.0f};
    for (int s = 0; s < 5; ++s) {
        p.time[s] = times[s];
        p.shape[s] = 0.5f;
        p.type[s] = QndlTidelockGlobals::kEnvTypeExponential;
    }
    p.levelA1 = 0.0f;
    p.levelA2 = 1.0f;
    p.sustain = 0.5f;
    p.levelR1 = 0.0f;
    p.timeMultiplier = 1.0f;
    return p;
}

// The settings a test may vary, in plain units. A test changes the fields it is about and hands
// the struct to Rig, which calls Make() once; changing the struct afterwards has no effect on that
// rig.
struct Settings {
    int priority = kPriorityNewest;
    int retrigger = kRetrigOn;
    int glideMode = kGlideOff;
    float glideTime = 0.1f;   // s
    float glideShape = 0.0f;
    float triggerMs = 0.2f;

    // Fills a VoiceSettings from the fields. DeriveVoiceTimings() has to come last, because the
    // trigger length, glide coefficient and constant-time glide length depend on the rate and
    // times stored before it.
    VoiceSettings Make() const {
        VoiceSettings s;
        s.sampleRate = kRate;
        for (auto& envelope : s.envelopes)
            envelope = DefaultEnvelope();
        s.priority = priority;
        s.retrigger = retrigger;
        s.glideMode = glideMode;
        s.glideTime = glideTime;
        s.glideShape = glideShape;
        s.triggerLengthMs = triggerMs;
        DeriveVoiceTimings(s);
        return s;
    }
};

// One voice with its settings, table and slice buffers, rendered as the plug-in does: the per-slice
// set-up, then the slice.
struct Rig {
    // Make() returns its result by value, so the default argument may be a temporary. The members
    // are built in declaration order, and the voice is initialised in the body, when all of them
    // exist.
    explicit Rig(const Settings& s = Settings()) : settings(s.Make()), table(LinearTable()) { voice.Initialise(); }

    // Events act on the voice at once, between slices, so a note's effect starts with the first
    // sample of the next Slice(). Stage, gate and note can be read before any audio is rendered.
    void On(int note, float velocity = 1.0f) { voice.StartNote(note, velocity, settings, pitches); }
    void Off(int note, float velocity = 0.0f) { voice.StopNote(note, velocity, settings, pitches); }
    void Pedal(bool down) { voice.Sustain(down, settings); }

    // One slice; the per-sample glide values are in glideOut (the held value repeated when the
    // glide holds), the trigger in triggerOut.
    VoiceSignals Slice(uint32_t frames) {
        // -99 lies outside every expected signal, so a sample that Render() leaves unwritten and
        // the test still reads shows up as a failure instead of passing for silence.
        glide.assign(frames, -99.0f);
        trigger.assign(frames, -99.0f);
        for (auto& e : envelopes)
            e.assign(frames, -99.0f);
        // Taken after the assign() calls, which may move the vectors' storage.
        float* const envs[3] = {envelopes[0].data(), envelopes[1].data(), envelopes[2].data()};
        // Precompute() must run before Render(), which takes its result. The values stay in the
        // rig so that tests can look at the target pitch, the gate value and the gliding flag of
        // the latest slice.
        values = voice.Precompute(frames, settings, table);
        const VoiceSignals signals = voice.Render(values, glide.data(), envs, trigger.data(), frames);
        // Without a glide, glideOut stays at 0 and says nothing about the pitch. Tests check
        // values.gliding before reading it, or read voice.Glide().value instead.
        glideOut.assign(frames, 0.0f);
        triggerOut.assign(frames, 0.0f);
        for (uint32_t i = 0; i < frames; ++i) {
            if (values.gliding)
                glideOut[i] = signals.glide.Holds() ? signals.glide.value : signals.glide.samples[i];
            // A holding signal carries one value for the whole slice, so its sample pointer is not
            // read. Repeating the value lets tests index triggerOut the same way in both cases.
            triggerOut[i] = signals.trigger.Holds() ? signals.trigger.value : signals.trigger.samples[i];
        }
        return signals;
    }

    VoiceSettings settings;
    CalibrationTable table;
    PlainPitches pitches;
    MonoVoice voice;
    SliceValues values;
    // Buffers handed to Render(). The next Slice() overwrites them and may reallocate them, so a
    // returned VoiceSignals should not be kept beyond it.
    std::vector<float> glide, trigger, envelopes[3];
    std::vector<float> glideOut, triggerOut;
};

// Must stay the same expression as the one that fills LinearTable(), or the exact comparisons can
// fail by a rounding step.
float ValueOf(int note) { return kValuePerNote * static_cast<float>(note); }

// One event of a scripted sequence. The pedal kinds ignore the note, which their table entries set
// to 0.
struct Step {
    enum Kind { On, Off, PedalDown, PedalUp } kind;
    int note;
};

} // namespace

// Plays each script into a fresh voice, then checks which note sounds, the gate and the number of
// held keys. Afterwards one slice is rendered to see that the same note arrives at the table
// lookup.
TEST(VoiceKernelNotes, PrioritiesWithHeldNotesAndReleases) {
    struct Case {
        const char* name;
        int priority;
        std::vector<Step> steps;
        int note;  // sounding afterwards
        bool gate;
        int held;
    };
    // In the equal-stamps case 60 and 62 get stamps 1 and 2. Releasing 60 leaves one key held, so
    // 64 also gets 2 and 67 gets 3. Once 67 is gone, 62 and 64 tie and 62 sounds. When the last
    // key is released the current note stays where it was, so the release keeps its pitch.
    const Case cases[] = {
        {"newest: one note", kPriorityNewest, {{Step::On, 60}}, 60, true, 1},
        {"newest: the last pressed sounds", kPriorityNewest, {{Step::On, 60}, {Step::On, 67}, {Step::On, 64}}, 64, true, 3},
        {"newest: release 67 of 60 64 67", kPriorityNewest,
         {{Step::On, 60}, {Step::On, 64}, {Step::On, 67}, {Step::Off, 67}}, 64, true, 2},
        {"newest: then release 64", kPriorityNewest,
         {{Step::On, 60}, {Step::On, 64}, {Step::On, 67}, {Step::Off, 67}, {Step::Off, 64}}, 60, true, 1},
        {"newest: then release 60", kPriorityNewest,
         {{Step::On, 60}, {Step::On, 64}, {Step::On, 67}, {Step::Off, 67}, {Step::Off, 64}, {Step::Off, 60}}, 60,
         false, 0},
        {"newest: releasing a silent note keeps the sounding one", kPriorityNewest,
         {{Step::On, 60}, {Step::On, 64}, {Step::On, 67}, {Step::Off, 60}}, 67, true, 2},
        {"newest: equal stamps go to the lower note", kPriorityNewest,
         {{Step::On, 60}, {Step::On, 62}, {Step::Off, 60}, {Step::On, 64}, {Step::On, 67}, {Step::Off, 67}}, 62,
         true, 2},
        {"newest: a note pressed twice counts once", kPriorityNewest, {{Step::On, 60}, {Step::On, 60}}, 60, true, 1},
        {"newest: releasing a note never pressed", kPriorityNewest, {{Step::On, 60}, {Step::Off, 61}}, 60, true, 1},
        {"lowest: 55 under 60", kPriorityLowest, {{Step::On, 60}, {Step::On, 55}}, 55, true, 2},
        {"lowest: 70 keeps 55", kPriorityLowest, {{Step::On, 60}, {Step::On, 55}, {Step::On, 70}}, 55, true, 3},
        {"lowest: release 55 hands to 60", kPriorityLowest,
         {{Step::On, 60}, {Step::On, 55}, {Step::On, 70}, {Step::Off, 55}}, 60, true, 2},
        {"lowest: across the 64-note boundary", kPriorityLowest, {{Step::On, 100}, {Step::On, 63}, {Step::On, 64}}, 63,
         true, 3},
        {"lowest: extremes", kPriorityLowest, {{Step::On, 127}, {Step::On, 0}}, 0, true, 2},
        {"highest: 65 under 72", kPriorityHighest, {{Step::On, 60}, {Step::On, 72}, {Step::On, 65}}, 72, true, 3},
        {"highest: release 72 hands to 65", kPriorityHighest,
         {{Step::On, 60}, {Step::On, 72}, {Step::On, 65}, {Step::Off, 72}}, 65, true, 2},
        {"highest: across the 64-note boundary", kPriorityHighest, {{Step::On, 10}, {Step::On, 64}, {Step::On, 63}}, 64,
         true, 3},
        {"highest: extremes", kPriorityHighest, {{Step::On, 0}, {Step::On, 127}}, 127, true, 2},
        {"highest: all released", kPriorityHighest, {{Step::On, 60}, {Step::On, 72}, {Step::Off, 72}, {Step::Off, 60}},
         60, false, 0},
        {"notes outside 0..127 are clamped", kPriorityHighest, {{Step::On, 200}}, 127, true, 1},
    };
    for (const Case& c : cases) {
        Settings s;
        s.priority = c.priority;
        Rig rig(s);
        for (const Step& step : c.steps) {
            // Anything that is not On is played as a note-off, so this table may hold On and Off
            // steps only; pedal steps need the switch used in the sustain test.
            if (step.kind == Step::On)
                rig.On(step.note);
            else
                rig.Off(step.note);
        }
        EXPECT_EQ(rig.voice.CurrentNote(), c.note) << c.name;
        EXPECT_EQ(rig.voice.CurrentPitch(), static_cast<float>(c.note)) << c.name;
        EXPECT_EQ(rig.voice.GateOn(), c.gate) << c.name;
        EXPECT_EQ(rig.voice.Notes().Count(), c.held) << c.name;
        // The slice's target value follows the sounding note through the table.
        rig.Slice(16);
        // The target fields are filled by Precompute(), so they are valid only after the slice
        // above.
        EXPECT_EQ(rig.values.targetPitch, static_cast<float>(c.note)) << c.name;
        EXPECT_EQ(rig.values.targetValue, ValueOf(c.note)) << c.name;
    }
}

// A stamp is the number of keys held once the note is down, not a running counter, and a release
// sets it back to 0. Here 62 is the second key and gets 2; after 60 is released, 64 is again the
// second and gets 2 as well, and 67 gets 3.
TEST(VoiceKernelNotes, StampsCountTheHeldNotes) {
    Rig rig;
    rig.On(60);
    rig.On(62);
    rig.Off(60);
    rig.On(64);
    rig.On(67);
    EXPECT_EQ(rig.voice.Notes().Stamp(60), 0);
    EXPECT_EQ(rig.voice.Notes().Stamp(62), 2);
    EXPECT_EQ(rig.voice.Notes().Stamp(64), 2);
    EXPECT_EQ(rig.voice.Notes().Stamp(67), 3);
}

// Presses a second note while the first is held, once with retrigger on and once off. Pitch and
// velocity follow the new note in both cases; the envelope stage and the trigger pulse tell a
// restart from a legato change.
TEST(VoiceKernelNotes, RetriggerRestartsOrGoesOnLegato) {
    struct Case {
        int mode;
        bool restarts;
    };
    for (const Case& c : {Case{kRetrigOn, true}, Case{kRetrigOff, false}}) {
        Settings s;
        s.retrigger = c.mode;
        Rig rig(s);
        rig.On(60, 1.0f);
        rig.Slice(200);  // past the 9-sample trigger, into A2
        ASSERT_EQ(rig.voice.Envelope(0).StageNumber(), QndlTidelockGlobals::kEnvStageA2);
        // The first pulse must be over, so that a 1 found after the second note can only come from
        // a new pulse.
        ASSERT_EQ(rig.triggerOut[199], 0.0f);
        rig.On(64, 0.5f);
        EXPECT_EQ(rig.voice.CurrentNote(), 64) << c.mode;  // the pitch moves either way
        EXPECT_EQ(rig.voice.NoteVelocity(), 0.5f) << c.mode;
        // Read before the next slice: A1 takes no time with these envelopes, so rendering would
        // move a restarted envelope on and hide the difference.
        EXPECT_EQ(rig.voice.Envelope(0).StageNumber(),
                  c.restarts ? QndlTidelockGlobals::kEnvStageA1 : QndlTidelockGlobals::kEnvStageA2)
            << c.mode;
        rig.Slice(32);
        // 0.2 ms at 48 kHz: a pulse of 9 samples from the restart.
        for (uint32_t i = 0; i < 32; ++i)
            ASSERT_EQ(rig.triggerOut[i], c.restarts && i < 9 ? 1.0f : 0.0f) << c.mode << " @" << i;
    }
}

// Under lowest priority a higher key does not change the sounding note, yet with retrigger on it
// still restarts the envelopes and brings its own velocity. Note 55 goes on sounding with the
// velocity of key 70.
TEST(VoiceKernelNotes, LowestPriorityRestartsWithTheNewVelocity) {
    Settings s;
    s.priority = kPriorityLowest;
    Rig rig(s);
    rig.On(60, 1.0f);
    rig.On(55, 1.0f);
    rig.Slice(200);
    ASSERT_EQ(rig.voice.Envelope(0).StageNumber(), QndlTidelockGlobals::kEnvStageA2);
    rig.On(70, 64.0f / 127.0f);
    EXPECT_EQ(rig.voice.CurrentNote(), 55);
    EXPECT_EQ(rig.voice.NoteVelocity(), 64.0f / 127.0f);
    EXPECT_EQ(rig.voice.Envelope(0).StageNumber(), QndlTidelockGlobals::kEnvStageA1);
}

TEST(VoiceKernelNotes, TriggerLengthInSamples) {
    struct Case {
        float ms;
        uint32_t samples;  // max(1, trunc(ms * 48))
    };
    // 0.2 ms is 9.6 samples and truncates to 9; 0 ms would give none and is raised to one sample,
    // so a note still produces a pulse.
    const Case cases[] = {{0.2f, 9}, {0.0f, 1}, {1.0f, 48}, {100.0f, 4800}};
    for (const Case& c : cases) {
        Settings s;
        s.triggerMs = c.ms;
        Rig rig(s);
        EXPECT_EQ(rig.settings.triggerSamples, c.samples) << c.ms;
        rig.On(60);
        // Split over two slices, the pulse carries on where the first one stopped.
        const uint32_t first = c.samples / 2 + 1;
        // Collects both slices, since each Slice() replaces triggerOut. For 9 samples the first
        // slice has 5 and the second 25, so the pulse ends 4 samples into the second. The extra 16
        // samples guarantee a stretch of zeros after the pulse at every length.
        std::vector<float> trigger;
        rig.Slice(first);
        trigger = rig.triggerOut;
        rig.Slice(c.samples + 16);
        trigger.insert(trigger.end(), rig.triggerOut.begin(), rig.triggerOut.end());
        for (size_t i = 0; i < trigger.size(); ++i)
            ASSERT_EQ(trigger[i], i < c.samples ? 1.0f : 0.0f) << c.ms << " @" << i;
    }
}

// The stage and the release velocity together show who ended the note: a key release passes on its
// own 0.25, the pedal releases with 1, and a note still on leaves 0.
TEST(VoiceKernelSustain, PedalHoldsAndReleases) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool gate;
        int stage;              // envelope 1 afterwards
        float releaseVelocity;  // when released
    };
    using QndlTidelockGlobals::kEnvStageA1;
    using QndlTidelockGlobals::kEnvStageR1;
    // With the pedal down, letting go of the last key leaves the gate open and the envelope
    // running. The release then comes with the pedal, provided no key is held. A pedal pressed
    // after the release has nothing to hold, so lifting it leaves the stored 0.25 alone.
    const Case cases[] = {
        {"note let go under the pedal", {{Step::PedalDown, 0}, {Step::On, 60}, {Step::Off, 60}}, true, kEnvStageA1, 0.0f},
        {"pedal up releases at velocity 1",
         {{Step::PedalDown, 0}, {Step::On, 60}, {Step::Off, 60}, {Step::PedalUp, 0}}, false, kEnvStageR1, 1.0f},
        {"pedal up with the note still held", {{Step::PedalDown, 0}, {Step::On, 60}, {Step::PedalUp, 0}}, true,
         kEnvStageA1, 0.0f},
        {"then the note is let go", {{Step::PedalDown, 0}, {Step::On, 60}, {Step::PedalUp, 0}, {Step::Off, 60}}, false,
         kEnvStageR1, 0.25f},
        {"pedal pressed after the release changes nothing",
         {{Step::On, 60}, {Step::Off, 60}, {Step::PedalDown, 0}, {Step::PedalUp, 0}}, false, kEnvStageR1, 0.25f},
        {"a second pedal down is no change",
         {{Step::PedalDown, 0}, {Step::On, 60}, {Step::Off, 60}, {Step::PedalDown, 0}}, true, kEnvStageA1, 0.0f},
        {"pedal up before any note", {{Step::PedalUp, 0}}, false, QndlTidelockGlobals::kEnvStageIdle, 0.0f},
        {"notes replayed under the pedal keep the gate",
         {{Step::PedalDown, 0}, {Step::On, 60}, {Step::Off, 60}, {Step::On, 64}, {Step::Off, 64}}, true, kEnvStageA1,
         0.0f},
        {"and the pedal lets the last go",
         {{Step::PedalDown, 0}, {Step::On, 60}, {Step::Off, 60}, {Step::On, 64}, {Step::Off, 64}, {Step::PedalUp, 0}},
         false, kEnvStageR1, 1.0f},
    };
    for (const Case& c : cases) {
        Rig rig;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::On: rig.On(step.note); break;
            // 0.25 differs from both the initial 0 and the pedal's 1, so the source of a release
            // can be read from the voice.
            case Step::Off: rig.Off(step.note, 0.25f); break;
            case Step::PedalDown: rig.Pedal(true); break;
            case Step::PedalUp: rig.Pedal(false); break;
            }
        }
        EXPECT_EQ(rig.voice.GateOn(), c.gate) << c.name;
        // Checked before the slice below, because rendering would carry the zero-length A1 on to
        // the next stage.
        EXPECT_EQ(rig.voice.Envelope(0).StageNumber(), c.stage) << c.name;
        EXPECT_EQ(rig.voice.ReleaseVelocity(), c.releaseVelocity) << c.name;
        rig.Slice(8);
        // Gate value: "Gate Open Voltage" 1 while on, "Gate Closed Voltage" 0 while off.
        EXPECT_EQ(rig.values.gateValue, c.gate ? 1.0f : 0.0f) << c.name;
    }
}

// The pedal delays only the closing of the gate, not the choice of note. Releasing 72 hands over
// to 60 at once; releasing 60 leaves no key held, so the pedal alone keeps the gate open until it
// is lifted.
TEST(VoiceKernelSustain, HeldNotesUnderThePedalStillHandOver) {
    Settings s;
    s.priority = kPriorityHighest;
    Rig rig(s);
    rig.Pedal(true);
    rig.On(60);
    rig.On(72);
    rig.Off(72);
    EXPECT_EQ(rig.voice.CurrentNote(), 60);
    EXPECT_TRUE(rig.voice.GateOn());
    rig.Off(60);
    EXPECT_TRUE(rig.voice.GateOn());
    EXPECT_EQ(rig.voice.CurrentNote(), 60);
    rig.Pedal(false);
    EXPECT_FALSE(rig.voice.GateOn());
}

TEST(VoiceKernelSustain, ResetLiftsThePedal) {
    Rig rig;
    rig.Pedal(true);
    // Note 72 rather than 60, because 60 is the note expected after the reset and would match even
    // if the note were left untouched.
    rig.On(72);
    rig.voice.Reset();
    EXPECT_FALSE(rig.voice.SustainDown());
    EXPECT_FALSE(rig.voice.GateOn());
    EXPECT_EQ(rig.voice.Notes().Count(), 0);
    EXPECT_EQ(rig.voice.CurrentNote(), 60);
    EXPECT_EQ(rig.voice.CurrentPitch(), 60.0f);
    EXPECT_EQ(rig.voice.Envelope(0).StageNumber(), QndlTidelockGlobals::kEnvStageIdle);
}

// With glide off the stored glide value still moves to the target, here from 0.6 to 0.72, although
// the slice reports no gliding.
TEST(VoiceKernelGlide, OffJumpsToTheTarget) {
    Rig rig;
    rig.On(60);
    rig.Slice(64);
    rig.On(72);
    const VoiceSignals signals = rig.Slice(64);
    EXPECT_FALSE(rig.values.gliding);
    EXPECT_TRUE(signals.glide.Holds());
    EXPECT_EQ(rig.voice.Glide().value, ValueOf(72));
}

// g = (g - v) c + v per sample with c = expf(-4 / (T * rate)), from the glide's definition.
TEST(VoiceKernelGlide, AutoFollowsTheExponentialRecurrence) {
    // The coefficients are 0, then about 0.920, 0.9917 and 0.99917. After the set time the
    // remaining distance is exp(-4), roughly 1.8 percent of the first.
    for (float time : {0.0f, 0.001f, 0.01f, 0.1f}) {
        Settings s;
        s.glideMode = kGlideAuto;
        s.glideTime = time;
        Rig rig(s);
        const float c = time > 0.0f ? std::exp(-4.0f / (time * kRate)) : 0.0f;
        EXPECT_FLOAT_EQ(rig.settings.glideCoefficient, c) << time;

        rig.On(60);  // from 0, the glide's start, towards note 60
        // Carried across the four slices, so the comparison also covers the state the voice keeps
        // from one slice to the next.
        float g = 0.0f;
        for (int slice = 0; slice < 4; ++slice) {
            rig.Slice(128);
            ASSERT_TRUE(rig.values.gliding);
            for (uint32_t i = 0; i < 128; ++i) {
                g = (g - ValueOf(60)) * c + ValueOf(60);
                ASSERT_FLOAT_EQ(rig.glideOut[i], g) << time << " slice " << slice << " @" << i;
            }
        }
        // With c = 0 the recurrence gives v on the first sample, so this comparison can be exact.
        if (time == 0.0f) {
            EXPECT_EQ(rig.glideOut[0], ValueOf(60));
        }
    }
}

TEST(VoiceKernelGlide, AutoSettlesAndHolds) {
    Settings s;
    s.glideMode = kGlideAuto;
    s.glideTime = 0.001f;  // 48 samples
    Rig rig(s);
    rig.On(72);
    const float c = std::exp(-4.0f / (0.001f * kRate));
    const float v = ValueOf(72);
    bool held = false;
    // The limit of 200 slices, 12800 samples, only keeps the test from looping forever. The
    // distance shrinks by about 8 percent a sample and reaches rounding size after some 200
    // samples.
    for (int slice = 0; slice < 200 && !held; ++slice)
        held = rig.Slice(64).glide.Holds();
    ASSERT_TRUE(held);
    // Held on a value the recurrence no longer moves: one where (g - v) c, added to v, rounds back
    // to g, so at most half a rounding step of v over (1 - c) away from it.
    const float g = rig.voice.Glide().value;
    EXPECT_EQ((g - v) * c + v, g);
    // Near 0.72 a rounding step is about 6e-8 and 1 - c about 0.08, so the tolerance comes to
    // roughly 7 steps, or 4e-7.
    const double ulp = std::nextafter(v, 2.0f) - v;
    EXPECT_NEAR(g, v, 0.5 * ulp / (1.0 - c) + ulp);
    // A new note moves it again.
    rig.On(48);
    // Holding must end when the target changes, otherwise the pitch would stay stuck on the old
    // note.
    EXPECT_FALSE(rig.Slice(64).glide.Holds());
    EXPECT_LT(rig.glideOut[63], g);
}

// Runs both fingered modes through the same keys. What decides is whether another key is held at
// the moment of the change: the first note and the one after a full release jump, while a second
// key and the return to a held key glide.
TEST(VoiceKernelGlide, FingeredGlidesOnlyBetweenHeldNotes) {
    for (int mode : {kGlideFingered, kGlideCTFingered}) {
        Settings s;
        s.glideMode = mode;
        s.glideTime = 0.01f;
        Rig rig(s);
        rig.On(60);
        rig.Slice(64);
        EXPECT_FALSE(rig.values.gliding) << mode;  // nothing was held before it
        EXPECT_EQ(rig.voice.Glide().value, ValueOf(60)) << mode;
        rig.On(72);  // 60 still held: legato
        rig.Slice(64);
        EXPECT_TRUE(rig.values.gliding) << mode;
        // 64 samples are only part of the 0.01 s glide, so the value must lie strictly between the
        // two notes.
        EXPECT_GT(rig.glideOut[63], ValueOf(60)) << mode;
        EXPECT_LT(rig.glideOut[63], ValueOf(72)) << mode;
        rig.Off(72);  // back to 60, with 60 held: still legato
        rig.Slice(64);
        EXPECT_TRUE(rig.values.gliding) << mode;
        rig.Off(60);
        // The glide back to 60 is still under way here; the new note drops it and starts on its
        // own pitch.
        rig.On(48);  // nothing held: a jump
        rig.Slice(64);
        EXPECT_FALSE(rig.values.gliding) << mode;
        EXPECT_EQ(rig.voice.Glide().value, ValueOf(48)) << mode;
    }
}

// g = v + (1 - s)(e - v)x + s(e - v)x^2, x = R/D falling by 1/D per sample, then v.
TEST(VoiceKernelGlide, ConstantTimeShapesOverTheirLength) {
    struct Case {
        float shape;
        uint32_t slice;  // samples per slice
    };
    // Slices of 100 and 37 samples do not divide a length of 480, so the ramp ends inside a slice
    // and the move from ramp to target is tested there too.
    const Case cases[] = {{0.0f, 512}, {1.0f, 512}, {0.5f, 512}, {0.0f, 100}, {1.0f, 37}};
    for (const Case& c : cases) {
        Settings s;
        s.glideMode = kGlideCTAuto;
        s.glideTime = 0.01f;
        s.glideShape = c.shape;
        Rig rig(s);
        // Computed with the same single-precision product and truncation as the setting is
        // expected to use. 0.01f is not exactly 0.01, so a literal 480 would depend on rounding;
        // the two bounds below catch a length that is far off.
        const uint32_t d = static_cast<uint32_t>(0.01f * kRate);
        EXPECT_EQ(rig.settings.ctGlideLength, d) << c.shape;
        ASSERT_GT(d, 470u);
        ASSERT_LT(d, 490u);

        rig.On(48);
        for (int k = 0; k < 4; ++k)
            rig.Slice(512);  // the first note glides from 0 and arrives
        const float start = ValueOf(48);
        // The ramp has to end exactly on the target, since this value is the start of the glide
        // measured next.
        ASSERT_EQ(rig.voice.Glide().value, start);
        const float target = ValueOf(72);
        rig.On(72);
        std::vector<float> out;
        // At least 600 samples, so that some 120 after the end of the ramp are compared as well.
        while (out.size() < 600) {
            rig.Slice(c.slice);
            ASSERT_TRUE(rig.values.gliding);
            out.insert(out.end(), rig.glideOut.begin(), rig.glideOut.end());
        }
        for (uint32_t i = 0; i < 600; ++i) {
            // The test i < d also protects the unsigned subtraction, which would wrap once i
            // exceeds d.
            const double x = i < d ? static_cast<double>(d - i) / d : 0.0;
            const double span = static_cast<double>(start) - target;
            // Shape 0 leaves the straight line and shape 1 the parabola. Half way from 0.48 to
            // 0.72, x is 0.5 and the span -0.24: the line gives 0.60, the parabola 0.66 and shape
            // 0.5 gives 0.63.
            const double expected = target + (1.0 - c.shape) * span * x + c.shape * span * x * x;
            // x falls by 1/D in single precision, so it drifts by some ulps over the ramp.
            ASSERT_NEAR(out[i], expected, 1e-5) << c.shape << "/" << c.slice << " @" << i;
        }
        // Past the ramp the tolerance no longer applies: sample d must be the target itself,
        // without the drift of the falling x.
        EXPECT_EQ(out[d], target) << c.shape;
        EXPECT_EQ(rig.voice.Glide().value, target) << c.shape;
        EXPECT_TRUE(rig.Slice(64).glide.Holds()) << c.shape;
    }
}

TEST(VoiceKernelGlide, ConstantTimeParabolaStartsSteep) {
    Settings s;
    s.glideMode = kGlideCTAuto;
    s.glideTime = 0.01f;
    s.glideShape = 1.0f;
    Rig rig(s);
    rig.On(48);
    for (int k = 0; k < 2; ++k)
        rig.Slice(512);
    rig.On(72);
    // One slice of the ramp's length, so samples 478 and 479 are the last ones before the target.
    rig.Slice(480);
    const float firstStep = rig.glideOut[1] - rig.glideOut[0];
    const float lastStep = rig.glideOut[479] - rig.glideOut[478];
    // For x squared over 480 samples the first step is proportional to 480² - 479² = 959 and the
    // last to 2² - 1² = 3, a ratio of about 320. A straight line would give 1, so a factor of 10
    // separates the two clearly.
    EXPECT_GT(firstStep, 10.0f * lastStep);
}

// A length of 0 cannot be used as the divisor in x = R/D, so such a glide counts as a jump. Key 60
// is still held when 72 comes, which means the fingered mode would glide here if the time were not
// 0.
TEST(VoiceKernelGlide, ConstantTimeWithTimeZeroJumps) {
    for (int mode : {kGlideCTAuto, kGlideCTFingered}) {
        Settings s;
        s.glideMode = mode;
        s.glideTime = 0.0f;
        Rig rig(s);
        EXPECT_EQ(rig.settings.ctGlideLength, 0u);
        rig.On(60);
        rig.On(72);
        const VoiceSignals signals = rig.Slice(64);
        EXPECT_FALSE(rig.values.gliding) << mode;
        EXPECT_TRUE(signals.glide.Holds()) << mode;
        EXPECT_EQ(rig.voice.Glide().value, ValueOf(72)) << mode;
    }
}

TEST(VoiceKernelGlide, ConstantTimeRestartsFromWhereItIs) {
    Settings s;
    s.glideMode = kGlideCTAuto;
    s.glideTime = 0.01f;
    Rig rig(s);
    rig.On(48);
    for (int k = 0; k < 2; ++k)
        rig.Slice(512);
    rig.On(72);
    rig.Slice(240);  // half way
    const float midway = rig.voice.Glide().value;
    // The slice ends just short of the middle, and one sample moves the value by 0.24 / 480 =
    // 0.0005, hence the wide tolerance.
    EXPECT_NEAR(midway, 0.5 * (ValueOf(48) + ValueOf(72)), 1e-3);
    rig.On(36);  // a new glide of the full length from the value reached
    // The new glide takes the whole length again, not the 240 samples the old one had left, and
    // covers the distance from about 0.6 down to 0.36.
    const uint32_t d = rig.settings.ctGlideLength;
    rig.Slice(512);
    for (uint32_t i = 0; i < 512; ++i) {
        const double x = i < d ? static_cast<double>(d - i) / d : 0.0;
        const double expected = ValueOf(36) + (static_cast<double>(midway) - ValueOf(36)) * x;
        ASSERT_NEAR(rig.glideOut[i], expected, 1e-5) << i;
    }
}

TEST(VoiceKernelPitch, BendTransposeAndClamp) {
    struct Case {
        uint8_t lsb, msb;
        float transpose;  // semitones
        int note;
        float pitch;      // p
    };
    // The two bytes form a 14-bit number with 8192 as its centre: 0x7F, 0x7F is 16383, so 8191
    // above it, and 0, 0 is 8192 below. The default range is 2 semitones either way. The
    // transposed sums 148 and -18 end at the limits 127 and 0.
    const Case cases[] = {
        {0x7F, 0x7F, 0.0f, 60, 60.0f + 2.0f * 8191.0f / 8192.0f},
        {0x00, 0x00, 0.0f, 60, 58.0f},
        {0x00, 0x40, 0.0f, 60, 60.0f},
        {0x00, 0x40, 48.0f, 100, 127.0f},
        {0x00, 0x40, -48.0f, 30, 0.0f},
        {0x00, 0x40, 12.0f, 60, 72.0f},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Written straight into the finished settings, which the rig passes along with each call.
        // The bend arrives before the note and must still apply to it.
        rig.settings.transpose = c.transpose;
        rig.voice.PitchBend(c.lsb, c.msb, rig.settings);
        rig.On(c.note);
        rig.Slice(16);
        EXPECT_FLOAT_EQ(rig.values.targetPitch, c.pitch) << c.note << " " << c.transpose;
    }
}

// Coefficients of magnitude 0.001 or less add no per-sample part; the pitch coefficient reads the
// glide while gliding and v otherwise.
TEST(VoiceKernelMatrix, SmallCoefficientsAndThePitchPart) {
    constexpr uint32_t kFrames = 8;
    float envelope[kFrames], glide[kFrames];
    for (uint32_t i = 0; i < kFrames; ++i) {
        // Two ramps with different values, 0.1 to 0.8 and 0.5 to 0.57, so reading the wrong signal
        // cannot give the expected output.
        envelope[i] = 0.1f * static_cast<float>(i + 1);
        glide[i] = 0.5f + 0.01f * static_cast<float>(i);
    }
    const float v = 0.75f, gate = 0.9f, velocity = -0.3f;
    struct Case {
        const char* name;
        int signal;
        float coefficient;
        bool gliding;
        float constant;      // expected k
        const float* part;   // the per-sample signal that is added, or none
    };
    // The threshold concerns per-sample parts alone. Pitch at 0.0005 is dropped while gliding, but
    // without a glide it joins the constant as 0.0005 * 0.75 = 0.000375.
    const Case cases[] = {
        {"Env1 at 0.0005 adds nothing", kSignalEnv1, 0.0005f, false, 0.0f, nullptr},
        {"Env1 at -0.0005 adds nothing", kSignalEnv1, -0.0005f, false, 0.0f, nullptr},
        {"Env1 at 0.002 adds its share", kSignalEnv1, 0.002f, false, 0.0f, envelope},
        {"pitch at 0.0005 while gliding adds nothing", kSignalPitch, 0.0005f, true, 0.0f, nullptr},
        {"pitch at 0.0005 not gliding takes v", kSignalPitch, 0.0005f, false, 0.0005f * v, nullptr},
        {"pitch at 0.5 while gliding takes the glide", kSignalPitch, 0.5f, true, 0.0f, glide},
        {"gate is constant", kSignalGate, 1.0f, false, gate, nullptr},
        {"velocity is constant", kSignalVelocity, 0.5f, true, 0.5f * velocity, nullptr},
        {"offset", kSignalOffset, -0.25f, false, -0.25f, nullptr},
    };
    for (const Case& c : cases) {
        // All coefficients but one are zero, so the output shows what that single signal
        // contributes.
        float coefficients[kSignalCount] = {};
        coefficients[c.signal] = c.coefficient;
        MatrixSignals signals{};
        signals.pitch = v;
        signals.gate = gate;
        signals.velocity = velocity;
        signals.gliding = c.gliding;
        // The glide is supplied as a varying signal even in the cases that do not glide, so only
        // the gliding flag can choose between it and v.
        signals.glide = SliceSignal::Varying(glide);
        for (SliceSignal& e : signals.envelopes)
            e = SliceSignal::Varying(envelope);
        signals.trigger = SliceSignal::Holding(0.0f);
        const OutputRouting routing = RouteOutput(coefficients);
        EXPECT_EQ(MatrixConstant(routing, signals), c.constant) << c.name;
        float out[kFrames] = {};
        float value = -99.0f;
        // Returns true when the output is constant over the slice; the result is then in value,
        // and out is not read. Otherwise the samples are in out.
        const bool holds = MixMatrixOutput(routing, signals, out, kFrames, value);
        EXPECT_EQ(holds, c.part == nullptr) << c.name;
        for (uint32_t i = 0; i < kFrames; ++i) {
            const float got = holds ? value : out[i];
            const float expected = c.part ? c.coefficient * c.part[i] + c.constant : c.constant;
            ASSERT_EQ(got, expected) << c.name << " @" << i;
        }
    }
}
