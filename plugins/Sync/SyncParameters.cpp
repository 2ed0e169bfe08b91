/*
 * Holds the parameter table, the presets and the value names that the plug-in shows. The position
 * of an entry is its meaning throughout: a row's index is its ParameterId, and a name's index is
 * the parameter value it stands for. A change of order in the enum therefore has to be made in the
 * table and in the preset's value list too.
 */
#include "plugins/Sync/SyncParameters.h"

#include "plugins/Sync/SyncOutputs.h"

#include <cstdio>

namespace QndlTidelockSync {

namespace {

constexpr int32_t kIndexed = kAudioUnitParameterUnit_Indexed;
constexpr int32_t kBoolean = kAudioUnitParameterUnit_Boolean;
constexpr int32_t kGeneric = kAudioUnitParameterUnit_Generic;
constexpr int32_t kPercent = kAudioUnitParameterUnit_Percent;
constexpr int32_t kMs = kAudioUnitParameterUnit_Milliseconds;
constexpr int32_t kBeats = kAudioUnitParameterUnit_Beats;

// Indexed by DINsyncType; the number of names matches the 0..3 range in astParamInfos.
const char* const kTypeNames[] = {"Off", "24ppqn", "48ppqn", "Custom"};
const char* const kSwingTypeNames[] = {"16", "8"};
const char* const kDivisorNames[] = {"1", "/2", "/4", "/8", "/16", "/32", "/64"};
// Value 0 reads "Off" but is kModeDC: the outputs then carry plain levels, not silence.
const char* const kModeNames[] = {"Off", "Halvard", "Corvel"};
const char* const kCategoryNames[] = {"Cat A", "Cat B"};
const char* const kRunTypeNames[] = {"Run", "Start", "Start/Stop", "Stop"};
const char* const kRunBeatDivisorNames[] = {"1/1", "1/2", "1/4"};

const QN::ValueStrings kTypeStrings = QN::MakeValueStrings(kTypeNames);
const QN::ValueStrings kSwingTypeStrings = QN::MakeValueStrings(kSwingTypeNames);
const QN::ValueStrings kDivisorStrings = QN::MakeValueStrings(kDivisorNames);
const QN::ValueStrings kModeStrings = QN::MakeValueStrings(kModeNames);
const QN::ValueStrings kCategoryStrings = QN::MakeValueStrings(kCategoryNames);
const QN::ValueStrings kRunTypeStrings = QN::MakeValueStrings(kRunTypeNames);
const QN::ValueStrings kRunBeatDivisorStrings = QN::MakeValueStrings(kRunBeatDivisorNames);

// "Off", "Output 1" .. "Output 6", "Gates 1/1" .. "Gates 6/8".
struct TargetNames {
    char text[kTargetCount][16] = {};
    // These point into text of the same object, so a copy would still refer to the original's
    // strings.
    const char* names[kTargetCount] = {};
    QN::ValueStrings strings{};

    TargetNames() {
        for (int n = 0; n < kTargetCount; ++n) {
            // Negative for "Off" and the plain outputs. Gates are numbered in groups of eight:
            // target 15 is gate 8, "Gates 2/1", and the last target, 54, is gate 47, "Gates 6/8".
            const int gate = n - kFirstGateTarget;
            if (n == 0)
                std::snprintf(text[n], sizeof text[n], "Off");
            else if (gate < 0)
                std::snprintf(text[n], sizeof text[n], "Output %d", n);
            else
                std::snprintf(text[n], sizeof text[n], "Gates %d/%d", gate / 8 + 1, gate % 8 + 1);
            names[n] = text[n];
        }
        strings = {names, static_cast<uint32_t>(kTargetCount)};
    }
};

// Lives as long as the module, so the pointer that ParameterValueNames gives out stays valid.
const TargetNames kTargetNames;

// Custom 24 pulses per quarter on "Output 1" between -1 and 1, no run output, FSK on.
const float kFskTapeSync[kParameterCount] = {3, 1, 0, 50, 0, 0, 24, 0, 0, -1, 1, 0, 1,
                                             0, 0, 0, 1,  0, 0, 0,  0, 5, 2,  0, 1};

} // namespace

// Each row is name, unit, minimum, maximum and default. Both output parameters offer every target
// whatever the hardware mode; those a layout lacks are dropped when rendering.
const QndlParamInfo astParamInfos[kParameterCount] = {
    {"DINsync Type", kIndexed, 0, 3, 3},
    {"Clock Output", kIndexed, 0, kTargetCount - 1, 1},
    {"Run Output", kIndexed, 0, kTargetCount - 1, 2},
    {"Swing", kPercent, 0, 100, 50},
    {"Swing Type", kIndexed, 0, 1, 0},
    {"Offset", kMs, -100, 100, 0},
    {"PPQN", kIndexed, 1, 96, 1},
    {"Divisor", kIndexed, 0, 6, 0},
    {"1st Delay", kBoolean, 0, 1, 0},
    {"Clock Low", kGeneric, -1, 1, 0},
    {"Clock High", kGeneric, -1, 1, 1},
    {"Run Low", kGeneric, -1, 1, 0},
    {"Run High", kGeneric, -1, 1, 1},
    {"Trigger Length", kMs, 0, 100, 0},
    {"OSC Port Offset", kIndexed, 0, 100, 0},
    {"QN Hardware Mode", kIndexed, 0, 2, 0},
    {"Multiplier", kIndexed, 1, 96, 1},
    {"Mute Clocks", kBoolean, 0, 1, 0},
    {"Interface Category", kIndexed, 0, 1, 0},
    {"Run Signal Type", kIndexed, 0, 3, 0},
    {"Skip First Clock", kBoolean, 0, 1, 0},
    {"Run Trigger Length", kMs, 0, 100, 5},
    {"Run Beat Divisor", kIndexed, 0, 2, 2},
    {"Run Beats", kBeats, 0, 128, 0},
    {"Enable FSK", kBoolean, 0, 1, 0},
};

// "Defaults" carries no values of its own, hence the count of 0 and the null list; the other
// preset gives a value for every parameter.
const QndlPreset qnPresets[kPresetCount] = {{"Defaults", 0, nullptr}, {"FSK Tape Sync", kParameterCount, kFskTapeSync}};

// A null result means the parameter has no list of names. Both output parameters share one list.
const QN::ValueStrings* ParameterValueNames(int id) {
    switch (id) {
    case kDINsyncType: return &kTypeStrings;
    case kClockOutput:
    case kRunOutput: return &kTargetNames.strings;
    case kSwingType: return &kSwingTypeStrings;
    case kDivisor: return &kDivisorStrings;
    case kHardwareMode: return &kModeStrings;
    case kInterfaceCategory: return &kCategoryStrings;
    case kRunSignalType: return &kRunTypeStrings;
    case kRunBeatDivisor: return &kRunBeatDivisorStrings;
    default: return nullptr;
    }
}

} // namespace QndlTidelockSync
