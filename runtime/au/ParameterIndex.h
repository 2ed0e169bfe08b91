#pragma once
// An indexed or boolean parameter's plain value as an index, and a continuous one held within
// its range.
namespace QN {

// The nearest index in lowest..highest (NaN as lowest).
inline int ParameterIndex(float value, int lowest, int highest) {
    if (!(value >= static_cast<float>(lowest)))
        return lowest;
    if (value >= static_cast<float>(highest))
        return highest;
    return static_cast<int>(value + 0.5f);
}

// value held within lowest..highest (NaN as lowest).
inline float ParameterWithin(float value, float lowest, float highest) {
    if (!(value >= lowest))
        return lowest;
    return value > highest ? highest : value;
}

} // namespace QN
