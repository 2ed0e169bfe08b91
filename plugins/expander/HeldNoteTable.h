#pragma once
// The notes the MIDI-out engine forwarded and has not yet seen released, per incoming MIDI
// channel, so that a transport stop can send their note-offs. Audio thread only.
#include "plugins/expander/ControllerMidi.h"

#include <cstdint>
#include <cstring>

namespace QndlTidelockExpander {

class HeldNoteTable {
public:
    void Clear() {
        std::memset(m_held, 0, sizeof(m_held));
        std::memset(m_count, 0, sizeof(m_count));
    }
    // channel 0..15, note 0..127.
    void Press(int channel, int note) {
        if (!m_held[channel][note]) {
            m_held[channel][note] = true;
            ++m_count[channel];
        }
    }
    void Release(int channel, int note) {
        if (m_held[channel][note]) {
            m_held[channel][note] = false;
            --m_count[channel];
        }
    }
    bool Held(int channel, int note) const { return m_held[channel][note]; }
    int32_t Count(int channel) const { return m_count[channel]; }

private:
    bool m_held[kMidiChannels][kMidiNotes] = {};
    int32_t m_count[kMidiChannels] = {};
};

} // namespace QndlTidelockExpander
