/*
 * Computes the overshoot and per-sample decay factor of an exponential curve, and keeps the last
 * pair so that calls with unchanged inputs skip the exp and log. Decay is derived from the
 * overshoot, so a new shape renews both, while a new magnitude or length renews only the decay.
 */
#include "plugins/dsp/EnvelopeCurveCache.h"

#include <cmath>
#include <cstring>

namespace QndlTidelockGlobals {

namespace {

uint32_t Bits(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

} // namespace

// Shape 0 gives about 0.0067, shape 1 about 0.82.
double ExponentialOvershoot(float shape) { return std::exp(4.8 * static_cast<double>(shape) - 5.0); }

double ExponentialDecay(float magnitude, double overshoot, float samples) {
    // Multiplying by this factor samples times takes magnitude + overshoot down to overshoot: for
    // 1, 1 and 100 samples it is about 0.9931.
    return std::exp(-std::log((static_cast<double>(magnitude) + overshoot) / overshoot) / static_cast<double>(samples));
}

ExponentialCurve ExponentialCurveCache::Curve(float shape, float magnitude, float samples) {
    const uint32_t shapeBits = Bits(shape);
    // Comparing bits lets a NaN match itself, so it isn't recomputed on each call.
    if (!hasOvershoot_ || shapeBits != shape_) {
        curve_.overshoot = ExponentialOvershoot(shape);
        shape_ = shapeBits;
        hasOvershoot_ = true;
        hasDecay_ = false;
    }
    const uint32_t magnitudeBits = Bits(magnitude);
    const uint32_t samplesBits = Bits(samples);
    if (!hasDecay_ || magnitudeBits != magnitude_ || samplesBits != samples_) {
        curve_.decay = ExponentialDecay(magnitude, curve_.overshoot, samples);
        magnitude_ = magnitudeBits;
        samples_ = samplesBits;
        hasDecay_ = true;
    }
    return curve_;
}

} // namespace QndlTidelockGlobals
