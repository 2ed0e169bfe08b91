#pragma once
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockLFO {

enum ParameterId : int {
    kOSCPortOffset = 0,
    kSpeedL,
    kSpeedMultiplierL,
    kSyncL,
    kBeatDivisorL,
    kBeatsL,
    kTripletL,
    kPhaseL,
    kOffsetL,
    kSineL,
    kTriangleL,
    kSquareL,
    kSawL,
    kRandomL,
    kNoiseL,
    kPulseWidthL,
    kAsymmetryL,
    kInputModeL,
    kSpeedR,
    kSmoothingL = 35,
    kSmoothingR,
    kSwingL,
    kSwingTypeL,
    kSwingR,
    kSwingTypeR,
    kResetByNoteL,
    kResetByNoteR,
    kParameterCount
};

// Ids of the left channel's block 1..17; the right channel's follow at + kChannelStride.
constexpr int kChannelStride = kSpeedR - kSpeedL;

// "Sync" values.
enum SyncMode : int { kSyncFree = 0, kSyncTempo, kSyncTransport, kSyncQuadrature, kSyncStartStop, kSyncTransport2 };

constexpr int kPresetCount = 2;

// The table, made on first use.
const QndlParamInfo* LFOParameterTable();
extern const QndlPreset qnPresets[kPresetCount];

// The value names of an enumerated parameter, or none.
const QN::ValueStrings* ParameterValueNames(int id);

} // namespace QndlTidelockLFO
