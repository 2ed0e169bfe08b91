#pragma once
// Input signals the plug-in benchmarks feed: the same numbers on every run.
#include "bench/support/ProcessVsBaseline.h"

#include <cstdint>

namespace TLBench {

// Every input channel of the instance a moving control voltage, uniform in
// [-amplitude, amplitude) and different on each channel (one generator running on across them),
// over the largest block.
inline void FillNoise(TLHost::Instance& instance, float amplitude = 1.0f) {
    uint32_t noise = 1;
    for (int32_t c = 0; c < instance.inputChannelCount(); ++c) {
        float* in = instance.inputChannel(c);
        for (int32_t i = 0; i < kMaxBlock; ++i) {
            noise = noise * 1664525u + 1013904223u;
            in[i] = (static_cast<float>(noise >> 8) * (2.0f / 16777216.0f) - 1.0f) * amplitude;
        }
    }
}

} // namespace TLBench
