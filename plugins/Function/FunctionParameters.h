#pragma once
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockFunction {

enum ParameterId : int {
    kOSCPortOffset = 0,
    kEnableL,
    kFunctionL,
    kInputScaleL,
    kInputOffsetL,
    kOutputScaleL,
    kOutputOffsetL,
    kEnableR,
    kFunctionR,
    kInputScaleR,
    kInputOffsetR,
    kOutputScaleR,
    kOutputOffsetR,
    kParameterCount
};

// Ids of the left channel's block; the right channel's follow at + kChannelStride.
constexpr int kChannelStride = kEnableR - kEnableL;

extern const QndlParamInfo astParamInfos[kParameterCount];
extern const QndlPreset qnPresets[1];
extern const QN::ValueStrings kFunctionNames;

} // namespace QndlTidelockFunction
