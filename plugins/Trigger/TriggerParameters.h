#pragma once
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockTrigger {

enum ParameterId : int {
    kOSCPortOffset = 0,
    kOutputMode,
    kTriggerNote,
    kOverrideGate,
    kGate,
    kMinVoltage,
    kMaxVoltage,
    kEnvTimeA1, // "Env 1 Time A1" .. "Env 1 Reset To Zero": 7..22
    kEnvResetToZero = 22,
    kSmoothing,
    kTriggerLength,
    kCVTriggerEnable,
    kCVTriggerThreshold,
    kEnvMultiplier,
    kEnvTypeA1, // "Env 1 Type A1" .. "Env 1 Type R2": 28..32
    kAnyNote = 33,
    kParameterCount
};

// "Output Mode" values.
enum OutputMode : int { kModeGate = 0, kModeTrigger = 1, kModeEnvelope = 2, kModeVelocity = 3 };

extern const QndlParamInfo astParamInfos[kParameterCount];
extern const QndlPreset qnPresets[1];

// The value names of an enumerated parameter, or none.
const QN::ValueStrings* ParameterValueNames(int id);

} // namespace QndlTidelockTrigger
