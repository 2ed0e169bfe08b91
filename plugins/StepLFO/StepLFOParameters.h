#pragma once
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockStepLFO {

constexpr int kStepCount = 96;   // steps per channel
constexpr int kDacBitCount = 24; // DAC bit weights per channel

enum ParameterId : int {
    kOSCPortOffset = 0,
    // Channel settings: the left block, then the right one at + kChannelStride.
    kSpeedModeL = 1,
    kSpeedL,
    kSpeedMultiplierL,
    kSyncL,
    kBeatDivisorL,
    kBeatsL,
    kTripletL,
    kPhaseL,
    kOffsetL,
    kMultiplierL,
    kAsymmetryL,
    kRangeModeL,
    kLengthModeL,
    kStartStepL,
    kLengthInStepsL,
    kEndStepL,
    kInterpolationL,
    kInputModeL,
    kSmoothingL,
    kSwingL,
    kSwingTypeL,
    kSpeedModeR,
    kFirstStepL = 43,
    kFirstStepR = kFirstStepL + kStepCount,
    // Note control: the left block, then the right one at + kNoteStride.
    kResetByNoteL = kFirstStepR + kStepCount,
    kResetNoteMinL,
    kResetNoteMaxL,
    kTriggerNoteMinL,
    kTriggerNoteMaxL,
    kResetByNoteR,
    // Input selectors: the left block, then the right one at + kInputStride.
    kSignalInputL = kResetByNoteR + 5,
    kTriggerInputL,
    kResetInputL,
    kSignalInputR,
    kGateLengthL = kSignalInputR + 3,
    kGateLengthR,
    // Random register: the left block, then the right one at + kRandomStride.
    kRandomEnableL,
    kRandomModeL,
    kRandomSetNextL,
    kRegisterLengthL,
    kDacBitsL,
    kRandomnessL,
    kRandomEnableR,
    kFirstDacBitL = kRandomEnableR + 6,
    kFirstDacBitR = kFirstDacBitL + kDacBitCount,
    // DAC: the left block, then the right one at + kDacStride.
    kDacEnableL = kFirstDacBitR + kDacBitCount,
    kDacScaleModeL,
    kDacScaleL,
    kDacRangeModeL,
    kDacEnableR,
    kParameterCount = kDacEnableR + 4
};

constexpr int kChannelStride = kSpeedModeR - kSpeedModeL;
constexpr int kNoteStride = kResetByNoteR - kResetByNoteL;
constexpr int kInputStride = kSignalInputR - kSignalInputL;
constexpr int kRandomStride = kRandomEnableR - kRandomEnableL;
constexpr int kDacStride = kDacEnableR - kDacEnableL;

static_assert(kResetByNoteL == 235 && kSignalInputL == 245 && kGateLengthL == 251 && kRandomEnableL == 253 &&
                  kFirstDacBitL == 265 && kDacEnableL == 313 && kParameterCount == 321,
              "ids as hosts and saved states know them");

// "Sync" values.
enum SyncMode : int { kSyncFree = 0, kSyncTempo, kSyncTransport, kSyncQuadrature, kSyncTrigFree, kSyncTrigTempo };
// "Reset By Note" values.
enum ResetStyle : int { kResetOff = 0, kResetOn, kResetDelayed, kResetInstant, kResetClosest };

// The table, made on first use.
const QndlParamInfo* StepLFOParameterTable();
extern const QndlPreset qnPresets[1];

// The value names of an enumerated parameter, or none.
const QN::ValueStrings* ParameterValueNames(int id);

} // namespace QndlTidelockStepLFO
