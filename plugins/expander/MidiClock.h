#pragma once
// The MIDI clock of the expander controllers: from the host transport, read once per block, it
// sends start (or song position and continue) at the first bar line, 24 ticks per quarter note
// with optional swing, and stop, sample-accurately within a block. Bytes go to every MIDI-out
// stream. Audio thread only.
#include "plugins/expander/MidiOutStreams.h"
#include "plugins/expander/TransportReading.h"

#include <cstdint>

namespace QndlTidelockExpander {

// The clock's parameters.
struct ClockSettings {
    bool clockOn = false;         // "MIDI Out Clock"
    bool useSpp = false;          // "Use MIDI SPP"
    float swingPercent = 50.0f;   // "MIDI Clock Swing", 0..100
    int swingType = 0;            // "MIDI Clock Swing Type": 0 "16" (12 ticks), 1 "8" (24 ticks)
    float offsetMs = 0.0f;        // "MIDI Clock Offset", -100..100: ticks move earlier by it
    bool delayStartSlice = false; // "Delay Start Slice": the serial lines pause at a start
    bool delayStopSlice = false;  // "Delay Stop Slice": and at a stop
};

constexpr int32_t kTicksPerQuarter = 24;
constexpr int32_t kSongPositionMax = 16383; // 14 bits of sixteenth notes

// Swing over periods of q ticks with swing point u (0.05..0.95): the time, in straight ticks, of
// tick t (the middle of each period moves to its fraction u), and its inverse, the tick position
// (fractional) of a time.
double SwungTickTime(double tick, double u, double q);
double StraightTickPosition(double time, double u, double q);

// The song position pointer of a first tick: sixteenths (6 ticks each), 0 for a start at or
// before the song's start, at most kSongPositionMax.
int32_t SongPosition(int32_t firstTick);

class MidiClock {
public:
    static constexpr uint32_t kNoTick = 0xFFFFFFFFu; // no tick in this block
    enum class Edge { kNone, kStart, kStop };

    // At initialize(): stopped, nothing pending, counters 0.
    void Reset();

    // Once per block, before any message is handled: the start and stop edges, the serial mute
    // and the loop compensation. A block of 0 frames changes nothing.
    Edge ReadTransport(const TransportReading& transport, const ClockSettings& settings, uint32_t frames);
    bool SerialMute() const { return m_serialMute; }

    // At the block's start, after ReadTransport: a pending stop goes out, and the ticks of the
    // block are planned. Switching the clock on while playing starts counting at the next tick.
    void BeginBlock(const ClockSettings& settings, double sampleRate, MidiOutStreams& streams);
    // Sample offset of the next tick in this block (it may lie beyond the block), or kNoTick.
    uint32_t NextTick() const { return m_nextTick; }
    // At sample NextTick(): the tick goes out unless it was sent already (with the pending
    // start first), and the next one is planned.
    void SendTick(MidiOutStreams& streams);
    // After the block's last slice; tickAtEnd: the next tick falls exactly on the block's end, so
    // it goes out at sample 0 of the next block.
    void EndBlock(bool tickAtEnd);

    bool Playing() const { return m_playing; }
    bool StartPending() const { return m_startPending; }
    bool TickPending() const { return m_tickPending; }
    int32_t TickCounter() const { return m_tickCounter; }
    int32_t FirstTick() const { return m_firstTick; }
    int32_t SongPositionValue() const { return m_songPosition; }
    double Tempo() const { return m_tempo; }

private:
    uint32_t PlanTick() const;

    // Transport of the last block read.
    double m_tempo = 0.0;
    double m_position = 0.0;
    bool m_playing = false; // the first block that plays is a start edge
    // Clock state.
    int32_t m_tickCounter = 0;  // index of the last tick sent
    int32_t m_firstTick = 0;    // index of the first tick after a start
    int32_t m_songPosition = 0; // sent with the start when not 0
    bool m_startPending = false;
    bool m_stopPending = false;
    bool m_tickPending = false;
    bool m_serialMute = false;
    bool m_clockWasOn = false; // "MIDI Out Clock" at the last block start
    bool m_useSpp = false;     // refreshed only while the clock is on
    // Ticks of the current block.
    bool m_ticking = false;  // clock on, tempo positive and playing
    int32_t m_nextIndex = 0; // index of the tick planned next
    double m_base = 0.0;     // block start in straight ticks, moved earlier by the offset
    double m_samplesPerTick = 0.0;
    double m_swingPoint = -1.0; // -1 straight
    double m_swingPeriod = 12.0;
    uint32_t m_nextTick = kNoTick;
};

} // namespace QndlTidelockExpander
