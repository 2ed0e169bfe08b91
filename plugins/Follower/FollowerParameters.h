/*
 * Numbers the follower's parameters and declares the table, preset and value names that go with
 * those numbers.
 */
#pragma once
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockFollower {

// Ids run from 0 without gaps to match the table rows. kSmoothingL, kSmoothingR and kOSCPortOffset
// must stay adjacent, since GetParameterInfoFlags tests them as one range.
enum ParameterId : int {
    kInputSource = 0,
    kLowpassCutoff,
    kHighpassCutoff,
    kEnvGain,
    kEnvAttack,
    kEnvRelease,
    kEnvGate,
    kOutputPitchL,
    kOutputPitchR,
    kOutputEnvL,
    kOutputEnvR,
    kSmoothingL,
    kSmoothingR,
    kOSCPortOffset,
    kPitchMode,
    kVoltsPerOctave,
    kHzPerVolt,
    kVScaleMode,
    kManualVScale,
    kZeroVCoarse,
    kZeroVFine,
    kParameterCount
};

extern const QndlParamInfo astParamInfos[kParameterCount];
extern const QndlPreset qnPresets[1];
extern const QN::ValueStrings kInputSourceStrings;
extern const QN::ValueStrings kPitchModeStrings;
extern const QN::ValueStrings kVScaleModeStrings;

} // namespace QndlTidelockFollower
