/*
 * Converts the calibration table and set to and from flat byte chunks: an 8-byte header, then an
 * array of 4-byte values, then a second array whose start depends on the count in the header.
 * Encoders take no length, so the caller's buffer must hold the full chunk size. Decoders test the
 * header and the length before they touch the destination, and read no more entries than it can
 * hold.
 */
#include "plugins/dsp/CalibrationChunkFormat.h"

#include <cmath>
#include <cstring>

namespace QndlTidelockGlobals {

namespace {

constexpr uint32_t kChunkVersion = 1;
constexpr uint32_t kHeaderSize = 8; // bytes: version, count

// Shifting byte by byte fixes the order whatever the host's own is: 129 (0x81) is written as 81 00
// 00 00.
void PutU32(char* out, uint32_t v) {
    out[0] = static_cast<char>(v & 0xFF);
    out[1] = static_cast<char>((v >> 8) & 0xFF);
    out[2] = static_cast<char>((v >> 16) & 0xFF);
    out[3] = static_cast<char>((v >> 24) & 0xFF);
}

uint32_t GetU32(const char* in) {
    // Plain char may be signed; a byte of 0x81 would then widen to 0xFFFFFF81 and spoil the upper
    // bytes in the OR.
    const auto* b = reinterpret_cast<const unsigned char*>(in);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

void PutFloat(char* out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(out, bits);
}

float GetFiniteFloat(const char* in) {
    const uint32_t bits = GetU32(in);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

void EncodeCalibrationTableChunk(const CalibrationTable& table, char* out) {
    const uint32_t count = kCalibrationEntryCount;
    PutU32(out, kChunkVersion);
    PutU32(out + 4, count);
    for (uint32_t i = 0; i < count; ++i) {
        PutFloat(out + kHeaderSize + 4 * i, table.Value(static_cast<int>(i)));
        // The flags follow all 129 values: the first lies at 8 + 4 x 129 = 524, the last at 652,
        // which ends the 653-byte chunk.
        out[kHeaderSize + 4 * count + i] = table.Calibrated(static_cast<int>(i)) ? 1 : 0;
    }
}

bool DecodeCalibrationTableChunk(const char* data, uint32_t length, CalibrationTable& table) {
    if (data == nullptr || length < kHeaderSize)
        return false;
    const uint32_t version = GetU32(data);
    const uint32_t count = GetU32(data + 4);
    if (version != kChunkVersion || count < 1)
        return false;
    // The sum is formed in 64 bits because count comes from the data: in 32 bits, 5 x 858993460
    // would wrap to 4 and a 12-byte chunk would pass.
    if (static_cast<uint64_t>(length) < kHeaderSize + 5ull * count)
        return false;

    const uint32_t n = count < kCalibrationEntryCount ? count : kCalibrationEntryCount;
    // The offset uses the stored count, not the limited n: with a count of 200 the flags start at
    // 808, even though only 129 of them are read.
    const char* flags = data + kHeaderSize + 4ull * count;
    for (uint32_t j = 0; j < n; ++j) {
        table.SetValue(static_cast<int>(j), GetFiniteFloat(data + kHeaderSize + 4 * j));
        table.SetCalibrated(static_cast<int>(j), flags[j] != 0);
    }
    return true;
}

void EncodeCalibrationSetChunk(const CalibrationSet& set, char* out) {
    std::memset(out, 0, kCalibrationSetChunkSize);
    uint32_t count = 0;
    // The sign is tested before the cast, as a negative count would otherwise become a huge
    // unsigned one; it is saved as 0.
    if (set.count > 0) {
        count = set.count < kCalibrationSetCapacity ? static_cast<uint32_t>(set.count)
                                                    : static_cast<uint32_t>(kCalibrationSetCapacity);
    }
    PutU32(out, kChunkVersion);
    PutU32(out + 4, count);
    for (uint32_t k = 0; k < count; ++k) {
        PutFloat(out + kHeaderSize + 4 * k, set.value[k]);
        // Notes follow the last used value directly, not the full capacity. With 64 entries they
        // start at 8 + 256 = 264 and end at 520; the rest stays zero from the memset.
        PutU32(out + kHeaderSize + 4 * count + 4 * k, static_cast<uint32_t>(set.note[k]));
    }
}

bool DecodeCalibrationSetChunk(const char* data, uint32_t length, CalibrationSet& set) {
    // A count of 0 is accepted here, unlike in the table chunk: an empty set is still encoded as
    // 1040 bytes, so it passes this test and restores as empty.
    if (data == nullptr || length <= kHeaderSize)
        return false;
    const uint32_t version = GetU32(data);
    const uint32_t count = GetU32(data + 4);
    if (version != kChunkVersion)
        return false;
    if (static_cast<uint64_t>(length) < kHeaderSize + 8ull * count)
        return false;

    const uint32_t n = count < kCalibrationSetCapacity ? count : kCalibrationSetCapacity;
    const char* notes = data + kHeaderSize + 4ull * count;
    // Only the count and the first n entries are written; entries from n upwards keep what they
    // held.
    set.count = static_cast<int32_t>(n);
    for (uint32_t k = 0; k < n; ++k) {
        set.value[k] = GetFiniteFloat(data + kHeaderSize + 4 * k);
        set.note[k] = static_cast<int32_t>(GetU32(notes + 4 * k));
    }
    return true;
}

} // namespace QndlTidelockGlobals
