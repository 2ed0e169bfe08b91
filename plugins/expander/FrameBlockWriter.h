#pragma once
// WriteFrame over a run of samples, in a form without branches that the compiler turns into
// vector operations: the same samples bit for bit, from the same single-precision operations.
#include "plugins/expander/ExpanderWord.h"

#include <cstdint>

namespace QndlTidelockExpander {

// WordToSample(own | ThruWord(thru * thruGain, scale), scale), own a word in the low 24 bits.
//  - ThruWord: with p = sample * scale, a sample >= 0 gives min(p, 0x7FFFFF) truncated, and a
//    negative one the 24-bit two's complement of its truncated magnitude min(-p, 0x800000) (-p is
//    sample * -scale exactly). Both are the truncation of p limited to -0x800000 .. 0x7FFFFF, in
//    the low 24 bits; NaN gives 0.
//  - WordToSample: a word with bit 23 set reads -m / S with m its magnitude, which is the
//    sign-extended word divided by S exactly (the division's rounding is symmetric).
inline float FrameSample(int32_t own, float thru, float thruGain, float scale) {
    constexpr float kLargestPositive = 8388607.0f;   // 0x7FFFFF
    constexpr float kLargestNegative = -8388608.0f;  // -0x800000
    const float p = (thru * thruGain) * scale;
    const float limited = p >= kLargestPositive ? kLargestPositive : p <= kLargestNegative ? kLargestNegative : p;
    const int32_t thruWord = p == p ? static_cast<int32_t>(limited) & kWordMask : 0;
    const int32_t word = own | thruWord;
    const int32_t signExtended = word - ((word & kWordSignBit) << 1);
    return static_cast<float>(signExtended) / scale;
}

// count frames: the words own{Left,Right}[i] with the thru samples OR-ed in, as samples. The
// outputs must not overlap any input.
inline void WriteFrames(const int32_t* ownLeft, const int32_t* ownRight, const float* thruLeft,
                        const float* thruRight, float thruGain, float scale, float* __restrict outLeft,
                        float* __restrict outRight, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        outLeft[i] = FrameSample(ownLeft[i], thruLeft[i], thruGain, scale);
        outRight[i] = FrameSample(ownRight[i], thruRight[i], thruGain, scale);
    }
}

} // namespace QndlTidelockExpander
