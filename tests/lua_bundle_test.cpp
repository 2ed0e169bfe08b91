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

} // namespace
