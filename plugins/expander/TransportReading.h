#pragma once
// The host transport as the clocks read it once per block: tempo, position, time signature, bar
// and cycle. Plain data; the plug-ins fill it from the host's process context.
#include <cstdint>

namespace QndlTidelockExpander {

// The host transport of one block. A block without a process context plays at tempo 0.
struct TransportReading {
    double tempo = 0.0;    // quarters per minute; 0 when the host gives none
    double position = 0.0; // quarters; 0 when the host gives none
    int32_t numerator = 0; // time signature; 0 and 0 when the host gives none
    int32_t denominator = 0;
    double barPosition = -1.0; // quarters of the bar's start; -1 when the host gives none
    bool cycleActive = false;
    double cycleStart = 0.0; // quarters
    double cycleEnd = 0.0;
    bool playing = true;
};

// The first bar line at or after p (quarters): from the host's bar start when it gives one, else
// from bars of the time signature (4 quarters without one) counted from position 0.
double NextBarLine(const TransportReading& transport, double p);

} // namespace QndlTidelockExpander
