#pragma once
// Runs of one value in a slice (silence, a held control voltage), compared bit for bit: a
// per-sample stage fed the same bits on every sample repeats itself once its state stops
// changing, which is what lets the smoothers write the rest of such a run as a fill.
#include <cstdint>
#include <cstring>

inline uint32_t FloatBits(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// True when a and b are the same float bit for bit (so +0 and -0 differ, and a NaN equals itself).
inline bool SameBits(float a, float b) { return FloatBits(a) == FloatBits(b); }

// Writes value to out[k] for the leading k whose in[k] has the given bits, and answers how many.
// Works in groups of 16 samples, then of 4, each tested whole before any of its outputs is written, so in and
// out may be the same buffer.
inline uint32_t FillWhileBits(const float* in, uint32_t bits, float value, float* out, uint32_t frames) {
    // Four lanes of float bits: one SSE2 (or NEON) register.
    typedef uint32_t Bits4 __attribute__((vector_size(16)));
    const auto load = [](const float* p) {
        Bits4 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const uint32_t valueBits = FloatBits(value);
    const Bits4 held = {bits, bits, bits, bits};
    const Bits4 fill = {valueBits, valueBits, valueBits, valueBits};
    uint32_t i = 0;
    for (; i + 16 <= frames; i += 16) {
        const Bits4 differ =
            (load(in + i) ^ held) | (load(in + i + 4) ^ held) | (load(in + i + 8) ^ held) | (load(in + i + 12) ^ held);
        const Bits4 folded = differ | __builtin_shufflevector(differ, differ, 2, 3, 0, 1);
        if ((folded[0] | folded[1]) != 0)
            break;
        for (uint32_t k = 0; k < 16; k += 4)
            std::memcpy(out + i + k, &fill, sizeof fill);
    }
    for (; i + 4 <= frames; i += 4) {
        const Bits4 differ = load(in + i) ^ held;
        const Bits4 folded = differ | __builtin_shufflevector(differ, differ, 2, 3, 0, 1);
        if ((folded[0] | folded[1]) != 0)
            break;
        std::memcpy(out + i, &fill, sizeof fill);
    }
    for (; i < frames && FloatBits(in[i]) == bits; ++i)
        out[i] = value;
    return i;
}
