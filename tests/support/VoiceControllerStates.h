#pragma once
// Saved states for Voice Controller tests through the bundle.
#include "host/Instance.h"
#include "plugins/dsp/CalibrationChunks.h"
#include "runtime/state/ChunkId.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace TLTest {

// A state whose calibration is the built-in Halvard one, the parameters as they were.
inline std::vector<uint8_t> HalvardState(TLHost::Instance& vc) {
    const TLHost::StateResult fresh = vc.getState();
    EXPECT_EQ(fresh.result, Steinberg::kResultOk);
    ChunkyChunkReader reader;
    EXPECT_TRUE(reader.Read(reinterpret_cast<const char*>(fresh.data.data()), static_cast<uint32_t>(fresh.data.size())));
    const ChunkyChunkReader::Entry* parm = reader.Find(ChunkId("parm"));
    EXPECT_NE(parm, nullptr);
    ChunkyChunkWriter writer;
    writer.Append(ChunkId("parm"), parm->data, parm->length);
    QndlTidelockGlobals::CalibrationTable table;
    table.LoadHalvard();
    QndlTidelockGlobals::AppendCalibrationTableChunk(writer, table);
    uint32_t size = 0;
    std::unique_ptr<char[]> bytes(writer.Finalise(size));
    return std::vector<uint8_t>(bytes.get(), bytes.get() + size);
}

} // namespace TLTest
