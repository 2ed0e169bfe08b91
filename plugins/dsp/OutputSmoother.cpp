#include "plugins/dsp/OutputSmoother.h"

#include "plugins/dsp/ConstantSlice.h"

#include <cmath>

void OutputSmoother::Update(float ms, float sampleRate) {
    const float d = ms * (sampleRate * 0.001f);
    if (d > 0.5f) {
        slewStep = 2.0f / d;
        lagCoefficient = 0.0f;
    } else {
        slewStep = 0.0f;
        lagCoefficient = d < -0.5f ? std::exp(5.2f / d) : 0.0f;
    }
}

// Every raw value is read through BoundedSample: a NaN or infinity would otherwise stay in the
// state for good, and held magnitudes keep the lag's difference from overflowing.
void OutputSmoother::Process(float* buffer, uint32_t frames) {
    if (frames == 0)
        return;
    const uint32_t held = ProcessHeldRun(buffer, buffer[0], buffer, frames);
    float* rest = buffer + held;
    ProcessFrom([rest](uint32_t i) { return rest[i]; }, rest, frames - held);
}

// With the same raw value x on every sample the stage is one map s -> f(s, x) applied again and
// again, so once f(s, x) has the bits of s every later sample is s as well.
void OutputSmoother::ProcessConstant(float raw, float* out, uint32_t frames) {
    if (frames == 0)
        return;
    const float x = BoundedSample(raw);
    WithStage([&](auto stage) {
        float s = BoundedSample(state);
        uint32_t i = 0;
        for (; i < frames; ++i) {
            const float next = stage(s, x);
            if (SameBits(next, s))
                break;
            out[i] = next;
            s = next;
        }
        for (; i < frames; ++i)
            out[i] = s;
        state = s;
    });
}

uint32_t OutputSmoother::ProcessHeldRun(const float* in, float raw, float* out, uint32_t frames) {
    if (frames == 0)
        return 0;
    // Taken before anything is written, as out may be in.
    const uint32_t bits = FloatBits(in[0]);
    const float x = BoundedSample(raw);
    uint32_t i = 0;
    WithStage([&](auto stage) {
        float s = BoundedSample(state);
        while (i < frames && FloatBits(in[i]) == bits) {
            const float next = stage(s, x);
            if (SameBits(next, s)) {
                i += FillWhileBits(in + i, bits, s, out + i, frames - i);
                break;
            }
            out[i++] = next;
            s = next;
        }
        state = s;
    });
    return i;
}
