/*
 * Finds the next bar line from the bar length in quarters: 6/8 gives 6 * 4 / 8 = 3, so without a
 * host bar start p = 7 answers 9, while p = 6 answers 6 itself.
 */
#include "plugins/expander/TransportReading.h"

#include <cmath>

namespace QndlTidelockExpander {

double NextBarLine(const TransportReading& transport, double p) {
    const int32_t numerator = transport.numerator;
    const int32_t denominator = transport.denominator;
    const double bar = numerator > 0 && denominator > 0 ? numerator * 4.0 / denominator : 4.0;
    const double barStart = transport.barPosition == -1.0 || !std::isfinite(transport.barPosition)
                                ? std::floor(p / bar) * bar
                                : transport.barPosition;
    return barStart < p ? barStart + bar : barStart;
}

} // namespace QndlTidelockExpander
