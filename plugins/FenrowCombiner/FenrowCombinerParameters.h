#pragma once
// The Fenrow combiner's parameter table: ids, the generated table and the value names.
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockFenrowCombiner {

constexpr int kChannelCount = 8;
constexpr int kInputCount = 10;  // audio input channels, five stereo buses

enum ParameterId : int {
    kTargetHardware = 0,
    kTargetChannel = 1,
    kFirstOffset = 2,  // "Offset 1" .. "Offset 8"
    kOSCPortOffset = kFirstOffset + kChannelCount,
    kTestSignal,
    kInputThru,
    kFirstInput,  // "Input 1" .. "Input 8"
    kFirstFilter = kFirstInput + kChannelCount,
    kSMUXProof = kFirstFilter + kChannelCount,
    kInterfaceCategory,
    kAdaptiveMode,
    kParameterCount
};
static_assert(kParameterCount == 32, "table size fixed by stored states");

// The table, built once; valid for the module's life.
const QndlParamInfo* ParameterTable();
extern const QndlPreset qnPresets[1];

// The value names of an enumerated parameter, or none.
const QN::ValueStrings* ParameterValueNames(int id);

} // namespace QndlTidelockFenrowCombiner
