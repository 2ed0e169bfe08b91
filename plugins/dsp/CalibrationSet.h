#pragma once

#include <cstdint>

namespace QndlTidelockGlobals {

constexpr int kCalibrationSetCapacity = 129;

// The Quantizer's flag-less calibration: entries 0..count-1 map a MIDI note to an output value.
// Its bytes are the value of the calibration set property, so the layout is fixed.
struct CalibrationSet {
    int32_t count;                         // 0..129
    float value[kCalibrationSetCapacity];  // output value of entry k
    int32_t note[kCalibrationSetCapacity]; // MIDI note of entry k
};
static_assert(sizeof(CalibrationSet) == 1036, "property value layout");

void ClearCalibrationSet(CalibrationSet& set);
void MakeHalvardCalibrationSet(CalibrationSet& set); // notes 48..111, 4/255 per semitone
void MakeDunnetCalibrationSet(CalibrationSet& set);  // notes 0..127, 64/4095 per semitone, 0 at 60

} // namespace QndlTidelockGlobals
