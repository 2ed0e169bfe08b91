#pragma once

#include <cstdint>
#include <string>

#include "plugins/dsp/CalibrationSet.h"
#include "plugins/dsp/CalibrationTable.h"

// Property answers for the calibration records, as plain functions over the caller's buffers.

namespace QndlTidelockGlobals {

enum : uint32_t {
    kCalibrationTableProperty = 64016,     // read, 8: pointer to the 129 entries
    kCalibratedFlagsProperty = 64017,      // read, 8: pointer to the 129 flags
    kCalibrationSizeProperty = 64018,      // read, 4: int32 129
    kCalibrationTimeStampProperty = 64020, // read, 8: host time of the last name change
    kHalvardCalibrationProperty = 64090,   // write, 1: command
    kDunnetCalibrationProperty = 64091,    // write, 1: command
    kCalibrationSetProperty = 64120,       // write, 1036: the compact set
    kCalibrationNameProperty = 64121,      // read/write, name length + 1
};

constexpr int32_t kPropertyNoError = 0;
constexpr int32_t kPropertyInvalidParameter = -10878;
constexpr int32_t kPropertyInvalidProperty = -10879;

// Size and access of the table properties 64016, 64017, 64018 and 64121; -10879 for other ids.
int32_t GetCalibrationTablePropertyInfo(uint32_t id, const CalibrationTable& table, uint32_t& size, uint8_t& writable);

// Writes the value of 64016, 64017, 64018 or 64121 into data (sized as the info says).
int32_t GetCalibrationTableProperty(uint32_t id, CalibrationTable& table, void* data);

// The name as property bytes: the characters and the terminating zero.
uint32_t CalibrationNamePropertySize(const std::string& name);
int32_t GetCalibrationNameProperty(const std::string& name, void* data);

// Replaces the name with the text in data, read up to its zero but never beyond size bytes.
int32_t SetCalibrationNameProperty(std::string& name, const void* data, uint32_t size);

// Copies a 1036-byte set over the given one; refuses a short value or a count outside 0..129.
// A non-finite value is taken as 0.
int32_t SetCalibrationSetProperty(CalibrationSet& set, const void* data, uint32_t size);

// "<Halvard Calibration>" or "<Dunnet Calibration>" for 64090 / 64091, otherwise nullptr.
const char* BuiltInCalibrationName(uint32_t id);

} // namespace QndlTidelockGlobals
