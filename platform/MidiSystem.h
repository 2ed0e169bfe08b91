#pragma once
// The system MIDI service behind the virtual destinations and the MIDI sender: the ALSA sequencer
// where /dev/snd/seq exists, otherwise a JACK server. Ports are named as the service lists them,
// "client:port"; the listing is what the MIDI browser shows and what the sender matches by name.
#include <string>
#include <vector>

namespace QN {

// "ALSA" or "JACK": the service this process uses; fixed at first use.
const char* MidiSystemName();

// Whether the service answers now (for JACK: a server is running). It makes and drops a client
// with one port, so it is for the main thread (and tests), never the audio thread.
bool MidiSystemAvailable();

// The names of every MIDI destination (a port other applications can send to, ours included),
// sorted by name; empty when the service does not answer. Main or worker thread.
std::vector<std::string> MidiDestinationNames();

// The name shown for a port from the name RtMidi lists: JACK lists "client:port" as it stands;
// ALSA adds " <client id>:<port id>", numbers that change from session to session, which are
// dropped.
std::string MidiDisplayName(const std::string& listed, bool alsa);

} // namespace QN
