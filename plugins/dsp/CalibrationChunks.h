#pragma once

#include <string>

#include "plugins/dsp/CalibrationSet.h"
#include "plugins/dsp/CalibrationTable.h"

class ChunkyChunkWriter;
class ChunkyChunkReader;

// The calibration records in a plug-in's saved state. Writers append 'calf' before 'calt' or
// 'cals'; a missing or refused chunk leaves the record unchanged.

namespace QndlTidelockGlobals {

void AppendCalibrationTableChunk(ChunkyChunkWriter& writer, const CalibrationTable& table);
bool RestoreCalibrationTableChunk(const ChunkyChunkReader& reader, CalibrationTable& table);

void AppendCalibrationNameChunk(ChunkyChunkWriter& writer, const std::string& name);
// The saved name, for the owner to set through its name property; false when there is none.
bool RestoreCalibrationNameChunk(const ChunkyChunkReader& reader, std::string& name);

// The table with its name, as the Follower and the Soundplane plug-in save it: 'calf', then 'calt'.
void AppendNamedCalibrationTable(ChunkyChunkWriter& writer, const CalibrationTable& table);
// Restores both; a saved name is handed to setName(const std::string&), the owner's name
// property, so that its listeners hear of it.
template <class SetName>
void RestoreNamedCalibrationTable(const ChunkyChunkReader& reader, CalibrationTable& table, SetName&& setName) {
    std::string name;
    if (RestoreCalibrationNameChunk(reader, name))
        setName(name);
    RestoreCalibrationTableChunk(reader, table);
}

void AppendCalibrationSetChunk(ChunkyChunkWriter& writer, const CalibrationSet& set);
bool RestoreCalibrationSetChunk(const ChunkyChunkReader& reader, CalibrationSet& set);

} // namespace QndlTidelockGlobals
