#pragma once
// The eight MIDI-out streams of an expander controller: each sends its queued bytes as an
// asynchronous serial line (start, eight data bits LSB first, stop) on one gate of the frame,
// a set gate being logical 0. Audio thread only, once constructed.
#include "plugins/expander/MidiOutQueue.h"
#include "plugins/expander/SerialTiming.h"

#include <cstddef>
#include <cstdint>

namespace QndlTidelockExpander {

// Per-slice settings, from the controller's parameters and the sample rate.
struct MidiOutSettings {
    SerialTiming timing = SerialTiming::kHalvard;
    int gateCount = 40;       // gates of the layout: 40 Halvard, 48 Corvel
    int firstGate = 0;        // "MIDI Out Output": gate of stream 0
    int polyphony = 0;        // "MIDI Out Polyphony": streams 0..polyphony are asked for
    int rateClass = 0;        // RateClass(sample rate)
    bool mute = false;        // serial mute: no stream moves in this slice
    bool testPattern = false; // a test pattern owns the frame: no stream moves or fills
};

class MidiOutStreams {
public:
    static constexpr int kStreamCount = 8;
    static constexpr size_t kLimit = MidiOutQueue::kLimit;

    // At initialize(): queues empty, every phase idle.
    void Reset();
    // Once per slice, before bytes are appended or samples written.
    void Configure(const MidiOutSettings& settings);

    // Streams that send: those asked for, but never more than the gates from the first one on,
    // so no two streams share a gate.
    int StreamsInUse() const { return m_inUse; }
    // False while nothing can be sent (no timing at this rate, or a test pattern): bytes queued
    // then would only go out late.
    bool Sending() const { return m_endPhase > 0 && !m_settings.testPattern; }

    // Room for n more bytes on a stream in use, within the limit, while sending.
    bool GrowBytes(size_t n, int stream) const;
    bool AppendMIDI1(uint8_t b, int stream);
    bool AppendMIDI2(uint8_t b1, uint8_t b2, int stream);
    bool AppendMIDI3(uint8_t b1, uint8_t b2, uint8_t b3, int stream);
    // To every stream in use, in stream order; true when each took the message.
    bool AppendMIDI1(uint8_t b);
    bool AppendMIDI2(uint8_t b1, uint8_t b2);
    bool AppendMIDI3(uint8_t b1, uint8_t b2, uint8_t b3);
    // A longer run (SysEx, packets) to stream 0, whole or not at all.
    bool AppendRun(const uint8_t* bytes, size_t n);

    // One sample: ORs each stream's line state into the frame's data bytes (bytes[0..5]), after
    // the frame's other gate bits are formed.
    void WriteSample(uint8_t* bytes);

    // True when WriteSample would set no gate and move no stream in this slice: every stream in
    // use is idle, or the lines are paused.
    bool Idle() const {
        if (m_settings.mute || !Sending())
            return true;
        for (int s = 0; s < m_inUse; ++s)
            if (m_phases[s] != 0)
                return false;
        return true;
    }
    // Streams from stream on lose their queued bytes and go idle (a byte in flight is cut off).
    void ClearFrom(int stream);

    int32_t Count(int stream) const { return m_queues[stream].Count(); }
    // Byte index of a stream's queue, the one being sent first (index < Count(stream)).
    uint8_t QueuedByte(int stream, int32_t index) const { return m_queues[stream].At(static_cast<size_t>(index)); }
    int32_t Phase(int stream) const { return m_phases[stream]; }

private:
    bool Append(const uint8_t* bytes, size_t n, int stream);

    MidiOutQueue m_queues[kStreamCount];
    int32_t m_phases[kStreamCount] = {}; // 0 idle, else the next sample of the byte, from 1
    MidiOutSettings m_settings;
    int m_inUse = 1;
    int m_endPhase = 0; // end step of the current timing; 0: no timing
};

} // namespace QndlTidelockExpander
