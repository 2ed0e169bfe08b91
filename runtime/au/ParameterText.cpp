/*
 * Converts parameter values to display text and typed text back to values. Parsing tries the
 * parameter's value names first, then "on" and "off", then a number with an optional unit label.
 * The output value is written only on success, and it then lies within the parameter's range.
 */
#include "runtime/au/ParameterText.h"
#include "runtime/au/ParameterUnits.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace QN {

void FormatParameterNumber(float value, char* out, size_t size) {
    if (size == 0)
        return;
    // NaN fails every comparison below, and its printed form may vary between C libraries.
    if (std::isnan(value)) {
        std::snprintf(out, size, "nan");
        return;
    }
    size_t pos = 0;
    if (value < 0) {
        if (size < 2) {
            out[0] = 0;
            return;
        }
        out[pos++] = '-';
        value = -value;
    }
    // Fewer decimals as the value grows keep about four digits: 9.5 gives "9.500", 42 "42.00", 440
    // "440.0" and 1200 "1200".
    const char* format = value < 10 ? "%.3f" : value < 100 ? "%.2f" : value < 1000 ? "%.1f" : "%.0f";
    std::snprintf(out + pos, size - pos, format, static_cast<double>(value));
}

namespace {
std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    // The cast matters because isspace is undefined for negative char values, which UTF-8 bytes
    // can be.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Orders the two ends first, so a range whose min is above its max works too.
float Limit(float plain, const QndlParamInfo& info) {
    const float lo = info.min < info.max ? info.min : info.max;
    const float hi = info.min < info.max ? info.max : info.min;
    return plain < lo ? lo : plain > hi ? hi : plain;
}
} // namespace

bool ParsePlainValue(const std::string& rawText, const QndlParamInfo& info, const ValueStrings* names, float& plain) {
    const std::string text = Trim(rawText);
    if (text.empty())
        return false;
    if (names) {
        // Name i is the display of plain value i, so it is read back as i; a name whose index is
        // no value of the parameter is never shown and reads as nothing.
        bool named = false;
        for (uint32_t i = 0; i < names->count; ++i) {
            if (!names->names[i] || strcasecmp(names->names[i], text.c_str()) != 0)
                continue;
            const float value = static_cast<float>(i);
            // Accepts the index only if limiting leaves it unchanged. The search goes on
            // otherwise, since a later entry may carry the same text.
            if (Limit(value, info) == value) {
                plain = value;
                return true;
            }
            named = true;
        }
        // Stops a refused name such as "12" from being read as a number further down.
        if (named)
            return false;
    }
    // Comes after the names, so an "Off" listed at index 2 reads as 2, not 0.
    if (strcasecmp(text.c_str(), "on") == 0) {
        plain = Limit(1.0f, info);
        return true;
    }
    if (strcasecmp(text.c_str(), "off") == 0) {
        plain = Limit(0.0f, info);
        return true;
    }
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // strtod also accepts "inf" and "nan", and returns infinity for a number too large for a
    // double; none of these is a value.
    if (end == text.c_str() || !std::isfinite(number))
        return false;
    std::string rest = Trim(std::string(end));
    if (!rest.empty() && strcasecmp(rest.c_str(), ParameterUnitLabel(info.unit)) != 0)
        return false;
    // Narrowing a double beyond the float range is undefined, so 1e300 first becomes 3.0e38 and
    // then the parameter's upper end.
    float value = static_cast<float>(number > 3.0e38 ? 3.0e38 : number < -3.0e38 ? -3.0e38 : number);
    // Rounded before limiting, so a typed 2.6 selects index 3.
    if (info.unit == kAudioUnitParameterUnit_Indexed)
        value = std::floor(value + 0.5f);
    plain = Limit(value, info);
    return true;
}

} // namespace QN
