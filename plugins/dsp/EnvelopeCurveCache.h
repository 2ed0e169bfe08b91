#pragma once
// The double-precision curve of an exponential envelope segment, kept from one set-up of the
// segment to the next. A note start or a release mostly sets a segment up with the shape, span
// and length it had the time before (always so for a span that does not depend on the level the
// envelope had reached), and the exponentials and the logarithm need not be taken again then.
// Owned by one envelope generator; audio thread.
#include <cstdint>

namespace QndlTidelockGlobals {

struct ExponentialCurve {
    double overshoot; // h: the segment aims this far beyond its target
    double decay;     // k: per-sample factor
};

// h = exp(4.8 * shape - 5), in double precision.
double ExponentialOvershoot(float shape);
// k = exp(-ln((magnitude + h) / h) / samples), in double precision; magnitude = |to - from|.
double ExponentialDecay(float magnitude, double overshoot, float samples);

class ExponentialCurveCache {
public:
    // The curve of a segment, computed as above, or the one of the last call with the same
    // arguments (compared bit for bit); the overshoot alone is kept while the shape stays.
    ExponentialCurve Curve(float shape, float magnitude, float samples);

private:
    bool hasOvershoot_ = false;
    bool hasDecay_ = false;
    uint32_t shape_ = 0; // bits of the arguments the curve was made from
    uint32_t magnitude_ = 0;
    uint32_t samples_ = 0;
    ExponentialCurve curve_{0.0, 0.0};
};

} // namespace QndlTidelockGlobals
