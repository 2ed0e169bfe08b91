/*
 * Converts text between the SDK's UTF-16 and UTF-8 by way of single code points, and turns result
 * codes and fixed char arrays into strings. toUtf8 joins surrogate pairs and hands each code point
 * to appendUtf8; toString128 goes the other way through decodeUtf8. Malformed input does not fail:
 * it is replaced and the conversion goes on.
 */
#include "host/StringConvert.h"

#include <cstring>

namespace TLHost {

using Steinberg::Vst::TChar;

namespace {

// The lead byte carries the length and the top bits, each following byte six more bits: U+20AC
// becomes E2 82 AC. Callers pass valid code points; nothing is checked here.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 character at text[i], advancing i; malformed input gives U+FFFD and
// consumes one byte.
char32_t decodeUtf8(const std::string& text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    size_t length = 0;
    char32_t c = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        c = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text; checked first so that the loop below cannot read
    // past it.
    if (i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong; as one byte is consumed, the 80 then gives a second
    // U+FFFD.
    static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < minimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return c;
}

} // namespace

std::string toUtf8(const TChar* text, size_t maxUnits) {
    std::string out;
    if (!text)
        return out;
    for (size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        // The bound keeps the look-ahead within maxUnits; a high surrogate in the last unit falls
        // through to the replacement below.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < maxUnits) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of i skips
                // the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

void toString128(const std::string& text, Steinberg::Vst::String128 out) {
    const size_t capacity = 127; // code units, without the terminating NUL
    size_t n = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char32_t c = decodeUtf8(text, i);
        if (c >= 0x10000) {
            // Both halves must fit: at n = 126 a pair would need 128 units, so the text ends there
            // instead of keeping half a character.
            if (n + 2 > capacity)
                break;
            const char32_t v = c - 0x10000;
            out[n++] = static_cast<TChar>(0xD800 + (v >> 10));
            out[n++] = static_cast<TChar>(0xDC00 + (v & 0x3FF));
        } else {
            if (n + 1 > capacity)
                break;
            out[n++] = static_cast<TChar>(c);
        }
    }
    out[n] = 0;
}

std::string resultName(Steinberg::tresult result) {
    using namespace Steinberg;
    // kResultTrue shares its value with kResultOk, so it cannot have a case of its own and is
    // reported as kResultOk.
    switch (result) {
    case kResultOk: return "kResultOk";
    case kResultFalse: return "kResultFalse";
    case kNoInterface: return "kNoInterface";
    case kInvalidArgument: return "kInvalidArgument";
    case kNotImplemented: return "kNotImplemented";
    case kInternalError: return "kInternalError";
    case kNotInitialized: return "kNotInitialized";
    case kOutOfMemory: return "kOutOfMemory";
    default: return "result " + std::to_string(result);
    }
}

// strnlen stops at size, so an array filled to its last char is not read beyond its end.
std::string fromCharArray(const char* chars, size_t size) { return std::string(chars, strnlen(chars, size)); }

} // namespace TLHost
