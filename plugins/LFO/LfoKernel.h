#pragma once
// One LFO channel's per-sample kernel: seven sources mixed with bipolar amounts from one warped
// phase, combined with the channel's input. Plain signal code; settings made at block rate.
#include "plugins/dsp/AsymmetryWarp.h"
#include "plugins/dsp/FastSine.h"
#include "plugins/dsp/Noise.h"

#include <cmath>
#include <cstdint>

namespace QndlTidelockLFO {

enum InputMode : int32_t { kInputAdd = 0, kInputMultiply = 1, kInputCombine = 2 };

struct LfoSettings {
    double increment = 0.0;  // cycles per sample, unswung
    float pulseWidth = 0.0f; // 0..1
    float sine = 0.0f;
    float triangle = 0.0f;
    float square = 0.0f;
    float saw = 0.0f;
    float random = 0.0f;
    float noise = 0.0f;
    float offset = 0.0f;
    QndlTidelockGlobals::AsymmetryWarp warp;
    int32_t inputMode = kInputAdd;
};

// What runs on from block to block.
struct LfoState {
    double phase = 0.0; // cycles, 0 <= phase < 1 between runs
    float heldRandom = 0.0f;
    uint32_t noise = 0;
};

// The raw output for a bounded input sample x; advances the phase by increment (cycles). The
// waveform is taken at the phase before the advance; a new held random value applies on the
// sample on which the phase wraps.
inline float LfoSample(const LfoSettings& s, LfoState& state, double increment, float x) {
    const float d = s.warp(static_cast<float>(state.phase));
    const double b = state.phase + increment - 1.0;
    const bool wrapped = b >= 0.0;
    state.phase = wrapped ? b : state.phase + increment;
    if (state.phase >= 1.0)
        state.phase -= std::floor(state.phase); // a cycle or more per sample
    const float z = QndlTidelockGlobals::NoiseNext(state.noise);
    if (wrapped)
        state.heldRandom = z;
    const float up = 4.0f * d - 1.0f;
    const float down = 3.0f - 4.0f * d;
    const float triangle = up < down ? up : down;
    const float saw = 2.0f * d - 1.0f;
    const float square = s.pulseWidth < d ? -1.0f : 1.0f;
    const float sine = QndlTidelockGlobals::FastSine(d);
    const float mix = z * s.noise + s.offset + state.heldRandom * s.random + (saw * s.saw + square * s.square) +
                      triangle * s.triangle + sine * s.sine;
    switch (s.inputMode) {
    case kInputMultiply: return mix * x;
    case kInputCombine: return mix * x + x;
    default: return mix + x;
    }
}

} // namespace QndlTidelockLFO
