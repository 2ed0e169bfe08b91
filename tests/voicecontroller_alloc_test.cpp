// The Voice Controller's audio thread allocates nothing, Scala note status included: every heap
// allocation on the processing thread is counted while the bundle's instance plays dense blocks
// of notes, pedal, bend and all-notes-off with glide, three envelopes and tuning on.
#include "host/ScopedInstance.h"
#include "plugins/scala/Scala.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Blob(ChunkyChunkWriter& writer) {
    uint32_t size = 0;
    std::unique_ptr<char[]> bytes(writer.Finalise(size));
    return std::vector<uint8_t>(bytes.get(), bytes.get() + size);
}

TEST(VoiceControllerAllocation, PlaybackWithTuningAllocatesNothing) {
    char home[] = "/tmp/vc-alloc-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    setenv("XDG_CONFIG_HOME", home, 1);

    const std::string dir = std::string(TL_TEST_DATA_DIR) + "/scala/";
    ScalaScale scale{};
    ScalaKeyboardMap map{};
    FILE* s = std::fopen((dir + "12tet.scl").c_str(), "rb");
    FILE* k = std::fopen((dir + "unmapped.kbm").c_str(), "rb");
    ASSERT_TRUE(s && k);
    ASSERT_EQ(ScalaParseScale(s, &scale), 0);
    ASSERT_EQ(ScalaParseKeyboardMapping(k, &map), 0);
    std::fclose(s);
    std::fclose(k);

    TLHost::ScopedInstance vc(TL_BUNDLE_PATH, "TL Voice Controller");
    // Tuning on through the saved state, as a host restores it.
    const TLHost::StateResult fresh = vc->getState();
    ASSERT_EQ(fresh.result, Steinberg::kResultOk);
    ChunkyChunkReader reader;
    ASSERT_TRUE(reader.Read(reinterpret_cast<const char*>(fresh.data.data()), static_cast<uint32_t>(fresh.data.size())));
    const ChunkyChunkReader::Entry* parm = reader.Find(ChunkId("parm"));
    ASSERT_NE(parm, nullptr);
    ChunkyChunkWriter writer;
    writer.Append(ChunkId("parm"), parm->data, parm->length);
    writer.Append(ChunkId("sclf"), std::string("12tet.scl"));
    writer.Append(ChunkId("scld"), reinterpret_cast<const char*>(&scale), sizeof(scale));
    writer.Append(ChunkId("kbmf"), std::string("unmapped.kbm"));
    writer.Append(ChunkId("kbmd"), reinterpret_cast<const char*>(&map), sizeof(map));
    vc->stop();
    ASSERT_EQ(vc->setState(Blob(writer)), Steinberg::kResultOk);
    vc->prepare();

    vc->setParamNormalized(152, 1.0);    // "Enable .scl Tuning"
    vc->setParamNormalized(121, 0.75);   // "Portamento Mode" "CT Auto"
    vc->setParamNormalized(10, 0.2);     // "Pitch LFO Depth" 20 cents
    vc->setParamNormalized(124, 0.5);    // "Random Tuning" 5 cents
    vc->setParamNormalized(115, 0.505);  // "Output 1 Smoothing" 5 ms
    vc->setParamNormalized(116, 0.495);  // "Output 2 Smoothing" -5 ms
    for (Steinberg::Vst::ParamID id = 58; id <= 60; ++id)
        vc->setParamNormalized(id, 0.65);  // "Output 1 Env1" .. "Output 1 Env3" 0.3

    auto block = [&](int n) {
        auto& events = vc->inputEvents();
        auto& changes = vc->inputParameterChanges();
        for (int i = 0; i < 24; ++i) {
            const int16_t note = static_cast<int16_t>(48 + (n * 5 + i * 7) % 30);
            if (i % 3 == 2)
                events.addNoteOff(i * 20, 0, note, 0.5f);
            else
                events.addNoteOn(i * 20, 0, note, 0.8f);
        }
        changes.addPoint(10000, 100, (n % 7) / 7.0);
        changes.addPoint(10002 + 64, 200, n % 2 ? 1.0 : 0.0);
        if (n % 5 == 4)
            changes.addPoint(10002 + 123, 400, 0.0);
        ASSERT_EQ(vc->process(512), Steinberg::kResultOk);
    };
    block(0);  // warm-up
    long allocations = 0;
    {
        TLTest::AllocationCounter counter;
        for (int n = 1; n <= 40; ++n)
            block(n);
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0);
}

} // namespace
