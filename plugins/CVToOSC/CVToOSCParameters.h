#pragma once
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

#include <cstdint>

namespace QndlTidelockCVToOSC {

enum ParameterId : int {
    kOSCPortOffset = 0,
    kEnableL,
    kThresholdL,
    kMaxRateL,
    kEnableR,
    kThresholdR,
    kMaxRateR,
    kParameterCount
};

// Ids of the left channel's block; the right channel's follow at + kChannelStride.
constexpr int kChannelStride = kEnableR - kEnableL;

// The plug-in's own properties (global scope, text values).
enum : uint32_t {
    kOSCEndpointProperty = 64110,
    kOSCPathLeftProperty = 64111,
    kOSCPathRightProperty = 64112,
};

extern const QndlParamInfo astParamInfos[kParameterCount];
extern const QndlPreset qnPresets[1];

} // namespace QndlTidelockCVToOSC
