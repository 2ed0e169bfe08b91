/*
 * Append overloads turn their input into bytes inside a chunk that NewChunk has already zeroed and
 * padded, and Finalise lays the chunks end to end behind the header. Sizes are summed in 64 bits,
 * so a total beyond the 32-bit size fields is noticed instead of wrapping. Once a chunk is
 * refused, Finalise keeps failing, whatever is appended later.
 */
#include "runtime/state/ChunkyChunkWriter.h"

#include "runtime/state/LittleEndian.h"

#include <cstring>
#include <new>

namespace {

constexpr uint64_t kMaxBlobBytes = UINT32_MAX;

// Rounds up to a multiple of 4: 5 gives 8, while 0 and 8 stay as they are.
uint64_t Padded(uint64_t length) { return (length + 3) & ~uint64_t(3); }

} // namespace

ChunkyChunkWriter::Chunk* ChunkyChunkWriter::NewChunk(uint32_t id, uint64_t byteCount) {
    const uint64_t padded = Padded(byteCount);
    // Bounds this chunk alone; Finalise checks the sum of all chunks.
    if (padded > kMaxBlobBytes - kStateHeaderBytes - kChunkHeaderBytes) {
        mOverflow = true;
        return nullptr;
    }
    mChunks.push_back(Chunk{id, std::vector<char>(static_cast<size_t>(padded), 0)});
    // Valid only until the next push_back, which may move the chunks.
    return &mChunks.back();
}

void ChunkyChunkWriter::Append(uint32_t id, const char* bytes, uint32_t length) {
    Chunk* chunk = NewChunk(id, length);
    if (chunk != nullptr && bytes != nullptr && length > 0)
        std::memcpy(chunk->data.data(), bytes, length);
}

void ChunkyChunkWriter::Append(uint32_t id, const std::string& text) {
    // The extra byte stays zero and serves as the NUL: four characters need 5 bytes, padded to 8.
    Chunk* chunk = NewChunk(id, uint64_t(text.size()) + 1);
    if (chunk != nullptr)
        std::memcpy(chunk->data.data(), text.data(), text.size());
}

void ChunkyChunkWriter::Append(uint32_t id, const float* values, uint32_t count) {
    Chunk* chunk = NewChunk(id, uint64_t(count) * 4);
    if (chunk == nullptr || values == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        StoreLEFloat(chunk->data.data() + size_t(i) * 4, values[i]);
}

void ChunkyChunkWriter::Append(uint32_t id, const double* values, uint32_t count) {
    Chunk* chunk = NewChunk(id, uint64_t(count) * 8);
    if (chunk == nullptr || values == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        StoreLEDouble(chunk->data.data() + size_t(i) * 8, values[i]);
}

char* ChunkyChunkWriter::Finalise(uint32_t& size) const {
    size = 0;
    uint64_t total = kStateHeaderBytes;
    for (const Chunk& chunk : mChunks)
        total += kChunkHeaderBytes + chunk.data.size();
    if (mOverflow || total > kMaxBlobBytes)
        return nullptr;

    char* blob = new (std::nothrow) char[static_cast<size_t>(total)];
    if (blob == nullptr)
        return nullptr;
    StoreLE32(blob, kStateMagic);
    StoreLE32(blob + 4, kStateVersion);
    StoreLE32(blob + 8, static_cast<uint32_t>(total - kStateHeaderBytes));
    char* at = blob + kStateHeaderBytes;
    for (const Chunk& chunk : mChunks) {
        StoreLE32(at, chunk.id);
        // The padded length is stored, so a 5-byte chunk reads back as 8 bytes.
        StoreLE32(at + 4, static_cast<uint32_t>(chunk.data.size()));
        if (!chunk.data.empty())
            std::memcpy(at + kChunkHeaderBytes, chunk.data.data(), chunk.data.size());
        at += kChunkHeaderBytes + chunk.data.size();
    }
    size = static_cast<uint32_t>(total);
    return blob;
}
