/*
 * Defines the follower's parameter table, the names of its three indexed choices and its single
 * preset. Everything is found by position: a row belongs to the ParameterId of the same number,
 * and a name belongs to the parameter value of the same number, so reordering either changes what
 * an id or a stored value means.
 */
#include "plugins/Follower/FollowerParameters.h"

namespace QndlTidelockFollower {

namespace {
const char* const kInputSourceNames[] = {"L+R", "Left", "Right"};
const char* const kPitchModeNames[] = {"V/Octave", "Hz/V", "Calibrated"};
const char* const kVScaleModeNames[] = {"Manual", "Halvard", "Dunnet"};
} // namespace

// The name arrays have static storage, so pointers into them stay valid for the whole run.
const QN::ValueStrings kInputSourceStrings = QN::MakeValueStrings(kInputSourceNames);
const QN::ValueStrings kPitchModeStrings = QN::MakeValueStrings(kPitchModeNames);
const QN::ValueStrings kVScaleModeStrings = QN::MakeValueStrings(kVScaleModeNames);

// The numbers in a row are lowest, highest and default: the lowpass runs from 10 to 1000 Hz and
// starts at 800. With the defaults the left output carries only pitch and the right only the
// envelope. A row left out would not fail to compile; the last entries would just be zero.
const QndlParamInfo astParamInfos[kParameterCount] = {
    {"Input Source", kAudioUnitParameterUnit_Indexed, 0, 2, 0},
    {"Lowpass Cutoff", kAudioUnitParameterUnit_Hertz, 10, 1000, 800},
    {"Highpass Cutoff", kAudioUnitParameterUnit_Hertz, 10, 1000, 100},
    {"Env Gain", kAudioUnitParameterUnit_Decibels, 0, 48, 12},
    {"Env Attack", kAudioUnitParameterUnit_Milliseconds, 1, 1000, 50},
    {"Env Release", kAudioUnitParameterUnit_Milliseconds, 1, 1000, 50},
    {"Env Gate", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"Output Pitch L", kAudioUnitParameterUnit_Generic, -1, 1, 1},
    {"Output Pitch R", kAudioUnitParameterUnit_Generic, -1, 1, 0},
    {"Output Env L", kAudioUnitParameterUnit_Generic, -1, 1, 0},
    {"Output Env R", kAudioUnitParameterUnit_Generic, -1, 1, 1},
    {"Smoothing L", kAudioUnitParameterUnit_Milliseconds, -500, 500, 0},
    {"Smoothing R", kAudioUnitParameterUnit_Milliseconds, -500, 500, 0},
    {"OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
    {"Pitch Mode", kAudioUnitParameterUnit_Indexed, 0, 2, 0},
    {"Volts Per Octave", kAudioUnitParameterUnit_Generic, 0.5f, 4, 1},
    {"Hz Per Volt", kAudioUnitParameterUnit_Hertz, 10, 10000, 1000},
    {"V Scale Mode", kAudioUnitParameterUnit_Indexed, 0, 2, 0},
    {"Manual V Scale", kAudioUnitParameterUnit_Generic, 1, 15, 10},
    {"Zero V Coarse", kAudioUnitParameterUnit_MIDINoteNumber, 0, 127, 48},
    {"Zero V Fine", kAudioUnitParameterUnit_Cents, -50, 50, 0},
};

// The constructor passes the preset count as a separate 1, so both must change together.
const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

} // namespace QndlTidelockFollower
