// The data-to-GUI block: its layout is fixed (displays and scripts of every plug-in depend on
// it) and it reads 0 everywhere until the audio code writes to it.
#include "runtime/base/DataToGui.h"
#include "plugins/DC/QndlTidelockDC.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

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

TEST(DataToGui, EveryFieldReadsZeroBeforeTheFirstBlock) {
    auto* dc = new QndlTidelockDC::QndlTidelock();
    const DataToGui* block = dc->GetDataToGui();
    unsigned char zeros[sizeof(DataToGui)] = {};
    EXPECT_EQ(std::memcmp(block, zeros, sizeof(DataToGui)), 0);
    EXPECT_EQ(block->quantizerLastNote[0], 0);
    dc->release();
}

} // namespace
