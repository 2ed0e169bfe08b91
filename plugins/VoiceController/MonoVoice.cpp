/*
 * Plays one voice from a set of held notes and turns it into pitch, gate, trigger, velocity and
 * envelope signals. Note events choose a held note by priority and pass it to Sound, which sets
 * the pitch and, unless the note is legato, starts the envelopes and the trigger pulse. For each
 * slice Precompute must run before Render: it advances the vibrato, works out the target values
 * and prepares the envelopes, and Render then writes the samples. The glide position, the gate and
 * the pulse countdown carry over from slice to slice.
 */
#include "plugins/VoiceController/MonoVoice.h"

#include "plugins/dsp/FastSine.h"
#include "plugins/dsp/Noise.h"

#include <cmath>

using namespace QndlTidelockGlobals;

namespace QndlTidelockVoiceController {

namespace {
constexpr float kTopNote = 127.0f;

// kGlideCTFingered satisfies both tests: it needs an overlapping note and uses a fixed time.
bool Fingered(int mode) { return mode == kGlideFingered || mode == kGlideCTFingered; }
bool ConstantTime(int mode) { return mode == kGlideCTAuto || mode == kGlideCTFingered; }
} // namespace

void MonoVoice::Initialise() {
    m_notes.Clear();
    m_sustain = false;
    m_gate = false;
    m_currentNote = 0;
    m_currentPitch = 0.0f;
    m_noteVelocity = 0.0f;
    m_releaseVelocity = 0.0f;
    m_bend = 0.0f;
    m_noise = 0;
    m_random = 0.0f;
    m_vibratoPhase = 0.0f;
    m_fingeredGlide = false;
    m_glide = GlideState();
    m_triggerLeft = 0;
    for (EnvelopeGenerator& envelope : m_envelopes)
        envelope.Reset();
}

int MonoVoice::ChooseHeld(int priority) const {
    switch (priority) {
    case kPriorityLowest: return m_notes.Lowest();
    case kPriorityHighest: return m_notes.Highest();
    default: return m_notes.Newest();
    }
}

void MonoVoice::StartNote(int note, float velocity, const VoiceSettings& s, NotePitchSource& pitches) {
    // Counted before the new note is pressed; afterwards the count would include the note itself
    // and every note would seem to overlap.
    if (Fingered(s.glideMode))
        m_fingeredGlide = m_notes.Count() > 0;
    if (ConstantTime(s.glideMode)) {
        const bool gliding = s.ctGlideLength > 0 && (s.glideMode == kGlideCTAuto || m_fingeredGlide);
        if (gliding) {
            m_glide.length = s.ctGlideLength;
            m_glide.left = s.ctGlideLength;
            // Starts from the present glide value, so a note arriving in mid-glide bends the path
            // without a jump.
            m_glide.start = m_glide.value;
        }
    }

    note = note < 0 ? 0 : note > 127 ? 127 : note;
    m_notes.Press(note);
    int chosen = note;
    // The new note need not be the one that sounds: with 60 held and lowest priority, pressing 64
    // still chooses 60, but with the velocity of 64.
    if (m_notes.Count() > 1) {
        if (s.priority == kPriorityLowest)
            chosen = m_notes.Lowest();
        else if (s.priority == kPriorityHighest)
            chosen = m_notes.Highest();
    }

    float pitch = static_cast<float>(chosen);
    // Without a pitch the note stays held but leaves the sounding note, gate and envelopes alone.
    if (!pitches.NotePitch(chosen, pitch))
        return;

    Sound(chosen, pitch, velocity, s);
}

// Bypasses the held notes and the glide set-up, so priority does not apply and StopNote cannot
// fall back to this note.
void MonoVoice::StartDirect(int note, float pitch, float velocity, const VoiceSettings& s) {
    Sound(note < 0 ? 0 : note > 127 ? 127 : note, pitch, velocity, s);
}

void MonoVoice::Sound(int note, float pitch, float velocity, const VoiceSettings& s) {
    m_currentNote = note;
    m_currentPitch = pitch;
    m_noteVelocity = velocity;
    // Pitch and velocity are already updated here, so a legato note still changes both.
    if (m_gate && s.retrigger == kRetrigOff)
        return; // legato: envelopes, trigger and random value go on
    m_gate = true;
    m_triggerLeft = s.triggerSamples;
    m_random = NoiseNext(m_noise);
    StartNoteTriggerEnvs(m_envelopes, s.envelopes, 3, velocity, s.sampleRate);
}

void MonoVoice::StopNote(int note, float releaseVelocity, const VoiceSettings& s, NotePitchSource& pitches) {
    m_notes.Release(note);
    if (m_notes.Count() > 0) {
        const int next = ChooseHeld(s.priority);
        // The fallback note takes the velocity of the last sounded note, since its own is not
        // kept. If the sounding note is still the chosen one, nothing restarts.
        if (next >= 0 && next != m_currentNote)
            StartNote(next, m_noteVelocity, s, pitches);
        return;
    }
    if (m_sustain)
        return; // the release waits for the pedal
    Release(releaseVelocity, s);
}

void MonoVoice::Release(float releaseVelocity, const VoiceSettings& s) {
    m_releaseVelocity = releaseVelocity;
    m_gate = false;
    TriggerEnvRelease(m_envelopes, s.envelopes, 3, s.sampleRate);
}

void MonoVoice::Sustain(bool down, const VoiceSettings& s) {
    if (down == m_sustain)
        return;
    m_sustain = down;
    // An open gate with no key held is a release that was waiting for the pedal. Its key velocity
    // is gone, so 1 stands in.
    if (!down && m_gate && m_notes.Count() == 0)
        Release(1.0f, s);
}

void MonoVoice::AllNotesOff(const VoiceSettings& s) {
    // Releasing note by note would hand the sound to each remaining note in turn, and under the
    // pedal would leave the envelopes at sustain after a host stop: let go of all, release once.
    const bool sounding = m_notes.Count() > 0 || m_gate;
    m_notes.Clear();
    if (sounding)
        Release(1.0f, s);
    m_gate = false;
}

// Silences the envelopes without a release stage. Unlike Initialise it keeps the bend, the vibrato
// phase and the glide.
void MonoVoice::Reset() {
    m_gate = false;
    m_sustain = false;
    for (EnvelopeGenerator& envelope : m_envelopes)
        envelope.Reset();
    m_notes.Clear();
    m_currentNote = kResetNote;
    m_currentPitch = static_cast<float>(kResetNote);
}

void MonoVoice::PitchBend(uint8_t lsb, uint8_t msb, const VoiceSettings& s) {
    // Two 7-bit halves make 0..16383 with 8192 as centre. With a range of 2, msb 96 and lsb 0 give
    // 12288, a bend of +1.
    const int value = (msb & 0x7F) * 128 + (lsb & 0x7F);
    m_bend = s.wheelRange * static_cast<float>(value - 8192) / 8192.0f;
}

SliceValues MonoVoice::Precompute(uint32_t frames, const VoiceSettings& s, const CalibrationTable& table) {
    for (int n = 0; n < 3; ++n)
        m_envelopes[n].Precompute(s.envelopes[n]);

    m_vibratoPhase += static_cast<float>(frames) * s.lfoSpeed / s.sampleRate;
    m_vibratoPhase -= std::floor(m_vibratoPhase);
    // Catches NaN, and a tiny negative phase that rounds up to exactly 1 after the wrap.
    if (!(m_vibratoPhase >= 0.0f && m_vibratoPhase < 1.0f))
        m_vibratoPhase = 0.0f;

    SliceValues v;
    // The override replaces note, bend and random tuning, while transpose, vibrato and detune
    // still apply. Note 60 with bend 2, transpose -12 and detune 50 gives 50.5, the others being
    // 0.
    const float base = s.overridePitch ? s.pitchOverride : m_bend + m_currentPitch + s.randomTuning * 0.01f * m_random;
    float p = base + s.transpose + (FastSine(m_vibratoPhase) * s.lfoDepth + s.detune) * 0.01f;
    // Written as a negated test so that NaN also becomes 0; the table is then looked up within
    // 0..127.
    if (!(p >= 0.0f))
        p = 0.0f;
    if (p > kTopNote)
        p = kTopNote;
    v.targetPitch = p;
    v.targetValue = table.Lookup(p);

    switch (s.glideMode) {
    case kGlideAuto:
        v.gliding = true;
        v.glideCoefficient = s.glideCoefficient;
        break;
    case kGlideFingered:
        v.gliding = m_fingeredGlide;
        v.glideCoefficient = s.glideCoefficient;
        break;
    case kGlideCTAuto:
    case kGlideCTFingered:
        m_glide.length = s.ctGlideLength;
        v.constantTime = true;
        v.gliding = s.ctGlideLength > 0 && (s.glideMode == kGlideCTAuto || m_fingeredGlide);
        if (v.gliding) {
            v.glideStep = 1.0f / static_cast<float>(s.ctGlideLength);
            v.glideShape = s.glideShape;
        }
        break;
    default: break;
    }

    v.gateValue = s.overrideGate ? s.gateOverride : m_gate ? s.gateOpen : s.gateClosed;
    v.triggerOn = s.triggerOn;
    v.triggerOff = s.triggerOff;
    // Velocity 0.5 between -1 and 1 gives 0; a minimum above the maximum inverts the response.
    v.velocityValue = m_noteVelocity * (s.velocityMax - s.velocityMin) + s.velocityMin;
    return v;
}

VoiceSignals MonoVoice::Render(const SliceValues& v, float* glide, float* const envelopes[3], float* trigger,
                               uint32_t frames) {
    VoiceSignals signals;
    if (!v.gliding) {
        // Keeps the glide value on the target, so that a later glide starts from the pitch now
        // sounding.
        m_glide.value = v.targetValue;
    } else {
        const bool holds =
            v.constantTime ? RenderConstantTimeGlide(m_glide, v.targetValue, v.glideStep, v.glideShape, glide, frames)
                           : RenderExponentialGlide(m_glide, v.targetValue, v.glideCoefficient, glide, frames);
        // A holding kernel has not written the buffer, so the value must come from the state.
        signals.glide = holds ? SliceSignal::Holding(m_glide.value) : SliceSignal::Varying(glide);
    }

    // The part of the pulse that falls in this slice. With 100 samples left and slices of 64, the
    // first is wholly on and the second has 36 on and 28 off.
    const uint32_t on = m_triggerLeft < frames ? m_triggerLeft : frames;
    if (on == 0) {
        signals.trigger = SliceSignal::Holding(v.triggerOff);
    } else if (on == frames) {
        signals.trigger = SliceSignal::Holding(v.triggerOn);
    } else {
        for (uint32_t i = 0; i < on; ++i)
            trigger[i] = v.triggerOn;
        for (uint32_t i = on; i < frames; ++i)
            trigger[i] = v.triggerOff;
        signals.trigger = SliceSignal::Varying(trigger);
    }
    m_triggerLeft -= on;

    // The envelopes that move are rendered side by side.
    EnvelopeGenerator* moving[3];
    float* movingOut[3];
    int count = 0;
    for (int n = 0; n < 3; ++n) {
        EnvelopeGenerator& envelope = m_envelopes[n];
        // A resting envelope is passed on as a constant and its buffer stays unwritten, so readers
        // must go by the signal.
        if (envelope.HoldsLevel()) {
            signals.envelopes[n] = SliceSignal::Holding(envelope.Level());
        } else {
            moving[count] = &envelope;
            movingOut[count++] = envelopes[n];
            signals.envelopes[n] = SliceSignal::Varying(envelopes[n]);
        }
    }
    EnvelopeGenerator::RenderSideBySide(moving, movingOut, count, frames);
    return signals;
}

} // namespace QndlTidelockVoiceController
