#pragma once
// The expander controllers' gate groups: each listens to one MIDI channel and turns the eight
// notes from its base note on into eight gates of one data byte, optionally as triggers of a
// fixed length (counted down in samples) and with accents that open the next gate as well.
// Audio thread only.
#include "plugins/expander/ControllerMidi.h"

#include <cstdint>

namespace QndlTidelockExpander {

constexpr int kMaxGateGroups = 6;
constexpr int kGatesPerGroup = 8;
constexpr int kAccentsPerGroup = kGatesPerGroup / 2; // accents of gates 2, 4, 6, 8
constexpr int32_t kHeldGate = -1;                    // trigger length or countdown: open until the note-off

struct GateGroupSettings {
    int channel = 0;   // 0 off, else MIDI channel 1..16
    int baseNote = 48; // note of gate 1
    int32_t triggerLength[kGatesPerGroup] = {kHeldGate, kHeldGate, kHeldGate, kHeldGate,
                                             kHeldGate, kHeldGate, kHeldGate, kHeldGate}; // samples
    bool accent[kAccentsPerGroup] = {};
};

// A "Trigger n/k Length" in ms as samples: 0 ms (or less, or NaN) is held, else at least 1.
int32_t TriggerSamples(float milliseconds, float sampleRate);

class GateGroups {
public:
    // At initialize(): every group off, every gate closed.
    void Reset();
    // Groups count from 0 to count - 1 (at most kMaxGateGroups).
    void SetGroupCount(int count);
    int GroupCount() const { return m_count; }

    // The settings refresh of one group: a group whose MIDI channel changes closes its gates
    // first. The other settings are taken only while the group is on.
    void Configure(int group, const GateGroupSettings& settings);
    const GateGroupSettings& Settings(int group) const { return m_settings[group]; }

    // Note on or off, controllers 120 and 123 (all gates of the groups on that channel close);
    // anything else changes nothing.
    void Handle(const ControllerMidi& message);
    void CloseChannel(int channel); // 0-based MIDI channel

    // Samples until the first running trigger ends, or -1 when none runs.
    int32_t NextTriggerEnd() const;
    // After a rendered slice of frames samples: running triggers count down; one that reaches 0
    // closes its gate.
    void Advance(uint32_t frames);

    // The open gates of a group in use as the bits of its data byte (gate k is bit k); 0 for a
    // group that is off.
    uint8_t Bits(int group) const;
    bool GateOn(int group, int gate) const { return m_on[group][gate]; }
    int32_t Countdown(int group, int gate) const { return m_countdown[group][gate]; }

private:
    void Open(int group, int gate);
    void Close(int group, int gate);
    void CloseGroup(int group);

    int m_count = 0;
    GateGroupSettings m_settings[kMaxGateGroups];
    bool m_on[kMaxGateGroups][kGatesPerGroup] = {};
    int32_t m_countdown[kMaxGateGroups][kGatesPerGroup] = {}; // samples left, -1 held or closed
};

} // namespace QndlTidelockExpander
