/*
 * Rounds an index to the nearest of four time factors, so 1.4 gives 1 and 1.5 gives 10.
 */
#include "plugins/dsp/EnvelopeParameters.h"

namespace QndlTidelockGlobals {

float EnvelopeTimeMultiplier(float index) {
    static const float kMultipliers[4] = {0.1f, 1.0f, 10.0f, 100.0f};
    if (!(index >= 0.0f))
        return kMultipliers[0];
    if (index >= 3.0f)
        return kMultipliers[3];
    return kMultipliers[static_cast<int>(index + 0.5f)];
}

} // namespace QndlTidelockGlobals
