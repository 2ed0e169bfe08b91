/*
 * Builds timed events for a render; each factory sets the fields its type uses and leaves the
 * others, such as noteId and busIndex, at their defaults.
 */
#include "host/TimedEvent.h"

#include <utility>

namespace TLHost {

TimedEvent TimedEvent::noteOn(int64_t position, int16_t channel, int16_t pitch, float velocity) {
    TimedEvent e;
    e.type = Type::NoteOn;
    e.position = position;
    e.channel = channel;
    e.pitch = pitch;
    e.velocity = velocity;
    return e;
}

// Shares noteOn's field setup and changes only the type, so a field added there reaches note-offs
// too.
TimedEvent TimedEvent::noteOff(int64_t position, int16_t channel, int16_t pitch, float velocity) {
    TimedEvent e = noteOn(position, channel, pitch, velocity);
    e.type = Type::NoteOff;
    return e;
}

TimedEvent TimedEvent::sysEx(int64_t position, std::vector<uint8_t> bytes) {
    TimedEvent e;
    e.type = Type::SysEx;
    e.position = position;
    // Taken by value and moved, so a caller passing a temporary avoids copying the bytes.
    e.data = std::move(bytes);
    return e;
}

TimedEvent TimedEvent::controlChange(int64_t position, int16_t channel, int16_t controller, double normalized) {
    TimedEvent e;
    e.type = Type::ControlChange;
    e.position = position;
    e.channel = channel;
    e.controller = controller;
    e.value = normalized;
    return e;
}

} // namespace TLHost
