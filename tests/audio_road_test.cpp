// The per-block audio road of the plug-in base: slicing at message offsets, hidden MIDI
// parameters, host events, channel pointers and the edge cases of unusual blocks.
#include "support/BlockRunner.h"
#include "support/RecordingPlugin.h"

#include "host/EventList.h"
#include "host/HostContext.h"
#include "host/ParameterChanges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

class AudioRoadTest : public ::testing::Test {
protected:
    void Start(int inputs = 2, int outputs = 2, int32 maxBlock = 512) {
        plugin = new TLTest::RecordingPlugin(inputs, outputs);
        runner = std::make_unique<TLTest::BlockRunner>(plugin, maxBlock);
    }
    void Run(int32 frames, std::vector<int> inputBuses = {2}, std::vector<int> outputBuses = {2}) {
        plugin->slices.clear();
        plugin->handled.clear();
        runner->Run(frames, inputBuses, outputBuses);
    }
    std::vector<uint32_t> SliceLengths() const {
        std::vector<uint32_t> lengths;
        for (const auto& s : plugin->slices)
            lengths.push_back(s.frames);
        return lengths;
    }

    TLTest::RecordingPlugin* plugin = nullptr;  // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
    TLHost::EventList& events() { return runner->events; }
};

TEST_F(AudioRoadTest, SlicesAtNoteOffsets) {
    Start();
    struct Case {
        std::vector<int32> offsets;
        std::vector<uint32_t> slices;
        std::vector<uint32_t> renderedBefore;
    };
    const Case cases[] = {
        {{0}, {512}, {0}},              // handed over before any slice
        {{100}, {100, 412}, {100}},     // between the two slices
        {{100, 100}, {100, 412}, {100, 100}},  // no empty slice between them
        {{511}, {511, 1}, {511}},
        {{600}, {512}, {512}},          // beyond the block: after its last slice, in this block
        {{}, {512}, {}},
    };
    for (const Case& c : cases) {
        for (int32 offset : c.offsets)
            events().addNoteOn(offset, 0, 60, 0.5f);
        Run(512);
        EXPECT_EQ(SliceLengths(), c.slices);
        ASSERT_EQ(plugin->handled.size(), c.renderedBefore.size());
        for (size_t i = 0; i < c.renderedBefore.size(); ++i)
            EXPECT_EQ(plugin->handled[i].renderedBefore, c.renderedBefore[i]);
    }
}

TEST_F(AudioRoadTest, HostEventFieldsAreCheckedAndConverted) {
    Start();
    events().addNoteOn(0, 2, 64, 1.0f);
    events().addNoteOn(1, 16, 64, 1.0f);   // channel out of range: dropped
    events().addNoteOn(2, 0, 128, 1.0f);   // pitch out of range: dropped
    events().addNoteOn(3, -1, 10, 1.0f);
    events().addNoteOn(4, 0, 61, 0.001f);  // truncates to 0: played as 1
    events().addNoteOff(5, 1, 61, 0.5f);
    events().addNoteOn(6, 0, 62, NAN);     // reads as 0: a note-off
    events().addNoteOn(7, 0, 63, 7.0f);
    events().addNoteOn(8, 3, 64, 0.0f);    // velocity 0: the note-off handler
    Run(64);
    ASSERT_EQ(plugin->handled.size(), 6u);
    const TLTest::Handled expected[] = {{"on", 2, 64, 127, 0},  {"on", 0, 61, 1, 4},    {"off", 1, 61, 63, 5},
                                        {"off", 0, 62, 0, 6},   {"on", 0, 63, 127, 7},  {"off", 3, 64, 0, 8}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(plugin->handled[i].kind, expected[i].kind) << i;
        EXPECT_EQ(plugin->handled[i].channel, expected[i].channel) << i;
        EXPECT_EQ(plugin->handled[i].data1, expected[i].data1) << i;
        EXPECT_EQ(plugin->handled[i].data2, expected[i].data2) << i;
        EXPECT_EQ(plugin->handled[i].renderedBefore, expected[i].renderedBefore) << i;
    }
}

// Keeps the MIDI queue's items as the base queued them, before any handler sees them.
class QueueReadingPlugin : public TLTest::RecordingPlugin {
public:
    struct Queued {
        int32_t type;
        int status, channel, data1, data2;
        size_t bytes;
        uint32_t offset;
    };
    void ProcessMessagesAndRender(const float**, float**, uint32_t) override {
        while (const QN::MessageQueueItem* item = MidiQueue().Read())
            queued.push_back({item->type, item->status, item->channel, item->data1, item->data2, item->bytes.size(),
                              item->sampleOffset});
    }
    std::vector<Queued> queued;
};

// A host note-on becomes 0x90 with trunc(velocity x 127); velocity 0 (and what reads as 0) stays
// 0, MIDI's note-off; a velocity above 0 that truncates to 0 still plays, as 1.
TEST(AudioRoadEvents, NoteOnVelocities) {
    struct Case {
        float velocity;
        int data2;
    };
    const Case cases[] = {{0.0f, 0},   {1e-6f, 1},  {0.5f / 127.0f, 1}, {1.0f / 127.0f, 1}, {0.5f, 63},
                          {1.0f, 127}, {7.0f, 127}, {-0.25f, 0},         {NAN, 0}};
    auto* plugin = new QueueReadingPlugin();
    TLTest::BlockRunner runner(plugin);
    for (const Case& c : cases) {
        plugin->queued.clear();
        runner.events.addNoteOn(5, 2, 60, c.velocity);
        runner.Run(64);
        ASSERT_EQ(plugin->queued.size(), 1u) << c.velocity;
        const QueueReadingPlugin::Queued& q = plugin->queued[0];
        EXPECT_EQ(q.type, QN::kMessageTypeMIDI) << c.velocity;
        EXPECT_EQ(q.status, 0x90) << c.velocity;
        EXPECT_EQ(q.channel, 2) << c.velocity;
        EXPECT_EQ(q.data1, 60) << c.velocity;
        EXPECT_EQ(q.data2, c.data2) << c.velocity;
        EXPECT_EQ(q.offset, 5u) << c.velocity;
    }
    // A note-off of velocity 0 stays a note-off of velocity 0.
    plugin->queued.clear();
    runner.events.addNoteOff(0, 0, 60, 0.0f);
    runner.Run(64);
    ASSERT_EQ(plugin->queued.size(), 1u);
    EXPECT_EQ(plugin->queued[0].status, 0x80);
    EXPECT_EQ(plugin->queued[0].data2, 0);
}

// A SysEx event is queued as a SysEx item whatever its bytes, even none: never as a MIDI item.
TEST(AudioRoadEvents, SysExWithoutBytesIsAnEmptySysExItem) {
    const uint8_t some[] = {0xF0, 0x7E, 0xF7};
    struct Case {
        const char* name;
        const uint8_t* bytes;
        uint32_t size;
        size_t queuedBytes;
    };
    const Case cases[] = {
        {"no bytes", nullptr, 0, 0},
        {"no bytes but a size", nullptr, 5, 0},
        {"bytes of size 0", some, 0, 0},
        {"three bytes", some, 3, 3},
    };
    auto* plugin = new QueueReadingPlugin();
    TLTest::BlockRunner runner(plugin);
    for (const Case& c : cases) {
        plugin->queued.clear();
        plugin->handled.clear();
        Event e{};
        e.type = Event::kDataEvent;
        e.sampleOffset = 7;
        e.data.type = DataEvent::kMidiSysEx;
        e.data.bytes = c.bytes;
        e.data.size = c.size;
        ASSERT_EQ(runner.events.addEvent(e), kResultOk);
        runner.Run(64);
        ASSERT_EQ(plugin->queued.size(), 1u) << c.name;
        EXPECT_EQ(plugin->queued[0].type, QN::kMessageTypeSysEx) << c.name;
        EXPECT_EQ(plugin->queued[0].bytes, c.queuedBytes) << c.name;
        EXPECT_EQ(plugin->queued[0].offset, 0u) << c.name;
    }
}

// An empty SysEx item passes the base's own hand-over (scripts, MIDI learn) and reaches no
// note or controller handler.
TEST_F(AudioRoadTest, EmptySysExReachesNoHandler) {
    Start();
    Event e{};
    e.type = Event::kDataEvent;
    e.data.type = DataEvent::kMidiSysEx;
    ASSERT_EQ(events().addEvent(e), kResultOk);
    events().addNoteOn(20, 0, 60, 0.5f);
    Run(64);
    EXPECT_EQ(SliceLengths(), (std::vector<uint32_t>{20, 44}));
    ASSERT_EQ(plugin->handled.size(), 1u);
    EXPECT_EQ(plugin->handled[0].kind, "on");
}

TEST_F(AudioRoadTest, EveryMidiVelocitySurvivesTheHostsSinglePrecisionForm) {
    Start();
    for (int v = 1; v <= 127; ++v) {
        events().addNoteOn(v, 0, 60, static_cast<float>(v) / 127.0f);
        events().addNoteOff(v, 0, 60, static_cast<float>(v) / 127.0f);
    }
    Run(256);
    ASSERT_EQ(plugin->handled.size(), 254u);
    for (int v = 1; v <= 127; ++v) {
        EXPECT_EQ(plugin->handled[static_cast<size_t>(2 * (v - 1))].data2, v);
        EXPECT_EQ(plugin->handled[static_cast<size_t>(2 * (v - 1) + 1)].data2, v);
    }
}

TEST_F(AudioRoadTest, HiddenParametersBecomeMidiFromTheLastPoint) {
    Start();
    struct Case {
        ParamID id;
        double value;
        const char* kind;
        int data1;
        int data2;
    };
    const Case cases[] = {
        {10000, 0.5, "bend", 0, 64}, {10000, 1.0, "bend", 127, 127}, {10000, 0.0, "bend", 0, 0},
        {10002 + 7, 1.0, "cc", 7, 127}, {10002 + 7, 0.5, "cc", 7, 64}, {10002 + 127, 0.0, "cc", 127, 0},
    };
    for (const Case& c : cases) {
        runner->changes.addPoint(c.id, 3, 0.2);
        runner->changes.addPoint(c.id, 40, c.value);
        Run(128);
        ASSERT_EQ(plugin->handled.size(), 1u) << c.id;
        EXPECT_EQ(plugin->handled[0].kind, c.kind);
        EXPECT_EQ(plugin->handled[0].data1, c.data1);
        EXPECT_EQ(plugin->handled[0].data2, c.data2);
        EXPECT_EQ(plugin->handled[0].renderedBefore, 40u);
    }
}

TEST_F(AudioRoadTest, DenseBlockLosesNothingAndKeepsOffsetOrder) {
    Start();
    // Every hidden parameter late in the block, and a burst of notes early: the notes must still
    // be handed over at their own offsets, and nothing overflows.
    for (ParamID id = 10000; id < 10130; ++id)
        runner->changes.addPoint(id, 500, 0.5);
    for (int i = 0; i < 200; ++i)
        events().addNoteOn(i, 0, i % 128, 0.5f);
    testing::internal::CaptureStderr();
    Run(512);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    size_t notes = 0, controllers = 0;
    uint32_t last = 0;
    for (const auto& h : plugin->handled) {
        EXPECT_GE(h.renderedBefore, last);
        last = h.renderedBefore;
        if (h.kind == "on") {
            EXPECT_EQ(h.renderedBefore, notes);
            ++notes;
        } else {
            EXPECT_EQ(h.renderedBefore, 500u);
            ++controllers;
        }
    }
    EXPECT_EQ(notes, 200u);
    EXPECT_EQ(controllers, 129u);  // aftertouch reaches no handler of the plug-in
}

TEST_F(AudioRoadTest, TableParameterChangesFromTheHostAreApplied) {
    Start();
    runner->changes.addPoint(0, 0, 0.1);
    runner->changes.addPoint(0, 200, 0.9);
    Run(256);
    EXPECT_FLOAT_EQ(plugin->GetParameter(0), 0.8f);
    EXPECT_TRUE(plugin->handled.empty());
}

TEST_F(AudioRoadTest, ZeroFrameBlock) {
    Start();
    plugin->CommandQueue().Write(64094u);
    events().addNoteOn(0, 0, 60, 0.5f);
    plugin->preRenders.clear();
    plugin->postRenders.clear();
    Run(0);
    EXPECT_EQ(plugin->preRenders, std::vector<uint32_t>{0});
    EXPECT_EQ(plugin->postRenders, std::vector<uint32_t>{0});
    EXPECT_EQ(plugin->commands, std::vector<uint32_t>{64094u});
    EXPECT_TRUE(plugin->slices.empty());
    EXPECT_TRUE(plugin->handled.empty());
    // The note waits for the next block, where its offset counts from that block's start.
    Run(64);
    ASSERT_EQ(plugin->handled.size(), 1u);
    EXPECT_EQ(plugin->handled[0].renderedBefore, 0u);
}

TEST_F(AudioRoadTest, PreRenderFalseEndsTheBlock) {
    Start();
    plugin->allowRender = false;
    plugin->CommandQueue().Write(7u);
    plugin->postRenders.clear();
    Run(64);
    EXPECT_TRUE(plugin->slices.empty());
    EXPECT_TRUE(plugin->commands.empty());
    EXPECT_TRUE(plugin->postRenders.empty());
}

TEST_F(AudioRoadTest, MissingChannelsUseBuffersOfTheirOwn) {
    Start();
    // One mono input bus for a stereo plug-in: the second input reads silence.
    // One mono output bus: the second output goes to the scratch buffer, not to the first.
    Run(64, {1}, {1});
    ASSERT_EQ(plugin->slices.size(), 1u);
    const auto& s = plugin->slices[0];
    EXPECT_EQ(s.ins[0], runner->inBuffers[0].data());
    EXPECT_EQ(s.ins[1], plugin->SilenceBuffer());
    EXPECT_EQ(s.outs[0], runner->outBuffers[0].data());
    EXPECT_EQ(s.outs[1], plugin->ScratchBuffer());
    for (float v : runner->outBuffers[0])
        EXPECT_EQ(v, 0.5f);
    for (uint32_t i = 0; i < plugin->SilenceFrames(); ++i)
        ASSERT_EQ(plugin->SilenceBuffer()[i], 0.0f);
}

TEST_F(AudioRoadTest, ExtraHostChannelsAreNotTouched) {
    Start();
    Run(32, {2, 2}, {2, 2});
    ASSERT_EQ(plugin->slices.size(), 1u);
    EXPECT_EQ(plugin->slices[0].ins[1], runner->inBuffers[1].data());
    for (float v : runner->outBuffers[2])
        EXPECT_EQ(v, -9.0f);
}

TEST_F(AudioRoadTest, PluginWithoutInputsReadsTwoSilentChannels) {
    Start(0, 2);
    Run(32, {}, {2});
    ASSERT_EQ(plugin->slices.size(), 1u);
    ASSERT_EQ(plugin->slices[0].ins.size(), 2u);
    EXPECT_EQ(plugin->slices[0].ins[0], plugin->SilenceBuffer());
    EXPECT_EQ(plugin->slices[0].ins[1], plugin->SilenceBuffer());
}

TEST_F(AudioRoadTest, SliceCopiesAdvanceOverTheHostBuffers) {
    Start();
    events().addNoteOn(100, 0, 60, 0.5f);
    Run(512);
    ASSERT_EQ(plugin->slices.size(), 2u);
    EXPECT_EQ(plugin->slices[1].ins[0], runner->inBuffers[0].data() + 100);
    EXPECT_EQ(plugin->slices[1].outs[1], runner->outBuffers[1].data() + 100);
}

TEST_F(AudioRoadTest, OverlongBlockIsRenderedInPiecesWithMessagesInPlace) {
    Start(2, 2, 256);
    ASSERT_EQ(plugin->SilenceFrames(), 256u);
    events().addNoteOn(300, 0, 60, 0.5f);
    Run(700, {1}, {2});
    // Pieces of at most 256 frames; the note at 300 splits the second piece at 44.
    EXPECT_EQ(SliceLengths(), (std::vector<uint32_t>{256, 44, 212, 188}));
    ASSERT_EQ(plugin->handled.size(), 1u);
    EXPECT_EQ(plugin->slices[1].ins[1], plugin->SilenceBuffer());
    EXPECT_EQ(plugin->slices[2].ins[0], runner->inBuffers[0].data() + 300);
    for (float v : runner->outBuffers[1])
        ASSERT_EQ(v, 0.5f);
}

TEST_F(AudioRoadTest, SysExIsHandedOverWithoutReachingTheNoteHandlers) {
    Start();
    const uint8_t bytes[] = {0xF0, 0x01, 0xF7};
    events().addSysEx(200, bytes, sizeof(bytes));
    events().addNoteOn(10, 0, 60, 0.5f);
    Run(256);
    // SysEx counts at offset 0: no slice before it, and no handler of the plug-in sees it.
    EXPECT_EQ(SliceLengths(), (std::vector<uint32_t>{10, 246}));
    ASSERT_EQ(plugin->handled.size(), 1u);
    EXPECT_EQ(plugin->handled[0].kind, "on");
}

TEST_F(AudioRoadTest, SilenceBufferFollowsTheProcessSetup) {
    Start(2, 2, 1024);
    EXPECT_EQ(plugin->SilenceFrames(), 1024u);
    plugin->setProcessing(false);
    plugin->setActive(false);
    ProcessSetup setup{kRealtime, kSample32, 2048, 96000.0};
    plugin->setupProcessing(setup);
    EXPECT_EQ(plugin->SilenceFrames(), 2048u);
    plugin->setActive(true);
    plugin->setProcessing(true);
}

TEST(AudioRoadConstruction, DefaultsBeforeTheHostSetsUp) {
    auto* plugin = new TLTest::RecordingPlugin();
    EXPECT_EQ(plugin->SilenceFrames(), 1024u);
    EXPECT_EQ(plugin->getTailSamples(), kInfiniteTail);
    EXPECT_EQ(plugin->Version(), 0x00020702u);
    ParamID id = 0;
    EXPECT_EQ(plugin->getMidiControllerAssignment(0, 0, 7, id), kResultFalse);  // map empty until initialize
    plugin->release();
}

} // namespace
