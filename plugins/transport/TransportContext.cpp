/*
 * Copies the host's transport into plain records, taking an optional field only when its valid
 * flag is set and otherwise keeping the record's default. ReadHostTiming builds on
 * ReadTransportContext and adds the checks on number values, which the fuller reading passes on as
 * the host gave them.
 */
#include "plugins/transport/TransportContext.h"

#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace QndlTidelockGlobals {

QndlTidelockExpander::TransportReading ReadTransportContext(const ProcessContext* context) {
    QndlTidelockExpander::TransportReading transport;
    if (!context)
        return transport;
    const uint32 state = context->state;
    if (state & ProcessContext::kTempoValid)
        transport.tempo = context->tempo;
    if (state & ProcessContext::kProjectTimeMusicValid)
        transport.position = context->projectTimeMusic;
    if (state & ProcessContext::kTimeSigValid) {
        transport.numerator = context->timeSigNumerator;
        transport.denominator = context->timeSigDenominator;
    }
    if (state & ProcessContext::kBarPositionValid)
        transport.barPosition = context->barPositionMusic;
    // The active flag is looked at only together with a valid range, so a cycle is not switched on
    // without its start and end.
    if (state & ProcessContext::kCycleValid) {
        transport.cycleActive = (state & ProcessContext::kCycleActive) != 0;
        transport.cycleStart = context->cycleStartMusic;
        transport.cycleEnd = context->cycleEndMusic;
    }
    // The play state has no valid flag, so any context at all replaces the default.
    transport.playing = (state & ProcessContext::kPlaying) != 0;
    return transport;
}

HostTiming ReadHostTiming(const ProcessContext* context) {
    const QndlTidelockExpander::TransportReading transport = ReadTransportContext(context);
    HostTiming timing;
    timing.playing = transport.playing;
    // An infinite tempo would pass the comparison alone, so both tests are needed.
    if (std::isfinite(transport.tempo) && transport.tempo > 0.0)
        timing.tempo = transport.tempo;
    if (std::isfinite(transport.position))
        timing.position = transport.position;
    return timing;
}

} // namespace QndlTidelockGlobals
