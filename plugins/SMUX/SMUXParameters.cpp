/*
 * Defines the SMUX parameter table; its rows are matched to ParameterId by position, so both must
 * change together.
 */
#include "plugins/SMUX/SMUXParameters.h"

namespace QndlTidelockSMUX {

const QndlParamInfo astParamInfos[kParameterCount] = {
    {"Flip L", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"Flip R", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
};

const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

} // namespace QndlTidelockSMUX
