// What every class of the bundle must do, whatever it is: run once per class the factory offers,
// through the test host as a DAW loads it. A class joins by being registered (and by its row of
// expected buses below); what is particular to one plug-in stays in that plug-in's tests.
#include "host/Module.h"
#include "host/ScopedInstance.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Preferences and scripts of the user running the tests stay out of the results: every process
// reads an empty configuration and data folder of its own.
class EmptyUserFolders : public ::testing::Environment {
public:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/tl-every-class-XXXXXX";
        const char* dir = mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        m_dir = dir;
        // The final 1 replaces a value the user's environment already has. Neither subfolder is
        // created here, so lookups begin with nothing in place.
        setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir + "/data").c_str(), 1);
    }
    void TearDown() override {
        // The error_code overload reports a failed removal without throwing, so leftovers in the
        // temporary folder do not turn a passed run into a failed one.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

private:
    std::string m_dir;
};
// Registered during static initialization, before the tests run. googletest takes ownership of the
// object and deletes it, so nothing here may delete it; the pointer exists only to give the call a
// place at namespace scope.
const auto* const kFolders = ::testing::AddGlobalTestEnvironment(new EmptyUserFolders);

// One bus as the test expects to find it; BusesAsTheHostSeesThem compares every field with the
// host's record at the same position.
struct Bus {
    MediaType media;
    BusDirection direction;
    const char* name;
    // For an event bus this counts MIDI channels and not audio channels: 16 for the shared MIDI
    // input, 1 for the output of TL CV To MIDI.
    int32_t channels;
    BusType type;
};

// A setting made before a case runs, by parameter title, as a normalized value.
struct Setting {
    // Has to match the plug-in's parameter title, since Apply looks it up by title and fails the
    // test if there is none.
    const char* title;
    // For a stepped parameter this is the step divided by the step count, which is why many values
    // below are written as fractions such as 3.0 / 8.0.
    double normalized;
};

// Name and subcategory together identify a row, because several plug-ins are offered both as an
// effect and as an instrument. The two may differ in their buses: the inputs of TL Voice
// Controller are kMain in one and kAux in the other.
struct ClassRow {
    const char* name;
    const char* subCategory;
    std::vector<Bus> buses;  // in the host's order: audio in, audio out, event in, event out
    // Settings under which the inputs matter most (smoothing, filters, inputs mixed in).
    std::vector<Setting> inputSettings;
};

// Shared by all the rows, as each class listed has this same event input. It follows the audio
// buses and comes before any event output.
const Bus kMidiIn{kEvent, kInput, "MIDI in", 16, kMain};

const std::vector<ClassRow>& ExpectedClasses() {
    // Built on the first call and constant from then on, so the row pointers that RowFor hands out
    // stay valid for the rest of the process.
    static const std::vector<ClassRow> rows = {
        {"TL DC", "Fx",
         {{kAudio, kInput, "Input", 2, kMain}, {kAudio, kOutput, "Output", 2, kMain}, kMidiIn},
         {{"Input Add L", 1.0}, {"Input Multiply R", 1.0}, {"Output Positive L", 0.5}, {"Output Positive R", 0.5},
          {"Smoothing L", 0.4}, {"Smoothing R", 0.6}}},
        {"TL LFO", "Fx",
         {{kAudio, kInput, "Input", 2, kMain}, {kAudio, kOutput, "Output", 2, kMain}, kMidiIn},
         {{"Sine L", 1.0}, {"Input Mode L", 0.5}, {"Random R", 1.0}, {"Noise R", 1.0}, {"Input Mode R", 1.0},
          {"Smoothing L", 0.4}, {"Smoothing R", 0.6}}},
        {"TL Step LFO", "Fx",
         {{kAudio, kInput, "MainInput", 2, kMain},
          {kAudio, kInput, "AuxInput1", 1, kMain},
          {kAudio, kInput, "AuxInput2", 1, kMain},
          {kAudio, kInput, "AuxInput3", 1, kMain},
          {kAudio, kInput, "AuxInput4", 1, kMain},
          {kAudio, kOutput, "Output", 2, kMain},
          kMidiIn},
         {{"Sync L", 0.0}, {"Sync R", 0.0}, {"Step 1 L", 1.0}, {"Input Mode L", 0.5}, {"Input Mode R", 1.0},
          {"Random Enable R", 1.0}, {"DAC Enable R", 1.0}, {"DAC Bit 1 R", 1.0}, {"Interpolation R", 1.0},
          {"Smoothing L", 0.4}, {"Smoothing R", 0.6}}},
        {"TL Voice Controller", "Fx",
         {{kAudio, kInput, "Input", 1, kMain},
          {kAudio, kOutput, "Output1", 2, kMain},
          {kAudio, kOutput, "Output2", 2, kMain},
          {kAudio, kOutput, "Output3", 2, kMain},
          kMidiIn},
         {}},
        {"TL Voice Controller", "Instrument",
         {{kAudio, kInput, "Input", 1, kAux},
          {kAudio, kOutput, "Output1", 2, kMain},
          {kAudio, kOutput, "Output2", 2, kMain},
          {kAudio, kOutput, "Output3", 2, kMain},
          kMidiIn},
         {}},
        {"TL AC Encoder", "Fx",
         {{kAudio, kInput, "Input", 2, kMain}, {kAudio, kOutput, "Output", 2, kMain}, kMidiIn},
         {{"Enable L", 1.0}, {"Enable R", 1.0}, {"Input Polarity R", 1.0}, {"Min Output Level R", 0.2}}},
        {"TL AC Encoder (6ch)", "Fx",
         {{kAudio, kInput, "Input", 6, kMain}, {kAudio, kOutput, "Output", 6, kMain}, kMidiIn},
         {{"Enable L", 1.0}, {"Enable 3", 1.0}, {"Input Polarity 3", 1.0}, {"Enable 6", 1.0}}},
        {"TL CV Input", "Fx",
         {{kAudio, kInput, "Input", 2, kMain}, {kAudio, kOutput, "Output", 2, kMain}, kMidiIn},
         // The decoders: bipolar with a lag, rectifying with a slew. A DC input is no carrier, so a
         // bipolar decoder's slew and the Orrin decoder's loop have no one state to return to
         // under it; the Orrin decoder's recovery is tested on a carrier in its own tests.
         {{"Bipolar L", 1.0}, {"Smoothing L", 0.4}, {"Scale R", 0.0}, {"Smoothing R", 0.6}}},
        {"TL Function", "Fx",
         {{kAudio, kInput, "Input", 2, kMain}, {kAudio, kOutput, "Output", 2, kMain}, kMidiIn},
         {{"Enable L", 1.0}, {"Function L", 2.0 / 3.0}, {"Input Scale L", 1.0}, {"Enable R", 1.0},
          {"Function R", 1.0 / 3.0}}},
        {"TL SMUX", "Fx",
         {{kAudio, kInput, "Input1", 2, kMain},
          {kAudio, kInput, "Input2", 2, kMain},
          {kAudio, kOutput, "Output", 2, kMain},
          kMidiIn},
         {{"Flip L", 1.0}}},
        {"TL Halvard Controller", "Fx",
         {{kAudio, kInput, "Input1", 2, kMain},
          {kAudio, kInput, "Input2", 2, kMain},
          {kAudio, kInput, "Input3", 2, kMain},
          {kAudio, kInput, "Input4", 2, kMain},
          {kAudio, kOutput, "Output", 2, kMain},
          kMidiIn},
         {{"Input 1", 3.0 / 8.0}, {"Input 2", 4.0 / 8.0}, {"Input 8 To Gate", 1.0}, {"MIDI Out Clock", 1.0}}},
        {"TL Halvard Controller", "Instrument",
         {{kAudio, kInput, "Input1", 2, kAux},
          {kAudio, kInput, "Input2", 2, kAux},
          {kAudio, kInput, "Input3", 2, kAux},
          {kAudio, kInput, "Input4", 2, kAux},
          {kAudio, kOutput, "Output", 2, kMain},
          kMidiIn},
         {{"Input 1", 3.0 / 8.0}, {"Input Mode 1", 1.0}, {"Input 8 To Gate", 1.0}}},
        {"TL Dunnet Combiner", "Fx",
         {{kAudio, kInput, "Input1", 2, kMain},
          {kAudio, kInput, "Input2", 2, kMain},
          {kAudio, kInput, "Input3", 2, kMain},
          {kAudio, kOutput, "Output", 2, kMain},
          kMidiIn},
         {{"Filter 1", 1.0}, {"Filter 2", 1.0}, {"Filter 3", 1.0}, {"Filter 4", 1.0}}},
        {"TL Fenrow Combiner", "Fx",
         {{kAudio, kInput, "Input1", 2, kMain},
          {kAudio, kInput, "Input2", 2, kMain},
          {kAudio, kInput, "Input3", 2, kMain},
          {kAudio, kInput, "Input4", 2, kMain},
          {kAudio, kInput, "Input5", 2, kMain},
          {kAudio, kOutput, "Output", 2, kMain},
          kMidiIn},
         // Adaptive mode sends whichever code changed last, so two instances with different pasts
         // send different (equally right) streams; in turn, they send the same one.
         {{"Filter 1", 1.0}, {"Filter 2", 1.0}, {"Filter 3", 1.0}, {"Filter 4", 1.0},
          {"Filter 5", 1.0}, {"Filter 6", 1.0}, {"Filter 7", 1.0}, {"Filter 8", 1.0}, {"Adaptive Mode", 0.0}}},
        {"TL Corvel Controller", "Fx",
         {{kAudio, kInput, "Input1", 2, kMain},
          {kAudio, kInput, "Input2", 2, kMain},
          {kAudio, kInput, "Input3", 2, kMain},
          {kAudio, kInput, "Input4", 2, kMain},
          {kAudio, kOutput, "Output", 2, kMain},
          kMidiIn},
         {{"Input 1 To Gate", 1.0}, {"Input 8 To Gate", 0.5}, {"Input Thru", 0.5}, {"Output 6", 0.5},
          {"MIDI Out Clock", 1.0}, {"MIDI Out MIDI Channel", 1.0}, {"MIDI Out Polyphony", 1.0},
          {"Gates 1 MIDI Channel", 1.0 / 16.0}, {"Gates 1 Base Note", 55.0 / 127.0}}},
        {"TL Corvel Controller", "Instrument",
         {{kAudio, kInput, "Input1", 2, kAux},
          {kAudio, kInput, "Input2", 2, kAux},
          {kAudio, kInput, "Input3", 2, kAux},
          {kAudio, kInput, "Input4", 2, kAux},
          {kAudio, kOutput, "Output", 2, kMain},
          kMidiIn},
         {{"Input 1 To Gate", 1.0}, {"Input 8 To Gate", 0.5}, {"Input Thru", 0.5}, {"Output 6", 0.5}}},
        {"TL CV To OSC", "Fx",
         {{kAudio, kInput, "Input", 2, kMain}, {kAudio, kOutput, "Output", 2, kMain}, kMidiIn},
         {{"Enable L", 1.0}, {"Enable R", 1.0}, {"Threshold R", 0.0}}},
        {"TL Learner", "Instrument", {{kAudio, kOutput, "Output", 1, kMain}, kMidiIn}, {{"Send OSC", 1.0}}},
        {"TL CV To MIDI", "Fx",
         {{kAudio, kInput, "Input", 2, kMain},
          {kAudio, kOutput, "Output", 2, kMain},
          kMidiIn,
          {kEvent, kOutput, "MIDI out", 1, kMain}},
         {{"Enable CC L", 1.0}, {"Enable Note L", 1.0}, {"Note On Mode L", 1.0}, {"Max Note Length L", 0.01},
          {"Enable CC R", 1.0}, {"Enable Note R", 1.0}, {"Send To Learner", 1.0}}},
        {"TL Quantizer", "Fx",
         {{kAudio, kInput, "Input", 2, kMain}, {kAudio, kOutput, "Output", 2, kMain}, kMidiIn},
         {{"Enable L", 1.0}, {"Enable R", 1.0}, {"Mode R", 1.0}, {"Smoothing L", 0.4}, {"Smoothing R", 0.6}}},
        {"TL Follower", "Fx",
         {{kAudio, kInput, "Input", 2, kMain}, {kAudio, kOutput, "Output", 2, kMain}, kMidiIn},
         {{"Env Gain", 1.0}, {"Output Env L", 1.0}, {"Smoothing L", 0.4}, {"Smoothing R", 0.6}}},
        {"TL Soundplane", "Instrument",
         {{kAudio, kOutput, "Output1", 2, kMain},
          {kAudio, kOutput, "Output2", 2, kMain},
          {kAudio, kOutput, "Output3", 2, kMain},
          kMidiIn},
         {{"Output 1 Smoothing", 0.4}, {"Output 2 Smoothing", 0.6}}},
        {"TL Sync", "Fx",
         {{kAudio, kInput, "Input", 2, kMain}, {kAudio, kOutput, "Output", 2, kMain}, kMidiIn},
         {{"QN Hardware Mode", 1.0}, {"Enable FSK", 1.0}, {"Clock Output", 6.0 / 54.0}}},
        {"TL Sync", "Instrument",
         {{kAudio, kInput, "Input", 2, kMain}, {kAudio, kOutput, "Output", 2, kMain}, kMidiIn},
         {{"Enable FSK", 1.0}, {"Run Output", 1.0 / 54.0}}},
        {"TL Trigger", "Fx",
         {{kAudio, kInput, "Input", 1, kMain}, {kAudio, kOutput, "Output", 1, kMain}, kMidiIn},
         {{"CV Trigger Enable", 1.0}, {"Output Mode", 2.0 / 3.0}, {"Smoothing", 0.6}}},
        {"TL Trigger", "Instrument",
         {{kAudio, kOutput, "Output", 1, kMain}, kMidiIn},
         {{"CV Trigger Enable", 1.0}, {"Smoothing", 0.4}}},
    };
    return rows;
}

// Both strings have to match exactly. A class without a row gives null, which SetUp reports as a
// failure, so a newly registered class cannot slip through untested.
const ClassRow* RowFor(const TLHost::ClassRecord& record) {
    for (const ClassRow& row : ExpectedClasses())
        if (record.name == row.name && record.subCategories == row.subCategory)
            return &row;
    return nullptr;
}

// One test per class index the factory offers.
std::vector<int32_t> OfferedClassIndices() {
    // googletest calls this while it registers the tests, before any of them runs. The indices are
    // positions in the factory's list, and each test uses its own to find the class again.
    const auto module = TLHost::Module::load(TL_BUNDLE_PATH);
    std::vector<int32_t> indices;
    for (size_t i = 0; i < module->classes().size(); ++i)
        indices.push_back(static_cast<int32_t>(i));
    return indices;
}

// About 10.7 ms at 48 kHz. Event and parameter offsets staged by the tests have to stay below it.
constexpr int32_t kBlock = 512;  // samples

// Holds what the tests share for one class: its factory record and its expected row. Instances are
// not shared; each test makes its own through Make, so no plug-in state carries over from one test
// to the next.
class EveryClass : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        module = TLHost::Module::load(TL_BUNDLE_PATH);
        record = module->classes().at(static_cast<size_t>(GetParam()));
        row = RowFor(record);
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests may
        // use row without checking it for null.
        ASSERT_NE(row, nullptr) << "no expected buses for \"" << record.name << "\" (" << record.subCategories
                                << "): add its row to ExpectedClasses";
    }
    // Every call gives a new instance of the same class, which lets a test run two side by side or
    // replace one with another. The caller owns it, and the plug-in goes when the pointer is reset
    // or leaves scope.
    std::unique_ptr<TLHost::ScopedInstance> Make() const {
        return std::make_unique<TLHost::ScopedInstance>(TL_BUNDLE_PATH, GetParam());
    }
    static void Apply(TLHost::Instance& instance, const std::vector<Setting>& settings) {
        for (const Setting& s : settings) {
            const auto p = instance.findParameter(s.title);
            // The assertion returns from Apply only: the test is marked as failed, the settings
            // after the unknown title are not made, and the caller carries on.
            ASSERT_TRUE(p) << "no parameter \"" << s.title << "\"";
            instance.setParamNormalized(p->id, s.normalized);
        }
    }
    // A held note and a moving controller: what most plug-ins respond to.
    static void StageMidi(TLHost::Instance& instance, int block) {
        // The note goes on in block 0 and gets no note-off, so it stays held for as long as the
        // caller keeps processing.
        if (block == 0)
            instance.inputEvents().addNoteOn(0, 0, 60, 0.8f);
        // The value climbs from 0 to 0.875 in steps of 1/8 and starts over every eight blocks, so
        // the controller differs from one block to the next.
        instance.inputParameterChanges().addPoint(10002 + 1, 0, (block % 8) / 8.0);
    }
    static void ExpectFiniteOutputs(TLHost::Instance& instance, int32_t frames, const std::string& what) {
        for (int32_t c = 0; c < instance.outputChannelCount(); ++c) {
            const float* out = instance.outputChannel(c);
            for (int32_t i = 0; i < frames; ++i)
                if (!std::isfinite(out[i])) {
                    // Reports the first bad sample and stops, since a NaN that has entered a
                    // plug-in's state would otherwise produce a message for each sample that
                    // follows. The failure is not fatal, so the calling test continues.
                    ADD_FAILURE() << what << ": output channel " << c << " sample " << i << " is " << out[i];
                    return;
                }
        }
    }

    std::shared_ptr<TLHost::Module> module;
    TLHost::ClassRecord record;
    const ClassRow* row = nullptr;
};

TEST_P(EveryClass, BusesAsTheHostSeesThem) {
    const auto instance = Make();
    const std::vector<TLHost::BusRecord> buses = (*instance)->allBuses();
    // Has to be fatal, because the loop below indexes the expected row by the host's bus count.
    ASSERT_EQ(buses.size(), row->buses.size());
    for (size_t i = 0; i < buses.size(); ++i) {
        const Bus& want = row->buses[i];
        SCOPED_TRACE("bus " + std::to_string(i) + " \"" + want.name + "\"");
        EXPECT_EQ(buses[i].media, want.media);
        EXPECT_EQ(buses[i].direction, want.direction);
        EXPECT_EQ(buses[i].name, want.name);
        EXPECT_EQ(buses[i].channelCount, want.channels);
        EXPECT_EQ(buses[i].busType, want.type);
        EXPECT_TRUE(buses[i].active);
    }
}

TEST_P(EveryClass, ProcessAllocatesNothingUnderDenseMidiAndParameterChanges) {
    const auto instance = Make();
    TLHost::Instance& plugin = **instance;
    // Collected before the counted section, as growing this vector allocates. Ids from 10000 up
    // are not table parameters and are driven separately below.
    std::vector<ParamID> tableIds;
    for (const TLHost::ParameterRecord& p : plugin.parameters())
        if (p.id < 10000)
            tableIds.push_back(p.id);
    auto block = [&](int n) {
        auto& events = plugin.inputEvents();
        auto& changes = plugin.inputParameterChanges();
        // 64 note events spread over all 16 channels. The last offset is 63 * 7 = 441, inside the
        // 512-sample block. The pitch shifts with n, so later blocks bring other notes, and every
        // third event is a note-off that need not match a sounding note.
        for (int i = 0; i < 64; ++i) {
            const auto channel = static_cast<int16_t>(i % 16);
            const auto pitch = static_cast<int16_t>((i * 5 + n) % 128);
            if ((i + n) % 3 == 0)
                events.addNoteOff(i * 7, channel, pitch, 0.5f);
            else
                events.addNoteOn(i * 7, channel, pitch, 0.7f);
        }
        const uint8_t sysEx[] = {0xF0, 0x7D, 0x10, 0x20, 0xF7};
        events.addSysEx(3, sysEx, sizeof(sysEx));
        // One point for each of 130 ids per block, with the offset wrapped into the block and the
        // value in tenths from 0 to 1. In block 0, id 10000 gets (10000 % 11) / 10 = 0.1.
        for (ParamID id = 10000; id < 10130; ++id)
            changes.addPoint(id, (n * 13 + static_cast<int>(id)) % kBlock, ((n + id) % 11) / 10.0);
        // Values are sixths from 0 to 1, both ends included. As n grows by 1 the numerator moves
        // by 3 modulo 7, so a parameter meets all seven values within seven blocks.
        for (ParamID id : tableIds)
            changes.addPoint(id, (n * 7 + static_cast<int>(id)) % kBlock, ((n * 3 + id) % 7) / 6.0);
        ASSERT_EQ(plugin.process(kBlock), kResultOk);
    };
    for (int n = 0; n < 4; ++n)
        block(n);  // warm-up: every setting has been met once
    long allocations = 0;
    {
        // The counter covers 36 blocks, staging of events and changes included. Its scope closes
        // before the EXPECT_EQ, so that googletest's own allocations cannot be counted; that is
        // why the result is copied out first.
        TLTest::AllocationCounter counter;
        for (int n = 4; n < 40; ++n)
            block(n);
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0);
}

TEST_P(EveryClass, StateRoundTripIsBitForBit) {
    auto first = Make();
    TLHost::Instance& a = **first;
    // Every table parameter away from its default, on a step of its own for stepped ones.
    for (const TLHost::ParameterRecord& p : a.parameters()) {
        if (p.id >= 10000)
            continue;
        // Spreads the values over 0 to 1 by id: 0.37 for id 0, 0.66 for id 1, 0.95 for id 2, then
        // 0.24 for id 3 after wrapping.
        double v = std::fmod(0.37 + 0.29 * p.id, 1.0);
        // Moves the value to the nearest step. With a step count of 3, 0.66 becomes round(1.98) /
        // 3 = 2/3. An in-between value could come back rounded and fail the exact comparison.
        if (p.stepCount > 0)
            v = std::round(v * p.stepCount) / p.stepCount;
        a.setParamNormalized(p.id, v);
    }
    // A block with a note and a controller runs first, so the state is taken from a plug-in that
    // has processed and not from one merely constructed.
    StageMidi(a, 0);
    ASSERT_EQ(a.process(kBlock), kResultOk);
    const TLHost::StateResult saved = a.getState();
    ASSERT_EQ(saved.result, kResultOk);
    ASSERT_FALSE(saved.data.empty());
    // Read back from the plug-in and not taken from the formula above, so the second instance is
    // compared with what the first really held. The records are copied too, since the first
    // instance is gone by the time they are used.
    std::vector<std::pair<TLHost::ParameterRecord, double>> values;
    for (const TLHost::ParameterRecord& p : a.parameters())
        if (p.id < 10000)
            values.emplace_back(p, a.getParamNormalized(p.id));
    // As when a project is loaded again: the instance that saved the state is gone, so ids it
    // held (a virtual MIDI destination's) are free for the new one to take back.
    first.reset();

    const auto second = Make();
    TLHost::Instance& b = **second;
    ASSERT_EQ(b.setState(saved.data), kResultOk);
    const TLHost::StateResult again = b.getState();
    ASSERT_EQ(again.result, kResultOk);
    // Compares the saved bytes themselves, which also catches a difference in stored data that no
    // parameter value would show.
    EXPECT_EQ(again.data, saved.data);
    for (const auto& [p, value] : values)
        EXPECT_EQ(b.getParamNormalized(p.id), value) << p.title;
}

// A value on every input for one block: the outputs stay finite, and once the inputs are
// ordinary again the outputs become those of an instance that never saw the value.
TEST_P(EveryClass, NonFiniteAndHugeInputsNeverReachTheOutputs) {
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    // Each class goes through ten runs, five values under two sets of settings. The defaults may
    // leave the inputs unused; the row's settings bring them into play.
    for (const bool withSettings : {false, true}) {
        for (const float bad : values) {
            const std::string what = std::string(withSettings ? "input settings, " : "defaults, ") + "input " +
                                     std::to_string(bad);
            SCOPED_TRACE(what);
            // Two instances get the same settings, notes and inputs, and differ only in block 4.
            // Whatever still separates them at the end therefore comes from the bad value.
            const auto tested = Make();
            const auto reference = Make();
            TLHost::Instance& x = **tested;
            TLHost::Instance& r = **reference;
            if (withSettings) {
                Apply(x, row->inputSettings);
                Apply(r, row->inputSettings);
            }
            constexpr int kSettleBlocks = 190;  // about 2 s at 48 kHz
            // Four ordinary blocks, the bad one, then 193 ordinary ones, about 2 s for lags and
            // filters to settle before the comparison.
            for (int n = 0; n < 8 + kSettleBlocks; ++n) {
                const bool badBlock = n == 4;
                for (TLHost::Instance* i : {&x, &r}) {
                    StageMidi(*i, n);
                    i->fillInputs(0.25f);
                }
                if (badBlock) {
                    x.fillInputs(bad);
                    // Some classes have no audio input, so channel 0 may not exist. They still run
                    // through the test, with nothing bad to receive.
                    if (x.inputChannelCount() > 0)
                        x.inputChannel(0)[0] = 0.25f;  // a bad run that starts inside the block
                }
                ASSERT_EQ(x.process(kBlock), kResultOk);
                ASSERT_EQ(r.process(kBlock), kResultOk);
                // Checked after each block and not just at the end, so a non-finite output in the
                // bad block itself fails even if the plug-in recovers later.
                ExpectFiniteOutputs(x, kBlock, what + ", block " + std::to_string(n));
            }
            // A single-precision lag stops short of its target by up to half an ulp / (1 - coefficient),
            // on the side it came from: 3e-5 relative for the 100 ms lag of the settings above.
            ASSERT_EQ(x.outputChannelCount(), r.outputChannelCount());
            // Only the last block is compared, as the output buffers hold whatever the latest
            // process call wrote.
            for (int32_t c = 0; c < x.outputChannelCount(); ++c)
                for (int32_t i = 0; i < kBlock; ++i) {
                    const float want = r.outputChannel(c)[i];
                    // The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-4
                    // for an expected 0.5, but 1e-3 for an expected 10.
                    ASSERT_NEAR(x.outputChannel(c)[i], want, 1e-4f * std::max(1.0f, std::fabs(want)))
                        << "output channel " << c << " sample " << i << " after the inputs were ordinary again";
                }
        }
    }
}

TEST_P(EveryClass, ZeroLengthAndMissingBufferBlocksAreSurvived) {
    const auto instance = Make();
    TLHost::Instance& plugin = **instance;
    Apply(plugin, row->inputSettings);
    using Missing = TLHost::Instance::MissingBuffers;
    // Six rounds meet each of the three odd kinds of block twice: no samples, null channel
    // pointers and absent bus arrays. An ordinary block follows each one, so a plug-in also has to
    // work on afterwards.
    for (int n = 0; n < 6; ++n) {
        // Staged before the odd block, so notes and controller changes arrive together with zero
        // samples or absent buffers. The note-on of round 0 comes with the zero-length block.
        StageMidi(plugin, n);
        switch (n % 3) {
        case 0: EXPECT_EQ(plugin.process(0), kResultOk); break;
        case 1: EXPECT_EQ(plugin.process(kBlock, Missing::ChannelPointers), kResultOk); break;
        default: EXPECT_EQ(plugin.process(kBlock, Missing::BusArrays), kResultOk); break;
        }
        plugin.fillInputs(0.25f);
        // NaN in the output buffers beforehand makes a channel that the plug-in leaves unwritten
        // fail the finite check, where old samples would pass.
        plugin.fillOutputs(std::numeric_limits<float>::quiet_NaN());
        ASSERT_EQ(plugin.process(kBlock), kResultOk);
        ExpectFiniteOutputs(plugin, kBlock, "the block after, case " + std::to_string(n));
    }
}

// Runs every EveryClass test once per offered index. The lambda builds the readable suffix of the
// test name, so a failure names the class and not its number.
INSTANTIATE_TEST_SUITE_P(Bundle, EveryClass, ::testing::ValuesIn(OfferedClassIndices()),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             const auto module = TLHost::Module::load(TL_BUNDLE_PATH);
                             const TLHost::ClassRecord& c = module->classes().at(static_cast<size_t>(info.param));
                             std::string name;
                             // googletest does not accept spaces or brackets in test names, so
                             // only letters and digits are kept: "TL AC Encoder (6ch)" with "Fx"
                             // becomes TLACEncoder6chFx. The subcategory is needed because names
                             // have to be unique and TL Sync, for one, occurs twice. The cast
                             // matters since isalnum is undefined for negative char values.
                             for (char ch : c.name + c.subCategories)
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     name += ch;
                             return name;
                         });

} // namespace
