// The shared real-time mechanisms of the base: subnormal numbers are flushed while a block is
// processed (and only then), and the settings generation moves exactly when a setting changes.
#include "support/BlockRunner.h"
#include "support/RecordingPlugin.h"

#include "runtime/base/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

namespace {

// A subnormal result computed at run time, so the compiler cannot fold it.
float HalfOf(volatile float x) { return x * 0.5f; }

// Renders half of a subnormal number into every output sample.
class SubnormalPlugin : public TLTest::RecordingPlugin {
public:
    void Render(const float**, float** outs, uint32_t frames) override {
        for (int c = 0; c < NumOutputs(); ++c)
            for (uint32_t i = 0; i < frames; ++i)
                outs[c][i] = HalfOf(tiny);
    }
    volatile float tiny = FLT_MIN;  // the smallest normal number; half of it is subnormal
};

TEST(FlushToZero, SubnormalsAreZeroInsideProcessAndTheCallersModeComesBack) {
    ASSERT_EQ(std::fpclassify(HalfOf(FLT_MIN)), FP_SUBNORMAL);
    auto* plugin = new SubnormalPlugin();
    TLTest::BlockRunner runner(plugin, 64);
    runner.Run(64);
    for (int c = 0; c < 2; ++c)
        for (float v : runner.outBuffers[c])
            EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(std::fpclassify(HalfOf(FLT_MIN)), FP_SUBNORMAL) << "the host thread's mode was not restored";
}

TEST(FlushToZero, ScopeFlushesResultsAndInputsThenRestores) {
    volatile float subnormal = HalfOf(FLT_MIN);
    {
        const QN::ScopedFlushToZero guard;
        EXPECT_EQ(HalfOf(FLT_MIN), 0.0f);                 // results flushed
        EXPECT_EQ(static_cast<float>(subnormal * 4.0f), 0.0f);  // subnormal inputs read as 0
    }
    EXPECT_EQ(std::fpclassify(HalfOf(FLT_MIN)), FP_SUBNORMAL);
}

class SettingsGeneration : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = new TLTest::RecordingPlugin();
        runner = std::make_unique<TLTest::BlockRunner>(plugin, 64);
    }
    TLTest::RecordingPlugin* plugin = nullptr;  // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
};

TEST_F(SettingsGeneration, MovesOnEveryNewValueAndOnlyThen) {
    const uint32_t start = plugin->SettingsGeneration();
    plugin->setParamNormalized(0, 0.75);
    const uint32_t afterChange = plugin->SettingsGeneration();
    EXPECT_NE(afterChange, start);
    plugin->setParamNormalized(0, 0.75);  // the same value again
    plugin->SetParameter(0, plugin->GetParameter(0));
    plugin->setParamNormalized(0, std::nan(""));  // refused
    EXPECT_EQ(plugin->SettingsGeneration(), afterChange);
    plugin->SetParameter(1, 5.0f);
    EXPECT_NE(plugin->SettingsGeneration(), afterChange);
}

TEST_F(SettingsGeneration, MovesWhenTheProcessingSetUpChanges) {
    const uint32_t start = plugin->SettingsGeneration();
    Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 64, 96000.0};
    plugin->setProcessing(false);
    plugin->setActive(false);
    ASSERT_EQ(plugin->setupProcessing(setup), Steinberg::kResultOk);
    plugin->setActive(true);
    plugin->setProcessing(true);
    EXPECT_NE(plugin->SettingsGeneration(), start);
}

TEST_F(SettingsGeneration, BlockProcessingAloneLeavesItAlone) {
    runner->Run(64);
    const uint32_t start = plugin->SettingsGeneration();
    for (int i = 0; i < 4; ++i)
        runner->Run(64);
    EXPECT_EQ(plugin->SettingsGeneration(), start);
}

} // namespace
