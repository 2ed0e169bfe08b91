#pragma once
// What a voice instance holds from its master: the notes the master's messages started and did
// not stop, and the voice number they came to. When the instance stops being that voice (another
// number, another "Poly Mode", a calibration), the master no longer reaches it with their
// note-offs, so it lets go of them itself. Audio thread of the voice.
#include "plugins/VoiceController/PolyRing.h"

#include <cstdint>

namespace QndlTidelockVoiceController {

class PolyVoiceNotes {
public:
    // A message from the master taken as voice number voice.
    void See(const PolyMessage& m, int voice) {
        const int note = m.data1 & 0x7F;
        switch (m.status & 0xF0) {
        case 0x90:
            if (m.data2 > 0) {
                m_notes[note >> 6] |= Bit(note);
                m_voice = voice;
            } else {
                m_notes[note >> 6] &= ~Bit(note);
            }
            break;
        case 0x80: m_notes[note >> 6] &= ~Bit(note); break;
        case 0xB0:
            if (m.data1 == 120 || m.data1 == 123) // all sound off, all notes off
                Clear();
            break;
        default: break;
        }
    }

    bool Any() const { return (m_notes[0] | m_notes[1]) != 0; }
    // The voice number the notes came to (meaningful while Any()).
    int Voice() const { return m_voice; }
    // The lowest note still held, taken out of the set; -1 when none is.
    int TakeLowest() {
        for (int word = 0; word < 2; ++word) {
            if (m_notes[word] != 0) {
                const int note = word * 64 + __builtin_ctzll(m_notes[word]);
                m_notes[word] &= ~Bit(note);
                return note;
            }
        }
        return -1;
    }
    void Clear() { m_notes[0] = m_notes[1] = 0; }

private:
    static uint64_t Bit(int note) { return uint64_t{1} << (note & 63); }

    uint64_t m_notes[2] = {}; // one bit per note 0..127
    int m_voice = 0;
};

} // namespace QndlTidelockVoiceController
