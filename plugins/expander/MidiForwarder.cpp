/*
 * Filters, rechannels and queues incoming MIDI for the output streams. Configure has to run before
 * the messages it should affect, as Forward, ForwardSysEx and StopHeldNotes work from the stored
 * state. Channel messages go either to the voice allocator or straight out, and only the direct
 * path enters notes in the held table, from which StopHeldNotes builds its note-offs.
 */
#include "plugins/expander/MidiForwarder.h"

namespace QndlTidelockExpander {

namespace {
constexpr uint8_t kStopNoteOffVelocity = 64;
}

void MidiForwarder::Reset() {
    m_held.Clear();
    m_voices.Reset();
    m_settings = ForwardSettings();
}

void MidiForwarder::Configure(const ForwardSettings& settings, MidiOutStreams& streams) {
    // While the output is off the previous match setting survives, although the other settings are
    // taken.
    const bool keepMatch = settings.outChannel == 0;
    const bool match = keepMatch ? m_settings.matchNoteOffs : settings.matchNoteOffs;
    m_settings = settings;
    m_settings.matchNoteOffs = match;
    int polyphony = settings.polyphony;
    polyphony = polyphony < 0 ? 0 : polyphony > kMaxVoices - 1 ? kMaxVoices - 1 : polyphony;
    m_settings.polyphony = polyphony;
    // Comes after the clamp, so the allocator gets between 1 and kMaxVoices voices; it needs the
    // streams to send the releases of voices that are dropped.
    m_voices.SetVoiceCount(polyphony + 1, streams);
}

void MidiForwarder::Forward(const ControllerMidi& message, MidiOutStreams& streams) {
    const uint8_t d1 = static_cast<uint8_t>(message.data1 & 0x7F);
    const uint8_t d2 = static_cast<uint8_t>(message.data2 & 0x7F);
    // For system messages the channel field holds the low nibble of the status, so 8 gives 0xF8.
    // They return before the channel filter and pass even when it is off.
    if (message.status == 0xF0) {
        const int n = message.channel;
        const uint8_t status = static_cast<uint8_t>(0xF0 | (n & 0x0F));
        switch (n) {
        case 6:
        case 8:
        case 10:
        case 11:
        case 12:
        case 14:
        case 15: streams.AppendMIDI1(status); break;
        case 1:
        case 3: streams.AppendMIDI2(status, d1); break;
        case 2: streams.AppendMIDI3(status, d1, d2); break;
        default: break; // 0xF0, 0xF4, 0xF5, 0xF7, 0xF9, 0xFD and channels beyond 15
        }
        return;
    }
    if (message.status < 0x80 || message.status > 0xE0 || message.channel > 15 || !Passes(message.channel))
        return;
    // Dropped rather than masked: 130 & 0x7F would sound note 2 instead.
    if (message.CarriesNote() && message.data1 > 127)
        return;
    const uint8_t status = static_cast<uint8_t>((message.status & 0xF0) | OutChannel(message.channel));
    switch (message.status) {
    case 0xC0:
    case 0xD0: streams.AppendMIDI2(status, d1); return;
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0:
        // A message the allocator takes stops here, without a direct copy or an entry in the held
        // table.
        if (m_settings.polyphony > 0 && m_voices.Handle(message, OutChannel(message.channel), streams))
            return;
        streams.AppendMIDI3(status, d1, d2);
        // Keyed by the incoming channel, so a release finds its note even if the output channel
        // has changed in between.
        if (message.IsNoteOn())
            m_held.Press(message.channel, d1);
        else if (message.IsNoteOff())
            m_held.Release(message.channel, d1);
        return;
    default: return;
    }
}

bool MidiForwarder::ForwardSysEx(const uint8_t* bytes, size_t count, MidiOutStreams& streams) {
    if (count > 0 && !bytes)
        return false;
    // Room for the bytes and the leading 0xF0 is secured before anything is queued, so a failure
    // leaves no partial message. No end byte is added here; it has to be part of the given bytes.
    if (!streams.GrowBytes(count + 1, 0))
        return false;
    streams.AppendMIDI1(0xF0, 0);
    return count == 0 || streams.AppendRun(bytes, count);
}

// With matching off the table is cleared without sending. With channelise on, a note held on two
// incoming channels gets two note-offs on the same output channel.
void MidiForwarder::StopHeldNotes(MidiOutStreams& streams) {
    if (m_settings.outChannel == 0)
        return;
    if (m_settings.matchNoteOffs) {
        for (int ch = 0; ch < kMidiChannels; ++ch) {
            if (m_held.Count(ch) <= 0)
                continue;
            const uint8_t status = static_cast<uint8_t>(0x80 | OutChannel(ch));
            for (int n = 0; n < kMidiNotes; ++n)
                if (m_held.Held(ch, n))
                    streams.AppendMIDI3(status, static_cast<uint8_t>(n), kStopNoteOffVelocity);
        }
    }
    m_held.Clear();
}

} // namespace QndlTidelockExpander
