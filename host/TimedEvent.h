#pragma once
// Plain records of what happens at absolute sample positions of a render: MIDI events and
// parameter changes.
#include <cstdint>
#include <vector>

#include "pluginterfaces/vst/vsttypes.h"

namespace TLHost {

struct TimedEvent {
    enum class Type {
        NoteOn,          // VST 3 note-on event
        NoteOff,         // VST 3 note-off event
        SysEx,           // VST 3 data event of type kMidiSysEx; data holds F0 .. F7
        PolyPressure,    // VST 3 poly-pressure event
        ControlChange,   // mapped through the plug-in's IMidiMapping (controller = number)
        ChannelPressure, // mapped through IMidiMapping as controller 128
        PitchBend        // mapped through IMidiMapping as controller 129
    };
    Type type = Type::NoteOn;
    int64_t position = 0;   // samples from the render's start
    int16_t channel = 0;    // MIDI channel 0..15
    int16_t pitch = 0;      // note number (notes, poly pressure)
    int16_t controller = 0; // controller number (ControlChange)
    float velocity = 0.f;   // notes: 0..1 (MIDI velocity / 127)
    double value = 0.0;     // normalized 0..1: CC and pressure value / 127, pitch bend / 16383
    int32_t noteId = -1;
    int32_t busIndex = 0;      // event input bus
    std::vector<uint8_t> data; // SysEx bytes

    static TimedEvent noteOn(int64_t position, int16_t channel, int16_t pitch, float velocity);
    static TimedEvent noteOff(int64_t position, int16_t channel, int16_t pitch, float velocity = 0.f);
    static TimedEvent sysEx(int64_t position, std::vector<uint8_t> bytes);
    static TimedEvent controlChange(int64_t position, int16_t channel, int16_t controller, double normalized);
};

struct TimedParamChange {
    Steinberg::Vst::ParamID id = 0;
    int64_t position = 0; // samples from the render's start
    double normalized = 0.0;
};

} // namespace TLHost
