#pragma once
#include "plugins/dsp/FiniteSample.h"

namespace QndlTidelockGlobals {

// A trigger input read through hysteresis: fires once when the signal rises above 0.21 and
// arms again only once it has fallen below 0.19. Non-finite samples read as 0.
struct SchmittTrigger {
    bool disarmed = false; // fired and not yet back below the low threshold

    bool Feed(float sample) {
        const float x = FiniteOrZero(sample);
        if (!disarmed) {
            if (x > 0.21f) {
                disarmed = true;
                return true;
            }
        } else if (x < 0.19f) {
            disarmed = false;
        }
        return false;
    }
};

} // namespace QndlTidelockGlobals
