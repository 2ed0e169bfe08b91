#pragma once
// The output smoother's per-sample maps, one per mode: each takes the state and the (already
// bounded) raw value and answers the next state, which is also the sample written. Kept as small
// value types so a loop can be built once per mode with the mode's test outside it.

namespace OutputSmoothing {

// Slew-rate limit: moves towards x by at most step per sample; a difference of exactly step moves
// by step.
struct Slew {
    float step;
    float operator()(float s, float x) const {
        const float difference = x - s;
        if (difference >= step)
            return s + step;
        if (difference <= -step)
            return s - step;
        return x;
    }
};

// One-pole lag with coefficient k (0 < k < 1).
struct Lag {
    float k;
    float operator()(float s, float x) const { return (s - x) * k + x; }
};

// Off: the raw value passes, and the state follows it.
struct Pass {
    float operator()(float, float x) const { return x; }
};

} // namespace OutputSmoothing
