/*
 * Holds the CV Input's parameter table, its one preset and the names of its modes. The table is
 * indexed by ParameterId, so its rows must keep the enum's order.
 */
#include "plugins/CVInput/CVInputParameters.h"

namespace QndlTidelockCVInput {

// The right channel's rows from Mode to Smoothing repeat the left's in the same order,
// kChannelStride = 5 further on: Scale L is 4, Scale R is 9. The two Orrin Offsets, 11 and 12, lie
// outside that pattern.
const QndlParamInfo astParamInfos[kParameterCount] = {
    {"OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
    {"Mode L", kAudioUnitParameterUnit_Indexed, 0, 2, 0},
    {"Level L", kAudioUnitParameterUnit_MixerFaderCurve1, 0, 1, 0},
    {"Bipolar L", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"Scale L", kAudioUnitParameterUnit_Generic, -4, 4, 1},
    {"Smoothing L", kAudioUnitParameterUnit_Milliseconds, -500, 500, 0},
    {"Mode R", kAudioUnitParameterUnit_Indexed, 0, 2, 0},
    {"Level R", kAudioUnitParameterUnit_MixerFaderCurve1, 0, 1, 0},
    {"Bipolar R", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"Scale R", kAudioUnitParameterUnit_Generic, -4, 4, 1},
    {"Smoothing R", kAudioUnitParameterUnit_Milliseconds, -500, 500, 0},
    {"Orrin Offset L", kAudioUnitParameterUnit_Generic, 0, 1, 0.5f},
    {"Orrin Offset R", kAudioUnitParameterUnit_Generic, 0, 1, 0.5f},
    {"Orrin Filter Freq", kAudioUnitParameterUnit_Generic, 0, 1, 0.117f},
    {"Orrin Centre", kAudioUnitParameterUnit_Hertz, 16000, 18000, 17000},
    {"Orrin Tau 1", kAudioUnitParameterUnit_Generic, 1, 1000, 100},
    {"Orrin Tau 2", kAudioUnitParameterUnit_Generic, 1, 1000, 100},
    {"Orrin Force Smooth", kAudioUnitParameterUnit_Generic, -1, 0, -0.5f},
};

const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

namespace {
// One name for each value of the Mode range, 0 to 2.
const char* const kModes[] = {"Decoder", "Generator", "Orrin Decoder"};
} // namespace

const QN::ValueStrings kModeNames = QN::MakeValueStrings(kModes);

} // namespace QndlTidelockCVInput
