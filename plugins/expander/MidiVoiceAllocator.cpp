/*
 * Assigns notes to voices and writes the resulting note messages to stream voice - 1. Two tables
 * carry the state: m_voiceOf gives the voice on which a note's key is down, m_noteOf the note a
 * voice still sounds. They agree until a key is released under sustain, which clears the first and
 * leaves the second, so the voice stays busy until the pedal lifts or the voice is stolen.
 * m_heldCount goes with m_voiceOf and counts its nonzero entries.
 */
#include "plugins/expander/MidiVoiceAllocator.h"

namespace QndlTidelockExpander {

namespace {
// Release velocity of the note-offs made here, for a repeat, a steal or a pedal release; a
// received note-off keeps its own.
constexpr uint8_t kStealVelocity = 127;
}

void MidiVoiceAllocator::Reset() {
    m_sustain = false;
    for (uint8_t& v : m_voiceOf)
        v = 0;
    m_heldCount = 0;
    m_nextVoice = 1;
    for (int& n : m_noteOf)
        n = -1;
}

void MidiVoiceAllocator::SetVoiceCount(int voices, MidiOutStreams& streams) {
    voices = voices < 1 ? 1 : voices > kMaxVoices ? kMaxVoices : voices;
    if (voices < m_voices) {
        for (int v = voices + 1; v <= kMaxVoices; ++v) {
            const int note = m_noteOf[v - 1];
            if (note < 0)
                continue;
            // A voice sounding only through the pedal is no longer counted as held, and its note
            // may be down on another voice, so the count changes only when the note points back to
            // this voice.
            if (m_voiceOf[note] == v) {
                m_voiceOf[note] = 0;
                --m_heldCount;
            }
            m_noteOf[v - 1] = -1;
        }
        // Stream indexes are one below voice numbers: going from 8 voices to 3 clears streams 3 to
        // 7, those of voices 4 to 8.
        streams.ClearFrom(voices);
        if (m_nextVoice > voices)
            m_nextVoice = 1;
    }
    m_voices = voices;
}

bool MidiVoiceAllocator::Handle(const ControllerMidi& message, int outChannel, MidiOutStreams& streams) {
    const uint8_t channelBits = static_cast<uint8_t>(outChannel & 0x0F);
    if (message.CarriesNote() && message.data1 > 127)
        return true; // no such note: dropped
    if (message.IsNoteOn()) {
        NoteOn(message.data1, message, channelBits, streams);
        return true;
    }
    if (message.IsNoteOff()) {
        NoteOff(message.data1, message, channelBits, streams);
        return true;
    }
    // The tables are cleared without sending note-offs; returning false leaves the message itself
    // to the caller.
    if (message.IsController(123) || message.IsController(120)) {
        const int voices = m_voices;
        Reset();
        m_voices = voices;
        return false;
    }
    if (message.IsController(64)) {
        const bool sustain = (message.data2 & 0x7F) > 63;
        // Values 64 to 127 mean pedal down, so a move from 100 to 80 changes nothing.
        if (sustain != m_sustain) {
            m_sustain = sustain;
            if (!sustain)
                ReleaseSustain(channelBits, streams);
        }
        return true;
    }
    return false;
}

void MidiVoiceAllocator::NoteOn(int note, const ControllerMidi& message, uint8_t channelBits, MidiOutStreams& streams) {
    const int previous = m_voiceOf[note];
    if (previous != 0) {
        // The repeated note ends on its old voice, which is then free for the next note.
        streams.AppendMIDI3(static_cast<uint8_t>(0x80 | channelBits), static_cast<uint8_t>(note), kStealVelocity,
                            previous - 1);
        m_noteOf[previous - 1] = -1;
        m_voiceOf[note] = 0;
    } else {
        ++m_heldCount;
    }
    // If the search finds no free voice, m_nextVoice stays chosen and is stolen. With three voices
    // and next voice 2, a busy 2 and a free 3 give voice 3 and move next to 1; with all busy, 2 is
    // stolen and next becomes 3.
    int chosen = m_nextVoice;
    for (int i = 0, v = m_nextVoice; i < m_voices; ++i, v = v == m_voices ? 1 : v + 1) {
        if (m_noteOf[v - 1] < 0) {
            chosen = v;
            break;
        }
    }
    m_nextVoice = chosen == m_voices ? 1 : chosen + 1;
    const int stolen = m_noteOf[chosen - 1];
    if (stolen >= 0) {
        streams.AppendMIDI3(static_cast<uint8_t>(0x80 | channelBits), static_cast<uint8_t>(stolen), kStealVelocity,
                            chosen - 1);
        // The stolen note has no voice any more; its later note-off sends nothing.
        if (m_voiceOf[stolen] == chosen) {
            m_voiceOf[stolen] = 0;
            --m_heldCount;
        }
    }
    m_voiceOf[note] = static_cast<uint8_t>(chosen);
    m_noteOf[chosen - 1] = note;
    streams.AppendMIDI3(static_cast<uint8_t>(0x90 | channelBits), static_cast<uint8_t>(note),
                        static_cast<uint8_t>(message.data2 & 0x7F), chosen - 1);
}

void MidiVoiceAllocator::NoteOff(int note, const ControllerMidi& message, uint8_t channelBits,
                                 MidiOutStreams& streams) {
    const int voice = m_voiceOf[note];
    if (voice == 0)
        return;
    m_voiceOf[note] = 0;
    --m_heldCount;
    // The key is up but m_noteOf keeps the note, so the voice still counts as taken and
    // ReleaseSustain can find it later.
    if (m_sustain)
        return;
    m_noteOf[voice - 1] = -1;
    streams.AppendMIDI3(static_cast<uint8_t>(message.status | channelBits), static_cast<uint8_t>(note),
                        static_cast<uint8_t>(message.data2 & 0x7F), voice - 1);
}

void MidiVoiceAllocator::ReleaseSustain(uint8_t channelBits, MidiOutStreams& streams) {
    for (int v = 1; v <= kMaxVoices; ++v) {
        const int note = m_noteOf[v - 1];
        // A voice whose key is no longer down on it (released, or pressed again on another voice).
        if (note < 0 || m_voiceOf[note] == v)
            continue;
        m_noteOf[v - 1] = -1;
        streams.AppendMIDI3(static_cast<uint8_t>(0x80 | channelBits), static_cast<uint8_t>(note), kStealVelocity,
                            v - 1);
    }
}

} // namespace QndlTidelockExpander
