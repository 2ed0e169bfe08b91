#pragma once
// The Quantizer's two per-sample maps: an even grid of steps ("Manual") and a snap to the output
// values of a compact calibration set, optionally only to the notes of a scale ("Calibrated").
// Plain values in, plain values out; the caller bounds its input samples first.
#include "plugins/dsp/CalibrationSet.h"

#include <cmath>
#include <cstdint>

namespace QndlTidelockGlobals {

// An even grid of Steps steps across -1..+1, shifted by Offset percent of one step; transpose
// moves by whole or fractional steps.
struct StepGrid {
    float c = 1.0f;         // steps per unit: (Steps + Steps Fine) / 2
    float d = 0.0f;         // grid offset (units)
    float transpose = 0.0f; // steps

    // steps + fine of 0 (or NaN) counts as one step across the span, so the step size stays
    // finite; any positive count, a fraction of a step included, is taken as it is.
    static StepGrid Make(float steps, float fine, float offsetPercent, float transpose);

    float operator()(float x) const {
        const float f = (x - d) * c;
        return (std::floor(f) + transpose) / c + d;
    }
};

// True when note lies on a degree of the scale: bit ((note - keySum) mod 12) of mask, the modulo
// taken non-negative for every note an outside set can hold. A mask of 0 lets every note through.
bool NoteInScale(int32_t note, int32_t keySum, int16_t mask);

// The scale filter of one channel: on only with "Enable Scale" and a scale to filter by.
struct ScaleSelection {
    bool on = false;
    int32_t keySum = 0; // Key + Key Offset (semitones)
    int32_t scale = 0;  // index into the scale list
    int16_t mask = 0;   // the scale's degrees, bit d - 1 for degree d

    bool operator!=(const ScaleSelection& o) const {
        return on != o.on || keySum != o.keySum || scale != o.scale || mask != o.mask;
    }
};

// The entries of a compact set that pass the channel's scale filter, in the set's order.
class FilteredNotes {
public:
    FilteredNotes() { Build(EmptySet(), ScaleSelection()); }

    void Build(const CalibrationSet& set, const ScaleSelection& selection);

    // The quantized value of x (bounded), transposed by whole entries; lastNote takes the note of
    // the entry chosen, is set to -1 by a one-entry table and is left alone otherwise.
    float operator()(float x, int32_t transpose, int32_t& lastNote) const {
        const int32_t n = m_count;
        if (n == 0)
            return x;
        if (n == 1) {
            lastNote = -1;
            return m_value[0];
        }
        if (x >= m_value[n - 1])
            return m_value[n - 1];
        const int32_t i = Below(x);
        int32_t k = i + transpose;
        k = k < 0 ? 0 : k > n - 1 ? n - 1 : k;
        lastNote = m_note[k];
        return m_value[k];
    }

    int32_t Count() const { return m_count; }
    float Value(int32_t k) const { return m_value[k]; }
    int32_t Note(int32_t k) const { return m_note[k]; }

private:
    static const CalibrationSet& EmptySet();
    // The number of entries j = 1 .. n - 1 with value[j] <= x, counted from the start up to the
    // first greater one.
    int32_t Below(float x) const;

    int32_t m_count = 0;
    bool m_ascending = true; // values never fall: the count is a binary search
    float m_value[kCalibrationSetCapacity];
    int32_t m_note[kCalibrationSetCapacity];
};

} // namespace QndlTidelockGlobals
