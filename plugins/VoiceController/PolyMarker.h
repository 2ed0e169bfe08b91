#pragma once
// The in-band marker of a poly master: one sample on its output 1 whose value names an entry d
// (0..63) of the master's marker ring, 4 + d/32 (bit pattern 0x40800000 + (d << 16)). The voices
// read it back from their first input, after whatever the host did to the sample on its way.
#include <cstdint>
#include <cstring>

namespace QndlTidelockVoiceController {

constexpr int kPolyMarkerEntries = 64;
// The master forwards its first input on output 1 held just below 2.0, the lowest sample a
// voice reads as a marker, so forwarded audio never reads as one.
constexpr float kPolyForwardLimit = 1.99999988f; // the float below 2.0

inline float PolyMarkerValue(int entry) {
    const uint32_t bits = 0x40800000u + (static_cast<uint32_t>(entry & (kPolyMarkerEntries - 1)) << 16);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// True for the samples from 2.0 up to 8.0, the only ones that may be markers.
inline bool PolyMarkerCandidate(float sample) {
    uint32_t bits;
    std::memcpy(&bits, &sample, sizeof(bits));
    return (bits >> 24) == 0x40u;
}

// The marker entry a sample names, or -1: its bit pattern rounded to a multiple of 65536, then
// bits 16..22; an entry above 63 is no marker.
inline int PolyMarkerEntry(float sample) {
    uint32_t bits;
    std::memcpy(&bits, &sample, sizeof(bits));
    if ((bits >> 24) != 0x40u)
        return -1;
    if ((bits & 0x8000u) != 0)
        bits += 0x10000u;
    const int entry = static_cast<int>((bits >> 16) & 0x7Fu);
    return entry < kPolyMarkerEntries ? entry : -1;
}

} // namespace QndlTidelockVoiceController
