/*
 * Numbers the quantizer's parameters and declares the tables that describe them. The ids index
 * astParamInfos, so a new id needs its row at the same position.
 */
#pragma once
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockQuantizer {

enum ParameterId : int {
    kOSCPortOffset = 0,
    kEnableL,
    kModeL,
    kStepsL,
    kStepsFineL,
    kOffsetL,
    kTransposeL,
    kSmoothingL,
    kEnableR,
    kModeR,
    kStepsR,
    kStepsFineR,
    kOffsetR,
    kTransposeR,
    kSmoothingR,
    kEnableScaleL,
    kKeyL,
    kKeyOffsetL,
    kScaleL,
    kEnableScaleR,
    kKeyR,
    kKeyOffsetR,
    kScaleR,
    kParameterCount
};

// The right channel's ids follow the left's at these strides.
constexpr int kChannelStride = kEnableR - kEnableL;
// The scale group has its own, shorter stride, 4 against 7: kKeyL is 16, so kKeyR is 16 + 4 = 20.
constexpr int kScaleStride = kEnableScaleR - kEnableScaleL;

enum Mode : int { kModeManual = 0, kModeCalibrated = 1 };

extern const QndlParamInfo astParamInfos[kParameterCount];
extern const QndlPreset qnPresets[1];
extern const QN::ValueStrings kModeStrings;
extern const QN::ValueStrings kKeyStrings;
extern const QN::ValueStrings kNoScaleStrings; // "(none)"

} // namespace QndlTidelockQuantizer
