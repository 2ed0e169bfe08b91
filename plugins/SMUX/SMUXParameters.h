/*
 * Numbers the SMUX parameters; each id is also the index of its row in astParamInfos.
 */
#pragma once
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockSMUX {

enum ParameterId : int { kFlipL = 0, kFlipR, kOSCPortOffset, kParameterCount };

extern const QndlParamInfo astParamInfos[kParameterCount];
extern const QndlPreset qnPresets[1];

} // namespace QndlTidelockSMUX
