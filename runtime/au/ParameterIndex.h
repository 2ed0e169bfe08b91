#pragma once
// How a plug-in turns the plain value of an indexed or boolean parameter into a choice it
// switches on: rounded, held in lowest..highest, NaN read as lowest, so no value ever reaches a
// float-to-integer conversion outside its range.
namespace QN {

inline int ParameterIndex(float value, int lowest, int highest) {
    if (!(value >= static_cast<float>(lowest)))
        return lowest;
    if (value >= static_cast<float>(highest))
        return highest;
    return static_cast<int>(value + 0.5f);
}

} // namespace QN
