/*
 * Checks a printf format by hand before it reaches snprintf, because a conversion that doesn't
 * match the one double passed is undefined behaviour.
 */
#include "QNgui/ValueFormat.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace QN {

bool IsValidValueFormat(const std::string& format) {
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        ++i;
        if (i < format.size() && format[i] == '%')
            continue;
        while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr)
            ++i;
        int width = 0;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) {
            width = width * 10 + (format[i] - '0');
            // Tested at each digit, so a long run of digits ends the scan before width can
            // overflow.
            if (width > kMaxFormatWidth)
                return false;
            ++i;
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            int precision = 0;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) {
                precision = precision * 10 + (format[i] - '0');
                if (precision > kMaxFormatPrecision)
                    return false;
                ++i;
            }
        }
        // A % that ends the text fails here. Otherwise i stays on the conversion letter, and the
        // loop's own increment steps past it.
        if (i >= format.size() || std::strchr("fFeEgGaA", format[i]) == nullptr)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

bool FormatValue(char* text, size_t size, const std::string& format, double value) {
    if (text == nullptr || size == 0)
        return false;
    text[0] = '\0';
    if (!IsValidValueFormat(format))
        return false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Text too long for the buffer is cut and still counts as success: 32 bytes hold 31 characters
    // and the terminator.
    const int written = std::snprintf(text, size, format.c_str(), value);
#pragma GCC diagnostic pop
    if (written < 0) {
        text[0] = '\0';
        return false;
    }
    return true;
}

} // namespace QN
