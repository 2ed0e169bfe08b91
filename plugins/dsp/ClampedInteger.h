#pragma once
// Float-to-integer conversion of values that come from outside (parameters, touches, state):
// NaN reads as 0, then the value is held within lo..hi before it is truncated towards zero.
#include <cstdint>

inline int32_t TruncateClamped(float value, int32_t lo, int32_t hi) {
    float v = value == value ? value : 0.0f;
    if (v < static_cast<float>(lo))
        return lo;
    if (v > static_cast<float>(hi))
        return hi;
    return static_cast<int32_t>(v);
}
