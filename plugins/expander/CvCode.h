#pragma once
// The 12-bit CV codes of the Dunnet and Fenrow modules and their per-channel offsets.
#include <cstdint>

namespace QndlTidelockExpander {

constexpr int32_t kCvCodeMax = 4095;
constexpr float kOffsetMax = 5.34f; // "Offset n" range, plain

// clamp(trunc(x * 2047 + 2048.5) + offset, 0, 4095) in single precision: x = 0 gives 2048,
// 1 gives 4095, -1 gives 1. NaN reads as 0; huge samples saturate.
inline int32_t CvCode(float x, int32_t offset) {
    // Beyond +-4 the code saturates whatever the offset (at most +-2050 codes).
    const float limited = x > 4.0f ? 4.0f : x < -4.0f ? -4.0f : x == x ? x : 0.0f;
    int32_t code = static_cast<int32_t>(limited * 2047.0f + 2048.5f) + offset;
    return code < 0 ? 0 : code > kCvCodeMax ? kCvCodeMax : code;
}

// trunc("Offset n" * 384) codes, the setting limited to its range first (NaN as 0).
int32_t OffsetCodes(float offset);

// Message bytes. Dunnet: code bits 0..6, then 0x80 | channel << 5 | code bits 7..11.
inline uint8_t DunnetByte1(int32_t code) { return static_cast<uint8_t>(code & 0x7F); }
inline uint8_t DunnetByte2(int channel, int32_t code) {
    return static_cast<uint8_t>(0x80 | (channel & 3) << 5 | ((code >> 7) & 0x1F));
}
// Fenrow: 0x80 | bits 0..4; bits 5..9; 0x20 (channels 0..3) or 0x40 (4..7) | (channel & 3) << 2
// | bits 10..11.
inline uint8_t FenrowByte1(int32_t code) { return static_cast<uint8_t>(0x80 | (code & 0x1F)); }
inline uint8_t FenrowByte2(int32_t code) { return static_cast<uint8_t>((code >> 5) & 0x1F); }
inline uint8_t FenrowByte3(int channel, int32_t code) {
    return static_cast<uint8_t>(((channel & 7) < 4 ? 0x20 : 0x40) | (channel & 3) << 2 | ((code >> 10) & 3));
}

} // namespace QndlTidelockExpander
