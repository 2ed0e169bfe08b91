// The bundle as a host sees it: the factory's classes, the DC instance's parameters, displays
// and outputs, all through the test host.
#include "host/Module.h"
#include "host/ScopedInstance.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The class count is only bounded from below, so further classes may follow this one, but none may
// come before it.
TEST(Bundle, FactoryListsTheBuiltClassesWithTheirIdentifiers) {
    auto module = TLHost::Module::load(TL_BUNDLE_PATH);
    const auto& classes = module->classes();
    ASSERT_GE(classes.size(), 1u);
    const TLHost::ClassRecord& dc = classes[0];
    EXPECT_EQ(dc.name, "TL DC");
    EXPECT_EQ(dc.subCategories, "Fx");
    EXPECT_EQ(dc.category, "Audio Module Class");
    EXPECT_EQ(dc.version, "2.7.2");
    EXPECT_EQ(dc.sdkVersion, "VST 3.6.6");
    EXPECT_EQ(dc.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(dc.classFlags, 0u);
    const std::array<uint8_t, 16> bytes = {0x2A, 0xF8, 0xA2, 0xFA, 0xD1, 0x82, 0x42, 0xC3,
                                           0x8E, 0x37, 0x09, 0x45, 0xC9, 0x30, 0xE4, 0x9C};
    // Hosts keep this identifier in saved projects to find the class again, so all sixteen bytes
    // must match in order.
    EXPECT_EQ(dc.cid, bytes);
    EXPECT_EQ(module->factoryInfo().flags, PFactoryInfo::kUnicode);
}

TEST(Bundle, SecondFactoryCallReturnsTheSameFactoryWithAReference) {
    auto module = TLHost::Module::load(TL_BUNDLE_PATH);
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(module->symbol("GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, module->factory());
    EXPECT_EQ(again->countClasses(), static_cast<int32>(module->classes().size()));
    EXPECT_EQ(again->addRef(), 3u);  // the module's, ours, this one
    // The two releases undo the explicit addRef and the reference handed out by getFactory,
    // leaving only the module's own.
    again->release();
    again->release();
}

TEST(Bundle, DCParametersAsTheHostSeesThem) {
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    // Indices 0 to 12 are the plug-in's own parameters, and the other 130 stand for MIDI
    // controllers with ids from 10000 upward. The last index, 142, therefore has id 10000 + (142 -
    // 13) = 10129.
    ASSERT_EQ(dc->parameterCount(), 13 + 130);
    struct Case {
        int32_t index;
        ParamID id;
        const char* title;
        const char* units;
        int32_t steps;
        double defaultNormalized;
        int32_t flags;
    };
    const Case cases[] = {
        {0, 0, "Output Positive L", "", 0, 0.0, ParameterInfo::kCanAutomate},
        {1, 1, "Output Symmetric L", "", 0, 0.5, ParameterInfo::kCanAutomate},
        {2, 2, "Multiplier L", "", 0, 0.75, ParameterInfo::kCanAutomate},
        {10, 10, "OSC Port Offset", "", 100, 0.0, ParameterInfo::kCanAutomate},
        {12, 12, "Smoothing R", "ms", 0, 0.5, ParameterInfo::kCanAutomate},
        {13, 10000, "Pitch Bend", "", 0, 0.5, 0},
        {14, 10001, "Aftertouch", "", 0, 0.5, 0},
        {15, 10002, "CC0", "", 0, 0.0, 0},
        {142, 10129, "CC127", "", 0, 0.0, 0},
    };
    for (const Case& c : cases) {
        const TLHost::ParameterRecord p = dc->parameterInfo(c.index);
        EXPECT_EQ(p.id, c.id) << c.title;
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.units, c.units) << c.title;
        EXPECT_EQ(p.stepCount, c.steps) << c.title;
        EXPECT_DOUBLE_EQ(p.defaultNormalized, c.defaultNormalized) << c.title;
        EXPECT_EQ(p.flags, c.flags) << c.title;
    }
    // Starts at a value other than the expected id, so a call that succeeds without writing is
    // noticed. CC0 has id 10002, so controller 7 gives 10002 + 7 = 10009.
    ParamID mapped = 0;
    EXPECT_TRUE(dc->midiControllerAssignment(0, 3, 7, mapped));
    EXPECT_EQ(mapped, 10009u);
}

TEST(Bundle, DCDisplayStrings) {
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    struct Case {
        ParamID id;
        double normalized;
        const char* text;
    };
    // The text shows the plain value, not the normalized one. Id 12 runs from -500 to 500, so 0.25
    // gives -500 + 0.25 x 1000 = -250. On id 11 the middle of that range, zero, reads Off.
    const Case cases[] = {
        {0, 0.5, "0.500"}, {1, 0.0, "-1.000"}, {2, 1.0, "2.000"}, {10, 0.0, "Off"}, {10, 1.0, "100"},
        {11, 0.5, "Off"},  {11, 1.0, "500.0"}, {12, 0.25, "-250.0"},
    };
    for (const Case& c : cases) {
        std::string text;
        ASSERT_EQ(dc->paramStringByValue(c.id, c.normalized, text), kResultOk);
        EXPECT_EQ(text, c.text) << c.id;
    }
    std::string text;
    // 13 is a valid index but not an id, since ids jump from 12 to 10000.
    EXPECT_EQ(dc->paramStringByValue(13, 0.5, text), kResultFalse);
    double normalized = 0;
    // Parsing runs the mapping backwards: -1 in the range -2..2 is (-1 + 2) / 4 = 0.25.
    EXPECT_EQ(dc->paramValueByString(2, "-1", normalized), kResultOk);
    EXPECT_DOUBLE_EQ(normalized, 0.25);
    EXPECT_EQ(dc->paramValueByString(2, "loud", normalized), kResultFalse);
}

// The outputs of one 512-sample block whose parameters change at a note-like offset: the
// table values are read at block rate, so the whole block carries the new level.
TEST(Bundle, DCOutputsFollowTheirParameters) {
    struct Case {
        double positiveL, symmetricL, multiplierL, addR, multiplyL;
        float inputL, inputR;
        float expectedL, expectedR;
    };
    // Normalized values: Symmetric -1..1 and Multiplier -2..2 map 0.5 to 0.
    const Case cases[] = {
        {0.0, 0.5, 0.75, 0.0, 0.0, 0.7f, 0.7f, 0.0f, 0.0f},       // defaults
        {1.0, 0.0, 0.75, 0.0, 0.0, 0.3f, 0.3f, 0.0f, 0.0f},       // positive 1 + symmetric -1
        {0.5, 0.5, 0.0, 0.0, 1.0, 0.25f, 0.0f, -0.25f, 0.0f},     // 0.5 x -2 as gain on 0.25
        {0.0, 0.5, 0.75, 1.0, 0.0, 0.0f, 0.6f, 0.0f, 0.6f},       // input added on R
    };
    for (const Case& c : cases) {
        // A new instance per row keeps the parameter values of one case out of the next.
        TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
        for (int32_t i = 0; i < 512; ++i) {
            dc->inputChannel(0)[i] = c.inputL;
            dc->inputChannel(1)[i] = c.inputR;
        }
        auto& changes = dc->inputParameterChanges();
        changes.addPoint(0, 100, c.positiveL);
        changes.addPoint(1, 100, c.symmetricL);
        changes.addPoint(2, 100, c.multiplierL);
        changes.addPoint(4, 100, c.multiplyL);
        changes.addPoint(8, 100, c.addR);
        dc->inputEvents().addNoteOn(100, 0, 60, 0.8f);
        ASSERT_EQ(dc->process(512), kResultOk);
        // Samples 0 to 99 lie before the change points and must already carry the new level. In
        // the third row that level is (0.5 + 0) x -2 = -1, and with multiplyL on it scales the
        // input: 0.25 x -1 = -0.25.
        for (int32_t i = 0; i < 512; ++i) {
            ASSERT_NEAR(dc->outputChannel(0)[i], c.expectedL, 1e-6) << i;
            ASSERT_NEAR(dc->outputChannel(1)[i], c.expectedR, 1e-6) << i;
        }
    }
}

TEST(Bundle, DCSmoothingRampsAcrossBlocks) {
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    dc->setParamNormalized(0, 1.0);   // level 1
    dc->setParamNormalized(11, 0.51); // 10 ms: 480 samples per swing of 2 at 48 kHz
    // Worked out in single precision because the rounding of 0.51 carries into the step, and the
    // comparison below allows only a few units in the last place.
    const float ms = (500.0f - -500.0f) * 0.51f + -500.0f;
    const float step = 2.0f / (ms * (48000.0f * 0.001f));
    float reference = 0.0f;
    // At about 2 / 480 per sample, going from 0 to 1 takes about 240 samples, so the ramp crosses
    // the block border and arrives inside the second block.
    for (int block = 0; block < 2; ++block) {
        ASSERT_EQ(dc->process(128), kResultOk);
        for (int32_t i = 0; i < 128; ++i) {
            // Lands exactly on 1 once less than a full step remains, so the sum cannot overshoot.
            // The reference runs on between blocks without a reset.
            reference = 1.0f - reference >= step ? reference + step : 1.0f;
            ASSERT_FLOAT_EQ(dc->outputChannel(0)[i], reference) << block << ":" << i;
        }
    }
}

} // namespace
