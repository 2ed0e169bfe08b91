#pragma once
// The Sync plug-in's clock and run signal, from the host transport read once per block: clock
// pulses at a rate in pulses per quarter note (with swing and a time offset) that start at the
// next bar line, each high for half its period (or a set trigger length), a late pulse made up by
// a double pulse, and a run signal that is a level while playing or a trigger at start, stop or
// every few beats. Sample times count from the block's start across all of its slices, so a block
// cut at MIDI items or cut into pieces gives the same pulses as one rendered whole. Plain C++;
// audio thread only.
#include "plugins/expander/TransportReading.h"

#include <cstdint>

namespace QndlTidelockSync {

// "Run Signal Type" values.
enum RunSignalType : int { kRunLevel = 0, kRunStart = 1, kRunStartStop = 2, kRunStop = 3 };

// Per-slice timing values made from the parameters.
struct SyncTiming {
    bool clockOn = false;          // "DINsync Type" is not "Off"
    double pulsesPerQuarter = 0.0; // P; 0 with "DINsync Type" "Off"
    float offsetSeconds = 0.0f;    // "Offset": pulses move earlier by it
    double swingPoint = -1.0;      // 0.05..0.95, or -1 without swing
    double swingPeriod = 1.0;      // pulses per swing period
    int32_t triggerSamples = 0;    // "Trigger Length"; 0 = half the pulse period
    bool firstDelay = false;       // "1st Delay"
    bool skipFirstClock = false;   // "Skip First Clock"
    int runSignalType = kRunLevel;
    int64_t runBeatsPeriod = 0;    // pulses between run triggers; 0 = none
    int32_t runTriggerSamples = 1; // "Run Trigger Length", at least 1
};

// "Swing" (percent) and "Swing Type" (0 "16", 1 "8") as the swing point and period of a clock of
// P pulses per quarter; the point is -1 when swing is off (within 0.1 of 50).
void SetSwing(SyncTiming& timing, float swingPercent, int swingType);

class SyncClock {
public:
    static constexpr int64_t kNoPulse = INT64_MAX / 4; // a sample beyond every block

    // At initialize(): stopped, no pulse, counters 0.
    void Reset();

    // Once per block, before its first slice: the start and stop edges and the loop
    // compensation. A block of 0 frames changes nothing.
    void ReadTransport(const QndlTidelockExpander::TransportReading& transport, const SyncTiming& timing,
                       uint32_t frames);

    // One slice of frames samples that follows the previous one in the block: emit(offset, length,
    // clockHigh, runLevel) for each run of constant states, offsets within the slice.
    template <class Emit>
    void Render(const SyncTiming& timing, float sampleRate, uint32_t frames, Emit&& emit) {
        BeginSlice(timing, sampleRate, frames);
        Run run;
        while (NextRun(timing, run))
            emit(run.offset, run.length, run.clockHigh, run.runLevel);
        EndSlice();
    }

    // Pulse states 4, 5 and 6 are high.
    int32_t PulseState() const { return m_state; }
    bool ClockHigh() const { return m_state >= 4; }
    bool RunLevel() const { return m_runLevel; }
    int64_t PulseCounter() const { return m_pulseCounter; }
    int64_t NextPulseIndex() const { return m_nextIndex; }
    bool FirstPulsePending() const { return m_firstPending; }
    bool Playing() const { return m_playing; }

private:
    struct Run {
        uint32_t offset = 0;
        uint32_t length = 0;
        bool clockHigh = false;
        bool runLevel = false;
    };
    void BeginSlice(const SyncTiming& timing, float sampleRate, uint32_t frames);
    bool NextRun(const SyncTiming& timing, Run& run);
    void EndSlice();
    // The sample, from the block's start, at which pulse t starts; held within +-kNoPulse.
    int64_t PulseSample(double t) const;
    void BeginPulse(const SyncTiming& timing, int64_t behind, int64_t d);
    void StartRunTrigger(const SyncTiming& timing);

    // Transport of the last block read.
    double m_tempo = 0.0;    // quarters per minute
    double m_position = 0.0; // quarters, at the block's start
    bool m_playing = false;  // the first block that plays is a start edge
    // Pulse state.
    int32_t m_state = 0;     // 0..6
    int64_t m_countdown = 0; // samples left in the state
    int64_t m_period = 0;    // samples of the pulse in progress
    int64_t m_pulseCounter = 0;
    int64_t m_nextIndex = 0; // next pulse to start
    double m_pulsesInUse = 0.0;
    bool m_firstPending = false;
    bool m_runLevel = false;
    int64_t m_runCountdown = 0; // samples; 0 = no run trigger
    // The slice being rendered; sample numbers count from the block's start.
    int64_t m_blockSample = 0; // start of the slice being rendered, then of the next one
    int64_t m_d = 0;
    int64_t m_sliceEnd = 0;
    bool m_ticking = false;
    double m_pos = 0.0; // the block's start in straight pulses
    double m_samplesPerPulse = 0.0;
    double m_swingPoint = -1.0; // of the slice; -1 straight
    double m_swingPeriod = 1.0; // pulses
    double m_t = 0.0;           // index of the pulse planned next
    int64_t m_next = kNoPulse;  // its sample
};

} // namespace QndlTidelockSync
