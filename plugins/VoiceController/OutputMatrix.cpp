#include "plugins/VoiceController/OutputMatrix.h"

#include "plugins/VoiceController/VoiceControllerParameters.h"

#include <cmath>

namespace QndlTidelockVoiceController {

float MatrixConstant(const float* c, const MatrixSignals& s) {
    float k = c[kSignalOffset] + c[kSignalGate] * s.gate + c[kSignalVelocity] * s.velocity;
    if (!s.gliding)
        k += c[kSignalPitch] * s.pitch;
    return k;
}

int MatrixParts(const float* c, const MatrixSignals& s, MatrixPart parts[5]) {
    int count = 0;
    auto add = [&](float coefficient, const float* signal) {
        if (std::fabs(coefficient) > kMatrixThreshold)
            parts[count++] = {coefficient, signal};
    };
    if (s.gliding)
        add(c[kSignalPitch], s.glide);
    add(c[kSignalEnv1], s.envelopes[0]);
    add(c[kSignalEnv2], s.envelopes[1]);
    add(c[kSignalEnv3], s.envelopes[2]);
    add(c[kSignalTrigger], s.trigger);
    return count;
}

void MixMatrixOutput(float constant, const MatrixPart* parts, int count, float* out, uint32_t frames) {
    if (count == 0) {
        for (uint32_t i = 0; i < frames; ++i)
            out[i] = constant;
        return;
    }
    const float c0 = parts[0].coefficient;
    const float* s0 = parts[0].signal;
    for (uint32_t i = 0; i < frames; ++i)
        out[i] = c0 * s0[i] + constant;
    for (int p = 1; p < count; ++p) {
        const float c = parts[p].coefficient;
        const float* s = parts[p].signal;
        for (uint32_t i = 0; i < frames; ++i)
            out[i] += c * s[i];
    }
}

} // namespace QndlTidelockVoiceController
