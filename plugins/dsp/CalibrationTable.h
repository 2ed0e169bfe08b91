#pragma once

#include <cstdint>
#include <string>

namespace QndlTidelockGlobals {

constexpr int kCalibrationEntryCount = 129; // MIDI notes 0..127 plus the upper neighbour of 127

// One calibration point: the output value (nominally -1..1) for a MIDI note.
struct CalibrationEntry {
    float note;
    float value;
};
static_assert(sizeof(CalibrationEntry) == 8, "entries are handed out as a plain array");

// Per-instance pitch calibration of the Voice Controller, the Follower and the Soundplane plug-in.
// Shared without a lock: the audio thread writes it (built-in calibrations, self-calibration) and
// reads it (lookup), the main thread writes it through the property pointers and state restore,
// the render thread reads it. Every value and flag is accessed as one untorn relaxed store or load;
// the name is touched only on the main thread.
class CalibrationTable {
public:
    CalibrationTable();

    // Run-time start: notes 0..127 (entry 128 note 0), every value 0. Flags and name stay.
    void Initialise();

    // Output value for a fractional MIDI note, interpolated between neighbouring entries.
    // The note is clamped to 0..127; a non-finite note reads as note 0.
    float Lookup(float note) const;

    void LoadHalvard(); // 4/255 per semitone, wrapping every 64 notes, calibrated 48..111
    void LoadDunnet();  // 64/4095 per semitone, wrapping every 128 notes, calibrated 0..123

    // Fills uncalibrated octaves below and above the calibrated range by repeating the nearest
    // calibrated octave. Works on a copy of the flags, so the flags keep marking measured entries.
    void OctaveFill();

    float Value(int index) const;
    void SetValue(int index, float value);
    float Note(int index) const;
    bool Calibrated(int index) const;
    void SetCalibrated(int index, bool calibrated);

    // The plain arrays behind the table and flags properties; valid for the table's life.
    CalibrationEntry* Entries() { return entries_; }
    const CalibrationEntry* Entries() const { return entries_; }
    uint8_t* Flags() { return flags_; }
    const uint8_t* Flags() const { return flags_; }

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

private:
    CalibrationEntry entries_[kCalibrationEntryCount];
    uint8_t flags_[kCalibrationEntryCount]; // 1 = measured, loaded or built in
    std::string name_;                      // main thread only
};

} // namespace QndlTidelockGlobals
