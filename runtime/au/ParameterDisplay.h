#pragma once
// Display answers that several plug-ins give alike through GetParameterStringFromValue.
#include "runtime/au/AudioUnitTypes.h"

namespace QN {

// The value a display request is for: its own, or current when it carries none.
inline float RequestedValue(const AudioUnitParameterStringFromValue& request, float current) {
    return request.inValue ? *request.inValue : current;
}

// "Off" when off, no text otherwise. Always answers true.
inline bool OffWhen(AudioUnitParameterStringFromValue& request, bool off) {
    if (off)
        request.outString = "Off";
    return true;
}

// A parameter whose value 0 switches something off (an "OSC Port Offset"): "Off" at 0.
inline bool OffAtZero(AudioUnitParameterStringFromValue& request, float current) {
    return OffWhen(request, RequestedValue(request, current) == 0.0f);
}

} // namespace QN
