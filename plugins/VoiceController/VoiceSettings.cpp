#include "plugins/VoiceController/VoiceSettings.h"

#include <cmath>

namespace QndlTidelockVoiceController {

namespace {

// A non-negative float as a sample count: truncated, NaN as 0, limited to what uint32 holds.
uint32_t TruncatedSamples(float samples) {
    if (!(samples > 0.0f))
        return 0;
    if (samples >= 4294967040.0f)
        return 4294967040u;
    return static_cast<uint32_t>(samples);
}

} // namespace

void DeriveVoiceTimings(VoiceSettings& s) {
    const uint32_t trigger = TruncatedSamples(s.triggerLengthMs * s.sampleRate * 0.001f);
    s.triggerSamples = trigger > 0 ? trigger : 1;
    s.ctGlideLength = TruncatedSamples(s.glideTime * s.sampleRate);
    // Time 0 means a coefficient of 0: the glide lands on its first sample.
    const float glideSamples = s.glideTime * s.sampleRate;
    s.glideCoefficient = glideSamples > 0.0f ? std::exp(-4.0f / glideSamples) : 0.0f;
}

} // namespace QndlTidelockVoiceController
