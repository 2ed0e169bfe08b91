#pragma once
// Shared by the platform MIDI files only: RtMidi's C interface, loaded at run time the first time
// a port is wanted and never unloaded. Not linking it keeps the bundle free of the MIDI service's
// libraries until MIDI is used, and a JACK client library stays loaded for as long as it has
// threads and globals, also when a host unloads the bundle. No other code includes RtMidi.
#include <rtmidi/rtmidi_c.h>

#include <string>

namespace QN {

struct RtMidiLibrary {
    RtMidiInPtr (*inCreate)(enum RtMidiApi api, const char* clientName, unsigned int queueSizeLimit);
    void (*inFree)(RtMidiInPtr device);
    void (*inSetCallback)(RtMidiInPtr device, RtMidiCCallback callback, void* userData);
    void (*inIgnoreTypes)(RtMidiInPtr device, bool midiSysex, bool midiTime, bool midiSense);
    RtMidiOutPtr (*outCreate)(enum RtMidiApi api, const char* clientName);
    void (*outFree)(RtMidiOutPtr device);
    int (*outSendMessage)(RtMidiOutPtr device, const unsigned char* message, int length);
    void (*openPort)(RtMidiPtr device, unsigned int portNumber, const char* portName);
    void (*openVirtualPort)(RtMidiPtr device, const char* portName);
    void (*closePort)(RtMidiPtr device);
    unsigned int (*getPortCount)(RtMidiPtr device);
    int (*getPortName)(RtMidiPtr device, unsigned int portNumber, char* bufOut, int* bufLen);
};

// The loaded interface, or null when the library cannot be loaded (one line on standard error,
// the first time). Any thread.
const RtMidiLibrary* LoadRtMidi();

// The loaded interface when the service can take a port now, else null. For JACK, the server's
// socket is looked for first, without starting a server: RtMidi's JACK ports leak what they made
// when no server answers. Any thread but the audio thread.
const RtMidiLibrary* RtMidiForPorts();

// The service this process uses: the ALSA sequencer where /dev/snd/seq exists, else JACK.
enum RtMidiApi ChosenRtMidiApi();
bool ChosenApiIsAlsa();

// The name RtMidi lists for a port, "" when it has none.
std::string RtMidiPortName(const RtMidiLibrary& rt, RtMidiPtr device, unsigned int port);

} // namespace QN
