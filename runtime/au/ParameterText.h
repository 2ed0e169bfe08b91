#pragma once
// Number texts of parameter displays, and the reading of typed values back into plain values.
#include "runtime/au/AudioUnitTypes.h"

#include <string>

namespace QN {
// "-" and the magnitude with 3, 2, 1 or 0 decimals below 10, 100, 1000 and above.
void FormatParameterNumber(float value, char* out, size_t size);

// Reads a typed value into a plain value of the parameter: a number (optionally followed by the
// unit label), "On"/"Off", or one of the value names, name i standing for plain value i as in
// the display. A number is limited to min..max; a name whose index lies outside it is refused.
// False, with plain untouched, for text that is none of these.
bool ParsePlainValue(const std::string& text, const QndlParamInfo& info, const ValueStrings* names, float& plain);
} // namespace QN
