/*
 * Prepares the encoder's state between slices and finds the channels whose code differs from the
 * one last sent. BeginSlice must run before a slice's bytes are made, as it sets the step and mode
 * they use. ChooseFromAll hands the changed channels to ChooseFromChanged as a bit mask.
 */
#include "plugins/expander/FenrowEncoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace QndlTidelockExpander {

void FenrowEncoder::Reset(int freshSlices) {
    m_phase = 0;
    m_code = 0;
    for (int32_t& code : m_lastSent)
        code = kNeverSent;
    m_freshSlices = freshSlices > 0 ? freshSlices : 0;
}

void FenrowEncoder::BeginSlice(const FenrowSettings& settings) {
    if (m_freshSlices > 0) {
        --m_freshSlices;
        // kNeverSent lies outside 0..4095, so the comparison finds a change on each channel.
        for (int32_t& code : m_lastSent)
            code = kNeverSent;
    }
    m_step = settings.smuxProof ? 1 : 2;
    m_adaptive = settings.adaptive;
    // An odd phase stepped by 2 would never have its low three bits 0, so no new code would be
    // chosen.
    if (!settings.smuxProof)
        m_phase &= ~1;
}

void FenrowEncoder::ChooseFromAll(const int32_t codes[kChannels]) {
    uint32_t changed = Changed(codes);
    ChooseFromChanged(codes, changed);
}

uint32_t FenrowEncoder::Changed(const int32_t codes[kChannels]) const {
#if defined(__SSE2__)
    const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_lastSent)));
    const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + 4)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_lastSent + 4)));
    // Equal lanes are all ones, so their sign bits give four bits per half. If only channels 1 and
    // 6 differ, the result is 0x42.
    const uint32_t same = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(low))) |
                          static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(high))) << 4;
    return ~same & 0xFFu;
#else
    uint32_t changed = 0;
    for (int j = 0; j < kChannels; ++j)
        changed |= (codes[j] != m_lastSent[j] ? 1u : 0u) << j;
    return changed;
#endif
}

} // namespace QndlTidelockExpander
