#pragma once
// The DC's per-sample kernel for one channel: its level, plus the channel's input added on top
// and/or used as a gain on the level. Made at block rate from the channel's parameters.
#include "plugins/dsp/ConstantSlice.h"

#include <cfloat>
#include <cmath>

namespace QndlTidelockDC {

struct DCMix {
    float level = 0.0f;         // (Output Positive + Output Symmetric) x Multiplier
    float inputAdd = 0.0f;      // 0..1
    float inputMultiply = 0.0f; // 0..1

    // The raw output for a bounded input sample x.
    float operator()(float x) const { return x * inputAdd + level * ((1.0f - inputMultiply) + x * inputMultiply); }

    // True when the raw output is the level, bit for bit, whatever finite x comes in. With both
    // input controls at 0 the input terms are signed zeros: added to a normal level they leave it as
    // it is, and added to a level of +0 they give +0 (a zero of either sign plus +0 is +0). A level
    // of -0 is left out (its output's sign follows x's), and so are subnormal levels, which
    // flush-to-zero would turn into such a zero.
    bool IgnoresInput() const {
        if (inputAdd != 0.0f || inputMultiply != 0.0f)
            return false;
        // The zero test is on the bits: denormals-are-zero would let a subnormal compare equal to 0.
        return std::fabs(level) >= FLT_MIN || SameBits(level, 0.0f);
    }
};

} // namespace QndlTidelockDC
