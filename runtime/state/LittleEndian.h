/*
 * Integers move byte by byte through shifts, lowest byte first, so the char pointers need no
 * alignment; floats and doubles travel through the integer functions as bit patterns. Bounds are
 * the caller's duty: 4 or 8 bytes must be accessible.
 */
#pragma once
// Explicit little-endian encoding of the state blob's numbers, whatever the host's byte order.
#include <cstdint>
#include <cstring>

inline void StoreLE32(char* to, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        to[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline uint32_t LoadLE32(const char* from) {
    uint32_t value = 0;
    // Going through uint8_t stops a negative char from sign-extending into the higher bytes.
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(static_cast<uint8_t>(from[i])) << (8 * i);
    return value;
}

inline void StoreLE64(char* to, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        to[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline uint64_t LoadLE64(const char* from) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= uint64_t(static_cast<uint8_t>(from[i])) << (8 * i);
    return value;
}

inline void StoreLEFloat(char* to, float value) {
    uint32_t bits;
    // Copies the bits without converting the value: 1.0f becomes 0x3F800000, stored as 00 00 80
    // 3F.
    std::memcpy(&bits, &value, sizeof bits);
    StoreLE32(to, bits);
}

inline float LoadLEFloat(const char* from) {
    const uint32_t bits = LoadLE32(from);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void StoreLEDouble(char* to, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    StoreLE64(to, bits);
}

inline double LoadLEDouble(const char* from) {
    const uint64_t bits = LoadLE64(from);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
