// The audio road allocates nothing: every heap allocation made on the processing thread while
// the bundle's DC instance processes dense blocks is counted, and there must be none.
#include "host/ScopedInstance.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace {

TEST(AudioAllocation, DCProcessAllocatesNothing) {
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    dc->setParamNormalized(11, 0.6);
    dc->setParamNormalized(12, 0.3);
    auto block = [&](int n) {
        auto& events = dc->inputEvents();
        auto& changes = dc->inputParameterChanges();
        for (int i = 0; i < 64; ++i)
            events.addNoteOn(i * 7, static_cast<int16_t>(i % 16), static_cast<int16_t>(i % 128), 0.7f);
        const uint8_t sysEx[] = {0xF0, 0x7D, 0x10, 0x20, 0xF7};
        events.addSysEx(3, sysEx, sizeof(sysEx));
        for (Steinberg::Vst::ParamID id = 10000; id < 10130; ++id)
            changes.addPoint(id, (n * 13 + static_cast<int>(id)) % 512, 0.5);
        changes.addPoint(0, 17, (n % 10) / 10.0);
        ASSERT_EQ(dc->process(512), Steinberg::kResultOk);
    };
    block(0);  // warm-up
    long allocations = 0;
    {
        TLTest::AllocationCounter counter;
        for (int n = 1; n <= 50; ++n)
            block(n);
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0);
}

} // namespace
