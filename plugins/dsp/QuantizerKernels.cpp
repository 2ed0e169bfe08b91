/*
 * Prepares what the quantizer's two per-sample maps read: the coefficients of an even grid, and a
 * private copy of a calibration set cut down to the notes of a scale. Lookups see that copy alone,
 * so Build has to run again after the set or the selection changes. Build also records whether the
 * copied values are sorted, which decides how Below searches.
 */
#include "plugins/dsp/QuantizerKernels.h"

#include <algorithm>

namespace QndlTidelockGlobals {

StepGrid StepGrid::Make(float steps, float fine, float offsetPercent, float transpose) {
    float total = steps + fine;
    if (!(total > 0.0f)) // no step across the span (Steps 1, Fine -1), or NaN: one step
        total = 1.0f;
    StepGrid grid;
    // The span is 2 units wide: 12 steps give c = 6, and an offset of 50 percent gives d = 1/12,
    // half a step.
    grid.c = total / 2.0f;
    grid.d = offsetPercent * 0.01f * 2.0f / total;
    grid.transpose = transpose;
    return grid;
}

bool NoteInScale(int32_t note, int32_t keySum, int16_t mask) {
    if (mask == 0)
        return true;
    // A negative remainder is lifted by 12: note 0 with keySum 2 gives -2, then 10. The 64-bit
    // subtraction cannot overflow.
    const int64_t degree = ((static_cast<int64_t>(note) - keySum) % 12 + 12) % 12;
    return (static_cast<uint16_t>(mask) >> degree & 1u) != 0;
}

const CalibrationSet& FilteredNotes::EmptySet() {
    static const CalibrationSet empty = [] {
        CalibrationSet set;
        ClearCalibrationSet(set);
        return set;
    }();
    return empty;
}

void FilteredNotes::Build(const CalibrationSet& set, const ScaleSelection& selection) {
    const int32_t count = set.count < 0 ? 0 : set.count > kCalibrationSetCapacity ? kCalibrationSetCapacity : set.count;
    int32_t n = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (selection.on && !NoteInScale(set.note[k], selection.keySum, selection.mask))
            continue;
        m_value[n] = set.value[k];
        m_note[n] = set.note[k];
        ++n;
    }
    for (int32_t k = n; k < kCalibrationSetCapacity; ++k) {
        m_value[k] = 0.0f;
        m_note[k] = 0;
    }
    m_count = n;
    m_ascending = std::is_sorted(m_value, m_value + n);
}

int32_t FilteredNotes::Below(float x) const {
    // Needs at least one entry; operator() returns earlier for 0 or 1. The search skips entry 0,
    // so an x below all values still yields index 0.
    if (m_ascending)
        return static_cast<int32_t>(std::upper_bound(m_value + 1, m_value + m_count, x) - (m_value + 1));
    int32_t i = 0;
    while (i + 1 < m_count && m_value[i + 1] <= x)
        ++i;
    return i;
}

} // namespace QndlTidelockGlobals
