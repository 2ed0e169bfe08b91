/*
 * Holds the press order as a stamp per note and, beside it, a bit per note that lets the searches
 * jump straight to held notes. Press() and Release() change stamp, bit and count together, since
 * Held() reads the stamp while Lowest(), Highest() and Newest() start from the bits.
 */
#include "plugins/VoiceController/NoteStack.h"

namespace QndlTidelockVoiceController {

namespace {

uint64_t Bit(int note) { return uint64_t{1} << (note & 63); }

} // namespace

void NoteStack::Clear() {
    for (uint8_t& stamp : m_stamps)
        stamp = 0;
    m_bits[0] = m_bits[1] = 0;
    m_held = 0;
}

bool NoteStack::Press(int note) {
    if (note < 0 || note >= kNotes || m_stamps[note] != 0)
        return false;
    // Counted up first, so the stamp runs from 1 to 128: it fits the byte and is never 0.
    ++m_held;
    m_stamps[note] = static_cast<uint8_t>(m_held);
    m_bits[note >> 6] |= Bit(note);
    return true;
}

bool NoteStack::Release(int note) {
    if (note < 0 || note >= kNotes || m_stamps[note] == 0)
        return false;
    // The other stamps are not renumbered: 60 (1) and 64 (2), then 60 up and 67 down, leaves 64
    // and 67 both at 2.
    m_stamps[note] = 0;
    m_bits[note >> 6] &= ~Bit(note);
    if (m_held > 0)
        --m_held;
    return true;
}

int NoteStack::Lowest() const {
    if (m_bits[0] != 0)
        return __builtin_ctzll(m_bits[0]);
    if (m_bits[1] != 0)
        return 64 + __builtin_ctzll(m_bits[1]);
    return -1;
}

int NoteStack::Highest() const {
    if (m_bits[1] != 0)
        return 127 - __builtin_clzll(m_bits[1]);
    if (m_bits[0] != 0)
        return 63 - __builtin_clzll(m_bits[0]);
    return -1;
}

int NoteStack::Newest() const {
    // The held notes in ascending order; a later one wins only with a larger stamp.
    int best = -1;
    for (int word = 0; word < 2; ++word) {
        for (uint64_t bits = m_bits[word]; bits != 0; bits &= bits - 1) {
            const int n = 64 * word + __builtin_ctzll(bits);
            if (best < 0 || m_stamps[n] > m_stamps[best])
                best = n;
        }
    }
    return best;
}

} // namespace QndlTidelockVoiceController
