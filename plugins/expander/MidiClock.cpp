/*
 * Turns the host transport into MIDI clock bytes by comparing two tick numbers: m_nextIndex, the
 * tick planned from the song position, and m_tickCounter, the last one sent. In each block
 * ReadTransport must come first, since it finds the edges and sets the counter; BeginBlock then
 * sends a pending stop and plans the first tick, SendTick runs at each planned sample, and
 * EndBlock carries a tick that falls on the boundary into the next block. A tick goes out only
 * when its index is above the counter, which prevents duplicates and keeps the clock silent
 * between a start and its first bar line.
 */
#include "plugins/expander/MidiClock.h"

#include "plugins/dsp/HostTiming.h"
#include "plugins/dsp/Swing.h"
#include "plugins/dsp/TempoPeriod.h"

#include <cmath>

namespace QndlTidelockExpander {

namespace {

constexpr double kTickIndexLimit = 2.0e9; // tick indices stay well inside int32
constexpr int kMaxTicksPerSample = 64;    // guards a tempo far beyond any host's

double Finite(double x) { return std::isfinite(x) ? x : 0.0; }

// Cuts toward zero and saturates at the limit; the negated comparison also sends NaN to the lower
// limit, so the cast is always defined.
int32_t TickIndex(double ticks) {
    if (!(ticks > -kTickIndexLimit))
        return static_cast<int32_t>(-kTickIndexLimit);
    if (!(ticks < kTickIndexLimit))
        return static_cast<int32_t>(kTickIndexLimit);
    return static_cast<int32_t>(ticks);
}

} // namespace

// Two straight segments meet at the middle of the period. With q = 12 and u = 0.6, tick 3 moves to
// 3.6, tick 6 to 7.2 and tick 9 to 9.6, while ticks 0 and 12 stay in place.
double SwungTickTime(double tick, double u, double q) {
    const double r = QndlTidelockGlobals::FlooredModulo(tick, q);
    const double f = r / q;
    const double g = f >= 0.5 ? 2.0 * (1.0 - f) * (u - 1.0) + 1.0 : u * 2.0 * f;
    return tick - r + g * q;
}

double StraightTickPosition(double time, double u, double q) {
    return QndlTidelockGlobals::SwungPosition(time, static_cast<float>(u), q);
}

int32_t SongPosition(int32_t firstTick) {
    if (firstTick <= 0)
        return 0;
    const int32_t sixteenths = firstTick / 6;
    return sixteenths > kSongPositionMax ? kSongPositionMax : sixteenths;
}

void MidiClock::Reset() { *this = MidiClock(); }

MidiClock::Edge MidiClock::ReadTransport(const TransportReading& transport, const ClockSettings& settings,
                                         uint32_t frames) {
    // An empty block carries no time: comparing against it would see a loop or an edge twice.
    if (frames == 0)
        return Edge::kNone;
    // Refreshed before the edges, because the start below already reads it.
    if (settings.clockOn)
        m_useSpp = settings.useSpp;
    const bool wasPlaying = m_playing;
    const double previousPosition = m_position;
    m_tempo = Finite(transport.tempo);
    m_position = Finite(transport.position);
    m_playing = transport.playing;
    // The mute lasts for the one block that holds the edge.
    m_serialMute = false;

    if (!wasPlaying && m_playing) {
        m_serialMute = settings.delayStartSlice;
        m_startPending = true;
        m_tickCounter = 0;
        m_firstTick = 0;
        m_songPosition = 0;
        m_tickPending = false;
        if (m_tempo != 0.0) {
            const float offsetSeconds = settings.offsetMs * 0.001f;
            const double p = static_cast<double>(offsetSeconds) * m_tempo / 60.0 + m_position;
            if (settings.clockOn) {
                m_firstTick = TickIndex(NextBarLine(transport, p) * kTicksPerQuarter);
                // One below the first tick, so that SendTick passes over everything before the bar
                // line. A bar line at quarter 4 gives first tick 96, counter 95 and, with SPP,
                // song position 16.
                m_tickCounter = m_firstTick - 1;
                if (m_useSpp)
                    m_songPosition = SongPosition(m_firstTick);
            }
        }
        // The clock counts from this start.
        m_clockWasOn = settings.clockOn;
        return Edge::kStart;
    }
    if (wasPlaying && !m_playing) {
        m_serialMute = settings.delayStopSlice;
        // A start that has not gone out yet is dropped, but the stop is still sent.
        m_startPending = false;
        m_stopPending = true;
        return Edge::kStop;
    }
    if (m_playing && transport.cycleActive && m_position < previousPosition && settings.clockOn) {
        // After a jump back the tick indices repeat, and without this they would stay at or below
        // the counter and be skipped. A cycle of 4 quarters takes 96 off: counter 191 becomes 95,
        // and tick 96 goes out again.
        const double loop = Finite(transport.cycleEnd - transport.cycleStart) * kTicksPerQuarter;
        m_tickCounter -= TickIndex(loop);
    }
    return Edge::kNone;
}

void MidiClock::BeginBlock(const ClockSettings& settings, double sampleRate, MidiOutStreams& streams) {
    if (settings.clockOn)
        m_useSpp = settings.useSpp;
    // The flag is cleared even with the clock off, so an old stop cannot go out when the clock is
    // switched on later.
    if (m_stopPending) {
        if (settings.clockOn)
            streams.AppendMIDI1(0xFC);
        m_stopPending = false;
    }
    m_nextTick = kNoTick;
    m_ticking = settings.clockOn && m_playing && m_tempo > 0.0 && sampleRate > 0.0 && std::isfinite(sampleRate);
    // A start edge has already stored the clock switch in m_clockWasOn, so it does not count as
    // switching on here and its bar line stays in force.
    const bool switchedOn = settings.clockOn && !m_clockWasOn;
    m_clockWasOn = settings.clockOn;
    if (!m_ticking) {
        m_tickPending = false;
        return;
    }
    const float offsetSeconds = settings.offsetMs * 0.001f;
    // Tempo * 0.4 is ticks per second (tempo / 60 * 24): at 120 BPM an offset of 100 ms moves the
    // base by 4.8 ticks.
    m_base = m_tempo * 0.4 * static_cast<double>(offsetSeconds) + m_position * kTicksPerQuarter;
    QndlTidelockGlobals::HostTiming timing;
    timing.playing = m_playing;
    timing.tempo = m_tempo;
    timing.position = m_position;
    const float u =
        QndlTidelockGlobals::SetupSwing(timing, settings.swingPercent, static_cast<float>(settings.swingType),
                                        static_cast<float>(sampleRate))
            .swingPoint;
    m_swingPoint = u;
    m_swingPeriod = settings.swingType != 0 ? 24.0 : 12.0;
    const double straight = u > 0.0f ? StraightTickPosition(m_base, u, m_swingPeriod) : m_base;
    // Written so that NaN fails too; the block then has no ticks.
    if (!(std::fabs(straight) < kTickIndexLimit)) {
        m_ticking = false;
        m_tickPending = false;
        return;
    }
    // The first tick at or after the block start: a base of 95.3 gives tick 96. At 120 BPM and 48
    // kHz a tick lasts 1000 samples, so without swing it is planned at sample 700.
    m_nextIndex = static_cast<int32_t>(std::ceil(straight));
    m_samplesPerTick = static_cast<double>(static_cast<float>(sampleRate)) * 2.5 / m_tempo;
    if (switchedOn) {
        // The clock switched on while playing counts from the next tick instead of catching up
        // on every tick since the start.
        m_tickCounter = m_nextIndex - 1;
        m_firstTick = m_nextIndex;
        m_tickPending = false;
    }
    // The last block rounded this tick to its end. Its exact time may lie just before the new
    // base, where the rounding up above would miss it, so the index comes from the counter, which
    // a loop has already corrected.
    if (m_tickPending) {
        m_nextIndex = m_tickCounter + 1;
        m_tickPending = false;
        m_nextTick = 0;
        return;
    }
    m_nextTick = PlanTick();
}

// Rounds to the nearest sample. A tick that is already late goes out at once, at 0; the upper
// bound keeps the cast within uint32 and below kNoTick.
uint32_t MidiClock::PlanTick() const {
    const double t = static_cast<double>(m_nextIndex);
    const double time = m_swingPoint > 0.0 ? SwungTickTime(t, m_swingPoint, m_swingPeriod) : t;
    const double offset = (time - m_base) * m_samplesPerTick + 0.5;
    if (!(offset >= 0.0))
        return 0;
    if (!(offset < 4.0e9))
        return kNoTick;
    return static_cast<uint32_t>(offset);
}

void MidiClock::SendTick(MidiOutStreams& streams) {
    if (!m_ticking)
        return;
    const uint32_t at = m_nextTick;
    for (int guard = 0; guard < kMaxTicksPerSample && m_nextTick == at; ++guard) {
        if (m_nextIndex > m_tickCounter) {
            if (m_startPending) {
                if (m_songPosition == 0) {
                    streams.AppendMIDI1(0xFA);
                } else {
                    // The low seven bits go first: position 300 is sent as 44, 2.
                    streams.AppendMIDI3(0xF2, static_cast<uint8_t>(m_songPosition & 0x7F),
                                        static_cast<uint8_t>((m_songPosition >> 7) & 0x7F));
                    streams.AppendMIDI1(0xFB);
                }
                m_startPending = false;
            }
            streams.AppendMIDI1(0xF8);
            // A gap is closed gradually, by one extra tick per planned tick: with counter 95 and
            // index 98 two ticks go out and the counter becomes 97.
            if (m_nextIndex - m_tickCounter >= 2) {
                streams.AppendMIDI1(0xF8);
                m_tickCounter += 2;
            } else {
                m_tickCounter += 1;
            }
        }
        ++m_nextIndex;
        m_nextTick = PlanTick();
    }
    // A tempo so high that ticks pile up in one sample: the rest wait for the next sample.
    if (m_nextTick == at)
        m_nextTick = at + 1;
}

// Before the first bar line nothing may be carried over, because BeginBlock would take the
// counter's next tick, which is the first one, and send the start too early.
void MidiClock::EndBlock(bool tickAtEnd) { m_tickPending = tickAtEnd && m_ticking && m_firstTick <= m_nextIndex; }

} // namespace QndlTidelockExpander
