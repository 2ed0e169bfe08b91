#pragma once
// The 130 hidden parameters through which a host delivers MIDI controllers, pitch bend and
// aftertouch, and their conversion into short MIDI messages.
#include <cstdint>

enum : uint32_t {
    kPitchBendParameterID = 10000,
    kAftertouchParameterID = 10001,
    kFirstCCParameterID = 10002,
    kHiddenParameterCount = 130,
};

namespace QN {

struct ShortMidiMessage {
    uint8_t status; // without channel
    uint8_t data1;
    uint8_t data2;
};

// The message a hidden parameter at normalized value x stands for; false for any other id.
bool HiddenParameterMessage(uint32_t id, double x, ShortMidiMessage& message);

// trunc(x * scale) limited to 0..maximum; NaN gives 0.
int32_t ScaleNormalized(double x, double scale, int32_t maximum);
// A note velocity 0..1 as a MIDI velocity 0..127. Hosts send v / 127 in single precision, so the
// product is formed in single precision too: every MIDI velocity comes back as itself.
int32_t MidiVelocity(float velocity);

} // namespace QN
