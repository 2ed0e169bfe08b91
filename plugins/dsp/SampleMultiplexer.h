#pragma once
// SMUX: the two channels of a stereo pair interleaved sample by sample into one channel, so two
// signals share one output; even samples (counted since the start) carry the first source, odd
// ones the second. Samples are copied bit for bit, except that non-finite ones read as 0. The
// parity is the caller's, one for all the pairs it runs, and moves on once per slice. Audio thread.
#include "plugins/dsp/FiniteSample.h"

#include <cstdint>

// One pair into out over a slice that starts at the given parity (0 or 1); flip swaps the sources.
inline void MultiplexPair(const float* left, const float* right, bool flip, uint32_t parity, float* out,
                          uint32_t frames) {
    const float* even = flip ? right : left;
    const float* odd = flip ? left : right;
    if (parity != 0) {
        const float* t = even;
        even = odd;
        odd = t;
    }
    uint32_t i = 0;
    for (; i + 1 < frames; i += 2) {
        out[i] = FiniteOrZero(even[i]);
        out[i + 1] = FiniteOrZero(odd[i + 1]);
    }
    if (i < frames)
        out[i] = FiniteOrZero(even[i]);
}

// The parity after a slice of frames samples.
inline uint32_t ParityAfter(uint32_t parity, uint32_t frames) { return (parity + frames) % 2; }
