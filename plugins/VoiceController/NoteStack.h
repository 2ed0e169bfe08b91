#pragma once
// Which MIDI notes are held and in what order: one stamp per note, 0 = not held, otherwise the
// number of held notes right after that note was pressed. A bit per note besides says which are
// held, so the choices look at the held notes only. Audio thread only.
#include <cstdint>

namespace QndlTidelockVoiceController {

class NoteStack {
public:
    static constexpr int kNotes = 128;

    void Clear();
    // A note not yet held gets the stamp of the new held count; true when it was added.
    bool Press(int note);
    // true when the note was held.
    bool Release(int note);

    bool Held(int note) const { return note >= 0 && note < kNotes && m_stamps[note] != 0; }
    uint8_t Stamp(int note) const { return note >= 0 && note < kNotes ? m_stamps[note] : 0; }
    int32_t Count() const { return m_held; }

    // -1 when nothing is held.
    int Lowest() const;
    int Highest() const;
    // The held note with the largest stamp; of equal stamps the lowest note.
    int Newest() const;

private:
    uint8_t m_stamps[kNotes] = {};
    uint64_t m_bits[2] = {}; // bit n of word n / 64: note n is held (its stamp is not 0)
    int32_t m_held = 0;
};

} // namespace QndlTidelockVoiceController
