#pragma once
// WriteFrame over a run of samples, in a form without branches that the compiler turns into
// vector operations: the same samples bit for bit, from the same single-precision operations.
#include "plugins/expander/ExpanderWord.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace QndlTidelockExpander {

// WordToSample(own | ThruWord(thru * thruGain, scale), scale), own a word in the low 24 bits.
//  - ThruWord: with p = sample * scale, a sample >= 0 gives min(p, 0x7FFFFF) truncated, and a
//    negative one the 24-bit two's complement of its truncated magnitude min(-p, 0x800000) (-p is
//    sample * -scale exactly). Both are the truncation of p limited to -0x800000 .. 0x7FFFFF, in
//    the low 24 bits; NaN gives 0.
//  - WordToSample: a word with bit 23 set reads -m / S with m its magnitude, which is the
//    sign-extended word divided by S exactly (the division's rounding is symmetric).
inline float FrameSample(int32_t own, float thru, float thruGain, float scale) {
    constexpr float kLargestPositive = 8388607.0f;  // 0x7FFFFF
    constexpr float kLargestNegative = -8388608.0f; // -0x800000
    const float p = (thru * thruGain) * scale;
    const float limited = p >= kLargestPositive ? kLargestPositive : p <= kLargestNegative ? kLargestNegative : p;
    const int32_t thruWord = p == p ? static_cast<int32_t>(limited) & kWordMask : 0;
    const int32_t word = own | thruWord;
    const int32_t signExtended = word - ((word & kWordSignBit) << 1);
    return static_cast<float>(signExtended) / scale;
}

#if defined(__SSE2__)
// FrameSample of four samples: minps(high, p) is high < p ? high : p and maxps(low, p) is
// low > p ? low : p, so a NaN product stays NaN, and its truncation 0x80000000 has no bits in the
// low 24. The sign extension shifts the word up and back (arithmetically) by 8 bits.
inline __m128 FrameSamples(__m128i own, __m128 thru, float thruGain, float scale) {
    const __m128 p = _mm_mul_ps(_mm_mul_ps(thru, _mm_set1_ps(thruGain)), _mm_set1_ps(scale));
    const __m128 limited = _mm_max_ps(_mm_set1_ps(-8388608.0f), _mm_min_ps(_mm_set1_ps(8388607.0f), p));
    const __m128i thruWord = _mm_and_si128(_mm_cvttps_epi32(limited), _mm_set1_epi32(kWordMask));
    const __m128i word = _mm_or_si128(own, thruWord);
    const __m128i signExtended = _mm_srai_epi32(_mm_slli_epi32(word, 8), 8);
    return _mm_div_ps(_mm_cvtepi32_ps(signExtended), _mm_set1_ps(scale));
}
#endif

// count frames: the words own{Left,Right}[i] with the thru samples OR-ed in, as samples. The
// outputs must not overlap any input.
inline void WriteFrames(const int32_t* ownLeft, const int32_t* ownRight, const float* thruLeft, const float* thruRight,
                        float thruGain, float scale, float* __restrict outLeft, float* __restrict outRight,
                        uint32_t count) {
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ownLeft + i));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ownRight + i));
        _mm_storeu_ps(outLeft + i, FrameSamples(left, _mm_loadu_ps(thruLeft + i), thruGain, scale));
        _mm_storeu_ps(outRight + i, FrameSamples(right, _mm_loadu_ps(thruRight + i), thruGain, scale));
    }
#endif
    for (; i < count; ++i) {
        outLeft[i] = FrameSample(ownLeft[i], thruLeft[i], thruGain, scale);
        outRight[i] = FrameSample(ownRight[i], thruRight[i], thruGain, scale);
    }
}

} // namespace QndlTidelockExpander
