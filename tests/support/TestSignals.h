#pragma once
// Deterministic raw-value streams for checking per-sample stages against their references:
// held values, steps between held runs, noise, and noise broken by held runs.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace TLTest {

// A small linear congruential generator: the same numbers on every run and platform.
class TestNoise {
public:
    explicit TestNoise(uint32_t seed) : m_state(seed) {}
    // Uniform in [-amplitude, amplitude).
    float Next(float amplitude = 1.0f) {
        m_state = m_state * 1664525u + 1013904223u;
        return (static_cast<float>(m_state >> 8) * (2.0f / 16777216.0f) - 1.0f) * amplitude;
    }
    // Uniform in [0, count).
    uint32_t Below(uint32_t count) {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) % count;
    }

private:
    uint32_t m_state;
};

// levels[k % levels.size()] held for runs[k % runs.size()] samples, for k = 0, 1, ... up to frames.
inline std::vector<float> Stepped(const std::vector<float>& levels, const std::vector<size_t>& runs, size_t frames) {
    std::vector<float> out;
    out.reserve(frames);
    for (size_t k = 0; out.size() < frames; ++k)
        for (size_t i = 0; i < runs[k % runs.size()] && out.size() < frames; ++i)
            out.push_back(levels[k % levels.size()]);
    return out;
}

inline std::vector<float> Noise(uint32_t seed, size_t frames, float amplitude) {
    TestNoise noise(seed);
    std::vector<float> out(frames);
    for (float& v : out)
        v = noise.Next(amplitude);
    return out;
}

// Noise, with held runs of 1 to 2000 samples at random places, each holding the noise value it
// starts on.
inline std::vector<float> NoiseWithHolds(uint32_t seed, size_t frames, float amplitude) {
    TestNoise noise(seed);
    std::vector<float> out;
    out.reserve(frames);
    while (out.size() < frames) {
        const float v = noise.Next(amplitude);
        const size_t run = noise.Below(4) == 0 ? 1 + noise.Below(2000) : 1;
        for (size_t i = 0; i < run && out.size() < frames; ++i)
            out.push_back(v);
    }
    return out;
}

} // namespace TLTest
