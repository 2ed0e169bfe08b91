#pragma once
// The poly master's note allocation: which voice instance plays which note, the preferred voice
// for the next note, the held notes and the sustain pedal, and the messages each note event
// sends to the voices. Plain state on the master's audio thread; the choice of a free voice is
// asked of the caller, who knows the voice instances.
#include "plugins/VoiceController/PolyRing.h"

#include <cstdint>

namespace QndlTidelockVoiceController {

constexpr int kMaxPolyVoices = 16;

// Envelope stage scores of a voice instance: 11 per envelope in attack or sustain (stages 3 to
// 6), 1 per envelope releasing (stages 1 and 2), 0 when idle.
int PolyEnvelopeScore(int32_t stage);

// The voice for a new note, from the voice instances seen in registry order: an idle preferred
// voice at once; else, when the lowest score is at most 9, the preferred voice if it has that
// score, or the first voice that had it; else (every voice busy, or none seen) the preferred
// voice, which is stolen.
class BestFreeVoice {
public:
    explicit BestFreeVoice(int preferred) : m_preferred(preferred) {}
    void See(int voice, int score);
    int Choice() const;

private:
    int m_preferred;
    bool m_preferredSeen = false;
    int m_preferredScore = 0; // the lowest of the preferred voice's scores
    bool m_seen = false;
    int m_lowest = 0;
    int m_kept = 0; // the first voice with the lowest score
};

class PolyMaster {
public:
    // Chooses the voice for a new note (1..polyphony).
    class VoiceChooser {
    public:
        virtual int ChooseVoice(int preferred, int polyphony) = 0;

    protected:
        ~VoiceChooser() = default;
    };

    // Every voice free, preferred voice 1, nothing held, pedal up.
    void Reset();

    // A note-on with velocity above 0: the note's old voice (if any) is sent a note-off, the
    // chosen voice's old note is sent a note-off, and the note goes to that voice. Answers the
    // note (0..127).
    int StartNote(const PolyMessage& noteOn, int polyphony, VoiceChooser& chooser, PolyRing& ring);
    // A note-off (or a note-on of velocity 0): its voice is freed and sent the message, unless
    // the pedal holds it. True when no note is held any more (the master's own voice releases).
    bool StopNote(const PolyMessage& noteOff, PolyRing& ring);
    // Lifting the pedal frees and sends a note-off to every voice whose note is no longer held
    // on it.
    void Sustain(bool down, PolyRing& ring);
    // Every voice with a note is freed and sent a note-off; nothing is held afterwards.
    void AllNotesOff(PolyRing& ring);
    // All Sound Off: preferred voice 1, every voice free, nothing held, pedal up.
    void ResetVoices();
    // Leaving the master role: every voice with a note, held or kept by the pedal, is sent a
    // note-off; then as ResetVoices.
    void ReleaseAll(PolyRing& ring);

    // 0 when the note has no voice.
    int VoiceOf(int note) const { return note >= 0 && note < 128 ? m_voiceOf[note] : 0; }
    // -1 when the voice is free.
    int NoteOf(int voice) const { return voice >= 0 && voice <= kMaxPolyVoices ? m_noteOf[voice] : -1; }
    int Preferred() const { return m_preferred; }
    int32_t HeldCount() const { return m_held; }
    bool SustainDown() const { return m_sustain; }

private:
    void NoteOff(int voice, int note, uint8_t channel, PolyRing& ring);

    uint8_t m_voiceOf[128] = {};               // note -> voice 1..16, 0 none
    int32_t m_noteOf[kMaxPolyVoices + 1] = {}; // voice -> note, -1 free
    int m_preferred = 1;
    int32_t m_held = 0;
    bool m_sustain = false;
};

} // namespace QndlTidelockVoiceController
