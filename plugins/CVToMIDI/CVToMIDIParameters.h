#pragma once
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

#include <cstdint>

namespace QndlTidelockCVToMIDI {

// One channel's block of settings; the left channel's ids start at 1, the right's at 15.
enum ChannelSetting : int {
    kEnable = 0,
    kChannel,
    kEnableCC,
    kSendCC,
    kCCMin,
    kCCMax,
    kEnableNote,
    kNoteOnMode,
    kNoteOffMode,
    kGateCloseMsg,
    kPitchCentre,
    kPitchSlope,
    kGateThreshold,
    kMaxNoteLength,
    kChannelSettingCount
};

enum ParameterId : int {
    kOSCPortOffset = 0,
    kFirstLeft = 1,
    kFirstRight = kFirstLeft + kChannelSettingCount,
    kMaxRateL = kFirstRight + kChannelSettingCount,
    kMaxRateR,
    kSendToLearner,
    kParameterCount
};

constexpr int ChannelParameter(int channel, ChannelSetting setting) {
    return (channel == 0 ? kFirstLeft : kFirstRight) + setting;
}

// "Note On Mode" and "Note Off Mode" values.
enum NoteOnMode : int32_t { kContinuous = 0, kGateOnly, kGated };
enum NoteOffMode : int32_t { kNoteOffNone = 0, kNoteOffNormal, kNoteOffLegato };

// The destination's name (global scope, text value).
enum : uint32_t { kMIDIDestinationProperty = 64100 };

// The table, built once from the name patterns; valid for the module's life.
const QndlParamInfo* CVToMIDIParameterTable();
extern const QndlPreset qnPresets[1];

// The value names of an enumerated parameter, or none.
const QN::ValueStrings* ParameterValueNames(int id);

// True for the parameters whose value 0 reads "Off".
bool ShowsOffAtZero(int id);

} // namespace QndlTidelockCVToMIDI
