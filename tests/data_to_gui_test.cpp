// The data-to-GUI block: its layout is fixed (displays and scripts of every plug-in depend on
// it) and it reads 0 everywhere until the audio code writes to it.
#include "runtime/base/DataToGui.h"
#include "plugins/DC/QndlTidelockDC.h"
#include "runtime/registry/QndlInstanceTracker.h"
#include "support/ScriptedPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <thread>
#include <type_traits>

namespace {

using QN::DataToGui;

// Pinned offsets (bytes) of every field on x86_64.
static_assert(offsetof(DataToGui, calibrationMarker) == 0);
static_assert(offsetof(DataToGui, envelopeMarkers) == 8);
static_assert(offsetof(DataToGui, expanderBytes) == 32);
static_assert(offsetof(DataToGui, markerX) == 40);
static_assert(offsetof(DataToGui, markerY) == 48);
static_assert(offsetof(DataToGui, lfoReferencePhase) == 56);
static_assert(offsetof(DataToGui, lfoFrequency) == 72);
static_assert(offsetof(DataToGui, quantizerLastNote) == 88);
static_assert(offsetof(DataToGui, stepPlayhead) == 96);
static_assert(offsetof(DataToGui, followerFrequency) == 104);
static_assert(offsetof(DataToGui, followerEnvelope) == 108);
static_assert(offsetof(DataToGui, followerEnvelopeOutput) == 112);
static_assert(offsetof(DataToGui, followerNoPitch) == 116);
static_assert(offsetof(DataToGui, followerPitchValue) == 120);
static_assert(offsetof(DataToGui, followerOutputValue) == 124);
static_assert(offsetof(DataToGui, registerBits) == 128);
static_assert(offsetof(DataToGui, guiBoolValues) == 144);
static_assert(sizeof(DataToGui) == 152);
static_assert(std::is_standard_layout<DataToGui>::value);
// The script indicators are written and read on different threads.
static_assert(std::is_same<std::remove_extent_t<decltype(DataToGui::guiBoolValues)>, std::atomic<uint8_t>>::value);

TEST(DataToGui, EveryFieldReadsZeroBeforeTheFirstBlock) {
    auto* dc = new QndlTidelockDC::QndlTidelock();
    const DataToGui* block = dc->GetDataToGui();
    unsigned char zeros[sizeof(DataToGui)] = {};
    EXPECT_EQ(std::memcmp(block, zeros, sizeof(DataToGui)), 0);
    EXPECT_EQ(block->quantizerLastNote[0], 0);
    dc->release();
}

// One thread sets the indicators through the script helper (as /exec does on the OSC task) while
// another reads them through the registry (as getOthersGUIBoolValue does on the audio thread).
TEST(DataToGui, IndicatorsWrittenAndReadOnTwoThreads) {
    TLTest::ScriptedPlugin* plugin = TLTest::ScriptedPlugin::Make();
    constexpr int kRounds = 20000;
    const auto pattern = [](int round, int id) { return (round + id) % 3 == 0 ? 1 : 0; };
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int round = 0; round < kRounds; ++round)
            for (int id = 0; id < 8; ++id)
                plugin->Lua().setGUIBoolValue(id, pattern(round, id) * (round + 1));  // any non-zero is true
        writing.store(false, std::memory_order_release);
    });
    // The reader's last pass runs after every write, so it sees the final values.
    bool onlyBooleans = true, sawTrue = false;
    do {
        for (int id = 0; id < 8; ++id) {
            const int value = plugin->Lua().getGUIBoolValue(id);
            onlyBooleans = onlyBooleans && (value == 0 || value == 1);
            sawTrue = QndlInstanceTracker::GetGUIBoolValueFromAllByOSCIndex(0, id) || sawTrue;
        }
    } while (writing.load(std::memory_order_acquire));
    writer.join();
    EXPECT_TRUE(onlyBooleans);
    EXPECT_TRUE(sawTrue);
    for (int id = 0; id < 8; ++id) {
        EXPECT_EQ(plugin->Gui().guiBoolValues[id].load(), pattern(kRounds - 1, id)) << id;
        EXPECT_EQ(QndlInstanceTracker::GetGUIBoolValueFromAllByOSCIndex(0, id), pattern(kRounds - 1, id) == 1) << id;
    }
    // Nothing but the indicators was written.
    unsigned char zeros[offsetof(DataToGui, guiBoolValues)] = {};
    EXPECT_EQ(std::memcmp(&plugin->Gui(), zeros, sizeof zeros), 0);
    plugin->release();
}

} // namespace
