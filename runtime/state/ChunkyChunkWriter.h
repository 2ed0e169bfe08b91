#pragma once
// Builds a state blob: header, then the chunks in the order they were appended.
#include "runtime/state/ChunkId.h"

#include <cstdint>
#include <string>
#include <vector>

class ChunkyChunkWriter {
public:
    // A chunk of length bytes, zero-padded to a multiple of 4. bytes may be null only with
    // length 0.
    void Append(uint32_t id, const char* bytes, uint32_t length);
    // The characters and a NUL.
    void Append(uint32_t id, const std::string& text);
    // count little-endian 4-byte floats.
    void Append(uint32_t id, const float* values, uint32_t count);
    // count little-endian 8-byte doubles.
    void Append(uint32_t id, const double* values, uint32_t count);

    // A new blob allocated with new[] (the caller frees it with delete[]) and its size in
    // bytes. None and size 0 when the chunks do not fit a 32-bit size.
    char* Finalise(uint32_t& size) const;

private:
    struct Chunk {
        uint32_t id;
        std::vector<char> data; // padded length, zero-filled
    };

    // A zeroed chunk of byteCount bytes rounded up to 4; none when too large.
    Chunk* NewChunk(uint32_t id, uint64_t byteCount);

    std::vector<Chunk> mChunks;
    bool mOverflow = false; // a chunk was refused: Finalise must not hand out a partial state
};
