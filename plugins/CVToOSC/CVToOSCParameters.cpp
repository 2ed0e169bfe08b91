/*
 * Fills the plug-in's parameter table in ParameterId order. The right channel's three rows must
 * mirror the left's, because PreRender reads them by adding kChannelStride (3): Threshold L is 2,
 * Threshold R 5.
 */
#include "plugins/CVToOSC/CVToOSCParameters.h"

namespace QndlTidelockCVToOSC {

const QndlParamInfo astParamInfos[kParameterCount] = {
    {"OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
    {"Enable L", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"Threshold L", kAudioUnitParameterUnit_Percent, 0, 1, 0.1f},
    {"Max Rate L", kAudioUnitParameterUnit_Hertz, 10, 1000, 1000},
    {"Enable R", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"Threshold R", kAudioUnitParameterUnit_Percent, 0, 1, 0.1f},
    {"Max Rate R", kAudioUnitParameterUnit_Hertz, 10, 1000, 1000},
};

const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

} // namespace QndlTidelockCVToOSC
