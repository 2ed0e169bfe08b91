#pragma once

#include <cstdint>

namespace QndlTidelockGlobals {

// White noise from a 32-bit linear congruential generator; the caller owns the state (zeroed at
// the plug-in's start, so every instance repeats the same sequence).
inline float NoiseNext(uint32_t& state) {
    state = state * 49979693u + 15485867u; // wraps modulo 2^32
    const int32_t low = static_cast<int32_t>(state & 0xFFFFFu) - 0x80000;
    return static_cast<float>(low) * 0x1p-19f; // [-1, 1 - 2^-19] in steps of 2^-19
}

} // namespace QndlTidelockGlobals
