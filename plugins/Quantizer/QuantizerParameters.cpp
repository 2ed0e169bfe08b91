/*
 * Supplies the constant data behind the quantizer's parameters: display names for the indexed
 * ones, and a table with name, unit, minimum, maximum and default. The table and the ParameterId
 * enum are tied together only by position, so an id doubles as a row index. An instance works on
 * its own copy, where the maximum of the scale parameters can change while these rows stay
 * constant.
 */
#include "plugins/Quantizer/QuantizerParameters.h"

namespace QndlTidelockQuantizer {

namespace {
const char* const kModeNames[] = {"Manual", "Calibrated"};
const char* const kKeyNames[] = {"C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B"};
// What the scale parameters show while no scale has been added; the single entry fits the 0 to 0
// range of their rows.
const char* const kNoScaleNames[] = {"(none)"};
} // namespace

const QN::ValueStrings kModeStrings = QN::MakeValueStrings(kModeNames);
const QN::ValueStrings kKeyStrings = QN::MakeValueStrings(kKeyNames);
const QN::ValueStrings kNoScaleStrings = QN::MakeValueStrings(kNoScaleNames);

// Rows must stay in ParameterId order: kStepsL is 3, so row 3 is "Steps L", 1 to 400 with default
// 96. A row left out still compiles, but shifts those after it.
const QndlParamInfo astParamInfos[kParameterCount] = {
    {"OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
    {"Enable L", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"Mode L", kAudioUnitParameterUnit_Indexed, 0, 1, 0},
    {"Steps L", kAudioUnitParameterUnit_Generic, 1, 400, 96},
    {"Steps Fine L", kAudioUnitParameterUnit_Generic, -1, 1, 0},
    {"Offset L", kAudioUnitParameterUnit_Percent, 0, 100, 0},
    {"Transpose L", kAudioUnitParameterUnit_MIDINoteNumber, -36, 36, 0},
    {"Smoothing L", kAudioUnitParameterUnit_Milliseconds, -500, 500, 0},
    {"Enable R", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"Mode R", kAudioUnitParameterUnit_Indexed, 0, 1, 0},
    {"Steps R", kAudioUnitParameterUnit_Generic, 1, 400, 96},
    {"Steps Fine R", kAudioUnitParameterUnit_Generic, -1, 1, 0},
    {"Offset R", kAudioUnitParameterUnit_Percent, 0, 100, 0},
    {"Transpose R", kAudioUnitParameterUnit_MIDINoteNumber, -36, 36, 0},
    {"Smoothing R", kAudioUnitParameterUnit_Milliseconds, -500, 500, 0},
    {"Enable Scale L", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"Key L", kAudioUnitParameterUnit_Indexed, 0, 11, 0},
    {"Key Offset L", kAudioUnitParameterUnit_MIDINoteNumber, -36, 36, 0},
    {"Scale L", kAudioUnitParameterUnit_Indexed, 0, 0, 0},
    {"Enable Scale R", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"Key R", kAudioUnitParameterUnit_Indexed, 0, 11, 0},
    {"Key Offset R", kAudioUnitParameterUnit_MIDINoteNumber, -36, 36, 0},
    {"Scale R", kAudioUnitParameterUnit_Indexed, 0, 0, 0},
};

const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

} // namespace QndlTidelockQuantizer
