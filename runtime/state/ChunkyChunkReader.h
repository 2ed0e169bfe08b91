#pragma once
// Parses a state blob into a map of chunks. Entries point into the caller's buffer, which must
// outlive them and the reader's next Read.
#include "runtime/state/ChunkId.h"

#include <cstdint>
#include <map>
#include <string>

class ChunkyChunkReader {
public:
    struct Entry {
        uint32_t length = 0;        // bytes of data
        const char* data = nullptr; // inside the parsed buffer

        // The bytes as text, ending at the first NUL; the last byte always counts as NUL.
        std::string AsString() const;
        // Whole little-endian values the chunk holds, and the value at index (0 beyond).
        uint32_t FloatCount() const { return length / 4; }
        uint32_t DoubleCount() const { return length / 8; }
        float FloatAt(uint32_t index) const;
        double DoubleAt(uint32_t index) const;
    };

    // Parses a blob, forgetting earlier entries first. False, with no entries, when the blob is
    // refused: too short, wrong magic, payload size beyond length, or a chunk that does not fit.
    bool Read(const char* data, uint32_t length);
    // The entry of a chunk id (the last chunk with that id), or none.
    const Entry* Find(uint32_t id) const;

private:
    std::map<uint32_t, Entry> mEntries;
};
