#pragma once
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockDC {

enum ParameterId : int {
    kOutputPositiveL = 0,
    kOutputSymmetricL,
    kMultiplierL,
    kInputAddL,
    kInputMultiplyL,
    kOutputPositiveR,
    kOutputSymmetricR,
    kMultiplierR,
    kInputAddR,
    kInputMultiplyR,
    kOSCPortOffset,
    kSmoothingL,
    kSmoothingR,
    kParameterCount
};

// Ids of the first channel's block; the right channel's follow at + kChannelStride.
constexpr int kChannelStride = kOutputPositiveR - kOutputPositiveL;

extern const QndlParamInfo astParamInfos[kParameterCount];
extern const QndlPreset qnPresets[1];

} // namespace QndlTidelockDC
