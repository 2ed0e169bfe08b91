#include "plugins/dsp/OutputSmoother.h"

#include "plugins/dsp/FiniteSample.h"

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
    if (slewStep > 0.0f) {
        const float step = slewStep;
        float s = BoundedSample(state);
        for (uint32_t i = 0; i < frames; ++i) {
            const float x = BoundedSample(buffer[i]);
            const float difference = x - s;
            if (difference >= step)
                s = s + step;
            else if (difference <= -step)
                s = s - step;
            else
                s = x;
            buffer[i] = s;
        }
        state = s;
    } else if (lagCoefficient > 0.0f) {
        const float k = lagCoefficient;
        float s = BoundedSample(state);
        for (uint32_t i = 0; i < frames; ++i) {
            const float x = BoundedSample(buffer[i]);
            s = (s - x) * k + x;
            buffer[i] = s;
        }
        state = s;
    } else if (frames > 0) {
        for (uint32_t i = 0; i < frames; ++i)
            buffer[i] = BoundedSample(buffer[i]);
        state = buffer[frames - 1];
    }
}
