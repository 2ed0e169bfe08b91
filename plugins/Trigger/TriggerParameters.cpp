/*
 * Holds the constant parameter table of the trigger and finds the value names of its enumerated
 * parameters. The enum in the header, the rows here and the name lists share one numbering: a
 * parameter id is a row index, and an enumerated value is an index into its name list. The lookup
 * keeps no state and hands out pointers to constants of this file, so the caller has nothing to
 * free.
 */
#include "plugins/Trigger/TriggerParameters.h"

namespace QndlTidelockTrigger {

namespace {

constexpr int32_t kIndexed = kAudioUnitParameterUnit_Indexed;
constexpr int32_t kBoolean = kAudioUnitParameterUnit_Boolean;
constexpr int32_t kGeneric = kAudioUnitParameterUnit_Generic;
constexpr int32_t kSeconds = kAudioUnitParameterUnit_Seconds;
constexpr int32_t kGain = kAudioUnitParameterUnit_LinearGain;
constexpr int32_t kMs = kAudioUnitParameterUnit_Milliseconds;
constexpr int32_t kNote = kAudioUnitParameterUnit_MIDINoteNumber;

// Indexed by the OutputMode values, so the order must stay that of the enum.
const char* const kModeNames[] = {"Gate", "Trigger", "Envelope", "Velocity"};
const char* const kMultiplierNames[] = {"0.1", "1", "10", "100"};
const char* const kTypeNames[] = {"Parabolic", "Exponential"};

const QN::ValueStrings kModeStrings = QN::MakeValueStrings(kModeNames);
const QN::ValueStrings kMultiplierStrings = QN::MakeValueStrings(kMultiplierNames);
const QN::ValueStrings kTypeStrings = QN::MakeValueStrings(kTypeNames);

} // namespace

// Row order must match ParameterId: "CV Trigger Enable" is row 25, as kCVTriggerEnable is 25. An
// extra row fails to compile, but a missing or swapped one compiles and puts ids on the wrong
// rows.
const QndlParamInfo astParamInfos[kParameterCount] = {
    {"OSC Port Offset", kIndexed, 0, 100, 0},
    {"Output Mode", kIndexed, 0, 3, 0},
    {"Trigger Note", kNote, 0, 127, 60},
    {"Override Gate", kBoolean, 0, 1, 0},
    {"Gate", kGeneric, 0, 1, 0},
    {"Min Voltage", kGeneric, -1, 1, 0},
    {"Max Voltage", kGeneric, -1, 1, 1},
    {"Env 1 Time A1", kSeconds, 0, 5, 0},
    {"Env 1 Time A2", kSeconds, 0, 5, 0.1f},
    {"Env 1 Time A3", kSeconds, 0, 5, 0.1f},
    {"Env 1 Time R1", kSeconds, 0, 5, 0.1f},
    {"Env 1 Time R2", kSeconds, 0, 5, 0},
    {"Env 1 Shape A1", kGeneric, 0, 1, 0.5f},
    {"Env 1 Shape A2", kGeneric, 0, 1, 0.5f},
    {"Env 1 Shape A3", kGeneric, 0, 1, 0.5f},
    {"Env 1 Shape R1", kGeneric, 0, 1, 0.5f},
    {"Env 1 Shape R2", kGeneric, 0, 1, 0.5f},
    {"Env 1 Level A1", kGain, 0, 1, 0},
    {"Env 1 Level A2", kGain, 0, 1, 1},
    {"Env 1 Sustain", kGain, 0, 1, 0.5f},
    {"Env 1 Level R1", kGain, 0, 1, 0},
    {"Env 1 Velocity Depth", kGeneric, -1, 1, 0},
    {"Env 1 Reset To Zero", kBoolean, 0, 1, 0},
    {"Smoothing", kMs, -500, 500, 0},
    {"Trigger Length", kMs, 0, 100, 0.2f},
    {"CV Trigger Enable", kBoolean, 0, 1, 0},
    {"CV Trigger Threshold", kGeneric, -1, 1, 0},
    {"Env 1 Multiplier", kIndexed, 0, 3, 1},
    {"Env 1 Type A1", kIndexed, 0, 1, 1},
    {"Env 1 Type A2", kIndexed, 0, 1, 1},
    {"Env 1 Type A3", kIndexed, 0, 1, 1},
    {"Env 1 Type R1", kIndexed, 0, 1, 1},
    {"Env 1 Type R2", kIndexed, 0, 1, 1},
    {"Any Note", kBoolean, 0, 1, 0},
};

const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

const QN::ValueStrings* ParameterValueNames(int id) {
    if (id == kOutputMode)
        return &kModeStrings;
    if (id == kEnvMultiplier)
        return &kMultiplierStrings;
    // The five curve types, ids 28 to 32, share one list; id 33, "Any Note", falls through.
    if (id >= kEnvTypeA1 && id < kEnvTypeA1 + 5)
        return &kTypeStrings;
    // "OSC Port Offset" ends here too, although its unit is indexed: its values are plain numbers.
    return nullptr;
}

} // namespace QndlTidelockTrigger
