/*
 * Turns the transport position into clock pulses and a run signal, handed out as runs of samples
 * over which both levels are constant. ReadTransport comes first in a block and handles start,
 * stop and loop; each slice then needs BeginSlice, NextRun until it returns false, and EndSlice.
 * Pulses are whole indices on a grid of pulsesPerQuarter, and sample numbers count from the
 * block's start. m_pulseCounter holds the pulses sent and m_nextIndex the next one due, so
 * comparing them with the transport shows pulses that were missed or already played.
 */
#include "plugins/Sync/SyncClock.h"

#include "plugins/dsp/Swing.h"
#include "plugins/expander/MidiClock.h"

#include <cmath>

namespace QndlTidelockSync {

namespace {

constexpr double kPulseIndexLimit = 2.0e9; // pulse indices stay well inside int32
constexpr int64_t kMinPulsePeriod = 8;     // samples

// A tempo that is NaN or infinite becomes 0, which BeginSlice treats as no clock.
double Finite(double x) { return std::isfinite(x) ? x : 0.0; }

// A pulse index from a position in pulses, floored (also before the song's start) and held
// within +-kPulseIndexLimit.
int64_t FlooredIndex(double pulses) {
    // The negated test also catches NaN, which would make the cast undefined. Flooring matters
    // below zero: -0.25 gives -1, where a cast alone would give 0.
    if (!(pulses > -kPulseIndexLimit))
        return static_cast<int64_t>(-kPulseIndexLimit);
    if (!(pulses < kPulseIndexLimit))
        return static_cast<int64_t>(kPulseIndexLimit);
    return static_cast<int64_t>(std::floor(pulses));
}

int64_t Smaller(int64_t a, int64_t b) { return a < b ? a : b; }

} // namespace

// The swing period is half a quarter for type 0 and a whole quarter otherwise: 12 or 24 pulses at
// 24 per quarter. pulsesPerQuarter must be set before. A swing point of zero or less means
// straight timing, and the period is then not read.
void SetSwing(SyncTiming& timing, float swingPercent, int swingType) {
    const float u = QndlTidelockGlobals::SwingPoint(swingPercent);
    timing.swingPoint = u;
    if (u > 0.0f)
        timing.swingPeriod = timing.pulsesPerQuarter * (swingType != 0 ? 1.0 : 0.5);
}

void SyncClock::Reset() { *this = SyncClock(); }

void SyncClock::ReadTransport(const QndlTidelockExpander::TransportReading& transport, const SyncTiming& timing,
                              uint32_t frames) {
    m_blockSample = 0;
    // An empty block carries no time: comparing against it would see a loop or an edge twice.
    if (frames == 0)
        return;
    const bool wasPlaying = m_playing;
    const double previousPosition = m_position;
    m_tempo = Finite(transport.tempo);
    m_position = Finite(transport.position);
    m_playing = transport.playing;
    const double p = timing.pulsesPerQuarter;

    // Start: everything from the last run is dropped, and m_firstPending makes the first pulse
    // raise the run signal. If no clock can run yet, m_pulsesInUse stays 0 and NextRun begins the
    // count at the first pulse it meets.
    if (!wasPlaying && m_playing) {
        m_firstPending = true;
        m_state = 0;
        m_runLevel = false;
        m_runCountdown = 0;
        m_period = 0;
        m_pulseCounter = 0;
        m_pulsesInUse = 0.0;
        m_nextIndex = 1;
        if (m_tempo != 0.0 && timing.clockOn && p > 0.0) {
            // The offset in seconds becomes quarters: 0.1 s at 120 bpm is 0.2.
            const double at = static_cast<double>(timing.offsetSeconds) * m_tempo / 60.0 + m_position;
            m_pulsesInUse = p;
            // Pulses wait for the bar line. If that lies at quarter 4 with 24 pulses per quarter,
            // first is 96 and the counter 95, and BeginSlice passes over whatever comes before 96.
            const int64_t first = FlooredIndex(p * NextBarLine(transport, at));
            m_pulseCounter = first - 1;
            m_nextIndex = first;
        }
        return;
    }
    // Stop: a pulse in progress is cut off. In the two modes that signal a stop, the run level
    // goes high for the trigger length, which NextRun counts down even though the clock no longer
    // ticks.
    if (wasPlaying && !m_playing) {
        m_firstPending = false;
        m_state = 0;
        if (timing.runSignalType == kRunStartStop || timing.runSignalType == kRunStop) {
            m_runLevel = true;
            m_runCountdown = timing.runTriggerSamples;
        } else {
            m_runLevel = false;
            m_runCountdown = 0;
        }
        return;
    }
    // A loop back to the cycle's start: the count runs on without a gap. Only a strict step back
    // is a loop (a host that repeats a position has not looped).
    const double loop = transport.cycleEnd - transport.cycleStart;
    if (m_playing && transport.cycleActive && m_position < previousPosition && timing.clockOn && loop > 0.0 &&
        std::isfinite(loop)) {
        // Moves the count back by the loop's length in pulses: for 4 quarters at 24, a counter of
        // 480 becomes 384 and pulse 385 is due next.
        m_pulseCounter -= FlooredIndex(loop * p);
        m_nextIndex = m_pulseCounter + 1;
    }
}

int64_t SyncClock::PulseSample(double t) const {
    const double time = m_swingPoint > 0.0 ? QndlTidelockExpander::SwungTickTime(t, m_swingPoint, m_swingPeriod) : t;
    // m_pos is the position in pulses at sample 0 of the block. At 1000 samples per pulse and a
    // position of 10.25, pulse 11 falls on sample 750. Results out of range are held at kNoPulse
    // before the cast, and NaN ends at -kNoPulse.
    const double sample = std::floor((time - m_pos) * m_samplesPerPulse + 0.5);
    if (!(sample > static_cast<double>(-kNoPulse)))
        return -kNoPulse;
    if (!(sample < static_cast<double>(kNoPulse)))
        return kNoPulse;
    return static_cast<int64_t>(sample);
}

void SyncClock::BeginSlice(const SyncTiming& timing, float sampleRate, uint32_t frames) {
    m_d = m_blockSample;
    m_sliceEnd = m_blockSample + frames;
    m_next = kNoPulse;
    const double p = timing.pulsesPerQuarter;
    // Without a tick m_next stays at kNoPulse, so NextRun still delivers the slice and lets
    // running countdowns finish.
    m_ticking = timing.clockOn && p > 0.0 && m_tempo > 0.0 && m_playing && sampleRate > 0.0;
    if (!m_ticking)
        return;
    m_pos = p * (m_position + static_cast<double>(timing.offsetSeconds) * m_tempo / 60.0);
    // 24 pulses per quarter at 120 bpm and 48000 Hz give 60 / 24 * 48000 / 120 = 1000 samples.
    m_samplesPerPulse = (60.0 / p) * static_cast<double>(sampleRate) / m_tempo;
    m_swingPoint = timing.swingPoint;
    m_swingPeriod = timing.swingPeriod;
    if (!(m_swingPeriod > 0.0))
        m_swingPoint = -1.0;
    // The first pulse that starts at or after the slice's first sample (rounded to samples).
    const double sliceStart = m_pos + (static_cast<double>(m_d) - 0.5) / m_samplesPerPulse;
    // Swing is taken out first, so that rounding up below finds a whole pulse index.
    const double straight = m_swingPoint > 0.0
                                ? QndlTidelockExpander::StraightTickPosition(sliceStart, m_swingPoint, m_swingPeriod)
                                : sliceStart;
    // Written as negated comparisons so that NaN fails as well. The limit keeps the later casts of
    // m_t within range.
    if (!(std::fabs(straight) < kPulseIndexLimit) || !(m_samplesPerPulse > 0.0) || !std::isfinite(m_samplesPerPulse) ||
        !std::isfinite(m_pos)) {
        m_ticking = false;
        return;
    }
    m_t = std::ceil(straight);
    m_next = PulseSample(m_t);
    // Indices can be compared only at the same rate; after a rate change NextRun starts a new
    // count.
    if (p == m_pulsesInUse) {
        const double s = static_cast<double>(m_nextIndex);
        if (s < m_t) {
            // Overdue (a pulse on the last block's end, or pulses a late block skipped): the last
            // pulse due starts at once, and the count, behind, catches up with double pulses.
            m_t -= 1.0;
            m_next = m_d;
        } else if (s > m_t) {
            m_t = s; // the pulses before s have started already
            m_next = PulseSample(s);
        }
    }
    // NextRun starts a pulse only when d equals m_next, so one placed before the slice would never
    // be met.
    if (m_next < m_d)
        m_next = m_d;
}

void SyncClock::StartRunTrigger(const SyncTiming& timing) {
    m_runLevel = true;
    m_runCountdown = timing.runTriggerSamples > 1 ? timing.runTriggerSamples : 1;
}

void SyncClock::BeginPulse(const SyncTiming& timing, int64_t behind, int64_t d) {
    // The caller has already moved m_next to the following pulse, so the gap is this pulse's own
    // period, swing included. The minimum of 8 samples leaves at least one for the shortest part,
    // an eighth.
    const int64_t gap = m_next - d;
    m_period = gap > kMinPulsePeriod ? gap : kMinPulsePeriod;
    bool countOnly = false;
    if (m_firstPending) {
        switch (timing.runSignalType) {
        case kRunLevel: m_runLevel = true; break;
        case kRunStart:
        case kRunStartStop: StartRunTrigger(timing); break;
        default: m_runLevel = false; break;
        }
        m_firstPending = false;
        // The skipped pulse is counted though it stays silent; otherwise the next one would seem
        // overdue and come out double.
        if (timing.skipFirstClock) {
            m_pulseCounter += 1;
            return;
        }
        // The delayed first pulse begins with a low part: with a period of 1000 the clock rises
        // 250 samples after the run signal.
        if (timing.firstDelay) {
            m_state = 2;
            m_countdown = m_period / 4;
        } else {
            m_state = 4;
            m_countdown = m_period / 2;
        }
        m_pulseCounter += 1;
    } else {
        const int64_t r = timing.runBeatsPeriod;
        // m_pulseCounter + 1 is the pulse now being sent, so a period of 96 triggers at pulses 96,
        // 192 and so on. With skipFirstClock that pulse is counted but not sounded.
        if (r > 0 && (m_pulseCounter + 1) % r == 0) {
            StartRunTrigger(timing);
            countOnly = timing.skipFirstClock;
        }
        if (countOnly) {
            m_pulseCounter += 1;
            return;
        }
        // Two pulses fit in one period, so the lag shrinks by one each time. With 39 sent and
        // pulse 42 due, behind is 3 and the counter goes to 41; at pulse 43 it is 2, and the count
        // is level again.
        if (behind > 1) {
            m_state = 5; // catching up: a double pulse
            m_countdown = m_period / 4;
            m_pulseCounter += 2;
        } else {
            m_state = 4;
            m_countdown = m_period / 2;
            m_pulseCounter += 1;
        }
    }
    if (m_countdown < 1)
        m_countdown = 1;
    // The trigger length only shortens a high part; the low wait of state 2 keeps its full
    // quarter.
    if (m_state >= 4 && timing.triggerSamples > 0)
        m_countdown = Smaller(m_countdown, timing.triggerSamples);
}

// Gives the longest stretch from m_d on in which neither level changes: up to the next pulse, the
// end of the current pulse part, the end of the run trigger or the end of the slice. Returns false
// once the slice is used up.
bool SyncClock::NextRun(const SyncTiming& timing, Run& run) {
    const int64_t d = m_d;
    if (d >= m_sliceEnd)
        return false;
    if (m_ticking && d == m_next) {
        const double p = timing.pulsesPerQuarter;
        // The old count is in other units, so it restarts one short of this pulse. That makes
        // behind 1, and a pulse still in progress is dropped.
        if (p != m_pulsesInUse) {
            // A new rate counts from here.
            m_pulseCounter = static_cast<int64_t>(m_t) - 1;
            m_nextIndex = static_cast<int64_t>(m_t);
            m_state = 0;
            m_pulsesInUse = p;
        }
        // Taken before m_t moves on, while it still names the pulse at d.
        const int64_t behind = static_cast<int64_t>(m_t) - m_pulseCounter;
        m_t += 1.0;
        m_next = PulseSample(m_t);
        // A pulse that arrives while the last is unfinished is not started; the counter stays
        // back, and a later pulse makes up for it as a double. Below 1, the pulse has been counted
        // already.
        if (behind >= 1 && m_state == 0)
            BeginPulse(timing, behind, d);
    }
    int64_t e = d < m_next && m_next < m_sliceEnd ? m_next : m_sliceEnd;
    if (m_state != 0)
        e = Smaller(e, d + m_countdown);
    if (m_runCountdown > 0)
        e = Smaller(e, d + m_runCountdown);
    // At least one sample, so that repeated calls reach the slice's end.
    if (e < d + 1)
        e = d + 1;
    run.offset = static_cast<uint32_t>(d - m_blockSample);
    run.length = static_cast<uint32_t>(e - d);
    // States 4, 5 and 6 are high. Both levels are taken before the countdowns below change them,
    // since they belong to the run that ends at e.
    run.clockHigh = m_state >= 4;
    run.runLevel = m_runLevel;

    const int64_t length = e - d;
    if (m_state != 0) {
        m_countdown -= length;
        if (m_countdown <= 0) {
            const int64_t quarter = m_period / 4;
            // A single pulse goes 4, 1, 0 and a double one 5, 2, 6, 1, 0. With a period of 1000
            // the double takes 250 high, 250 low, 250 high and 125 low, so it is idle again before
            // the next pulse is due.
            switch (m_state) {
            case 4:
                m_state = 1;
                m_countdown = quarter;
                break;
            case 5:
                m_state = 2;
                m_countdown = quarter;
                break;
            case 2:
                m_state = 6;
                // The second pulse of a double, or a delayed first one, obeys the trigger length
                // as well.
                m_countdown = timing.triggerSamples > 0 ? Smaller(quarter, timing.triggerSamples) : quarter;
                break;
            case 6:
                m_state = 1;
                m_countdown = m_period / 8;
                break;
            default: m_state = 0; break;
            }
            if (m_state != 0 && m_countdown < 1)
                m_countdown = 1;
        }
    }
    // The run trigger counts down apart from the clock's state, so it can outlast a pulse or a
    // stop.
    if (m_runCountdown > 0) {
        m_runCountdown -= length;
        if (m_runCountdown <= 0) {
            m_runCountdown = 0;
            m_runLevel = false;
        }
    }
    m_d = e;
    return true;
}

void SyncClock::EndSlice() {
    // A slice without a running clock leaves the count where it was.
    if (m_ticking)
        m_nextIndex = static_cast<int64_t>(m_t);
    // The next slice of the block continues where this one ended; ReadTransport sets it back to 0.
    m_blockSample = m_sliceEnd;
}

} // namespace QndlTidelockSync
