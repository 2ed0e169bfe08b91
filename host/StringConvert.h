#pragma once
// Conversions between the SDK's UTF-16 strings (String128, TChar*) and UTF-8 std::string.
#include <string>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace TLHost {

// UTF-16 (NUL-terminated, at most maxUnits code units read) to UTF-8; unpaired surrogates
// become U+FFFD.
std::string toUtf8(const Steinberg::Vst::TChar* text, size_t maxUnits = 128);

// UTF-8 to a NUL-terminated String128; text longer than 127 code units is cut at a character
// boundary. Malformed UTF-8 bytes become U+FFFD.
void toString128(const std::string& text, Steinberg::Vst::String128 out);

// The name of a result code ("kResultOk", "kNotImplemented", ...), or "result N".
std::string resultName(Steinberg::tresult result);

// A fixed-size char array (such as PClassInfo2::name) that may lack its terminating NUL.
std::string fromCharArray(const char* chars, size_t size);

} // namespace TLHost
