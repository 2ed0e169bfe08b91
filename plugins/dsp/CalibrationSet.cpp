/*
 * Fills a calibration set with zeros or with one of two built-in scales, which clear it first so
 * that entries above their count hold no earlier data.
 */
#include "plugins/dsp/CalibrationSet.h"

namespace QndlTidelockGlobals {

void ClearCalibrationSet(CalibrationSet& set) {
    set.count = 0;
    for (int k = 0; k < kCalibrationSetCapacity; ++k) {
        set.value[k] = 0.0f;
        set.note[k] = 0;
    }
}

void MakeHalvardCalibrationSet(CalibrationSet& set) {
    ClearCalibrationSet(set);
    set.count = 64;
    for (int k = 0; k < 64; ++k) {
        // Entry 0 is note 48 at 0; entry 63 is note 111 at 63 x 4/255, about 0.988.
        set.value[k] = static_cast<float>(k) * 0.015686275f; // 4/255
        set.note[k] = k + 48;
    }
}

void MakeDunnetCalibrationSet(CalibrationSet& set) {
    ClearCalibrationSet(set);
    set.count = 128;
    for (int k = 0; k < 128; ++k) {
        // Note 0 gives about -0.938 and note 127 about 1.047, slightly above 1.
        set.value[k] = static_cast<float>(k - 60) * 0.015628817f; // 64/4095
        set.note[k] = k;
    }
}

} // namespace QndlTidelockGlobals
