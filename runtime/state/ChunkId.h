#pragma once
// Four-character chunk ids: the first character lands in the highest byte.
#include <cstdint>

constexpr uint32_t ChunkId(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
           uint32_t(uint8_t(code[3]));
}

// 'Qndl': the first word of every state blob.
constexpr uint32_t kStateMagic = ChunkId("Qndl");
constexpr uint32_t kStateVersion = 1;
// Bytes before the first chunk: magic, version, payload size.
constexpr uint32_t kStateHeaderBytes = 12;
// Bytes before a chunk's data: id, length.
constexpr uint32_t kChunkHeaderBytes = 8;

static_assert(kStateMagic == 0x516E646C, "magic");
static_assert(ChunkId("parm") == 0x7061726D, "parm");
