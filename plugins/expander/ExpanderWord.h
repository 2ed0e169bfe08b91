#pragma once
// The 24-bit words of an expander frame and their float samples under the two interface
// categories. Every frame writer converts with WordToSample and every thru input reads with
// ThruWord, so a frame chained through any number of modules arrives bit for bit.
#include <cstdint>

namespace QndlTidelockExpander {

// "Interface Category" values.
enum InterfaceCategory : int { kCatA = 0, kCatB = 1 };

constexpr float kCatAScale = 8388608.0f; // 2^23
constexpr float kCatBScale = 8388480.0f;

// {-Cat B, -Cat A, +Cat B, +Cat A}: with i = 1 for "Cat A", 0 for "Cat B", entry i is the
// negative scale and entry i + 2 the positive one.
extern const float kCategoryScales[4];

// The positive scale of a category; anything but kCatB reads as "Cat A".
float CategoryScale(int category);

constexpr int32_t kWordMask = 0xFFFFFF;
constexpr int32_t kWordSignBit = 0x800000;

// A word (low 24 bits, two's complement) as a sample: w / S, or -m / S for a negative word with
// magnitude m. Single precision, divided (never multiplied by 1/S, which reads back low under
// "Cat B").
inline float WordToSample(int32_t word, float scale) {
    const int32_t w = word & kWordMask;
    if ((w & kWordSignBit) == 0)
        return static_cast<float>(w) / scale;
    const int32_t magnitude = (-w) & kWordMask;
    return static_cast<float>(magnitude) / (-scale);
}

// The word of an incoming sample, truncated toward zero, in the low 24 bits. Samples beyond full
// scale give the extreme word of their sign; NaN and samples that truncate to 0 give word 0.
inline int32_t ThruWord(float sample, float scale) {
    constexpr float kLargestPositive = 8388607.0f;  // 0x7FFFFF, exact in single precision
    constexpr float kLargestMagnitude = 8388608.0f; // 0x800000
    if (sample >= 0.0f) {
        const float p = sample * scale;
        return p >= kLargestPositive ? 0x7FFFFF : static_cast<int32_t>(p);
    }
    if (!(sample < 0.0f))
        return 0; // NaN
    const float q = sample * (-scale);
    const int32_t magnitude = q >= kLargestMagnitude ? 0x800000 : static_cast<int32_t>(q);
    if (magnitude == 0)
        return 0;
    return ((-magnitude) & 0x7FFFFF) | kWordSignBit;
}

} // namespace QndlTidelockExpander
