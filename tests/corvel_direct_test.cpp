// The Corvel controller object driven directly: the editor's copy of the frame's bytes and the
// reset property, which the host cannot see.
#include "plugins/CorvelController/QndlTidelockCorvelController.h"
#include "runtime/au/PropertyChannel.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace Steinberg;
namespace corvel = QndlTidelockCorvelController;

namespace {

constexpr int32_t kBlock = 512;

void SetPlain(corvel::QndlTidelock* plugin, int id, double plain) {
    const QndlParamInfo& info = corvel::CorvelParameterTable()[id];
    plugin->setParamNormalized(static_cast<Vst::ParamID>(id), (plain - info.min) / (info.max - info.min));
}

// "Output 6" 0x5A and a gate of group 1 held: the editor copy reads them back in the Corvel
// form; after property 64094 (all sound off on every channel) the gate is closed in the next
// block, the parameter byte stays.
TEST(CorvelDirect, EditorBytesAndResetProperty) {
    auto* plugin = new corvel::QndlTidelock(false);
    TLTest::BlockRunner runner(plugin, kBlock, 48000.0);
    SetPlain(plugin, corvel::kFirstOutput + 5, 0x5A);
    SetPlain(plugin, corvel::kInputThru, 0);
    SetPlain(plugin, corvel::GroupChannel(0), 4);
    SetPlain(plugin, corvel::GroupBaseNote(0), 48);
    runner.events.addNoteOn(0, 3, 50, 0.5f);
    runner.Run(kBlock, {2, 2, 2, 2}, {2});
    const uint8_t held[6] = {0x04, 0, 0, 0, 0, 0x5A};
    EXPECT_EQ(std::memcmp(plugin->GetDataToGui()->expanderBytes, held, 6), 0);
    const uint8_t one = 1;
    ASSERT_EQ(AudioUnitSetProperty(plugin, corvel::QndlTidelock::kResetProperty, 0, 0, &one, 1), kAudioNoError);
    runner.Run(kBlock, {2, 2, 2, 2}, {2});
    const uint8_t reset[6] = {0, 0, 0, 0, 0, 0x5A};
    EXPECT_EQ(std::memcmp(plugin->GetDataToGui()->expanderBytes, reset, 6), 0);
    EXPECT_FALSE(plugin->Groups().GateOn(0, 2));
}

} // namespace
