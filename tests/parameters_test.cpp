// The AudioUnit-style parameter layer: conversions, displays, typed values and bus arrangements.
#include "runtime/au/CAAUParameter.h"
#include "runtime/au/ParameterText.h"
#include "support/RecordingPlugin.h"

#include "host/HostContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Stops at the terminator or after 128 units, so a completely filled String128 is still read
// within bounds. Each unit is cut to one char, which keeps ASCII text intact but not wider
// characters.
std::string Narrow(const String128 text) {
    std::string result;
    for (int i = 0; i < 128 && text[i]; ++i)
        result += static_cast<char>(text[i]);
    return result;
}

// Copies at most 127 units, so the terminator always fits at index 127 or below. Units after the
// terminator are left as they were, which lets callers pass an uninitialised String128.
void Widen(const std::string& text, String128 out) {
    size_t i = 0;
    for (; i < text.size() && i < 127; ++i)
        out[i] = static_cast<TChar>(text[i]);
    out[i] = 0;
}

// GoogleTest builds a new fixture for each test, so values set in one test never reach another.
// The host is a member and is destroyed only after TearDown, so it outlives the plug-in that was
// initialized with it.
class ParametersTest : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = new TLTest::RecordingPlugin();
        ASSERT_EQ(plugin->initialize(&host), kResultOk);
    }
    // Runs even when the assertion in SetUp fails. The plug-in is reference counted: release()
    // gives up the reference that came with new, and terminate() has to come before it.
    void TearDown() override {
        plugin->terminate();
        plugin->release();
    }
    // Uses EXPECT because GoogleTest's ASSERT macros need a function returning void. The buffer
    // starts zeroed, so a failed call that writes nothing gives an empty string.
    std::string Display(ParamID id, double normalized) {
        String128 text{};
        EXPECT_EQ(plugin->getParamStringByValue(id, normalized, text), kResultOk);
        return Narrow(text);
    }
    CAAUParameter Param(long id) { return CAAUParameter(plugin, id); }

    TLHost::HostContext host;
    TLTest::RecordingPlugin* plugin = nullptr;
};

TEST_F(ParametersTest, ConversionsFollowTheUnit) {
    struct Case {
        long id;
        float normalized;
        float plain;
    };
    // Hertz 0.05..20 is logarithmic around 1 Hz; Indexed 1..16 rounds to the nearest step.
    const Case cases[] = {{1, 0.5f, 1.0f}, {2, 0.5f, 9.0f}, {2, 0.0f, 1.0f}, {2, 1.0f, 16.0f}, {0, 0.25f, -0.5f}};
    // Worked out for the table: id 1 gives 0.05 * 400^0.5 = 1 Hz, id 2 gives 1 + 0.5 * 15 = 8.5,
    // which rounds up to 9, and id 0 gives -1 + 0.25 * 2 = -0.5.
    for (const Case& c : cases) {
        CAAUParameter p = Param(c.id);
        EXPECT_NEAR(AUParameterValueFromLinear(c.normalized, &p), c.plain, 1e-5) << "id " << c.id;
    }
    CAAUParameter hertz = Param(1);
    // The position of 1 Hz is log(1 / 0.05) / log(20 / 0.05), that is log 20 / log 400 = 0.5, the
    // inverse of the first case above.
    EXPECT_NEAR(AUParameterValueToLinear(1.0f, &hertz), std::log2(20.0) / std::log2(400.0), 1e-6);
    CAAUParameter generic = Param(0);
    EXPECT_FLOAT_EQ(AUParameterValueToLinear(0.5f, &generic), 0.75f);
}

// Hosts that show or automate plain values convert through the edit controller: the plain value
// is the table's own (Indexed 0..2 "Mode" plain 1 is "Square"), and plain values from outside are
// held to the range first.
TEST_F(ParametersTest, HostsConvertPlainValuesInTheTablesUnits) {
    struct Case {
        ParamID id;
        double plain;
        double normalized;
    };
    // Each pair is checked in both directions. For id 6, 250 in -500..500 is 750 / 1000 = 0.75.
    // The way back has the wider tolerance because it is measured in plain units, where a range
    // can span 1000.
    const Case roundTrips[] = {
        {0, -0.5, 0.25}, {1, 1.0, std::log2(20.0) / std::log2(400.0)}, {2, 16.0, 1.0}, {3, 1.0, 1.0},
        {4, 1.0, 0.5},   {6, 250.0, 0.75},
    };
    for (const Case& c : roundTrips) {
        EXPECT_NEAR(plugin->plainParamToNormalized(c.id, c.plain), c.normalized, 1e-6) << "id " << c.id;
        EXPECT_NEAR(plugin->normalizedParamToPlain(c.id, c.normalized), c.plain, 1e-4) << "id " << c.id;
    }
    // The limit has to come before the curve: 0 and -1 Hz have no usable logarithm, so they must
    // become 0.05 Hz, position 0, first. NaN on id 0 ends at 0.5, which is plain 0.
    const Case heldToTheRange[] = {
        {4, 7.0, 1.0}, {0, -3.0, 0.0}, {1, 0.0, 0.0}, {1, -1.0, 0.0}, {2, 1e30, 1.0}, {0, NAN, 0.5},
    };
    for (const Case& c : heldToTheRange)
        EXPECT_NEAR(plugin->plainParamToNormalized(c.id, c.plain), c.normalized, 1e-6) << "id " << c.id;
    // Normalized input is limited too: 3.0 counts as 1.0, the top of 0..2, and NaN gives the
    // bottom.
    EXPECT_NEAR(plugin->normalizedParamToPlain(4, 3.0), 2.0, 1e-6);
    EXPECT_NEAR(plugin->normalizedParamToPlain(4, NAN), 0.0, 1e-6);
}

TEST_F(ParametersTest, BooleanKeepsItsNormalizedValueAndShowsOn) {
    // A switch stores 0.3 unrounded, unlike an Indexed parameter, which snaps to a step. Only the
    // display reduces it to two states, and 0.3 already reads as on although it is below one half.
    plugin->setParamNormalized(3, 0.3);
    EXPECT_FLOAT_EQ(plugin->GetParameter(3), 0.3f);
    EXPECT_EQ(Display(3, 0.3), "On");
    EXPECT_EQ(Display(3, 0.0), "Off");
}

TEST_F(ParametersTest, DisplayStrings) {
    struct Case {
        ParamID id;
        double normalized;
        const char* text;
    };
    const Case cases[] = {
        {0, 0.25, "-0.500"},     // Generic -1..1 at -0.5
        {6, 0.6234912, "123.5"}, // ms -500..500 at 123.456
        {2, 0.5, "9"},           // Indexed without names: the integer
        {4, 0.5, "Square"},      // Indexed with value names
        {5, 0.0, "Off"},         // the plug-in's own text
        {5, 0.01, "1"},          // the plug-in answers without text: the integer
    };
    // For id 6, 0.6234912 * 1000 - 500 = 123.4912, shown with one decimal as 123.5.
    for (const Case& c : cases)
        EXPECT_EQ(Display(c.id, c.normalized), c.text) << "id " << c.id;
    String128 text{};
    // Table ids start at 0, so the count itself is the first id past the table and must be
    // refused.
    EXPECT_EQ(plugin->getParamStringByValue(TLTest::kRecordingParameterCount, 0.5, text), kResultFalse);
}

TEST(ParameterNumberText, PrecisionFollowsMagnitude) {
    struct Case {
        float value;
        const char* text;
    };
    // The samples lose decimals as they grow: three for 9.9994, two for 42.126, one for 123.456
    // and none for 5000. The sign does not matter, and zero gets three.
    const Case cases[] = {{-0.5f, "-0.500"}, {123.456f, "123.5"}, {5000.0f, "5000"}, {9.9994f, "9.999"},
                          {42.126f, "42.13"}, {0.0f, "0.000"}};
    for (const Case& c : cases) {
        char text[kParameterTextSize];
        QN::FormatParameterNumber(c.value, text, sizeof(text));
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(ParametersTest, TypedValuesBecomeNormalizedValues) {
    struct Case {
        ParamID id;
        const char* text;
        double normalized;
    };
    // Spaces around a number, the parameter's own unit after it and a different letter case in
    // "off" are all accepted. "8.6" on 1..16 rounds to 9 first, which gives (9 - 1) / 15.
    const Case cases[] = {
        {0, "0.5", 0.75},    {0, " -1 ", 0.0},  {0, "7", 1.0},         // limited to the range
        {6, "250 ms", 0.75}, {1, "1", std::log2(20.0) / std::log2(400.0)},
        {3, "On", 1.0},      {3, "off", 0.0},   {4, "Saw", 1.0},       {2, "8.6", 8.0 / 15.0},
    };
    for (const Case& c : cases) {
        String128 text;
        Widen(c.text, text);
        // Starts outside 0..1, so an output that was never written cannot match an expected value.
        ParamValue normalized = -1;
        EXPECT_EQ(plugin->getParamValueByString(c.id, text, normalized), kResultOk) << c.text;
        EXPECT_NEAR(normalized, c.normalized, 1e-6) << c.text;
    }
}

// Indexed parameters with value names, one starting at 0 and two above it. The display of
// plain value v is name v, so a name whose index is no value of the parameter is never shown.
const QndlParamInfo kNamedTable[] = {
    {"Wave", kAudioUnitParameterUnit_Indexed, 0, 2, 0},
    {"Choice", kAudioUnitParameterUnit_Indexed, 1, 3, 1},
    {"Bank", kAudioUnitParameterUnit_Indexed, 2, 6, 2},
    {"OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
};
const char* const kWaveNames[] = {"Sine", "Square", "Saw"};
// The parameter runs from 1 to 3, so "Zero" and "Four" have indexes that it never takes.
const char* const kChoiceNames[] = {"Zero", "One", "Two", "Three", "Four"};
// The range starts at 2, so "A" and "B" are never shown, while "C" belongs to 2 and "D" to 3.
const char* const kBankNames[] = {"A", "B", "C", "D"};  // 5 and 6 have no name
// Indexed by parameter id, so the order must follow kNamedTable. The fourth row has no entry here,
// which is why GetParameterValueStrings refuses ids from 3 up.
const QN::ValueStrings kNamedStrings[] = {QN::MakeValueStrings(kWaveNames), QN::MakeValueStrings(kChoiceNames),
                                          QN::MakeValueStrings(kBankNames)};

// A plug-in whose display text can come only from the value names or the number, because it
// supplies no text of its own.
class NamedPlugin : public QndlTidelockBase {
public:
    // The 4 matches the rows of kNamedTable and must change with them. initialize() runs in the
    // constructor body, when the base is complete and virtual calls already reach the overrides
    // below.
    NamedPlugin() : QndlTidelockBase(0, 2, false, 3, 0, nullptr, 4, kNamedTable, -1) { initialize(); }
    using QndlTidelockBase::initialize;
    OSStatus GetParameterValueStrings(uint32_t, uint32_t id, const QN::ValueStrings** out) override {
        if (id >= 3)
            return kAudioUnitErr_InvalidParameter;
        // A null out is allowed and still reports whether the id has names. The caller receives a
        // pointer into the static array and must not free it.
        if (out)
            *out = &kNamedStrings[id];
        return kAudioNoError;
    }
    uint32_t GetParameterInfoFlags(uint32_t) const override { return 0; }
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue&) override { return false; }
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Named Test"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_named.lua"; }
};

// Every value name typed reads back as the same name; one that no value shows is refused.
TEST(ParameterValueNames, TypedNamesReadBackAsThemselves) {
    TLHost::HostContext host;
    auto* plugin = new NamedPlugin();
    ASSERT_EQ(plugin->initialize(&host), kResultOk);
    for (ParamID id = 0; id < 3; ++id) {
        const QndlParamInfo& info = kNamedTable[id];
        const QN::ValueStrings& names = kNamedStrings[id];
        for (uint32_t i = 0; i < names.count; ++i) {
            SCOPED_TRACE(::testing::Message() << info.name << " \"" << names.names[i] << "\"");
            String128 text;
            Widen(names.names[i], text);
            // An arbitrary start value that shows whether a refused name left the output alone.
            ParamValue normalized = 0.42;
            // A name's index is its plain value, so it counts as shown only inside min..max. For
            // "Choice" that leaves indexes 1 to 3.
            const bool shown = static_cast<float>(i) >= info.min && static_cast<float>(i) <= info.max;
            if (!shown) {
                EXPECT_EQ(plugin->getParamValueByString(id, text, normalized), kResultFalse);
                EXPECT_EQ(normalized, 0.42);
                continue;
            }
            ASSERT_EQ(plugin->getParamValueByString(id, text, normalized), kResultOk);
            // "Two" of "Choice" has index 2, so it becomes (2 - 1) / (3 - 1) = 0.5.
            EXPECT_NEAR(normalized, (i - info.min) / (info.max - info.min), 1e-9);
            String128 display{};
            ASSERT_EQ(plugin->getParamStringByValue(id, normalized, display), kResultOk);
            EXPECT_EQ(Narrow(display), names.names[i]);
        }
    }
    // Values without a name show, and are typed as, their number.
    String128 text;
    // In 2..6, 5 becomes (5 - 2) / 4 = 0.75. On the way back, index 5 lies past the last name, so
    // the number is shown.
    Widen("5", text);
    ParamValue normalized = 0;
    ASSERT_EQ(plugin->getParamValueByString(2, text, normalized), kResultOk);
    String128 display{};
    ASSERT_EQ(plugin->getParamStringByValue(2, normalized, display), kResultOk);
    EXPECT_EQ(Narrow(display), "5");
    plugin->terminate();
    plugin->release();
}

TEST_F(ParametersTest, UnreadableTextIsRefusedAndChangesNothing) {
    // "1.5 volts" starts with a valid number, but the rest makes the whole text unreadable. "nan"
    // and "inf" are listed because C's strtod would accept them as numbers.
    for (const char* bad : {"", "abc", "1.5 volts", "nan", "inf"}) {
        String128 text;
        Widen(bad, text);
        ParamValue normalized = 0.42;
        EXPECT_EQ(plugin->getParamValueByString(0, text, normalized), kResultFalse) << bad;
        EXPECT_EQ(normalized, 0.42) << bad;
    }
}

TEST_F(ParametersTest, NonFiniteValuesAreIgnored) {
    plugin->SetParameter(0, 0.5f);
    plugin->SetParameter(0, NAN);
    // Infinity is dropped, not limited to the maximum: the value stays at 0.5 and does not become
    // 1.
    plugin->SetParameter(0, INFINITY);
    EXPECT_FLOAT_EQ(plugin->GetParameter(0), 0.5f);
    EXPECT_EQ(plugin->setParamNormalized(0, NAN), kResultFalse);
    EXPECT_FLOAT_EQ(plugin->GetParameter(0), 0.5f);
}

TEST_F(ParametersTest, RegistersTableAndHiddenParameters) {
    // The 130 hidden parameters are pitch bend, aftertouch and the 128 controllers, and they
    // follow the table's own.
    ASSERT_EQ(plugin->getParameterCount(), TLTest::kRecordingParameterCount + 130);
    struct Case {
        int32 index;
        const char* title;
        const char* units;
        int32 steps;
        int32 flags;
    };
    const Case cases[] = {
        {1, "Rate", "Hz", 0, ParameterInfo::kCanAutomate},
        {2, "Steps", "", 15, ParameterInfo::kCanAutomate},
        {3, "Switch", "", 1, ParameterInfo::kCanAutomate},
        {4, "Mode", "", 2, ParameterInfo::kCanAutomate | ParameterInfo::kIsList},
        {6, "Time", "ms", 0, ParameterInfo::kCanAutomate},
        {7, "Pitch Bend", "", 0, 0},
        {8, "Aftertouch", "", 0, 0},
        {9, "CC0", "", 0, 0},
        {136, "CC127", "", 0, 0},
    };
    // stepCount is one less than the number of values, so 1..16 has 15 steps. "Mode" is a list
    // because its values have names, while "Steps" is Indexed without them. The hidden parameters
    // carry no flags, so hosts are not offered them for automation.
    for (const Case& c : cases) {
        ParameterInfo info{};
        ASSERT_EQ(plugin->getParameterInfo(c.index, info), kResultOk);
        EXPECT_EQ(Narrow(info.title), c.title);
        EXPECT_EQ(Narrow(info.units), c.units) << c.title;
        EXPECT_EQ(info.stepCount, c.steps) << c.title;
        EXPECT_EQ(info.flags, c.flags) << c.title;
    }
    ParameterInfo bend{};
    plugin->getParameterInfo(7, bend);
    // Index and id differ for hidden parameters: index 7 carries id 10000. Its default of 0.5 is
    // the bend's centre.
    EXPECT_EQ(bend.id, 10000u);
    EXPECT_EQ(bend.defaultNormalizedValue, 0.5);
    ParameterInfo rate{};
    plugin->getParameterInfo(1, rate);
    EXPECT_NEAR(rate.defaultNormalizedValue, std::log2(20.0) / std::log2(400.0), 1e-6);
}

TEST_F(ParametersTest, ParametersLiveFromInitializeUntilDestruction) {
    plugin->setParamNormalized(0, 0.25);
    // Hidden controller ids start at 10002, so this is controller 7.
    plugin->setParamNormalized(10002 + 7, 0.5);
    ASSERT_EQ(plugin->terminate(), kResultOk);
    // Read between terminate() and the second initialize(): normalized 0.25 on -1..1 is still
    // -0.5.
    EXPECT_FLOAT_EQ(plugin->GetParameter(0), -0.5f);
    EXPECT_EQ(plugin->getParamNormalized(10002 + 7), 0.5);
    ASSERT_EQ(plugin->initialize(&host), kResultOk);
    // The second initialize() must neither register the parameters again nor reset them, so the
    // count and the value stay the same.
    EXPECT_EQ(plugin->getParameterCount(), TLTest::kRecordingParameterCount + 130);
    EXPECT_EQ(plugin->getParamNormalized(0), 0.25);
    ParamID id = 0;
    EXPECT_EQ(plugin->getMidiControllerAssignment(0, 0, 7, id), kResultTrue);
}

TEST_F(ParametersTest, BusArrangementsAreAcceptedOnlyForTheDeclaredCounts) {
    SpeakerArrangement stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono;
    SpeakerArrangement twoStereo[2] = {stereo, stereo};
    // The plug-in takes one stereo input and one stereo output. A wrong bus count is refused, and
    // so is a mono input.
    EXPECT_EQ(plugin->setBusArrangements(twoStereo, 2, &stereo, 1), kResultFalse);
    EXPECT_EQ(plugin->setBusArrangements(&mono, 1, &stereo, 1), kResultFalse);
    SpeakerArrangement arrangement = 0;
    // Reads the input back after both refusals to show that neither changed it.
    plugin->getBusArrangement(kInput, 0, arrangement);
    EXPECT_EQ(arrangement, stereo);
    EXPECT_EQ(plugin->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
}

TEST_F(ParametersTest, NoViewForOtherNames) {
    EXPECT_EQ(plugin->createView("other"), nullptr);
}

TEST_F(ParametersTest, MidiControllersMapToHiddenParameters) {
    struct Case {
        int32 bus;
        int16 number;
        tresult result;
        ParamID id;
    };
    // Controller n maps to 10002 + n, so 127 gives 10129. The two special numbers run the other
    // way: 128, aftertouch, gives 10001 and 129, pitch bend, gives 10000. Numbers outside 0..129
    // and buses other than 0 are refused.
    const Case cases[] = {{0, 0, kResultTrue, 10002}, {0, 127, kResultTrue, 10129}, {0, 128, kResultTrue, 10001},
                          {0, 129, kResultTrue, 10000}, {0, 130, kResultFalse, 0}, {1, 7, kResultFalse, 0},
                          {0, -1, kResultFalse, 0}};
    for (const Case& c : cases) {
        // The first and last MIDI channels must give the same id, as the hidden parameters are
        // shared between channels.
        for (int16 channel : {int16(0), int16(15)}) {
            ParamID id = 0;
            EXPECT_EQ(plugin->getMidiControllerAssignment(c.bus, channel, c.number, id), c.result);
            // The id is compared only on success, so the test sets no rule for its value after a
            // refusal.
            if (c.result == kResultTrue) {
                EXPECT_EQ(id, c.id);
            }
        }
    }
}

} // namespace
