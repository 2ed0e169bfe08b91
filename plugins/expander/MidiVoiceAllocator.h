#pragma once
// "MIDI Out Polyphony": the notes of the forwarded MIDI spread over up to eight voices, voice v
// sending on MIDI-out stream v - 1, the next free voice taken round-robin and the oldest one
// stolen when none is free. Sustain holds released voices until the pedal is let go. Audio
// thread only.
#include "plugins/expander/ControllerMidi.h"
#include "plugins/expander/MidiOutStreams.h"

#include <cstdint>

namespace QndlTidelockExpander {

constexpr int kMaxVoices = MidiOutStreams::kStreamCount;

class MidiVoiceAllocator {
public:
    // Sustain off, no note voiced, every voice free, next voice 1, one voice in use.
    void Reset();
    // The number of voices ("MIDI Out Polyphony" + 1, 1..8). Lowering it releases the notes of
    // the voices beyond it and empties their streams, whose gates nobody drives any more.
    void SetVoiceCount(int voices, MidiOutStreams& streams);
    int VoiceCount() const { return m_voices; }

    // One channel message (note, controller and the rest); outChannel is the channel it goes
    // out on (0..15). True when the allocation took it: nothing more is sent for it.
    bool Handle(const ControllerMidi& message, int outChannel, MidiOutStreams& streams);

    // 0 for a note without a voice, else its voice 1..8.
    int VoiceOf(int note) const { return m_voiceOf[note]; }
    // The note a voice (1..8) sounds, -1 when free.
    int NoteOf(int voice) const { return m_noteOf[voice - 1]; }
    int32_t HeldCount() const { return m_heldCount; }
    int NextVoice() const { return m_nextVoice; }
    bool Sustain() const { return m_sustain; }

private:
    void NoteOn(int note, const ControllerMidi& message, uint8_t channelBits, MidiOutStreams& streams);
    void NoteOff(int note, const ControllerMidi& message, uint8_t channelBits, MidiOutStreams& streams);
    void ReleaseSustain(uint8_t channelBits, MidiOutStreams& streams);

    bool m_sustain = false;
    uint8_t m_voiceOf[kMidiNotes] = {}; // 0 none, else voice 1..8
    int32_t m_heldCount = 0;            // notes with a voice
    int m_nextVoice = 1;                // 1..m_voices
    int m_noteOf[kMaxVoices] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int m_voices = 1;
};

} // namespace QndlTidelockExpander
