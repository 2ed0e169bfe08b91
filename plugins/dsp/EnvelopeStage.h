#pragma once

#include <cstdint>

#include "plugins/dsp/EnvelopeCurveCache.h"

namespace QndlTidelockGlobals {

// Segment curve of one envelope stage.
enum EnvType : int32_t {
    kEnvTypeParabolic = 0,
    kEnvTypeExponential = 1,
};

// One envelope segment: a level ramp from one value to another over a whole number of samples.
struct Stage {
    float firstCoefficient = 0.0f;  // exponential: offset per sample; parabolic: increment
    float secondCoefficient = 0.0f; // exponential: decay per sample; parabolic: change of increment
    float target = 0.0f;
    bool falling = false;
    uint32_t samplesLeft = 0xFFFFFFFFu;
    int32_t type = kEnvTypeParabolic;

    // time in seconds, shape 0..1, sampleRate in Hz. The segment lasts at least one sample.
    void Setup(int32_t segmentType, float time, float shape, float from, float to, float sampleRate);
    // The same, an exponential curve taken from the cache when it holds the one needed.
    void Setup(int32_t segmentType, float time, float shape, float from, float to, float sampleRate,
               ExponentialCurveCache& curves);
};

} // namespace QndlTidelockGlobals
