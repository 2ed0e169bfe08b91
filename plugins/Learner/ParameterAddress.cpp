/*
 * Builds OSC addresses from an instance's identifiers and its name properties, and converts such
 * text to UTF-16 for the clipboard. Both functions write into fixed arrays owned by the caller. An
 * address that doesn't fit is refused whole, while clipboard text is cut at a character boundary.
 */
#include "plugins/Learner/ParameterAddress.h"

#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/registry/QndlInstanceTracker.h"

#include <cstdio>
#include <string>
#include <vector>

namespace QndlTidelockLearner {

namespace {

// Reads a property whose value is a pointer owned by the plug-in. Success also requires the size
// to be unchanged and the pointer to be non-null.
template <class T>
bool PointerProperty(QndlAuBase* plugin, uint32_t id, T*& value) {
    uint32_t size = sizeof(value);
    value = nullptr;
    return AudioUnitGetProperty(plugin, id, 0, 0, &value, &size) == kAudioNoError && size == sizeof(value) && value;
}

// The next code point of a UTF-8 text, moving text past it; U+FFFD for a malformed sequence.
uint32_t NextCodePoint(const unsigned char*& text) {
    const unsigned char lead = *text++;
    if (lead < 0x80)
        return lead;
    int more = 0;
    uint32_t point = 0;
    uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        more = 1, point = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2, point = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3, point = lead & 0x07, least = 0x10000;
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < more; ++i) {
        // The offending byte is not consumed, so decoding resumes with it. A text that ends inside
        // a sequence therefore stops at its NUL instead of running past it.
        if ((*text & 0xC0) != 0x80)
            return 0xFFFD;
        point = point << 6 | (*text++ & 0x3F);
    }
    // Refuses overlong forms (C0 80 would decode to 0, below the least of 0x80), values beyond
    // Unicode and lone surrogates.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0xFFFD;
    return point;
}

} // namespace

bool BuildParameterAddress(int style, QndlAuBase* plugin, int parameter, char (&out)[kAddressBytes]) {
    if (style < kSendLong || style > kSendShort)
        return false;
    uint32_t luid = 0, guid = 0;
    QndlInstanceTracker::GetUIDs(plugin, luid, guid);
    int written = 0;
    if (style == kSendShort) {
        written = std::snprintf(out, sizeof(out), "/qndl/%u/%d", guid, parameter);
    } else {
        const char* name = nullptr;
        PointerProperty(plugin, kOSCNameProperty, name);
        written = std::snprintf(out, sizeof(out), "/qndl/%s/%u", name ? name : "", luid);
        // Must be checked before appending, since sizeof(out) - written would wrap round to a huge
        // size.
        if (written < 0 || static_cast<size_t>(written) >= sizeof(out))
            return false;
        const std::vector<std::string>* names = nullptr;
        if (style == kSendCompact)
            written += std::snprintf(out + written, sizeof(out) - written, "/%d", parameter);
        else if (PointerProperty(plugin, kOSCParameterNamesProperty, names) && parameter >= 0 &&
                 static_cast<size_t>(parameter) < names->size())
            written += std::snprintf(out + written, sizeof(out) - written, "/%s", (*names)[parameter].c_str());
    }
    // snprintf answers the length it needed, not what it wrote: 255 characters fit with the NUL,
    // 256 mean a cut address.
    return written >= 0 && static_cast<size_t>(written) < sizeof(out);
}

size_t ClipboardUnits(const char* text, char16_t (&out)[kClipboardUnits]) {
    size_t count = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p && count < kClipboardUnits) {
        const uint32_t point = NextCodePoint(p);
        if (point < 0x10000) {
            out[count++] = static_cast<char16_t>(point);
            continue;
        }
        if (count + 2 > kClipboardUnits)
            break;
        // A surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits give D83D and lower
        // ten bits DE00.
        out[count++] = static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
        out[count++] = static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
    }
    return count;
}

} // namespace QndlTidelockLearner
