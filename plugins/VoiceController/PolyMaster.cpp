/*
 * Hands notes to voices and queues the resulting messages in the ring. Two maps carry the state:
 * m_voiceOf follows the keys that are down, m_noteOf the note each voice was left with, and they
 * may disagree after a steal or under the pedal. StopNote() and Sustain() compare them to decide
 * who gets a note-off. Reset() has to come before the first note, because a free voice is -1 and
 * the in-class zeros would read as note 0.
 */
#include "plugins/VoiceController/PolyMaster.h"

#include "plugins/dsp/EnvelopeGenerator.h"

namespace QndlTidelockVoiceController {

namespace {

// A single envelope in attack or sustain scores 11 and so already makes a voice busy.
constexpr int kMostFreeScore = 9;
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kReleaseVelocity = 127;

} // namespace

int PolyEnvelopeScore(int32_t stage) {
    using namespace QndlTidelockGlobals;
    if (stage >= kEnvStageSustain && stage <= kEnvStageA1)
        return 11;
    if (stage == kEnvStageR1 || stage == kEnvStageR2)
        return 1;
    return 0;
}

void BestFreeVoice::See(int voice, int score) {
    if (voice == m_preferred && (!m_preferredSeen || score < m_preferredScore)) {
        m_preferredSeen = true;
        m_preferredScore = score;
    }
    // Strictly lower, so on a tie the voice seen first is kept.
    if (!m_seen || score < m_lowest) {
        m_seen = true;
        m_lowest = score;
        m_kept = voice;
    }
}

int BestFreeVoice::Choice() const {
    if (m_preferredSeen && m_preferredScore == 0)
        return m_preferred;
    // With voice 3 preferred at score 2 and voice 1 at 0 this gives 1; with both at 2 it gives 3.
    if (m_seen && m_lowest <= kMostFreeScore)
        return m_preferredSeen && m_preferredScore == m_lowest ? m_preferred : m_kept;
    return m_preferred;
}

void PolyMaster::Reset() { ResetVoices(); }

void PolyMaster::ResetVoices() {
    for (uint8_t& voice : m_voiceOf)
        voice = 0;
    for (int32_t& note : m_noteOf)
        note = -1;
    m_preferred = 1;
    m_held = 0;
    m_sustain = false;
}

void PolyMaster::NoteOff(int voice, int note, uint8_t channel, PolyRing& ring) {
    PolyMessage off;
    off.status = kNoteOff;
    off.channel = channel;
    off.data1 = static_cast<uint8_t>(note);
    off.data2 = kReleaseVelocity;
    off.voice = static_cast<uint8_t>(voice);
    ring.Queue(off);
}

int PolyMaster::StartNote(const PolyMessage& noteOn, int polyphony, VoiceChooser& chooser, PolyRing& ring) {
    const int note = noteOn.data1 > 127 ? 127 : noteOn.data1;
    const int n = polyphony < 1 ? 1 : polyphony > kMaxPolyVoices ? kMaxPolyVoices : polyphony;
    if (m_voiceOf[note] != 0)
        NoteOff(m_voiceOf[note], note, noteOn.channel, ring);
    else
        ++m_held;

    int voice = chooser.ChooseVoice(m_preferred, n);
    // An answer out of range falls back to the preferred voice, or to 1 when the polyphony has
    // dropped below that.
    if (voice < 1 || voice > n)
        voice = m_preferred <= n ? m_preferred : 1;
    m_preferred = voice + 1 > n ? 1 : voice + 1;

    // Has to read m_noteOf before it is overwritten below. The stolen note keeps its m_voiceOf
    // entry, and StopNote() later recognises the steal by the mismatch.
    if (m_noteOf[voice] >= 0)
        NoteOff(voice, m_noteOf[voice], noteOn.channel, ring);
    m_voiceOf[note] = static_cast<uint8_t>(voice);
    m_noteOf[voice] = note;
    PolyMessage copy = noteOn;
    copy.voice = static_cast<uint8_t>(voice);
    ring.Queue(copy);
    return note;
}

bool PolyMaster::StopNote(const PolyMessage& noteOff, PolyRing& ring) {
    const int note = noteOff.data1 > 127 ? 127 : noteOff.data1;
    const int voice = m_voiceOf[note];
    if (voice == 0)
        return false;
    // Under the pedal this side alone is cleared; m_noteOf keeps the note, and lifting the pedal
    // finds the two out of step.
    m_voiceOf[note] = 0;
    if (m_held > 0)
        --m_held;
    // A voice stolen for another note keeps that one: it is neither freed nor told.
    if (!m_sustain && m_noteOf[voice] == note) {
        m_noteOf[voice] = -1;
        PolyMessage copy = noteOff;
        copy.voice = static_cast<uint8_t>(voice);
        ring.Queue(copy);
    }
    return m_held == 0;
}

void PolyMaster::Sustain(bool down, PolyRing& ring) {
    if (down == m_sustain)
        return;
    m_sustain = down;
    if (down)
        return;
    // A note pressed again under the pedal may sound on another voice; the voice that kept the
    // old one is let go too.
    for (int voice = 1; voice <= kMaxPolyVoices; ++voice) {
        const int note = m_noteOf[voice];
        if (note >= 0 && m_voiceOf[note] != voice) {
            m_noteOf[voice] = -1;
            NoteOff(voice, note, 0, ring);
        }
    }
}

void PolyMaster::AllNotesOff(PolyRing& ring) {
    for (int voice = 1; voice <= kMaxPolyVoices; ++voice) {
        if (m_noteOf[voice] >= 0) {
            NoteOff(voice, m_noteOf[voice], 0, ring);
            m_noteOf[voice] = -1;
        }
    }
    for (uint8_t& voice : m_voiceOf)
        voice = 0;
    m_held = 0;
}

void PolyMaster::ReleaseAll(PolyRing& ring) {
    // Goes first, because ResetVoices() wipes m_noteOf without sending anything.
    AllNotesOff(ring);
    ResetVoices();
}

} // namespace QndlTidelockVoiceController
