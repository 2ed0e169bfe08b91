/*
 * Turns a parameter unit into the short text shown beside its value; units without a case, Boolean
 * and Indexed among them, get an empty literal, so the result is never null.
 */
#include "runtime/au/ParameterUnits.h"

namespace QN {
const char* ParameterUnitLabel(int32_t unit) {
    switch (unit) {
    case kAudioUnitParameterUnit_Percent: return "%";
    case kAudioUnitParameterUnit_Seconds: return "seconds";
    case kAudioUnitParameterUnit_Hertz: return "Hz";
    case kAudioUnitParameterUnit_Cents: return "cents";
    case kAudioUnitParameterUnit_Decibels: return "dB";
    case kAudioUnitParameterUnit_Pan: return "L/R";
    case kAudioUnitParameterUnit_BPM: return "BPM";
    case kAudioUnitParameterUnit_Beats: return "beats";
    case kAudioUnitParameterUnit_Milliseconds: return "ms";
    default: return "";
    }
}
} // namespace QN
