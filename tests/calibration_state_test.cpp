/*
 * Packs calibration records into one state blob and reads them back, checking that the name, the
 * table and the compact set survive. A second case checks that a blob without their chunks changes
 * nothing. Data goes from a writer through Finish into an owned blob, then into a reader, which
 * the Restore calls search for their chunks.
 */
#include <memory>

#include <gtest/gtest.h>

#include "plugins/dsp/CalibrationChunkFormat.h"
#include "plugins/dsp/CalibrationChunks.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"

using namespace QndlTidelockGlobals;

namespace {

struct Blob {
    std::unique_ptr<char[]> data;
    uint32_t size = 0;
};

// Takes ownership of the array that Finalise returns; the size comes back through its argument.
Blob Finish(const ChunkyChunkWriter& writer)
{
    Blob blob;
    blob.data.reset(writer.Finalise(blob.size));
    return blob;
}

} // namespace

TEST(CalibrationState, ChunksRoundTripThroughTheStateBlob)
{
    CalibrationTable table;
    table.LoadDunnet();
    CalibrationSet set;
    MakeHalvardCalibrationSet(set);

    ChunkyChunkWriter writer;
    AppendCalibrationNameChunk(writer, "<Dunnet Calibration>");
    AppendCalibrationTableChunk(writer, table);
    AppendCalibrationSetChunk(writer, set);
    const Blob blob = Finish(writer);
    ASSERT_NE(blob.data, nullptr);

    ChunkyChunkReader reader;
    ASSERT_TRUE(reader.Read(blob.data.get(), blob.size));
    const ChunkyChunkReader::Entry* calt = reader.Find(kCalibrationTableChunkId);
    const ChunkyChunkReader::Entry* cals = reader.Find(kCalibrationSetChunkId);
    ASSERT_NE(calt, nullptr);
    ASSERT_NE(cals, nullptr);
    EXPECT_EQ(calt->length, 656u);  // 653 bytes padded to a multiple of 4
    // Two header words plus 129 values and 129 notes of 4 bytes: 8 + 8 x 129 = 1040, which needs
    // no padding.
    EXPECT_EQ(cals->length, 1040u);

    CalibrationTable restoredTable;
    CalibrationSet restoredSet{};
    std::string name;
    ASSERT_TRUE(RestoreCalibrationTableChunk(reader, restoredTable));
    ASSERT_TRUE(RestoreCalibrationSetChunk(reader, restoredSet));
    ASSERT_TRUE(RestoreCalibrationNameChunk(reader, name));
    EXPECT_EQ(name, "<Dunnet Calibration>");
    for (int i = 0; i < kCalibrationEntryCount; ++i) {
        EXPECT_EQ(restoredTable.Value(i), table.Value(i));
        EXPECT_EQ(restoredTable.Calibrated(i), table.Calibrated(i));
    }
    EXPECT_EQ(restoredSet.count, 64);
    // Entry k of this set is note 48 + k, so the last of the 64 is 111.
    EXPECT_EQ(restoredSet.note[63], 111);
}

TEST(CalibrationState, MissingChunksLeaveTheRecordsUnchanged)
{
    ChunkyChunkWriter writer;
    // An unrelated chunk keeps the blob readable, so the failures below come from the search and
    // not from Read.
    writer.Append(0x70617274u, "other");
    const Blob blob = Finish(writer);
    ChunkyChunkReader reader;
    ASSERT_TRUE(reader.Read(blob.data.get(), blob.size));

    CalibrationTable table;
    table.LoadHalvard();
    CalibrationSet set;
    MakeDunnetCalibrationSet(set);
    std::string name = "kept";
    EXPECT_FALSE(RestoreCalibrationTableChunk(reader, table));
    EXPECT_FALSE(RestoreCalibrationSetChunk(reader, set));
    EXPECT_FALSE(RestoreCalibrationNameChunk(reader, name));
    EXPECT_EQ(name, "kept");
    // Neither this flag nor the count of 128 belongs to an empty record, so a Restore call that
    // cleared its target would show up here.
    EXPECT_TRUE(table.Calibrated(48));
    EXPECT_EQ(set.count, 128);
}
