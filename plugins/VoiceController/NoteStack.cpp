#include "plugins/VoiceController/NoteStack.h"

namespace QndlTidelockVoiceController {

void NoteStack::Clear() {
    for (uint8_t& stamp : m_stamps)
        stamp = 0;
    m_held = 0;
}

bool NoteStack::Press(int note) {
    if (note < 0 || note >= kNotes || m_stamps[note] != 0)
        return false;
    ++m_held;
    m_stamps[note] = static_cast<uint8_t>(m_held);
    return true;
}

bool NoteStack::Release(int note) {
    if (note < 0 || note >= kNotes || m_stamps[note] == 0)
        return false;
    m_stamps[note] = 0;
    if (m_held > 0)
        --m_held;
    return true;
}

int NoteStack::Lowest() const {
    for (int n = 0; n < kNotes; ++n)
        if (m_stamps[n] != 0)
            return n;
    return -1;
}

int NoteStack::Highest() const {
    for (int n = kNotes - 1; n >= 0; --n)
        if (m_stamps[n] != 0)
            return n;
    return -1;
}

int NoteStack::Newest() const {
    int best = -1;
    for (int n = 0; n < kNotes; ++n)
        if (m_stamps[n] != 0 && (best < 0 || m_stamps[n] > m_stamps[best]))
            best = n;
    return best;
}

} // namespace QndlTidelockVoiceController
