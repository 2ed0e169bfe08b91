#pragma once
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockSoundplane {

constexpr int kOutputCount = 6;
// The touch's sources each output mixes, in the order of its six coefficients.
enum Source : int { kOffset = 0, kNote, kGate, kX, kY, kZ, kSourceCount };

enum ParameterId : int {
    kVoiceID = 0,
    kFirstCoefficient = 1,                                             // output n, source k at + 6n + k
    kFirstSmoothing = kFirstCoefficient + kOutputCount * kSourceCount, // 37: "Output 1 Smoothing"
    kGateZ = kFirstSmoothing + kOutputCount,                           // 43
    kOSCPortOffset,                                                    // 44
    kParameterCount
};
static_assert(kParameterCount == 45, "parameter table layout");

constexpr int CoefficientId(int output, int source) { return kFirstCoefficient + kSourceCount * output + source; }

// The table, made on first use.
const QndlParamInfo* SoundplaneParameterTable();
extern const QndlPreset qnPresets[1];

} // namespace QndlTidelockSoundplane
