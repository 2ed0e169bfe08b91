/*
 * Drives groups of gates from MIDI notes, with each group listening on one channel from its base
 * note upwards. Handle opens and closes gates, Advance counts timed ones down and closes those
 * that run out, and Bits packs a group's open gates into a byte. m_on and m_countdown change
 * together through Open and Close, so a closed gate always has the countdown kHeldGate. Channel 0
 * turns a group off.
 */
#include "plugins/expander/GateGroups.h"

namespace QndlTidelockExpander {

int32_t TriggerSamples(float milliseconds, float sampleRate) {
    // Written as negated comparisons so that NaN also gives a held gate.
    if (!(milliseconds > 0.0f) || !(sampleRate > 0.0f))
        return kHeldGate;
    const float samples = milliseconds * (sampleRate * 0.001f);
    // "Trigger n/k Length" is at most 100 ms: far below the int32 range at any rate we accept.
    if (!(samples < 2.0e9f))
        return 2000000000;
    const int32_t whole = static_cast<int32_t>(samples);
    // At 48 kHz, 1 ms gives 48 samples; 0.01 ms truncates to 0 and is raised to 1, so the trigger
    // still sounds.
    return whole < 1 ? 1 : whole;
}

void GateGroups::Reset() {
    for (int n = 0; n < kMaxGateGroups; ++n) {
        m_settings[n] = GateGroupSettings();
        for (int k = 0; k < kGatesPerGroup; ++k) {
            m_on[n][k] = false;
            m_countdown[n][k] = kHeldGate;
        }
    }
}

void GateGroups::SetGroupCount(int count) { m_count = count < 0 ? 0 : count > kMaxGateGroups ? kMaxGateGroups : count; }

void GateGroups::Configure(int group, const GateGroupSettings& settings) {
    if (group < 0 || group >= m_count)
        return;
    GateGroupSettings& current = m_settings[group];
    if (settings.channel != current.channel) {
        // Note-offs on the old channel no longer reach this group, so its open gates would hang.
        CloseGroup(group);
        current.channel = settings.channel;
    }
    if (current.channel == 0)
        return;
    current.baseNote = settings.baseNote;
    for (int k = 0; k < kGatesPerGroup; ++k)
        current.triggerLength[k] = settings.triggerLength[k];
    for (int a = 0; a < kAccentsPerGroup; ++a)
        current.accent[a] = settings.accent[a];
}

void GateGroups::Open(int group, int gate) {
    m_on[group][gate] = true;
    // A repeated note-on restarts the countdown. A length changed by Configure takes effect here,
    // not on a trigger already running.
    m_countdown[group][gate] = m_settings[group].triggerLength[gate];
}

void GateGroups::Close(int group, int gate) {
    m_on[group][gate] = false;
    m_countdown[group][gate] = kHeldGate;
}

void GateGroups::CloseGroup(int group) {
    for (int k = 0; k < kGatesPerGroup; ++k)
        Close(group, k);
}

void GateGroups::CloseChannel(int channel) {
    // Settings count channels from 1, messages from 0.
    for (int n = 0; n < m_count; ++n)
        if (m_settings[n].channel == channel + 1)
            CloseGroup(n);
}

void GateGroups::Handle(const ControllerMidi& message) {
    if (message.status == 0xB0) {
        // Controllers 120 and 123 are All Sound Off and All Notes Off.
        if (message.data1 == 120 || message.data1 == 123)
            CloseChannel(message.channel);
        return;
    }
    const bool on = message.IsNoteOn();
    if (!on && !message.IsNoteOff())
        return;
    const int note = message.data1;
    if (note > 127)
        return;
    // Groups may overlap, so one note can work gates in several of them.
    for (int n = 0; n < m_count; ++n) {
        const GateGroupSettings& s = m_settings[n];
        if (s.channel != message.channel + 1 || note < s.baseNote || note > s.baseNote + kGatesPerGroup - 1)
            continue;
        const int k = note - s.baseNote;
        // Even gates can accent the next one. With base note 36 and accent[1] set, note 38 opens
        // gate 2, and from velocity 64 also gate 3.
        const bool accented = k % 2 == 0 && s.accent[k / 2];
        if (on) {
            Open(n, k);
            if (accented && message.data2 > 63)
                Open(n, k + 1);
        } else {
            Close(n, k);
            // The note-off does not tell how hard the note was struck, so the accent gate closes
            // either way.
            if (accented)
                Close(n, k + 1);
        }
    }
}

// Samples until the first running trigger ends, or kHeldGate when none is running.
int32_t GateGroups::NextTriggerEnd() const {
    int32_t next = kHeldGate;
    for (int n = 0; n < m_count; ++n) {
        if (m_settings[n].channel == 0)
            continue;
        for (int k = 0; k < kGatesPerGroup; ++k) {
            const int32_t c = m_countdown[n][k];
            if (m_on[n][k] && c != kHeldGate && (next == kHeldGate || c < next))
                next = c;
        }
    }
    return next;
}

void GateGroups::Advance(uint32_t frames) {
    const int32_t step = frames > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(frames);
    for (int n = 0; n < m_count; ++n) {
        if (m_settings[n].channel == 0)
            continue;
        for (int k = 0; k < kGatesPerGroup; ++k) {
            int32_t& c = m_countdown[n][k];
            if (!m_on[n][k] || c == kHeldGate)
                continue;
            // Compared before subtracting, so the countdown stops at 0. With 100 left, a step of
            // 64 leaves 36 and the next one closes the gate.
            c = c > step ? c - step : 0;
            if (c == 0)
                Close(n, k);
        }
    }
}

uint8_t GateGroups::Bits(int group) const {
    if (group < 0 || group >= m_count || m_settings[group].channel == 0)
        return 0;
    uint8_t bits = 0;
    for (int k = 0; k < kGatesPerGroup; ++k)
        if (m_on[group][k])
            bits = static_cast<uint8_t>(bits | (1u << k));
    return bits;
}

} // namespace QndlTidelockExpander
