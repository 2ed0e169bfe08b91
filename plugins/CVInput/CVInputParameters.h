#pragma once
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockCVInput {

enum ParameterId : int {
    kOSCPortOffset = 0,
    kModeL,
    kLevelL,
    kBipolarL,
    kScaleL,
    kSmoothingL,
    kModeR,
    kLevelR,
    kBipolarR,
    kScaleR,
    kSmoothingR,
    kOrrinOffsetL,
    kOrrinOffsetR,
    kOrrinFilterFreq,
    kOrrinCentre,
    kOrrinTau1,
    kOrrinTau2,
    kOrrinForceSmooth,
    kParameterCount
};

// Ids of the left channel's block; the right channel's follow at + kChannelStride.
constexpr int kChannelStride = kModeR - kModeL;

extern const QndlParamInfo astParamInfos[kParameterCount];
extern const QndlPreset qnPresets[1];
extern const QN::ValueStrings kModeNames;

} // namespace QndlTidelockCVInput
