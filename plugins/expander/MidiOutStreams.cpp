/*
 * Turns queued MIDI bytes into gate bits, sample by sample, for up to eight independent streams.
 * The append calls funnel into one routine that queues a message whole or not at all and wakes an
 * idle stream by setting its phase to 1. WriteSample then steps each running phase through the
 * timing table and takes the byte off its queue only at the end step. Configure has to run first:
 * it sets the stream count and the end phase, and while the end phase is 0 nothing is queued or
 * sent.
 */
#include "plugins/expander/MidiOutStreams.h"

#include "plugins/expander/ExpanderFrame.h"

namespace QndlTidelockExpander {

void MidiOutStreams::Reset() {
    for (int s = 0; s < kStreamCount; ++s) {
        m_queues[s].Clear();
        m_phases[s] = 0;
    }
}

void MidiOutStreams::ClearFrom(int stream) {
    for (int s = stream < 0 ? 0 : stream; s < kStreamCount; ++s) {
        m_queues[s].Clear();
        m_phases[s] = 0;
    }
}

void MidiOutStreams::Configure(const MidiOutSettings& settings) {
    m_settings = settings;
    int gates = settings.gateCount;
    gates = gates < 1 ? 1 : gates > kFrameBytes * 8 ? kFrameBytes * 8 : gates;
    int first = settings.firstGate;
    first = first < 0 ? 0 : first >= gates ? gates - 1 : first;
    m_settings.gateCount = gates;
    m_settings.firstGate = first;
    int asked = settings.polyphony + 1;
    asked = asked < 1 ? 1 : asked > kStreamCount ? kStreamCount : asked;
    // With 40 gates, first gate 36 and polyphony 7, eight streams are asked for but only gates 36
    // to 39 remain, so four are used.
    m_inUse = asked < gates - first ? asked : gates - first;
    m_endPhase = EndPhase(settings.timing, settings.rateClass);
}

bool MidiOutStreams::GrowBytes(size_t n, int stream) const {
    return stream >= 0 && stream < m_inUse && Sending() && m_queues[stream].Fits(n);
}

bool MidiOutStreams::Append(const uint8_t* bytes, size_t n, int stream) {
    if (!GrowBytes(n, stream))
        return false;
    MidiOutQueue& queue = m_queues[stream];
    for (size_t i = 0; i < n; ++i)
        queue.Push(bytes[i]);
    // Phase 1 makes the next WriteSample send the start bit; a stream already sending keeps its
    // place. With n = 0 the phase stays 0, since a running phase needs a byte at the front of the
    // queue.
    if (m_phases[stream] == 0 && n > 0)
        m_phases[stream] = 1;
    return true;
}

bool MidiOutStreams::AppendMIDI1(uint8_t b, int stream) { return Append(&b, 1, stream); }

bool MidiOutStreams::AppendMIDI2(uint8_t b1, uint8_t b2, int stream) {
    const uint8_t bytes[2] = {b1, b2};
    return Append(bytes, 2, stream);
}

bool MidiOutStreams::AppendMIDI3(uint8_t b1, uint8_t b2, uint8_t b3, int stream) {
    const uint8_t bytes[3] = {b1, b2, b3};
    return Append(bytes, 3, stream);
}

bool MidiOutStreams::AppendMIDI1(uint8_t b) {
    bool all = true;
    // The append stands left of &&, so a full stream does not keep the later ones from getting the
    // message.
    for (int s = 0; s < m_inUse; ++s)
        all = AppendMIDI1(b, s) && all;
    return all;
}

bool MidiOutStreams::AppendMIDI2(uint8_t b1, uint8_t b2) {
    bool all = true;
    for (int s = 0; s < m_inUse; ++s)
        all = AppendMIDI2(b1, b2, s) && all;
    return all;
}

bool MidiOutStreams::AppendMIDI3(uint8_t b1, uint8_t b2, uint8_t b3) {
    bool all = true;
    for (int s = 0; s < m_inUse; ++s)
        all = AppendMIDI3(b1, b2, b3, s) && all;
    return all;
}

bool MidiOutStreams::AppendRun(const uint8_t* bytes, size_t n) { return bytes && Append(bytes, n, 0); }

void MidiOutStreams::WriteSample(uint8_t* bytes) {
    if (m_settings.mute || !Sending())
        return;
    for (int s = 0; s < m_inUse; ++s) {
        int32_t p = m_phases[s];
        if (p == 0)
            continue;
        // A byte caught by a change to a shorter timing starts again from its start bit.
        if (p > m_endPhase)
            p = 1;
        m_phases[s] = p + 1;
        const SerialPosition position = PositionAt(m_settings.timing, m_settings.rateClass, p);
        MidiOutQueue& queue = m_queues[s];
        const int gate = m_settings.firstGate + s;
        if (position == kStartBit) {
            SetGate(bytes, gate);
        } else if (position < kStopBit) {
            // Bits go out lowest first and a 0 sets the gate: 0x90 sets it for bits 0 to 3, 5 and
            // 6.
            if (((queue.Front() >> (position - kDataBit0)) & 1) == 0)
                SetGate(bytes, gate);
        } else if (position == kEndStep) {
            // The byte stays queued until here because every data bit reads it from the front.
            queue.PopFront();
            m_phases[s] = queue.Empty() ? 0 : 1;
        }
    }
}

} // namespace QndlTidelockExpander
