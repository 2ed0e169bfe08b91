#pragma once
// The monophonic voice of the Voice Controller in playback: which held note sounds, how notes,
// the sustain pedal, pitch bend and the channel-mode messages change it, the target pitch with
// bend, random tuning, transpose, vibrato and detune, the glide towards it, and the gate,
// trigger, velocity and envelope signals. Audio thread only (other instances' audio threads may
// read the envelope stages).
#include "plugins/VoiceController/Glide.h"
#include "plugins/VoiceController/NoteStack.h"
#include "plugins/VoiceController/SliceSignal.h"
#include "plugins/VoiceController/VoiceSettings.h"
#include "plugins/dsp/CalibrationTable.h"
#include "plugins/dsp/EnvelopeGenerator.h"

#include <cstdint>

namespace QndlTidelockVoiceController {

// Gives the pitch of a note about to sound (Scala tuning) and keeps the note status.
class NotePitchSource {
public:
    // pitch in notes; false when the note must not start (an unmapped key).
    virtual bool NotePitch(int note, float& pitch) = 0;

protected:
    ~NotePitchSource() = default;
};

// What one slice renders from, prepared before it.
struct SliceValues {
    float targetPitch = 0.0f; // p, notes 0..127
    float targetValue = 0.0f; // v, the calibrated output value of p
    float gateValue = 0.0f;
    float triggerOn = 0.0f;
    float triggerOff = 0.0f;
    float velocityValue = 0.0f;
    bool gliding = false;
    bool constantTime = false; // "CT Auto" / "CT Fingered"
    float glideCoefficient = 0.0f;
    float glideStep = 0.0f; // 1/D
    float glideShape = 0.0f;
};

// The per-sample signals of one rendered slice; glide only while gliding.
struct VoiceSignals {
    SliceSignal glide;
    SliceSignal envelopes[3];
    SliceSignal trigger;
};

class MonoVoice {
public:
    static constexpr int kResetNote = 60;

    // Run-time start: nothing held, every value 0, envelopes idle.
    void Initialise();

    void StartNote(int note, float velocity, const VoiceSettings& settings, NotePitchSource& pitches);
    void StopNote(int note, float releaseVelocity, const VoiceSettings& settings, NotePitchSource& pitches);
    void Sustain(bool down, const VoiceSettings& settings);
    // Every held note is let go and the voice releases once, pedal or not.
    void AllNotesOff(const VoiceSettings& settings);
    // All Sound Off and the reset command: idle, nothing held, note 60. Bend, glide and trigger stay.
    void Reset();
    // 14-bit bend from its two data bytes.
    void PitchBend(uint8_t lsb, uint8_t msb, const VoiceSettings& settings);
    // A poly master's own voice: the note sounds at pitch (notes) at once, without note priority
    // or glide rules, the envelopes starting after the retrigger rule.
    void StartDirect(int note, float pitch, float velocity, const VoiceSettings& settings);
    // Gate off and the envelopes released.
    void Release(float releaseVelocity, const VoiceSettings& settings);

    // Per slice, before rendering it.
    SliceValues Precompute(uint32_t frames, const VoiceSettings& settings,
                           const QndlTidelockGlobals::CalibrationTable& table);
    // The per-sample signals of one slice: glide (only while gliding), three envelopes, trigger.
    // A signal that varies within the slice is written to its buffer; one that holds a single
    // value through it is handed over as that value, its buffer left alone.
    VoiceSignals Render(const SliceValues& values, float* glide, float* const envelopes[3], float* trigger,
                        uint32_t frames);

    bool GateOn() const { return m_gate; }
    bool SustainDown() const { return m_sustain; }
    int CurrentNote() const { return m_currentNote; }
    float CurrentPitch() const { return m_currentPitch; }
    float NoteVelocity() const { return m_noteVelocity; }
    float ReleaseVelocity() const { return m_releaseVelocity; }
    float Bend() const { return m_bend; }
    const NoteStack& Notes() const { return m_notes; }
    const GlideState& Glide() const { return m_glide; }
    const QndlTidelockGlobals::EnvelopeGenerator& Envelope(int n) const { return m_envelopes[n]; }
    QndlTidelockGlobals::EnvelopeGenerator* Envelopes() { return m_envelopes; }

private:
    int ChooseHeld(int priority) const;
    void Sound(int note, float pitch, float velocity, const VoiceSettings& settings);

    NoteStack m_notes;
    bool m_sustain = false;
    bool m_gate = false;
    int m_currentNote = 0;
    float m_currentPitch = 0.0f;    // notes
    float m_noteVelocity = 0.0f;    // 0..1
    float m_releaseVelocity = 0.0f; // 0..1
    float m_bend = 0.0f;            // semitones
    uint32_t m_noise = 0;
    float m_random = 0.0f;        // -1..1, drawn at each note start
    float m_vibratoPhase = 0.0f;  // cycles 0..1
    bool m_fingeredGlide = false; // glide flag as set at the last note start
    GlideState m_glide;
    uint32_t m_triggerLeft = 0; // samples of the current trigger pulse
    QndlTidelockGlobals::EnvelopeGenerator m_envelopes[3];
};

} // namespace QndlTidelockVoiceController
