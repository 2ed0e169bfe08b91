/*
 * Holds the DC's parameter table and its single preset; rows are tied to ids by position alone, so
 * their order must follow ParameterId.
 */
#include "plugins/DC/DCParameters.h"

namespace QndlTidelockDC {

// The last three numbers are minimum, maximum and default: the defaults give a level of (0 + 0) x
// 1 = 0, the upper ends (1 + 1) x 2 = 4.
const QndlParamInfo astParamInfos[kParameterCount] = {
    {"Output Positive L", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"Output Symmetric L", kAudioUnitParameterUnit_Generic, -1, 1, 0},
    {"Multiplier L", kAudioUnitParameterUnit_Generic, -2, 2, 1},
    {"Input Add L", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"Input Multiply L", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"Output Positive R", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"Output Symmetric R", kAudioUnitParameterUnit_Generic, -1, 1, 0},
    {"Multiplier R", kAudioUnitParameterUnit_Generic, -2, 2, 1},
    {"Input Add R", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"Input Multiply R", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
    {"Smoothing L", kAudioUnitParameterUnit_Milliseconds, -500, 500, 0},
    {"Smoothing R", kAudioUnitParameterUnit_Milliseconds, -500, 500, 0},
};

const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

} // namespace QndlTidelockDC
