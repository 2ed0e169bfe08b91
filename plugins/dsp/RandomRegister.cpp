/*
 * Rotates, edits and reads a shift register kept in a 64-bit word. The functions hold no state:
 * the caller passes the bits in and keeps the returned word. RegisterValue multiplies its weighted
 * sum by settings.dacScale, a factor of the kind DacScale works out. Lengths and bit counts are
 * clamped before they reach a shift, and weights go through relaxed loads because they may be
 * shared with another thread.
 */
#include "plugins/dsp/RandomRegister.h"

#include "plugins/dsp/FiniteSample.h"
#include "plugins/dsp/RelaxedAccess.h"

#include <cmath>

namespace QndlTidelockGlobals {

namespace {
int32_t Limit(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }
} // namespace

uint64_t RotateRegister(uint64_t bits, int32_t length, bool rotateLeft, bool flip) {
    const int32_t n = Limit(length, 1, kRegisterMaxLength);
    const uint64_t inverted = flip ? 1u : 0u;
    // With length 4, 0b0011 becomes 0b1001, or 0b0001 when the returning bit is flipped.
    if (!rotateLeft)
        return ((inverted ^ (bits & 1u)) << (n - 1)) | (bits >> 1);
    // n is at most 48, so the shift stays defined. The mask drops the bit pushed past the top,
    // which the second term brings back at bit 0.
    const uint64_t mask = (uint64_t{1} << n) - 1u;
    return ((bits << 1) & mask) | (inverted ^ ((bits >> (n - 1)) & 1u));
}

uint64_t ApplyRegisterEdit(uint64_t bits, uint32_t bit, int32_t op) {
    const uint64_t mask = uint64_t{1} << (bit & 63u);
    switch (op) {
    case kEditToggle: return bits ^ mask;
    case kEditSet: return bits | mask;
    case kEditClear: return bits & ~mask;
    default: return bits;
    }
}

float DacScale(DacScaleMode mode, float manualScale, int32_t dacBits, const float* weights) {
    const int32_t n = Limit(dacBits, 1, kDacMaxBits);
    float r = 0.0f;
    switch (mode) {
    case DacScaleMode::Automatic: r = static_cast<float>(n); break;
    case DacScaleMode::Dynamic:
        for (int32_t b = 0; b < n; ++b)
            r += FiniteOrZero(RelaxedLoad(weights[b]));
        break;
    default: r = FiniteOrZero(manualScale); break;
    }
    // A negative sum scales by its magnitude, so the sign of the weights alone gives the sign of
    // the value; no sum gives no value.
    return r != 0.0f ? 1.0f / std::fabs(r) : 0.0f;
}

float RegisterValue(uint64_t bits, const RegisterSettings& settings, const float* weights) {
    const int32_t n = Limit(settings.dacBits, 1, kDacMaxBits);
    if (!settings.dacEnabled) {
        // With 8 bits m is 255 and half 127.5, so 0 reads as -1 and 255 as 1. n is at least 1,
        // which keeps half above 0.
        const uint32_t m = (1u << n) - 1u;
        const float half = static_cast<float>(m) * 0.5f;
        return (static_cast<float>(static_cast<uint32_t>(bits) & m) - half) / half;
    }
    float sum = 0.0f;
    for (int32_t b = 0; b < n; ++b) {
        if (!((bits >> b) & 1u))
            continue;
        const float w = FiniteOrZero(RelaxedLoad(weights[b]));
        // Without dacBipolar negative weights are left out, so the sum never falls below 0.
        if (settings.dacBipolar || w > 0.0f)
            sum += w;
    }
    const float v = sum * settings.dacScale;
    // A sum that overflowed to infinity times a scale of 0 is NaN, which the range checks below
    // would let through.
    if (std::isnan(v))
        return 0.0f;
    return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
}

} // namespace QndlTidelockGlobals
