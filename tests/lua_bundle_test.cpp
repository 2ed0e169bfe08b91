// MIDI scripts in the shipped bundle, loaded as a DAW loads it: a user script in the DC's
// Scripts folder reacts to a controller that the host sends as a hidden parameter.
#include "host/ScopedInstance.h"
#include "runtime/base/HiddenMidiParameters.h"
#include "support/ScriptedPlugin.h"

#include <gtest/gtest.h>

namespace {

TEST(LuaBundle, UserScriptSetsADCParameterFromAController) {
    TLTest::ScriptFolder folder("Tidelock DC");
    folder.Write("x.lua", R"(
        requestCC(20, function(channel, controller, value)
            setParameter('Output Positive L', value / 127)
        end)
    )");
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    dc->fillInputs(0.0f);
    // The script sets the parameter during this block; the DC reads its parameters at the
    // start of each block, so the level shows from the next block on.
    dc->inputParameterChanges().addPoint(kFirstCCParameterID + 20, 100, 1.0);
    ASSERT_EQ(dc->process(256), Steinberg::kResultOk);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(dc->outputChannel(0)[i], 0.0f) << i;
    EXPECT_EQ(dc->getParamNormalized(0), 1.0);
    ASSERT_EQ(dc->process(256), Steinberg::kResultOk);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(dc->outputChannel(0)[i], 1.0f) << i;
}

// Start-up scripts run once the instance is in the registry, so they reach it by its OSC index
// (the DC's "OSC Port Offset" starts at 0).
TEST(LuaBundle, StartUpScriptReachesItsOwnInstanceByOSCIndex) {
    TLTest::ScriptFolder folder("Tidelock DC");
    folder.Write("x.lua", R"(
        setOthersParameter(0, 'Output Positive L', 0.5)
        seen = getOthersParameter(0, 'Output Positive L')
        setParameter('Output Positive R', seen)
    )");
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    EXPECT_EQ(dc->getParamNormalized(0), 0.5);
    // "Output Positive R" is parameter 5, with the same range 0..1.
    EXPECT_EQ(dc->getParamNormalized(5), 0.5);
}

} // namespace
