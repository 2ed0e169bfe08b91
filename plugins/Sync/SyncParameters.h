#pragma once
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockSync {

enum ParameterId : int {
    kDINsyncType = 0,
    kClockOutput,
    kRunOutput,
    kSwing,
    kSwingType,
    kOffset,
    kPPQN,
    kDivisor,
    kFirstDelay,
    kClockLow,
    kClockHigh,
    kRunLow,
    kRunHigh,
    kTriggerLength,
    kOSCPortOffset,
    kHardwareMode,
    kMultiplier,
    kMuteClocks,
    kInterfaceCategory,
    kRunSignalType,
    kSkipFirstClock,
    kRunTriggerLength,
    kRunBeatDivisor,
    kRunBeats,
    kEnableFSK,
    kParameterCount
};

// "DINsync Type" values.
enum DINsyncType : int { kTypeOff = 0, kType24 = 1, kType48 = 2, kTypeCustom = 3 };

constexpr int kPresetCount = 2; // "Defaults", "FSK Tape Sync"

extern const QndlParamInfo astParamInfos[kParameterCount];
extern const QndlPreset qnPresets[kPresetCount];

// The value names of an enumerated parameter, or none.
const QN::ValueStrings* ParameterValueNames(int id);

// "Trigger Length", "OSC Port Offset" and "Run Beats" read "Off" at 0.
inline bool ShowsOffAtZero(int id) { return id == kTriggerLength || id == kOSCPortOffset || id == kRunBeats; }

} // namespace QndlTidelockSync
