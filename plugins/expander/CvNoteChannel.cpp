/*
 * Turns note presses and releases into one sounding note with a gate. m_pressOrder marks the held
 * notes and m_heldCount counts them, so the two must change together. Under lowest or highest
 * priority a held note can win over the pressed one; a release that leaves notes held goes back
 * through StartNote to move the sounding note. Sustain is only stored and does not delay a
 * release.
 */
#include "plugins/expander/CvNoteChannel.h"

namespace QndlTidelockExpander {

void CvNoteChannel::Reset() { *this = CvNoteChannel(); }

int CvNoteChannel::Lowest() const {
    for (int n = 0; n < kMidiNotes; ++n)
        if (m_pressOrder[n] != 0)
            return n;
    return -1;
}

int CvNoteChannel::Highest() const {
    for (int n = kMidiNotes - 1; n >= 0; --n)
        if (m_pressOrder[n] != 0)
            return n;
    return -1;
}

int CvNoteChannel::Newest() const {
    int newest = -1;
    uint32_t order = 0;
    for (int n = 0; n < kMidiNotes; ++n) {
        if (m_pressOrder[n] > order) {
            order = m_pressOrder[n];
            newest = n;
        }
    }
    return newest;
}

void CvNoteChannel::StartNote(int note, float velocity, const CvChannelSettings& settings) {
    note = note < 0 ? 0 : note > 127 ? 127 : note;
    // A second press of a held note skips this, so the count stays right and the note keeps its
    // order.
    if (m_pressOrder[note] == 0) {
        ++m_heldCount;
        if (++m_pressCounter == 0) {
            // After 2^32 presses the orders start again from the held notes' ranks.
            uint32_t rank = 0;
            for (uint32_t& order : m_pressOrder)
                if (order != 0)
                    order = ++rank;
            m_pressCounter = rank + 1;
        }
        m_pressOrder[note] = m_pressCounter;
    }
    int sounding = note;
    if (m_heldCount > 1) {
        // With 60 held under kLowest, pressing 64 leaves 60 sounding, yet the new press still sets
        // the velocity.
        if (settings.priority == NotePriority::kLowest)
            sounding = Lowest();
        else if (settings.priority == NotePriority::kHighest)
            sounding = Highest();
    }
    m_note = static_cast<float>(sounding);
    m_velocity = velocity;
    if (!(m_gate && settings.retriggerOff)) {
        m_gate = true;
        m_retriggerCount = kRetriggerCount;
    }
}

void CvNoteChannel::StopNote(int note, float velocity, const CvChannelSettings& settings) {
    note = note < 0 ? 0 : note > 127 ? 127 : note;
    if (m_pressOrder[note] != 0) {
        m_pressOrder[note] = 0;
        --m_heldCount;
    }
    if (m_heldCount <= 0) {
        m_heldCount = 0;
        m_releaseVelocity = velocity;
        m_gate = false;
        return;
    }
    const int fallBack = settings.priority == NotePriority::kHighest  ? Highest()
                         : settings.priority == NotePriority::kLowest ? Lowest()
                                                                      : Newest();
    if (fallBack < 0 || static_cast<float>(fallBack) == m_note)
        return;
    // fallBack is already held, so count and order do not change, and the velocity is kept. With
    // 60 and 64 held under kHighest, releasing 64 moves to 60.
    StartNote(fallBack, m_velocity, settings);
}

void CvNoteChannel::AllNotesOff(const CvChannelSettings& settings) {
    for (int n = 0; n < kMidiNotes; ++n)
        if (m_pressOrder[n] != 0)
            StopNote(n, 1.0f, settings);
    for (uint32_t& order : m_pressOrder)
        order = 0;
    m_heldCount = 0;
    m_gate = false;
}

void CvNoteChannel::AllSoundOff() {
    // The press counter may run on, since only the relative size of the orders matters.
    m_note = 0.0f;
    m_gate = false;
    m_sustain = false;
    for (uint32_t& order : m_pressOrder)
        order = 0;
    m_heldCount = 0;
}

} // namespace QndlTidelockExpander
