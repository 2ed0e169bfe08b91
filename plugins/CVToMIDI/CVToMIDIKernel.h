#pragma once
// CV To MIDI's per-channel kernel: a controller that follows the value signal, and notes whose
// pitch follows it, started continuously or by a gate signal, with per-channel hold-offs and a
// maximum note length. Plain code over one slice; each message goes to emit(sample, status,
// data1, data2), in the order it is made.
#include "plugins/CVToMIDI/CVToMIDIParameters.h"
#include "plugins/dsp/FiniteSample.h"
#include "plugins/dsp/RateLimit.h"

#include <cstdint>
#include <type_traits>

namespace QndlTidelockCVToMIDI {

constexpr int32_t kNone = 255; // no controller value sent, no note

// Made at block rate from one channel's parameters.
struct ChannelSettings {
    bool enabled = false;
    uint8_t midiChannel = 0; // 0..15
    bool ccEnabled = false;
    uint8_t ccNumber = 0;
    float ccMin = 0.0f;
    float ccScale = 0.0f; // 128 / (CC Max - CC Min), 0 when they meet
    bool noteEnabled = false;
    int32_t noteOnMode = kContinuous;
    int32_t noteOffMode = kNoteOffNone;
    bool gateCloseMessage = false;
    float pitchCentre = 0.0f;
    float pitchSlope = 0.0f;
    float gateThreshold = 0.0f;
    int32_t maxNoteSamples = 0; // 0: notes are never cut
    int32_t holdoffSamples = 0; // samples between two messages of a kind (fs / Max Rate)
};

// Carried across slices and blocks.
struct KernelState {
    int32_t lastCC = kNone;
    int32_t soundingNote = kNone;
    int32_t lastNote = kNone;    // the last pitch that started a note
    uint8_t soundingChannel = 0; // the MIDI channel the sounding note was started on
    bool gateOpen = false;
    int32_t noteSamplesLeft = 0;
    int32_t noteHoldoff = 0;
    int32_t ccHoldoff = 0;
};

// The note for value x, 0..127.
inline int32_t PitchOf(const ChannelSettings& s, float x) {
    return MidiDataValue(x * s.pitchSlope + s.pitchCentre + 0.5f);
}

// The controller value for x, 0..127.
inline int32_t ControllerOf(const ChannelSettings& s, float x) {
    return MidiDataValue((x - s.ccMin) * s.ccScale + 0.5f);
}

template <class Emit>
class ChannelKernel {
public:
    ChannelKernel(const ChannelSettings& settings, KernelState& state, Emit& emit)
    : s(settings), k(state), m_emit(emit) {}

    // value and gate: the slice's n input samples; out: the copy of value.
    void Run(const float* value, const float* gate, float* out, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = BoundedSample(value[i]);
        // A note left by a channel that was switched off or moved to another MIDI channel ends
        // where it was played, and the pitch is taken afresh. With "None" no note is ever ended:
        // the note stays on, and only a move takes the pitch afresh for the new MIDI channel.
        if (k.soundingNote != kNone) {
            const bool moved = k.soundingChannel != s.midiChannel;
            if (s.noteOffMode != kNoteOffNone && (!s.enabled || moved)) {
                NoteOff(0);
                k.lastNote = kNone;
            } else if (moved) {
                k.lastNote = kNone;
            }
        }
        if (!s.enabled)
            return;
        if (!s.noteEnabled) {
            if (k.soundingNote != kNone && s.noteOffMode != kNoteOffNone) {
                NoteOff(0);
                k.noteHoldoff = s.holdoffSamples;
                // Nothing sounds now: notes switched on again play the pitch, though it is the
                // one that started the note just ended.
                k.lastNote = kNone;
            }
            for (uint32_t i = 0; i < n; ++i)
                Controller(i, out[i]);
            return;
        }
        if (s.noteOnMode == kContinuous) {
            for (uint32_t i = 0; i < n; ++i) {
                const float x = out[i];
                bool started = false;
                if (k.noteHoldoff == 0) {
                    const int32_t p = PitchOf(s, x);
                    if (p != k.lastNote) {
                        NewNote(i, p);
                        started = true;
                    }
                } else if (k.noteHoldoff > 0) {
                    --k.noteHoldoff;
                }
                // A note's length counts from the sample after its note-on, as with a gate.
                if (!started)
                    NoteLength(i);
                Controller(i, x);
            }
            return;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const float x = out[i];
            const float g = BoundedSample(gate[i]);
            if (k.noteHoldoff > 0)
                --k.noteHoldoff;
            if (!k.gateOpen) {
                if (g > s.gateThreshold) {
                    NewNote(i, PitchOf(s, x));
                    k.gateOpen = true;
                    continue;
                }
            } else {
                if (g < s.gateThreshold) {
                    if (k.soundingNote != kNone && s.gateCloseMessage) {
                        NoteOff(i);
                        k.noteHoldoff = s.holdoffSamples;
                    }
                    k.gateOpen = false;
                    continue;
                }
                if (s.noteOnMode == kGated && k.noteHoldoff == 0) {
                    const int32_t p = PitchOf(s, x);
                    if (p != k.lastNote) {
                        NewNote(i, p);
                        // Its length counts from the next sample, as with a gate's note.
                        Controller(i, x);
                        continue;
                    }
                }
            }
            NoteLength(i);
            Controller(i, x);
        }
    }

private:
    void Send(uint32_t i, uint8_t kind, int32_t data1, int32_t data2, uint8_t channel) {
        m_emit(i, static_cast<uint8_t>(kind | channel), static_cast<uint8_t>(data1), static_cast<uint8_t>(data2));
    }
    // The sounding note's note-off, on the channel it was started on; then none sounds.
    void NoteOff(uint32_t i) {
        Send(i, 0x80, k.soundingNote, 0, k.soundingChannel);
        k.soundingNote = kNone;
    }
    void NewNote(uint32_t i, int32_t p) {
        const bool sounding = k.soundingNote != kNone;
        const int32_t old = k.soundingNote;
        const uint8_t oldChannel = k.soundingChannel;
        // Legato ends the old note after the new note-on, unless it is the same note: that
        // note-off would end the new note at once, so it comes first, as with "Normal".
        const bool offFirst = s.noteOffMode == kNoteOffNormal ||
                              (s.noteOffMode == kNoteOffLegato && old == p && oldChannel == s.midiChannel);
        if (sounding && offFirst)
            Send(i, 0x80, old, 0, oldChannel);
        Send(i, 0x90, p, 64, s.midiChannel);
        if (sounding && !offFirst && s.noteOffMode == kNoteOffLegato)
            Send(i, 0x80, old, 0, oldChannel);
        k.noteSamplesLeft = s.maxNoteSamples;
        k.noteHoldoff = s.holdoffSamples;
        k.lastNote = k.soundingNote = p;
        k.soundingChannel = s.midiChannel;
    }
    void NoteLength(uint32_t i) {
        if (k.noteSamplesLeft <= 0)
            return;
        if (--k.noteSamplesLeft == 0 && s.noteOffMode != kNoteOffNone && k.soundingNote != kNone) {
            NoteOff(i);
            k.noteHoldoff = s.holdoffSamples;
        }
    }
    void Controller(uint32_t i, float x) {
        if (!s.ccEnabled)
            return;
        if (k.ccHoldoff == 0) {
            const int32_t v = ControllerOf(s, x);
            if (v != k.lastCC) {
                Send(i, 0xB0, s.ccNumber, v, s.midiChannel);
                k.ccHoldoff = s.holdoffSamples;
                k.lastCC = v;
            }
        } else if (k.ccHoldoff > 0) {
            --k.ccHoldoff;
        }
    }

    const ChannelSettings& s;
    KernelState& k;
    Emit& m_emit;
};

// Runs one channel over n samples of its value and gate signals.
template <class Emit>
void RunChannel(const ChannelSettings& settings, KernelState& state, const float* value, const float* gate, float* out,
                uint32_t n, Emit&& emit) {
    ChannelKernel<typename std::remove_reference<Emit>::type> kernel(settings, state, emit);
    kernel.Run(value, gate, out, n);
}

} // namespace QndlTidelockCVToMIDI
