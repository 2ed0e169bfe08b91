#pragma once
// The DC's per-sample kernel for one channel: its level, plus the channel's input added on top
// and/or used as a gain on the level. Made at block rate from the channel's parameters.
#include <cfloat>
#include <cmath>

namespace QndlTidelockDC {

struct DCMix {
    float level = 0.0f;          // (Output Positive + Output Symmetric) x Multiplier
    float inputAdd = 0.0f;       // 0..1
    float inputMultiply = 0.0f;  // 0..1

    // The raw output for a bounded input sample x.
    float operator()(float x) const { return x * inputAdd + level * ((1.0f - inputMultiply) + x * inputMultiply); }

    // True when the raw output is the level, bit for bit, whatever finite x comes in: with both input
    // controls at 0 the input terms are signed zeros, which leave a level other than zero exactly as
    // it is. A level of zero is left out (its sign would follow x's), and so are subnormal levels,
    // which flush-to-zero would turn into such a zero.
    bool IgnoresInput() const {
        return inputAdd == 0.0f && inputMultiply == 0.0f && std::fabs(level) >= FLT_MIN;
    }
};

} // namespace QndlTidelockDC
