/*
 * Defines the parameter table, the preset and the function names for two channels with six
 * parameters each. The right channel's rows must repeat the left's in the same order, because its
 * ids are reached by adding kChannelStride.
 */
#include "plugins/Function/FunctionParameters.h"

namespace QndlTidelockFunction {

// Lowest, highest and default close each row. Both channels start disabled, with scales of 1 and
// offsets of 0. The stride is 6: Function L is row 2 and Function R row 8.
const QndlParamInfo astParamInfos[kParameterCount] = {
    {"OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
    {"Enable L", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"Function L", kAudioUnitParameterUnit_Indexed, 0, 3, 0},
    {"Input Scale L", kAudioUnitParameterUnit_Generic, -2, 2, 1},
    {"Input Offset L", kAudioUnitParameterUnit_Generic, -1, 1, 0},
    {"Output Scale L", kAudioUnitParameterUnit_Generic, -2, 2, 1},
    {"Output Offset L", kAudioUnitParameterUnit_Generic, -1, 1, 0},
    {"Enable R", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"Function R", kAudioUnitParameterUnit_Indexed, 0, 3, 0},
    {"Input Scale R", kAudioUnitParameterUnit_Generic, -2, 2, 1},
    {"Input Offset R", kAudioUnitParameterUnit_Generic, -1, 1, 0},
    {"Output Scale R", kAudioUnitParameterUnit_Generic, -2, 2, 1},
    {"Output Offset R", kAudioUnitParameterUnit_Generic, -1, 1, 0},
};

const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

namespace {
// The order must match the shapes from kTransferLinear to kTransferAbsolute, since the parameter
// value selects both.
const char* const kFunctions[] = {"Linear", "Logarithm", "Exponential", "Absolute"};
} // namespace

const QN::ValueStrings kFunctionNames = QN::MakeValueStrings(kFunctions);

} // namespace QndlTidelockFunction
