#include "runtime/state/ChunkyChunkReader.h"

#include "runtime/state/LittleEndian.h"

#include <cstring>

std::string ChunkyChunkReader::Entry::AsString() const {
    if (length == 0 || data == nullptr)
        return {};
    // The last byte stands for the NUL even when the chunk does not hold one.
    const size_t usable = length - 1;
    const void* nul = std::memchr(data, '\0', usable);
    const size_t textLength = nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : usable;
    return std::string(data, textLength);
}

float ChunkyChunkReader::Entry::FloatAt(uint32_t index) const {
    return index < FloatCount() ? LoadLEFloat(data + size_t(index) * 4) : 0.0f;
}

double ChunkyChunkReader::Entry::DoubleAt(uint32_t index) const {
    return index < DoubleCount() ? LoadLEDouble(data + size_t(index) * 8) : 0.0;
}

bool ChunkyChunkReader::Read(const char* data, uint32_t length) {
    mEntries.clear();
    if (data == nullptr || length < kStateHeaderBytes)
        return false;
    if (LoadLE32(data) != kStateMagic)
        return false;
    // The version is not checked: every version so far shares this layout.
    // 64-bit sum: a payload size near 2^32 must not wrap into acceptance.
    const uint64_t payload = LoadLE32(data + 8);
    if (payload + kStateHeaderBytes > length)
        return false;

    // Every byte after the header is parsed, whatever the payload size says.
    uint64_t position = kStateHeaderBytes;
    while (position < length) {
        const uint64_t left = length - position;
        if (left < kChunkHeaderBytes) {
            mEntries.clear();
            return false;
        }
        const uint32_t id = LoadLE32(data + position);
        const uint64_t chunkLength = LoadLE32(data + position + 4);
        if (chunkLength > left - kChunkHeaderBytes) {
            mEntries.clear();
            return false;
        }
        const Entry entry{static_cast<uint32_t>(chunkLength), data + position + kChunkHeaderBytes};
        mEntries[id] = entry;
        position += kChunkHeaderBytes + chunkLength;
    }
    return true;
}

const ChunkyChunkReader::Entry* ChunkyChunkReader::Find(uint32_t id) const {
    const auto found = mEntries.find(id);
    return found != mEntries.end() ? &found->second : nullptr;
}
