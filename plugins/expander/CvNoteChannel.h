#pragma once
// One pitch channel of the Halvard controller: the notes held on its MIDI channel within its
// range, the sounding note chosen by note priority, its gate, velocity and release velocity.
// Audio thread only.
#include "plugins/expander/ControllerMidi.h"

#include <cstdint>

namespace QndlTidelockExpander {

// "Ch c Note Priority" values.
enum class NotePriority : int { kNewest = 0, kLowest = 1, kHighest = 2 };

struct CvChannelSettings {
    int channel = 0;   // 0 off, else MIDI channel 1..16
    int rangeMin = 48; // notes rangeMin..rangeMax play
    int rangeMax = 108;
    NotePriority priority = NotePriority::kNewest;
    bool retriggerOff = false; // "Retrig Off": a new note while the gate is open keeps it open
};

class CvNoteChannel {
public:
    static constexpr int32_t kRetriggerCount = 10;

    // Note 0, velocities 0, gate and sustain off, nothing held.
    void Reset();

    // velocity 0..1. The note is limited to 0..127.
    void StartNote(int note, float velocity, const CvChannelSettings& settings);
    void StopNote(int note, float velocity, const CvChannelSettings& settings);
    // Every held note stopped in ascending order (velocity 1), then the gate closes.
    void AllNotesOff(const CvChannelSettings& settings);
    // Controller 120: note 0, gate and sustain off, nothing held.
    void AllSoundOff();
    void SetSustain(bool on) { m_sustain = on; }

    float Note() const { return m_note; }
    float Velocity() const { return m_velocity; }
    float ReleaseVelocity() const { return m_releaseVelocity; }
    bool Gate() const { return m_gate; }
    bool Sustain() const { return m_sustain; }
    int32_t HeldCount() const { return m_heldCount; }
    bool Held(int note) const { return m_pressOrder[note] != 0; }

private:
    int Lowest() const;
    int Highest() const;
    // The held note pressed last.
    int Newest() const;

    float m_note = 0.0f;
    float m_velocity = 0.0f;
    float m_releaseVelocity = 0.0f;
    bool m_gate = false;
    bool m_sustain = false;
    // When each held note was pressed, by a counter that only grows (0 = not held), so the
    // newest held note is always the one with the largest order.
    uint32_t m_pressOrder[kMidiNotes] = {};
    uint32_t m_pressCounter = 0;
    int32_t m_heldCount = 0;
    int32_t m_retriggerCount = 0;
};

} // namespace QndlTidelockExpander
