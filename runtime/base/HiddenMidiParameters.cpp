/*
 * Scales normalized host values to 7-bit or 14-bit MIDI data by truncation and clamping, and packs
 * them as short messages that carry no channel.
 */
#include "runtime/base/HiddenMidiParameters.h"

#include <cmath>

namespace QN {

int32_t ScaleNormalized(double x, double scale, int32_t maximum) {
    const double v = std::trunc(x * scale);
    // The negated comparison also catches NaN, which would otherwise reach the integer cast below.
    if (!(v > 0.0))
        return 0;
    return v >= maximum ? maximum : static_cast<int32_t>(v);
}

int32_t MidiVelocity(float velocity) {
    const float v = std::trunc(velocity * 127.0f);
    if (!(v > 0.0f))
        return 0;
    return v >= 127.0f ? 127 : static_cast<int32_t>(v);
}

bool HiddenParameterMessage(uint32_t id, double x, ShortMidiMessage& message) {
    if (id == kPitchBendParameterID) {
        // x = 0.5 gives 8192, the wheel's centre, split into data bytes 0 and 64; x = 1.0 gives
        // 16384 and is limited to 16383.
        const int32_t v = ScaleNormalized(x, 16384.0, 16383);
        message = {0xE0, static_cast<uint8_t>(v & 0x7F), static_cast<uint8_t>(v >> 7)};
        return true;
    }
    if (id == kAftertouchParameterID) {
        message = {0xD0, static_cast<uint8_t>(ScaleNormalized(x, 128.0, 127)), 0};
        return true;
    }
    if (id >= kFirstCCParameterID && id < kFirstCCParameterID + 128) {
        message = {0xB0, static_cast<uint8_t>(id - kFirstCCParameterID),
                   static_cast<uint8_t>(ScaleNormalized(x, 128.0, 127))};
        return true;
    }
    return false;
}

} // namespace QN
