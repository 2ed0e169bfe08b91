/*
 * Carries calibration records between the objects and the chunks of the saved state. Appending
 * encodes a record into a stack buffer of its fixed size and hands that to the writer; restoring
 * looks the chunk up by id and passes its bytes to the decoder. The name needs no encoding step
 * and goes through as a string.
 */
#include "plugins/dsp/CalibrationChunks.h"

#include "plugins/dsp/CalibrationChunkFormat.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"

namespace QndlTidelockGlobals {

void AppendCalibrationTableChunk(ChunkyChunkWriter& writer, const CalibrationTable& table) {
    char bytes[kCalibrationTableChunkSize];
    EncodeCalibrationTableChunk(table, bytes);
    writer.Append(kCalibrationTableChunkId, bytes, kCalibrationTableChunkSize);
}

bool RestoreCalibrationTableChunk(const ChunkyChunkReader& reader, CalibrationTable& table) {
    const ChunkyChunkReader::Entry* entry = reader.Find(kCalibrationTableChunkId);
    // The null test must come first, since the entry is dereferenced for the decoder. False
    // therefore means either no such chunk or one that the decoder refused.
    return entry != nullptr && DecodeCalibrationTableChunk(entry->data, entry->length, table);
}

void AppendCalibrationNameChunk(ChunkyChunkWriter& writer, const std::string& name) {
    writer.Append(kCalibrationNameChunkId, name);
}

bool RestoreCalibrationNameChunk(const ChunkyChunkReader& reader, std::string& name) {
    const ChunkyChunkReader::Entry* entry = reader.Find(kCalibrationNameChunkId);
    if (entry == nullptr)
        return false;
    // Assigned only once the chunk is found, so the caller's string is unchanged when the answer
    // is false.
    name = entry->AsString();
    return true;
}

void AppendNamedCalibrationTable(ChunkyChunkWriter& writer, const CalibrationTable& table) {
    AppendCalibrationNameChunk(writer, table.Name());
    AppendCalibrationTableChunk(writer, table);
}

void AppendCalibrationSetChunk(ChunkyChunkWriter& writer, const CalibrationSet& set) {
    // Left uninitialised because the encoder zeroes all of it first; without that, stack contents
    // would be saved after the last note.
    char bytes[kCalibrationSetChunkSize];
    EncodeCalibrationSetChunk(set, bytes);
    writer.Append(kCalibrationSetChunkId, bytes, kCalibrationSetChunkSize);
}

bool RestoreCalibrationSetChunk(const ChunkyChunkReader& reader, CalibrationSet& set) {
    const ChunkyChunkReader::Entry* entry = reader.Find(kCalibrationSetChunkId);
    return entry != nullptr && DecodeCalibrationSetChunk(entry->data, entry->length, set);
}

} // namespace QndlTidelockGlobals
