#include "plugins/dsp/EnvelopeStage.h"

#include <cmath>

namespace QndlTidelockGlobals {

void Stage::Setup(int32_t segmentType, float time, float shape, float from, float to, float sampleRate) {
    ExponentialCurveCache fresh;
    Setup(segmentType, time, shape, from, to, sampleRate, fresh);
}

void Stage::Setup(int32_t segmentType, float time, float shape, float from, float to, float sampleRate,
                  ExponentialCurveCache& curves) {
    // Longest count that survives the float-to-integer conversion (about 27 hours at 44.1 kHz).
    constexpr float kMaxSamples = 4294967040.0f;
    float n = time * sampleRate;
    if (!(n >= 1.0f))
        n = 1.0f; // also a NaN time or rate
    if (n > kMaxSamples)
        n = kMaxSamples;
    samplesLeft = static_cast<uint32_t>(n);

    const float diff = to - from;
    type = segmentType == kEnvTypeExponential ? kEnvTypeExponential : kEnvTypeParabolic;
    target = to;
    falling = from > to;

    if (type == kEnvTypeExponential) {
        // Approach to +-h beyond the target; k^n = h / (|diff| + h), so the level lands on `to`.
        const ExponentialCurve curve = curves.Curve(shape, std::fabs(diff), n);
        const double h = curve.overshoot;
        const double k = curve.decay;
        const double aim = falling ? static_cast<double>(to) - h : static_cast<double>(to) + h;
        firstCoefficient = static_cast<float>((1.0 - k) * aim);
        secondCoefficient = static_cast<float>(k);
    } else {
        const float t = 1.0f / n;
        const bool rising = diff >= 0.0f;
        const float bend = rising ? (1.0f - shape) * diff : (shape - 1.0f) * diff;
        const float slope = rising ? shape : 2.0f - shape;
        firstCoefficient = t * t * bend + slope * diff * t;
        secondCoefficient = 2.0f * t * t * bend;
    }
}

} // namespace QndlTidelockGlobals
