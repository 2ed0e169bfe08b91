#pragma once
// Display answers that several plug-ins give alike through GetParameterStringFromValue.
#include "runtime/au/AudioUnitTypes.h"

namespace QN {

// A parameter whose value 0 switches something off (an "OSC Port Offset"): "Off" at 0, no text
// otherwise; the request's value, or current when it carries none. Always answers true.
inline bool OffAtZero(AudioUnitParameterStringFromValue& request, float current) {
    const float value = request.inValue ? *request.inValue : current;
    if (value == 0.0f)
        request.outString = "Off";
    return true;
}

} // namespace QN
