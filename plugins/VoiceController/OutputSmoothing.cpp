#include "plugins/VoiceController/OutputSmoothing.h"

#include "plugins/dsp/FiniteSample.h"

#include <cmath>

namespace QndlTidelockVoiceController {

namespace {

// Neither slew nor lag: the smoother passes what it reads.
bool SmoothingOff(const OutputSmoother& smoother) {
    return !(smoother.slewStep > 0.0f) && !(smoother.lagCoefficient > 0.0f);
}

// Every sample within +-kSampleLimit (so none is NaN or infinite). No early exit, so the loop
// vectorises.
bool WithinLimit(const float* buffer, uint32_t frames) {
    uint32_t outside = 0;
    for (uint32_t i = 0; i < frames; ++i)
        outside |= std::fabs(buffer[i]) <= kSampleLimit ? 0u : 1u;
    return outside == 0;
}

} // namespace

void SmoothSlice(OutputSmoother& smoother, float* buffer, uint32_t frames) {
    if (frames > 0 && SmoothingOff(smoother) && WithinLimit(buffer, frames)) {
        smoother.state = buffer[frames - 1];
        return;
    }
    smoother.Process(buffer, frames);
}

} // namespace QndlTidelockVoiceController
