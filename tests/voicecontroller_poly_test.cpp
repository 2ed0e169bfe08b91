// Voice Controller polyphony in one host process, as a DAW runs it: a master and four voices
// from the built bundle in one Patch, the master's output 1 routed to every voice's input in the
// same block. The master's markers, which voice gets which note, stealing, the pedal, and the
// allocation's choice among voices on its own.
#include "host/Instance.h"
#include "host/Module.h"
#include "host/Patch.h"
#include "plugins/VoiceController/PolyMarker.h"
#include "plugins/VoiceController/PolyMaster.h"
#include "plugins/dsp/EnvelopeGenerator.h"
#include "support/VoiceControllerStates.h"
#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace QndlTidelockVoiceController;

namespace {

constexpr float kHalvardStep = 0.015686275f;  // 4/255 per semitone
constexpr int kVoices = 4;
constexpr int32_t kBlock = 512;
constexpr Vst::ParamID kCC = 10002;  // hidden controller parameters
const char* const kClass = "TL Voice Controller";

// The pitch output of a voice calibrated with the built-in Halvard table.
float HalvardValue(int note) { return static_cast<float>((note + 16) % 64) * kHalvardStep; }

TEST(PolyMarker, ValuesAndReadingBack) {
    struct Case {
        float sample;
        int entry;  // -1: no marker
    };
    const Case cases[] = {
        {4.0f, 0}, {4.03125f, 1}, {4.15625f, 5}, {5.96875f, 63},
        {4.15625f + 1e-6f, 5},   // a few bits off still rounds to the entry
        {1.99999988f, -1},       // the forwarding limit
        {2.0f, 0},               // a forwarded 2.0 would read as entry 0
        {3.5f, -1},              // entry 96: none
        {6.0f, -1}, {-4.0f, -1}, {0.5f, -1}, {8.0f, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PolyMarkerEntry(c.sample), c.entry) << c.sample;
    for (int d = 0; d < kPolyMarkerEntries; ++d) {
        EXPECT_EQ(PolyMarkerValue(d), 4.0f + static_cast<float>(d) / 32.0f) << d;
        EXPECT_EQ(PolyMarkerEntry(PolyMarkerValue(d)), d) << d;
    }
}

TEST(PolyAllocation, BestFreeVoice) {
    struct Case {
        const char* name;
        int preferred;
        std::vector<std::pair<int, int>> seen;  // {voice, score} in registry order
        int voice;
    };
    const Case cases[] = {
        {"idle preferred at once", 2, {{1, 0}, {2, 0}, {3, 0}}, 2},
        {"idle beats releasing", 1, {{1, 1}, {2, 0}, {3, 33}}, 2},
        {"first of the releasing", 3, {{1, 33}, {2, 3}, {4, 3}, {3, 33}}, 2},
        {"preferred among equals", 4, {{1, 33}, {2, 3}, {4, 3}, {3, 33}}, 4},
        {"all busy: preferred stolen", 3, {{1, 33}, {2, 23}, {3, 33}, {4, 33}}, 3},
        {"none seen: preferred", 2, {}, 2},
        {"releasing up to 9 is free", 1, {{1, 33}, {2, 9}}, 2},
        {"above 9 is busy", 1, {{1, 33}, {2, 10}}, 1},
    };
    for (const Case& c : cases) {
        BestFreeVoice best(c.preferred);
        for (const auto& [voice, score] : c.seen)
            best.See(voice, score);
        EXPECT_EQ(best.Choice(), c.voice) << c.name;
    }
    using namespace QndlTidelockGlobals;
    EXPECT_EQ(PolyEnvelopeScore(kEnvStageA1), 11);
    EXPECT_EQ(PolyEnvelopeScore(kEnvStageSustain), 11);
    EXPECT_EQ(PolyEnvelopeScore(kEnvStageR1), 1);
    EXPECT_EQ(PolyEnvelopeScore(kEnvStageIdle), 0);
}

// Note events for the master and set-up changes as a host automates them, each in a block of its
// own, then blocks to let envelopes move.
struct Event {
    enum Kind { On, Off, OnZero, PedalDown, PedalUp, AllOff, Wait, MasterMode, VoiceMode, VoiceNumber } kind;
    int value;      // note, blocks to wait, "Poly Mode" (0 Off, 1 Master, 2 Voice) or "Polyphony/Voice"
    int voice = 0;  // the voice instance (1..4) a VoiceMode or VoiceNumber change is for
};

struct Expect {
    int voice;  // 0: the master instance, playing by itself on outputs 1 (pitch) and 2 (gate)
    int note;   // the note its pitch output shows; -1: not looked at
    bool gate;
};

// Events from a fresh set, then what each instance shows at the end of the last block.
struct PlayCase {
    const char* name;
    std::vector<Event> events;
    std::vector<Expect> expect;
};

// One master ("Polyphony/Voice" 4), four voices numbered 1 to 4 with the Halvard calibration,
// and a DC instance registered before them all (not a Voice Controller: never read as one).
class PolySet : public ::testing::Test {
protected:
    void SetUp() override {
        char path[] = "/tmp/vc-poly-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        setenv("XDG_CONFIG_HOME", path, 1);
        SetPrefInt("VC output arrangement", 2);
        patch = TLHost::Patch();
        for (auto& voice : voices)
            voice.reset();
        master.reset();
        module = TLHost::Module::load(TL_BUNDLE_PATH);
        other = std::make_unique<TLHost::Instance>(module, "TL DC");
        master = std::make_unique<TLHost::Instance>(module, kClass);
        master->prepare();
        master->setParamNormalized(110, 0.5);         // "Poly Mode" "Master"
        master->setParamNormalized(111, 3.0 / 15.0);  // "Polyphony/Voice" 4
        patch.add(*master);
        for (int v = 0; v < kVoices; ++v) {
            voices[v] = std::make_unique<TLHost::Instance>(module, kClass);
            voices[v]->prepare();
            ASSERT_EQ(voices[v]->setState(TLTest::HalvardState(*voices[v])), kResultOk);
            voices[v]->setParamNormalized(110, 1.0);               // "Voice"
            voices[v]->setParamNormalized(111, v / 15.0);          // voice v + 1
            patch.route(0, 0, patch.add(*voices[v]), 0);
        }
        master->fillInputs(0.5f);
        Blocks(1);
    }

    void Blocks(int count) {
        for (int b = 0; b < count; ++b)
            ASSERT_EQ(patch.process(kBlock), kResultOk);
    }
    TLHost::EventList& Events() { return master->inputEvents(); }
    TLHost::Instance& Player(int voice) { return voice == 0 ? *master : *voices[voice - 1]; }
    float Gate(int voice, int sample = kBlock - 1) { return Player(voice).outputChannel(1)[sample]; }
    float Pitch(int voice, int sample = kBlock - 1) { return Player(voice).outputChannel(0)[sample]; }

    void Play(const std::vector<Event>& events);
    void Check(const char* name, const std::vector<Expect>& expect);
    template <size_t N>
    void PlayEach(const PlayCase (&cases)[N]) {
        for (const PlayCase& c : cases) {
            SetUp();
            Play(c.events);
            Check(c.name, c.expect);
        }
    }

    std::shared_ptr<TLHost::Module> module;
    std::unique_ptr<TLHost::Instance> other;
    std::unique_ptr<TLHost::Instance> master;
    std::unique_ptr<TLHost::Instance> voices[kVoices];
    TLHost::Patch patch;
};

TEST_F(PolySet, MarkersAtTheNotesOffsetsStartTheVoicesThere) {
    const int notes[kVoices] = {50, 52, 55, 57};
    for (int k = 0; k < kVoices; ++k)
        master->inputEvents().addNoteOn(10 * (k + 1), 0, static_cast<int16_t>(notes[k]), 1.0f);
    Blocks(1);
    const float* out1 = master->outputChannel(0);
    const float* out2 = master->outputChannel(1);
    for (int i = 0; i < kBlock; ++i) {
        const bool marker = i > 0 && i <= 40 && i % 10 == 0;
        const float expected = marker ? 4.0f + static_cast<float>(i / 10 - 1) / 32.0f : 0.5f;
        ASSERT_EQ(out1[i], expected) << i;  // 4.0, 4.03125, 4.0625, 4.09375
        ASSERT_EQ(out2[i], 0.0f) << i;
    }
    for (int v = 1; v <= kVoices; ++v) {
        for (int i = 0; i < kBlock; ++i) {
            ASSERT_EQ(Gate(v, i), i >= 10 * v ? 1.0f : 0.0f) << "voice " << v << " @" << i;
            if (i >= 10 * v) {
                ASSERT_EQ(Pitch(v, i), HalvardValue(notes[v - 1])) << "voice " << v << " @" << i;
            }
        }
    }
}

TEST_F(PolySet, ForwardedInputStaysBelowTheMarkers) {
    const float inputs[] = {3.0f, 2.0f, 1.5f, -7.0f};
    for (float input : inputs) {
        master->fillInputs(input);
        Blocks(1);
        const float forwarded = input < 2.0f ? input : 1.99999988f;
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(master->outputChannel(0)[i], forwarded) << input << " @" << i;
        for (int v = 1; v <= kVoices; ++v)
            EXPECT_EQ(Gate(v), 0.0f) << input << " voice " << v;
    }
}


void PolySet::Play(const std::vector<Event>& events) {
    for (const Event& e : events) {
        const int16_t note = static_cast<int16_t>(e.value);
        switch (e.kind) {
        case Event::On: Events().addNoteOn(5, 0, note, 0.8f); break;
        case Event::Off: Events().addNoteOff(5, 0, note, 0.5f); break;
        case Event::OnZero: Events().addNoteOn(5, 0, note, 0.0f); break;
        case Event::PedalDown: master->inputParameterChanges().addPoint(kCC + 64, 5, 1.0); break;
        case Event::PedalUp: master->inputParameterChanges().addPoint(kCC + 64, 5, 0.0); break;
        case Event::AllOff: master->inputParameterChanges().addPoint(kCC + 123, 5, 0.0); break;
        case Event::Wait: break;
        case Event::MasterMode: master->inputParameterChanges().addPoint(110, 5, e.value / 2.0); break;
        case Event::VoiceMode: voices[e.voice - 1]->inputParameterChanges().addPoint(110, 5, e.value / 2.0); break;
        case Event::VoiceNumber:
            voices[e.voice - 1]->inputParameterChanges().addPoint(111, 5, (e.value - 1) / 15.0);
            break;
        }
        Blocks(e.kind == Event::Wait ? e.value : 1);
    }
}

void PolySet::Check(const char* name, const std::vector<Expect>& expect) {
    for (const Expect& x : expect) {
        if (x.note >= 0) {
            EXPECT_EQ(Pitch(x.voice), HalvardValue(x.note)) << name << ": voice " << x.voice;
        }
        EXPECT_EQ(Gate(x.voice), x.gate ? 1.0f : 0.0f) << name << ": voice " << x.voice;
    }
}

TEST_F(PolySet, AllocationStealingAndPedal) {
    // Default envelopes: idle again about 0.1 s after a release (20 blocks is 0.21 s); a held
    // note is in attack or sustain.
    const PlayCase cases[] = {
        {"idle voices take turns 1, 2, 3, 4, 1",
         {{Event::On, 50}, {Event::Off, 50}, {Event::Wait, 20}, {Event::On, 52}, {Event::Off, 52}, {Event::Wait, 20},
          {Event::On, 55}, {Event::Off, 55}, {Event::Wait, 20}, {Event::On, 57}, {Event::Off, 57}, {Event::Wait, 20},
          {Event::On, 59}},
         {{1, 59, true}, {2, 52, false}, {3, 55, false}, {4, 57, false}}},
        {"all busy: the preferred voice is stolen, its old note let go first",
         {{Event::On, 50}, {Event::On, 52}, {Event::On, 55}, {Event::On, 57}, {Event::Wait, 20}, {Event::On, 59},
          {Event::Off, 59}},
         {{1, 59, false}, {2, 52, true}, {3, 55, true}, {4, 57, true}}},
        {"an idle voice beats a releasing preferred one",
         {{Event::On, 50}, {Event::On, 52}, {Event::On, 55}, {Event::On, 57}, {Event::Off, 52}, {Event::Wait, 20},
          {Event::Off, 50}, {Event::On, 59}},
         {{1, 50, false}, {2, 59, true}, {3, 55, true}, {4, 57, true}}},
        {"a repeated note leaves its voice and takes the next",
         {{Event::On, 50}, {Event::On, 50}},
         {{1, 50, false}, {2, 50, true}}},
        {"velocity-0 note-on frees the voice", {{Event::On, 50}, {Event::OnZero, 50}}, {{1, 50, false}}},
        {"the pedal holds a released note", {{Event::PedalDown, 0}, {Event::On, 50}, {Event::Off, 50}}, {{1, 50, true}}},
        {"lifting the pedal lets it go",
         {{Event::PedalDown, 0}, {Event::On, 50}, {Event::Off, 50}, {Event::PedalUp, 0}},
         {{1, 50, false}}},
        // The note pressed again under the pedal sounds on voice 2; voice 1 keeps the old one
        // only until the pedal lifts, though the key is held again.
        {"lifting the pedal lets go a note held again elsewhere",
         {{Event::PedalDown, 0}, {Event::On, 50}, {Event::Off, 50}, {Event::On, 50}, {Event::PedalUp, 0}},
         {{1, 50, false}, {2, 50, true}}},
        // Voice 1 is stolen for 59; releasing 50, whose voice it was, must not free it, or all
        // notes off would leave 59 sounding.
        {"a stolen voice stays with its new note until all notes off",
         {{Event::On, 50}, {Event::On, 52}, {Event::On, 55}, {Event::On, 57}, {Event::Wait, 20}, {Event::On, 59},
          {Event::Off, 50}, {Event::Wait, 1}, {Event::AllOff, 0}},
         {{1, 59, false}, {2, 52, false}, {3, 55, false}, {4, 57, false}}},
    };
    PlayEach(cases);
}

// A set-up changed while notes sound: a master that stops being one lets go of every note it
// handed out, from the first sample of the block that sees the change; a voice that stops being
// that voice lets go of the notes its master gave it, and the others play on. The gate closed
// voltage is 0, open 1 (defaults).
TEST_F(PolySet, SetUpChangesWhileNotesSound) {
    const std::vector<Event> chord = {{Event::On, 50}, {Event::On, 52}, {Event::On, 55}, {Event::On, 57}};
    auto with = [&chord](std::vector<Event> more) {
        std::vector<Event> events = chord;
        events.insert(events.end(), more.begin(), more.end());
        return events;
    };
    const PlayCase cases[] = {
        {"master to Poly Off",
         with({{Event::MasterMode, 0}}),
         {{0, -1, false}, {1, 50, false}, {2, 52, false}, {3, 55, false}, {4, 57, false}}},
        {"master to Voice",
         with({{Event::MasterMode, 2}}),
         {{0, -1, false}, {1, 50, false}, {2, 52, false}, {3, 55, false}, {4, 57, false}}},
        {"master to Poly Off with notes released under its pedal",
         {{Event::PedalDown, 0}, {Event::On, 50}, {Event::On, 52}, {Event::Off, 50}, {Event::Off, 52},
          {Event::MasterMode, 0}},
         {{0, -1, false}, {1, 50, false}, {2, 52, false}}},
        {"master to Poly Off after a voice was stolen",
         with({{Event::Wait, 20}, {Event::On, 59}, {Event::MasterMode, 0}}),
         {{1, 59, false}, {2, 52, false}, {3, 55, false}, {4, 57, false}}},
        {"a master again plays its voices afresh",
         with({{Event::MasterMode, 0}, {Event::Wait, 20}, {Event::MasterMode, 1}, {Event::On, 60}}),
         {{1, 60, true}, {2, 52, false}, {3, 55, false}, {4, 57, false}}},
        {"voice renumbered beyond the polyphony",
         with({{Event::VoiceNumber, 6, 2}}),
         {{1, 50, true}, {2, 52, false}, {3, 55, true}, {4, 57, true}}},
        {"voices 2 and 3 swap numbers",
         with({{Event::VoiceNumber, 3, 2}, {Event::VoiceNumber, 2, 3}}),
         {{1, 50, true}, {2, 52, false}, {3, 55, false}, {4, 57, true}}},
        {"voice to Poly Off", with({{Event::VoiceMode, 0, 3}}), {{1, 50, true}, {3, 55, false}, {4, 57, true}}},
        {"voice given its own number again plays on",
         with({{Event::VoiceNumber, 2, 2}, {Event::VoiceMode, 2, 2}}),
         {{1, 50, true}, {2, 52, true}}},
        // Renumbered 1, voice 2 plays what voice 1 is given; when that ends nothing of its old
        // note is left to sound.
        {"a renumbered voice plays its new number's notes only",
         with({{Event::VoiceNumber, 1, 2}, {Event::Wait, 20}, {Event::Off, 50}, {Event::Wait, 20}, {Event::On, 60},
               {Event::Off, 60}}),
         {{1, 60, false}, {2, 60, false}, {3, 55, true}, {4, 57, true}}},
    };
    PlayEach(cases);
}

// A master that stops being one sends its voices' releases in a marker on the first sample of
// its last block as master; from the next block on it plays by itself.
TEST_F(PolySet, LastBlockAsMasterReleasesFromItsFirstSample) {
    Play({{Event::On, 50}, {Event::On, 52}});
    master->inputParameterChanges().addPoint(110, 0, 0.0);  // "Poly Off"
    Blocks(1);
    EXPECT_EQ(PolyMarkerEntry(master->outputChannel(0)[0]), 2);  // after the two notes' entries
    for (int v = 1; v <= 2; ++v) {
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(Gate(v, i), 0.0f) << "voice " << v << " @" << i;
    }
    Blocks(1);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_FALSE(PolyMarkerCandidate(master->outputChannel(0)[i])) << i;
}

// Forty notes at one sample: the first four take the idle voices, every later one steals the
// next voice round, 76 messages in all, more than one marker holds. They go out in two markers on
// consecutive samples, and every voice ends on its last note; releasing them all silences all.
TEST_F(PolySet, DenseChordSpreadsOverFollowingMarkers) {
    for (int k = 0; k < 40; ++k)
        Events().addNoteOn(100, 0, static_cast<int16_t>(30 + k), 1.0f);
    Blocks(1);
    EXPECT_EQ(master->outputChannel(0)[99], 0.5f);
    EXPECT_EQ(master->outputChannel(0)[100], PolyMarkerValue(0));
    EXPECT_EQ(master->outputChannel(0)[101], PolyMarkerValue(1));
    EXPECT_EQ(master->outputChannel(0)[102], 0.5f);
    for (int v = 1; v <= kVoices; ++v) {
        EXPECT_EQ(Pitch(v), HalvardValue(30 + 36 + v - 1)) << v;
        EXPECT_EQ(Gate(v), 1.0f) << v;
    }
    for (int k = 0; k < 40; ++k)
        Events().addNoteOff(200, 0, static_cast<int16_t>(30 + k), 1.0f);
    Blocks(1);
    for (int v = 1; v <= kVoices; ++v)
        EXPECT_EQ(Gate(v), 0.0f) << v;
}

// Seventy groups of events in one block: each marker entry a voice reads must still hold what it
// held when its marker was written, so a block announces at most half the entries and the rest
// follow in the next block.
TEST_F(PolySet, ManyMarkersInOneBlockKeepTheirEntries) {
    constexpr int kNotes = 35;
    for (int k = 0; k < kNotes; ++k) {
        Events().addNoteOn(2 * k, 0, static_cast<int16_t>(30 + k), 1.0f);
        Events().addNoteOff(2 * k + 1, 0, static_cast<int16_t>(30 + k), 1.0f);
    }
    Blocks(1);
    for (int k = 0; 2 * k + 1 < PolyRing::kEntriesPerBlock; ++k) {
        const int voice = k % kVoices + 1;
        EXPECT_EQ(Pitch(voice, 2 * k), HalvardValue(30 + k)) << k;
        EXPECT_EQ(Gate(voice, 2 * k), 1.0f) << k;
        EXPECT_EQ(Gate(voice, 2 * k + 1), 0.0f) << k;
    }
    Blocks(1);
    for (int v = 1; v <= kVoices; ++v) {
        const int last = (kNotes - 1) - ((kNotes - 1) % kVoices + 1 - v + kVoices) % kVoices;
        EXPECT_EQ(Pitch(v), HalvardValue(30 + last)) << v;
        EXPECT_EQ(Gate(v), 0.0f) << v;
    }
}

} // namespace
