#include "plugins/dsp/OutputSmoother.h"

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
