/*
 * Holds an output value and a calibrated flag per note, and turns a fractional note into an output
 * value. The built-in loads and the setters supply values and flags, OctaveFill spreads flagged
 * values into unflagged notes, and Lookup interpolates the result. Relaxed accesses keep each
 * element whole but don't order them, so a lookup during a load or fill can mix old and new
 * entries. Out-of-range indices read as 0 or false and are ignored on writes.
 */
#include "plugins/dsp/CalibrationTable.h"

#include <cmath>

#include "plugins/dsp/RelaxedAccess.h"

namespace QndlTidelockGlobals {

namespace {

constexpr float kHalvardStep = 0.015686275f; // 4/255 per semitone
constexpr float kDunnetStep = 0.015628817f;  // 64/4095 per semitone
constexpr int kLastNote = 127;

bool InRange(int index) { return index >= 0 && index < kCalibrationEntryCount; }

} // namespace

CalibrationTable::CalibrationTable() {
    for (int i = 0; i < kCalibrationEntryCount; ++i) {
        entries_[i] = {0.0f, 0.0f};
        // The flags are cleared here because Initialise leaves them alone.
        flags_[i] = 0;
    }
    Initialise();
}

void CalibrationTable::Initialise() {
    for (int i = 0; i < kCalibrationEntryCount; ++i) {
        RelaxedStore(entries_[i].note, i <= kLastNote ? static_cast<float>(i) : 0.0f);
        RelaxedStore(entries_[i].value, 0.0f);
    }
}

float CalibrationTable::Lookup(float note) const {
    // This must precede the clamps: a NaN fails both comparisons and would reach the integer
    // conversion, which is undefined for it.
    float p = std::isfinite(note) ? note : 0.0f;
    if (p < 0.0f)
        p = 0.0f;
    if (p > static_cast<float>(kLastNote))
        p = static_cast<float>(kLastNote);
    const int i = static_cast<int>(p);
    // Returning early at 127 keeps i + 1 at 127 or below in the interpolation, so entry 128 isn't
    // read here.
    if (i >= kLastNote)
        return RelaxedLoad(entries_[kLastNote].value);
    const float t = p - static_cast<float>(i);
    // Note 60.25 gives t = 0.25: a quarter of entry 61 plus three quarters of entry 60.
    return t * RelaxedLoad(entries_[i + 1].value) + (1.0f - t) * RelaxedLoad(entries_[i].value);
}

void CalibrationTable::LoadHalvard() {
    for (int i = 0; i < kCalibrationEntryCount; ++i) {
        // Note 48 gives code 0 and note 111 gives 63, so the flagged range is one unbroken ramp;
        // note 47 wraps to 63 and note 112 to 0.
        const int code = (i + 16) % 64;
        RelaxedStore(entries_[i].value, static_cast<float>(code) * kHalvardStep);
        RelaxedStore(flags_[i], static_cast<uint8_t>(i >= 48 && i <= 111 ? 1 : 0));
    }
}

void CalibrationTable::LoadDunnet() {
    for (int i = 0; i < kCalibrationEntryCount; ++i) {
        // Note 60 gives 68 - 64 = 4 less 4 of offset: code 0 falls at (60 + 4) - 64; note 0 gives
        // -60, note 123 gives 63, and note 124 wraps to -64.
        const int code = ((i + 4) % 128) - 64;
        RelaxedStore(entries_[i].value, static_cast<float>(code) * kDunnetStep);
        RelaxedStore(flags_[i], static_cast<uint8_t>(i <= 123 ? 1 : 0));
    }
}

void CalibrationTable::OctaveFill() {
    constexpr int kOctave = 12; // semitones
    constexpr int kLastSource = kCalibrationEntryCount - 1 - kOctave;
    uint8_t filled[kCalibrationEntryCount];
    for (int i = 0; i < kCalibrationEntryCount; ++i)
        filled[i] = RelaxedLoad(flags_[i]);

    // Runs downwards so that a filled note can serve the octave below it: with 48..111 flagged, 47
    // copies 59, and later 35 copies 47. As this pass comes first, a gap between flagged notes
    // takes the value from above where there is one.
    for (int i = kLastSource; i >= 0; --i) {
        if (filled[i] == 0 && filled[i + kOctave] != 0) {
            RelaxedStore(entries_[i].value, RelaxedLoad(entries_[i + kOctave].value));
            filled[i] = 1;
        }
    }
    // Runs upwards for the same reason: 112 copies 100, then 124 copies 112. With no flags set,
    // neither pass changes a value.
    for (int i = 0; i <= kLastSource; ++i) {
        if (filled[i + kOctave] == 0 && filled[i] != 0) {
            RelaxedStore(entries_[i + kOctave].value, RelaxedLoad(entries_[i].value));
            filled[i + kOctave] = 1;
        }
    }
}

float CalibrationTable::Value(int index) const { return InRange(index) ? RelaxedLoad(entries_[index].value) : 0.0f; }

void CalibrationTable::SetValue(int index, float value) {
    if (InRange(index))
        RelaxedStore(entries_[index].value, value);
}

float CalibrationTable::Note(int index) const { return InRange(index) ? RelaxedLoad(entries_[index].note) : 0.0f; }

bool CalibrationTable::Calibrated(int index) const { return InRange(index) && RelaxedLoad(flags_[index]) != 0; }

void CalibrationTable::SetCalibrated(int index, bool calibrated) {
    if (InRange(index))
        RelaxedStore(flags_[index], static_cast<uint8_t>(calibrated ? 1 : 0));
}

} // namespace QndlTidelockGlobals
