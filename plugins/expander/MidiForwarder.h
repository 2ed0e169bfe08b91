#pragma once
// What the MIDI-out engine forwards to the MIDI-out streams: channel messages that pass the
// "MIDI Out MIDI Channel" filter, moved to the "MIDI Out Channelise" channel and optionally
// spread over voices, system messages, SysEx, the "Send" bytes and, at a transport stop, the
// note-offs of the notes still held. Data bytes leave limited to 0..127. Audio thread only.
#include "plugins/expander/ControllerMidi.h"
#include "plugins/expander/HeldNoteTable.h"
#include "plugins/expander/MidiOutStreams.h"
#include "plugins/expander/MidiVoiceAllocator.h"

#include <cstddef>
#include <cstdint>

namespace QndlTidelockExpander {

constexpr int kMidiOutChannelOmni = 17; // "MIDI Out MIDI Channel" "Omni"

// Read at every block start and before every MIDI item.
struct ForwardSettings {
    int outChannel = 0;         // "MIDI Out MIDI Channel": 0 off, 1..16, 17 omni
    int channelise = 0;         // "MIDI Out Channelise": 0 off, else channel 1..16
    int polyphony = 0;          // "MIDI Out Polyphony": voices - 1, 0..7
    bool matchNoteOffs = false; // taken only while outChannel is not off
};

class MidiForwarder {
public:
    // At initialize(): held notes and voices cleared.
    void Reset();
    // The settings refresh; lowering the polyphony releases the voices beyond it.
    void Configure(const ForwardSettings& settings, MidiOutStreams& streams);
    const ForwardSettings& Settings() const { return m_settings; }

    // The channel a message of channel ch (0..15) goes out on.
    int OutChannel(int channel) const { return m_settings.channelise > 0 ? m_settings.channelise - 1 : channel; }
    // True when "MIDI Out MIDI Channel" lets channel ch (0..15) through.
    bool Passes(int channel) const {
        return m_settings.outChannel == kMidiOutChannelOmni || m_settings.outChannel == channel + 1;
    }

    // A short message (channel or system). Notes above 127 are dropped.
    void Forward(const ControllerMidi& message, MidiOutStreams& streams);
    // A SysEx item: 0xF0, then its bytes, to stream 0, whole or not at all.
    bool ForwardSysEx(const uint8_t* bytes, size_t count, MidiOutStreams& streams);
    // At a transport stop: with "Match Note Offs", the note-offs (velocity 64) of every held note,
    // channel by channel, in ascending order, to every stream; then the table is cleared. Only
    // while "MIDI Out MIDI Channel" is on.
    void StopHeldNotes(MidiOutStreams& streams);

    const HeldNoteTable& Held() const { return m_held; }
    const MidiVoiceAllocator& Voices() const { return m_voices; }

private:
    ForwardSettings m_settings;
    HeldNoteTable m_held;
    MidiVoiceAllocator m_voices;
};

} // namespace QndlTidelockExpander
