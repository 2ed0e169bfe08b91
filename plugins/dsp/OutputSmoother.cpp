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

void OutputSmoother::Process(float* buffer, uint32_t frames) {
    if (slewStep > 0.0f) {
        const float step = slewStep;
        float s = state;
        for (uint32_t i = 0; i < frames; ++i) {
            const float x = buffer[i];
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
        float s = state;
        for (uint32_t i = 0; i < frames; ++i) {
            s = (s - buffer[i]) * k + buffer[i];
            buffer[i] = s;
        }
        state = s;
    } else if (frames > 0) {
        state = buffer[frames - 1];
    }
}
