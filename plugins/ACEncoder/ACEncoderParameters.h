#pragma once
// The AC Encoders' parameter table: "OSC Port Offset", then four parameters per channel. The
// two-channel plug-in's table is the first channels' part of the six-channel one.
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockACEncoder {

constexpr int kMaxChannels = 6;

enum ParameterId : int {
    kOSCPortOffset = 0,
    kFirstChannelParameter = 1,
};

// Offsets within a channel's block of parameters, channel c's block starting at ChannelParameter(c, 0).
enum ChannelParameter : int { kEnable = 0, kInputPolarity, kMinOutputLevel, kMaxOutputLevel, kChannelParameterCount };

enum InputPolarity : int { kBipolar = 0, kUnipolar = 1 };

constexpr int ChannelParameter(int channel, int offset) {
    return kFirstChannelParameter + kChannelParameterCount * channel + offset;
}
constexpr int TableSize(int channels) { return ChannelParameter(channels, 0); }

// The table for kMaxChannels channels; valid for the module's life.
const QndlParamInfo* ACEncoderParameterTable();
extern const QndlPreset qnPresets[1];
extern const QN::ValueStrings kPolarityNames;

} // namespace QndlTidelockACEncoder
