// The Voice Controller's audio thread allocates nothing, Scala note status included: every heap
// allocation on the processing thread is counted while the bundle's instance plays dense blocks
// of notes, pedal, bend and all-notes-off with glide, three envelopes and tuning on; while a
// master spreads such blocks over four voices; and while an instance calibrates itself.
#include "host/EventList.h"
#include "host/HostContext.h"
#include "host/Module.h"
#include "host/ParameterChanges.h"
#include "host/Patch.h"
#include "host/ScopedInstance.h"
#include "plugins/VoiceController/QndlTidelockVoiceController.h"
#include "runtime/au/PropertyChannel.h"
#include "plugins/scala/Scala.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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

// A master ("Polyphony/Voice" 4) and four voices from the bundle, the master's output 1 into
// every voice's input, under blocks of dense notes, pedal, bend, all notes off and all sound off.
class PolyPatch {
public:
    PolyPatch() {
        char home[] = "/tmp/vc-alloc-XXXXXX";
        if (mkdtemp(home))
            setenv("XDG_CONFIG_HOME", home, 1);
        module = TLHost::Module::load(TL_BUNDLE_PATH);
        master = std::make_unique<TLHost::Instance>(module, "TL Voice Controller");
        master->prepare();
        master->setParamNormalized(110, 0.5);         // "Poly Mode" "Master"
        master->setParamNormalized(111, 3.0 / 15.0);  // "Polyphony/Voice" 4
        patch.add(*master);
        for (int v = 0; v < 4; ++v) {
            voices.push_back(std::make_unique<TLHost::Instance>(module, "TL Voice Controller"));
            voices.back()->prepare();
            voices.back()->setParamNormalized(110, 1.0);
            voices.back()->setParamNormalized(111, v / 15.0);
            patch.route(0, 0, patch.add(*voices.back()), 0);
        }
    }

    // Block n's notes and controllers, queued for the master.
    void QueueNotes(int n) {
        auto& events = master->inputEvents();
        for (int i = 0; i < 40; ++i) {
            const int16_t note = static_cast<int16_t>(40 + (n * 7 + i * 5) % 40);
            if (i % 3 == 2)
                events.addNoteOff(i * 12, 0, note, 0.5f);
            else
                events.addNoteOn(i * 12, 0, note, 0.8f);
        }
        auto& changes = master->inputParameterChanges();
        changes.addPoint(10000, 100, (n % 7) / 7.0);
        changes.addPoint(10002 + 64, 200, n % 2 ? 1.0 : 0.0);
        if (n % 5 == 4)
            changes.addPoint(10002 + 123, 300, 0.0);
        if (n % 9 == 8)
            changes.addPoint(10002 + 120, 400, 0.0);
    }

    // The heap allocations on this thread over blocks 1 to 40, after block 0 as a warm-up;
    // before each block, between(n) may queue more for it. -1 when a block fails.
    template <class Between>
    long CountBlocks(Between&& between) {
        auto block = [&](int n) {
            QueueNotes(n);
            between(n);
            return patch.process(512) == Steinberg::kResultOk;
        };
        if (!block(0))
            return -1;
        TLTest::AllocationCounter counter;
        for (int n = 1; n <= 40; ++n) {
            if (!block(n))
                return -1;
        }
        return counter.Count();
    }

    std::shared_ptr<TLHost::Module> module;
    std::unique_ptr<TLHost::Instance> master;
    std::vector<std::unique_ptr<TLHost::Instance>> voices;
    TLHost::Patch patch;
};

TEST(VoiceControllerAllocation, PolyMasterAndVoicesAllocateNothing) {
    PolyPatch set;
    EXPECT_EQ(set.CountBlocks([](int) {}), 0);
}

// The same while the set-up changes as a host automates it: the master to "Poly Off" and back,
// to "Voice" and back, voices renumbered and switched off and on, all while notes sound.
TEST(VoiceControllerAllocation, PolySetUpChangesAllocateNothing) {
    PolyPatch set;
    const long count = set.CountBlocks([&set](int n) {
        auto& master = set.master->inputParameterChanges();
        switch (n % 6) {
        case 1: master.addPoint(110, 0, 0.0); break;  // "Poly Off"
        case 2: master.addPoint(110, 0, 0.5); break;  // "Master"
        case 4: master.addPoint(110, 0, 1.0); break;  // "Voice"
        case 5: master.addPoint(110, 0, 0.5); break;
        default: break;
        }
        auto& voice = set.voices[static_cast<size_t>(n % 4)]->inputParameterChanges();
        if (n % 3 == 0)
            voice.addPoint(111, 0, ((n / 3) % 8) / 15.0);  // renumbered 1 to 8
        else if (n % 3 == 1)
            voice.addPoint(110, 0, (n / 4) % 2 ? 0.0 : 1.0);  // "Poly Off", or back to "Voice"
    });
    EXPECT_EQ(count, 0);
}

// The plug-in object itself, so that the calibration command can be written as its editor
// writes it; the blocks go through buffers made in advance.
TEST(VoiceControllerAllocation, SelfCalibrationAllocatesNothing) {
    using namespace Steinberg::Vst;
    using QndlTidelockVoiceController::QndlTidelock;
    char home[] = "/tmp/vc-alloc-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    setenv("XDG_CONFIG_HOME", home, 1);
    TLHost::HostContext host;
    auto* vc = new QndlTidelock(false);
    ASSERT_EQ(vc->initialize(&host), Steinberg::kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(vc->setupProcessing(setup), Steinberg::kResultOk);
    vc->setActive(true);
    vc->setProcessing(true);

    std::vector<float> input(512), outputs(6 * 512);
    float* in[1] = {input.data()};
    float* out[6];
    for (int c = 0; c < 6; ++c)
        out[c] = outputs.data() + 512 * c;
    AudioBusBuffers inBus{}, outBuses[3]{};
    inBus.numChannels = 1;
    inBus.channelBuffers32 = in;
    for (int b = 0; b < 3; ++b) {
        outBuses[b].numChannels = 2;
        outBuses[b].channelBuffers32 = out + 2 * b;
    }
    TLHost::EventList events;
    TLHost::ParameterChanges changes{16};
    ProcessData data;
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = 512;
    data.numInputs = 1;
    data.numOutputs = 3;
    data.inputs = &inBus;
    data.outputs = outBuses;
    data.inputEvents = &events;
    data.inputParameterChanges = &changes;

    const uint8_t one = 1;
    ASSERT_EQ(AudioUnitSetProperty(vc, QndlTidelockVoiceController::kCalibrateFrequencyProperty, 0, 0, &one, 1),
              kAudioNoError);
    // A sine whose period follows the step, so that every step measures and fills.
    double phase = 0.0;
    long allocations = 0;
    {
        TLTest::AllocationCounter counter;
        for (int b = 0; b < 1200 && (b < 2 || vc->Mode() == QndlTidelock::kModeCalibrating); ++b) {
            for (float& x : input) {
                phase += 220.0 * std::exp2(2.0 * out[0][0]) / 48000.0;
                x = static_cast<float>(std::sin(6.283185307179586 * (phase - std::floor(phase))));
            }
            if (b % 50 == 7)
                events.addNoteOn(10, 0, 60, 1.0f);  // ignored while calibrating
            ASSERT_EQ(vc->process(data), Steinberg::kResultOk);
            events.clear();
        }
        allocations = counter.Count();
    }
    EXPECT_EQ(vc->Mode(), QndlTidelock::kModePlayback);
    EXPECT_TRUE(vc->Table().Calibrated(60));
    EXPECT_EQ(allocations, 0);
    vc->setProcessing(false);
    vc->setActive(false);
    vc->terminate();
    vc->release();
}

} // namespace
