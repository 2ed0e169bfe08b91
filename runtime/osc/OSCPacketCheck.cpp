#include "runtime/osc/OSCPacketCheck.h"

#include <oscpack/osc/OscReceivedElements.h>
#include <oscpack/osc/OscTypes.h>

#include <cstdint>
#include <cstring>

namespace QN {

namespace {

[[noreturn]] void MessageFault(const char* text) { throw osc::MalformedMessageException(text); }
[[noreturn]] void BundleFault(const char* text) { throw osc::MalformedBundleException(text); }

uint32_t BigEndian32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

// The offset just past the string that starts at offset, or 0 when it does not end before size.
// Offset and size are multiples of four. A string ends with the first word whose last byte is
// zero; one that starts with a zero byte is one word (oscpack's reading of both).
size_t StringEnd(const char* element, size_t offset, size_t size) {
    if (offset >= size)
        return 0;
    if (element[offset] == '\0')
        return offset + 4;
    for (size_t word = offset; word < size; word += 4)
        if (element[word + 3] == '\0')
            return word + 4;
    return 0;
}

// The offset past a fixed-size argument (bytes: 4 or 8) at offset.
size_t FixedEnd(size_t offset, size_t bytes, size_t size) {
    if (offset >= size || bytes > size - offset)
        MessageFault("arguments exceed message size");
    return offset + bytes;
}

// The offset past the blob whose size word is at offset: the word, the data, the zero padding
// to a multiple of four. Computed in 64 bits, where a size near 2^32 cannot wrap.
size_t BlobEnd(const char* message, size_t offset, size_t size) {
    if (offset >= size || size - offset < 4)
        MessageFault("arguments exceed message size");
    const uint64_t declared = BigEndian32(message + offset);
    const uint64_t padded = (declared + 3) & ~uint64_t{3};
    if (padded > size - offset - 4)
        MessageFault("arguments exceed message size");
    return offset + 4 + static_cast<size_t>(padded);
}

void CheckMessage(const char* message, size_t size) {
    if (size == 0)
        MessageFault("zero length messages not permitted");
    if (size % 4 != 0)
        MessageFault("message size must be multiple of four");
    const size_t tags = StringEnd(message, 0, size);
    if (tags == 0)
        MessageFault("unterminated address pattern");
    if (tags == size)
        return; // an address without type tags
    if (message[tags] != ',')
        MessageFault("type tags not present");
    if (message[tags + 1] == '\0')
        return; // "," alone: no arguments
    size_t argument = StringEnd(message, tags, size);
    if (argument == 0)
        MessageFault("type tags were not terminated before end of message");

    // The tags' zero lies before the first argument, so this loop stays inside the tag words.
    int arrayLevel = 0;
    for (const char* tag = message + tags + 1; *tag != '\0'; ++tag) {
        switch (*tag) {
        case osc::TRUE_TYPE_TAG:
        case osc::FALSE_TYPE_TAG:
        case osc::NIL_TYPE_TAG:
        case osc::INFINITUM_TYPE_TAG: break;
        case osc::ARRAY_BEGIN_TYPE_TAG: ++arrayLevel; break;
        case osc::ARRAY_END_TYPE_TAG:
            if (--arrayLevel < 0)
                MessageFault("array end without array begin");
            break;
        case osc::INT32_TYPE_TAG:
        case osc::FLOAT_TYPE_TAG:
        case osc::CHAR_TYPE_TAG:
        case osc::RGBA_COLOR_TYPE_TAG:
        case osc::MIDI_MESSAGE_TYPE_TAG: argument = FixedEnd(argument, 4, size); break;
        case osc::INT64_TYPE_TAG:
        case osc::TIME_TAG_TYPE_TAG:
        case osc::DOUBLE_TYPE_TAG: argument = FixedEnd(argument, 8, size); break;
        case osc::STRING_TYPE_TAG:
        case osc::SYMBOL_TYPE_TAG: {
            if (argument >= size)
                MessageFault("arguments exceed message size");
            argument = StringEnd(message, argument, size);
            if (argument == 0)
                MessageFault("unterminated string argument");
            break;
        }
        case osc::BLOB_TYPE_TAG: argument = BlobEnd(message, argument, size); break;
        default: MessageFault("unknown type tag");
        }
    }
    if (arrayLevel != 0)
        MessageFault("array was not terminated before end of message (expected ']' end of array tag)");
}

void CheckElement(const char* element, size_t size, int depth);

void CheckBundle(const char* bundle, size_t size, int depth) {
    if (size < 16)
        BundleFault("packet too short for bundle");
    if (size % 4 != 0)
        BundleFault("bundle size must be multiple of four");
    if (std::memcmp(bundle, "#bundle", 8) != 0)
        BundleFault("bad bundle address pattern");
    if (depth > kMaxOSCBundleDepth)
        BundleFault("bundles nested too deeply");
    // "#bundle", the time tag, then elements: a size word (a multiple of four, so a word always
    // remains while offset < size) and that many bytes.
    for (size_t offset = 16; offset < size;) {
        const uint32_t elementSize = BigEndian32(bundle + offset);
        offset += 4;
        if (elementSize % 4 != 0)
            BundleFault("bundle element size must be multiple of four");
        if (elementSize > size - offset)
            BundleFault("packet too short for bundle element");
        CheckElement(bundle + offset, elementSize, depth + 1);
        offset += elementSize;
    }
}

// A bundle when it begins with "#" (oscpack's test), otherwise a message.
void CheckElement(const char* element, size_t size, int depth) {
    if (size > 0 && element[0] == '#')
        CheckBundle(element, size, depth);
    else
        CheckMessage(element, size);
}

} // namespace

void CheckOSCPacket(const char* data, size_t size) {
    if (!data && size > 0)
        throw osc::MalformedPacketException("invalid packet size");
    CheckElement(data, size, 0);
}

} // namespace QN
