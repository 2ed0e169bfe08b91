#pragma once

#include <cstdint>

#include "plugins/dsp/CalibrationSet.h"
#include "plugins/dsp/CalibrationTable.h"

// Byte layouts of the saved calibration chunks (little-endian), apart from the state container.

namespace QndlTidelockGlobals {

constexpr uint32_t kCalibrationTableChunkId = 0x63616C74; // 'calt'
constexpr uint32_t kCalibrationNameChunkId = 0x63616C66;  // 'calf'
constexpr uint32_t kCalibrationSetChunkId = 0x63616C73;   // 'cals'

constexpr uint32_t kCalibrationTableChunkSize = 653; // bytes: version, count, 129 values, 129 flags
constexpr uint32_t kCalibrationSetChunkSize = 1040;  // bytes: version, count, values, notes, zeros

// Writes the 653 bytes of 'calt'; the notes are not saved.
void EncodeCalibrationTableChunk(const CalibrationTable& table, char* out);

// Takes values and flags 0..min(count, 129)-1 from a 'calt' chunk; entries above keep their
// contents. Refuses (false, table untouched) a short chunk, another version or a count of 0.
// A non-finite value restores as 0.
bool DecodeCalibrationTableChunk(const char* data, uint32_t length, CalibrationTable& table);

// Writes the 1040 bytes of 'cals'.
void EncodeCalibrationSetChunk(const CalibrationSet& set, char* out);

// Replaces the set from a 'cals' chunk; refuses (false, set untouched) a chunk of 8 bytes or
// less, a short chunk or another version. A non-finite value restores as 0.
bool DecodeCalibrationSetChunk(const char* data, uint32_t length, CalibrationSet& set);

} // namespace QndlTidelockGlobals
