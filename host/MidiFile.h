#pragma once
// Reads a Standard MIDI File (through libsmf) into timed events at a sample rate. libsmf applies
// the file's tempo map and gives each event's time in seconds; the sample position is
// round(seconds * sampleRate).
#include <string>
#include <vector>

#include "host/TimedEvent.h"

namespace TLHost {

// Note on (velocity / 127; velocity 0 is a note off), note off (velocity / 127), SysEx (the
// message from F0 on), poly pressure, controller, channel pressure (value / 127) and pitch bend
// (value / 16383) events of all tracks, in time order. Meta events and other messages are
// skipped. Throws Error naming the file when it cannot be read.
std::vector<TimedEvent> readMidiFile(const std::string& path, double sampleRate);

} // namespace TLHost
