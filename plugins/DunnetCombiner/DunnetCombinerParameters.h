#pragma once
// The Dunnet combiner's parameter table: ids, the generated table and the value names.
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockDunnetCombiner {

constexpr int kChannelCount = 4;
constexpr int kInputCount = 6;  // audio input channels, three stereo buses

enum ParameterId : int {
    kTargetHardware = 0,
    kTargetChannel = 1,
    kFirstOffset = 2,  // "Offset 1" .. "Offset 4"
    kOSCPortOffset = kFirstOffset + kChannelCount,
    kTestSignal,
    kInputThru,
    kFirstInput,  // "Input 1" .. "Input 4"
    kFirstFilter = kFirstInput + kChannelCount,
    kSMUXProof = kFirstFilter + kChannelCount,
    kInterfaceCategory,
    kParameterCount
};
static_assert(kParameterCount == 19, "table size fixed by stored states");

// The table, built once; valid for the module's life.
const QndlParamInfo* ParameterTable();
extern const QndlPreset qnPresets[1];

// The value names of an enumerated parameter, or none.
const QN::ValueStrings* ParameterValueNames(int id);

} // namespace QndlTidelockDunnetCombiner
