// The audio road still allocates nothing when a script callback that allocates nothing runs
// for every controller: every heap allocation on the processing thread is counted.
#include "host/ScopedInstance.h"
#include "runtime/base/HiddenMidiParameters.h"
#include "support/AllocationCounter.h"
#include "support/ScriptedPlugin.h"

#include <gtest/gtest.h>

namespace {

TEST(LuaAudioAllocation, ScriptCallbacksOnTheAudioRoadAllocateNothing) {
    TLTest::ScriptFolder folder("Tidelock DC");
    folder.Write("x.lua", R"(
        calls = 0
        requestAllCC(function(channel, controller, value)
            calls = calls + 1
            setParameter(0, value / 127)
        end)
        requestAllNoteOn(function(channel, note, velocity) setGUIBoolValue(1, velocity > 64) end)
    )");
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    auto block = [&](int n) {
        auto& changes = dc->inputParameterChanges();
        for (Steinberg::Vst::ParamID id = kFirstCCParameterID; id < kFirstCCParameterID + 128; ++id)
            changes.addPoint(id, (n * 7 + static_cast<int>(id)) % 512, ((n + static_cast<int>(id)) % 128) / 127.0);
        for (int i = 0; i < 32; ++i)
            dc->inputEvents().addNoteOn(i * 11, 0, static_cast<int16_t>(i), 0.9f);
        ASSERT_EQ(dc->process(512), Steinberg::kResultOk);
    };
    block(0);  // warm-up: the state's stacks reach their working size
    long allocations = 0;
    {
        TLTest::AllocationCounter counter;
        for (int n = 1; n <= 50; ++n)
            block(n);
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0);
    // The callbacks did run: a controller at full scale sets parameter 0 to its maximum.
    dc->inputParameterChanges().addPoint(kFirstCCParameterID + 5, 0, 1.0);
    ASSERT_EQ(dc->process(64), Steinberg::kResultOk);
    EXPECT_EQ(dc->getParamNormalized(0), 1.0);
}

} // namespace
