// The instance registry and MIDI learn: identity numbers, the response of mapped controllers,
// controller texts, the saved 'mmap' chunk, and the recent-message list.
#include "plugins/DC/QndlTidelockDC.h"
#include "runtime/queue/MessageQueueItem.h"
#include "runtime/registry/QndlInstanceTracker.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"
#include "runtime/state/LittleEndian.h"
#include "runtime/base/HiddenMidiParameters.h"
#include "support/BlockRunner.h"
#include "support/ScriptedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using TLTest::ScriptedPlugin;
using Mapping = QndlMIDIMapping;

// Plugins are reference counted, so these pointers give back their reference with release(). That
// is how b.reset() takes an instance out of the registry.
struct Releaser {
    void operator()(QndlTidelockBase* p) const { p->release(); }
};
using Plugin = std::unique_ptr<ScriptedPlugin, Releaser>;
using AnyPlugin = std::unique_ptr<QndlTidelockBase, Releaser>;

Plugin MakePlugin() { return Plugin(ScriptedPlugin::Make()); }
// static_cast does no run-time check, so the FUnknown pointer has to be the one of the
// IAudioProcessor base for this route down to be valid.
AnyPlugin MakeDC() {
    Steinberg::FUnknown* unknown = QndlTidelockDC::QndlTidelock::createInstance(nullptr);
    return AnyPlugin(static_cast<QndlTidelockBase*>(static_cast<Steinberg::Vst::IAudioProcessor*>(unknown)));
}

// The mapping table is static. Clearing it on both sides keeps pairs, and the plugin pointers in
// them, from leaking into the next test.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { QndlInstanceTracker::ClearAllMappings(); }
    void TearDown() override { QndlInstanceTracker::ClearAllMappings(); }
    TLTest::ScriptFolder folder;  // no scripts
};

// The channel travels apart from the status: a control change on channel 2, counted from 0, is
// status 0xB0 with channel 2.
QN::MessageQueueItem Midi(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2) {
    QN::MessageQueueItem item;
    item.type = QN::kMessageTypeMIDI;
    item.status = status;
    item.channel = channel;
    item.data1 = data1;
    item.data2 = data2;
    return item;
}

// Inserts a pair directly, with no learning step. Range and unit come from the target's own table
// entry, so the controller covers the whole parameter; tests that need another range use
// RestoreChunk.
void Map(QndlAuBase* source, int channel, int kind, int number, QndlAuBase* target, int parameter) {
    QN::CriticalSectionGuard guard(QndlInstanceTracker::ms_criticalSection);
    const QndlParamInfo& info = target->ParameterTable()[parameter];
    QndlInstanceTracker::ms_midiMappings.Insert({source, 0, channel, kind, number}, {target, 0, parameter},
                                               {info.min, info.max, info.unit});
}

void Send(QndlAuBase* source, uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2) {
    const QN::MessageQueueItem item = Midi(status, channel, data1, data2);
    QndlInstanceTracker::HandleMessageQueueItem(&item, source);
}

// Asking for a text also resolves restored pairs against the live plugins, so some tests call this
// and ignore the string.
std::string Text(QndlAuBase* plugin, int parameter) {
    QN::CriticalSectionGuard guard(QndlInstanceTracker::ms_criticalSection);
    return QndlInstanceTracker::ControllerAsString(plugin, parameter);
}

// Returns {luid, guid}. It is not a pure query: the first request for a plugin fixes its LUID, so
// the order of calls matters.
std::pair<uint32_t, uint32_t> UIDs(QndlAuBase* plugin) {
    uint32_t luid = 0, guid = 0;
    QN::CriticalSectionGuard guard(QndlInstanceTracker::ms_criticalSection);
    QndlInstanceTracker::GetUIDs(plugin, luid, guid);
    return {luid, guid};
}

// The 'mmap' chunk a state holds, as bytes, or none.
struct SavedState {
    // The reader parses this buffer and mmap comes from the reader, so blob must stay unchanged
    // while either is in use.
    std::vector<char> blob;
    ChunkyChunkReader reader;
    const ChunkyChunkReader::Entry* mmap = nullptr;
};

std::unique_ptr<SavedState> Save() {
    ChunkyChunkWriter writer;
    // This unrelated chunk keeps the state from being empty when the table is, so a missing 'mmap'
    // can be told from an unreadable state.
    writer.Append(ChunkId("othr"), std::string("x"));
    QndlInstanceTracker::SaveMIDIMappings(writer);
    uint32_t size = 0;
    char* bytes = writer.Finalise(size);
    auto state = std::make_unique<SavedState>();
    state->blob.assign(bytes, bytes + size);
    delete[] bytes;
    EXPECT_TRUE(state->reader.Read(state->blob.data(), static_cast<uint32_t>(state->blob.size())));
    state->mmap = state->reader.Find(ChunkId("mmap"));
    return state;
}

// Sends a hand-made payload through the real writer and reader. The bytes are freed only after the
// restore, because the reader works on them.
void RestoreChunk(const std::vector<char>& payload) {
    ChunkyChunkWriter writer;
    writer.Append(ChunkId("mmap"), payload.data(), static_cast<uint32_t>(payload.size()));
    uint32_t size = 0;
    char* bytes = writer.Finalise(size);
    ChunkyChunkReader reader;
    ASSERT_TRUE(reader.Read(bytes, size));
    QndlInstanceTracker::RestoreMIDIMappings(reader);
    delete[] bytes;
}

struct Record {
    uint32_t endpointGuid;
    int32_t parameter;
    uint32_t controllerGuid;
    int32_t channel, kind, number;
    float min, max;
    int8_t unit;
};

// The layout is a 4-byte version, then records of 32 bytes in version 1 and 36 otherwise, with the
// unit in byte 32 and zeros after it. For example, Chunk(2, {cc}, 20) gives 4 + 36 + 20 = 60
// bytes, whose tail is too short for a second record.
std::vector<char> Chunk(uint32_t version, const std::vector<Record>& records, size_t extraBytes = 0) {
    const size_t recordBytes = version == 1 ? 32 : 36;
    std::vector<char> bytes(4 + recordBytes * records.size() + extraBytes, 0);
    StoreLE32(bytes.data(), version);
    for (size_t i = 0; i < records.size(); ++i) {
        char* r = bytes.data() + 4 + i * recordBytes;
        const Record& x = records[i];
        StoreLE32(r, x.endpointGuid);
        StoreLE32(r + 4, static_cast<uint32_t>(x.parameter));
        StoreLE32(r + 8, x.controllerGuid);
        StoreLE32(r + 12, static_cast<uint32_t>(x.channel));
        StoreLE32(r + 16, static_cast<uint32_t>(x.kind));
        StoreLE32(r + 20, static_cast<uint32_t>(x.number));
        StoreLEFloat(r + 24, x.min);
        StoreLEFloat(r + 28, x.max);
        if (version != 1)
            r[32] = static_cast<char>(x.unit);
    }
    return bytes;
}

size_t MappingCount() {
    QN::CriticalSectionGuard guard(QndlInstanceTracker::ms_criticalSection);
    return QndlInstanceTracker::ms_midiMappings.MappingCount();
}

// Numbering starts at 1. Releasing b frees 2, and d fills that gap instead of moving on to 4.
TEST_F(Registry, GuidsAreTheSmallestFreeNumbers) {
    Plugin a = MakePlugin(), b = MakePlugin(), c = MakePlugin();
    EXPECT_EQ(UIDs(a.get()).second, 1u);
    EXPECT_EQ(UIDs(b.get()).second, 2u);
    EXPECT_EQ(UIDs(c.get()).second, 3u);
    b.reset();
    Plugin d = MakePlugin();
    EXPECT_EQ(UIDs(d.get()).second, 2u);
}

// A LUID is given at the first request, not at creation: second asks first and gets 1, while first
// gets 2. The DC type has its own count.
TEST_F(Registry, LuidsCountPerTypeInTheOrderOfAsking) {
    Plugin first = MakePlugin(), second = MakePlugin();
    AnyPlugin dc = MakeDC();
    EXPECT_EQ(UIDs(second.get()).first, 1u);
    EXPECT_EQ(UIDs(dc.get()).first, 1u);
    EXPECT_EQ(UIDs(first.get()).first, 2u);
    // Once given, a LUID stays.
    EXPECT_EQ(UIDs(second.get()).first, 1u);
    uint32_t luid = 77, guid = 77;
    ScriptedPlugin unregistered;
    QndlInstanceTracker::GetUIDs(&unregistered, luid, guid);
    EXPECT_EQ(luid, 77u);
    EXPECT_EQ(guid, 77u);
}

TEST_F(Registry, LockAnswersOnlyRegisteredPlugins) {
    Plugin a = MakePlugin();
    ScriptedPlugin unregistered;
    EXPECT_EQ(QndlInstanceTracker::Lock(&unregistered), nullptr);
    QndlAuBase* locked = QndlInstanceTracker::Lock(a.get());
    EXPECT_EQ(locked, a.get());
    QndlInstanceTracker::Unlock(locked);
}

struct RespondCase {
    int parameter;
    int value;
    float expected;
};

// The expected numbers follow two scalings. Parameters that start at 0 use value / 127: Mode gets
// 100 / 127 * 3 = 2.3622. Ranges centred on 0 use (value - 1) / 126, with 0 treated like 1, so
// that 64 hits the exact middle: 63 / 126 = 0.5 and Gain becomes -1 + 0.5 * 2 = 0. Semis gets -24
// + 99 / 126 * 48 = 13.714.
TEST_F(Registry, RespondScalesByRangeAndUnit) {
    const RespondCase cases[] = {
        {0, 64, 0.0f},   {0, 0, -1.0f}, {0, 1, -1.0f},   {0, 127, 1.0f},  // Gain -1..1
        {1, 127, 10.0f}, {1, 0, 0.0f},                                   // Level 0..10, Generic
        {2, 100, 2.0f},                                                  // Mode, Indexed 0..3: floor(2.3622)
        {3, 0, 0.0f},    {3, 1, 1.0f},                                   // Switch, Boolean
        {5, 100, 13.0f}, {5, 64, 0.0f},                                  // Semis -24..24: floor(13.714)
    };
    Plugin source = MakePlugin(), target = MakePlugin();
    for (const RespondCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "parameter " << c.parameter << " value " << c.value);
        QndlInstanceTracker::ClearAllMappings();
        // No case expects 0.5, so a missing response shows wherever the parameter can hold that
        // value.
        target->SetParameter(c.parameter, 0.5f);
        Map(source.get(), 0, Mapping::kControlChange, 7, target.get(), c.parameter);
        Send(source.get(), 0xB0, 0, 7, static_cast<uint8_t>(c.value));
        EXPECT_EQ(target->GetParameter(c.parameter), c.expected);
    }
}

// The misses carry 127, which would move the parameter to 10 if they matched. The hit at the end
// proves that the mapping was live.
TEST_F(Registry, OnlyTheMappedControllerResponds) {
    Plugin source = MakePlugin(), target = MakePlugin(), other = MakePlugin();
    Map(source.get(), 2, Mapping::kControlChange, 7, target.get(), 1);
    const struct {
        QndlAuBase* from;
        uint8_t status, channel, data1;
    } misses[] = {
        {other.get(), 0xB0, 2, 7},  // another instance's stream
        {source.get(), 0xB0, 3, 7}, // another channel
        {source.get(), 0xB0, 2, 8}, // another controller
        {source.get(), 0xA0, 2, 7}, // poly pressure of note 7
        {source.get(), 0x90, 2, 7}, // notes are never mapped
    };
    for (const auto& m : misses)
        Send(m.from, m.status, m.channel, m.data1, 127);
    EXPECT_EQ(target->GetParameter(1), 0.0f);
    Send(source.get(), 0xB0, 2, 7, 127);
    EXPECT_EQ(target->GetParameter(1), 10.0f);
}

// A parameter has one controller at a time: the second Map has the same target, so it replaces the
// pair with CC 7.
TEST_F(Registry, RelearningReplacesTheController) {
    Plugin source = MakePlugin(), target = MakePlugin();
    Map(source.get(), 0, Mapping::kControlChange, 7, target.get(), 1);
    Map(source.get(), 0, Mapping::kControlChange, 8, target.get(), 1);
    Send(source.get(), 0xB0, 0, 7, 127);
    EXPECT_EQ(target->GetParameter(1), 0.0f);
    Send(source.get(), 0xB0, 0, 8, 127);
    EXPECT_EQ(target->GetParameter(1), 10.0f);
    EXPECT_EQ(MappingCount(), 1u);
}

// One controller may drive several parameters. Parameter 3 is mapped before 1, so the expected
// order cannot come from sorting by index.
TEST_F(Registry, OneControllerMovesParametersInLearnOrder) {
    Plugin source = MakePlugin(), target = MakePlugin();
    Map(source.get(), 0, Mapping::kControlChange, 7, target.get(), 3);
    Map(source.get(), 0, Mapping::kControlChange, 7, target.get(), 1);
    target->setOrder.clear();
    Send(source.get(), 0xB0, 0, 7, 127);
    EXPECT_EQ(target->setOrder, (std::vector<int>{3, 1}));
}

// Channel pressure has a single data byte, so the value sits in data1 and the mapping's number is
// 0. Taking the value from data2 would give 0 instead of 10.
TEST_F(Registry, ChannelPressureUsesItsFirstDataByte) {
    Plugin source = MakePlugin(), target = MakePlugin();
    Map(source.get(), 9, Mapping::kChannelPressure, 0, target.get(), 1);
    Send(source.get(), 0xD0, 9, 127, 0);
    EXPECT_EQ(target->GetParameter(1), 10.0f);
}

// The text is type name, LUID, GUID in brackets, channel counted from 1, then the controller. dc
// was created third, hence (3). b shows LUID 1 although a is older, because nothing has asked for
// a's LUID yet.
TEST_F(Registry, ControllerTexts) {
    Plugin a = MakePlugin(), b = MakePlugin();
    AnyPlugin dc = MakeDC();
    Map(dc.get(), 0, Mapping::kControlChange, 7, a.get(), 0);
    Map(dc.get(), 9, Mapping::kChannelPressure, 0, a.get(), 1);
    Map(b.get(), 15, Mapping::kPolyPressure, 60, a.get(), 2);
    EXPECT_EQ(Text(a.get(), 0), "Tidelock DC 1 (3) Ch1 CC7");
    EXPECT_EQ(Text(a.get(), 1), "Tidelock DC 1 (3) Ch10 CP");
    EXPECT_EQ(Text(a.get(), 2), "Tidelock Script Test 1 (2) Ch16 PP60");
    EXPECT_EQ(Text(a.get(), 3), "");
    // A source that has left the registry keeps its mapping with an empty name.
    dc.reset();
    EXPECT_EQ(Text(a.get(), 0), " 0 (0) Ch1 CC7");
}

TEST_F(Registry, MappingsRoundTripThroughTheChunk) {
    Plugin a = MakePlugin(), b = MakePlugin();
    Map(a.get(), 0, Mapping::kControlChange, 7, b.get(), 2);
    Map(a.get(), 4, Mapping::kChannelPressure, 0, b.get(), 1);
    auto saved = Save();
    ASSERT_NE(saved->mmap, nullptr);
    ASSERT_EQ(saved->mmap->length, 4u + 2 * 36);
    EXPECT_EQ(LoadLE32(saved->mmap->data), 2u);

    // Without this clear, the responses below could come from the old pairs instead of the
    // restored ones.
    QndlInstanceTracker::ClearAllMappings();
    QndlInstanceTracker::RestoreMIDIMappings(saved->reader);
    Send(a.get(), 0xB0, 0, 7, 100);
    Send(a.get(), 0xD0, 4, 127, 0);
    EXPECT_EQ(b->GetParameter(2), 2.0f);
    EXPECT_EQ(b->GetParameter(1), 10.0f);
    auto again = Save();
    ASSERT_NE(again->mmap, nullptr);
    // The length is passed because the chunk holds zero bytes, at which a C string would end.
    EXPECT_EQ(std::string(again->mmap->data, again->mmap->length),
              std::string(saved->mmap->data, saved->mmap->length));
}

// A restore replaces the table and does not merge: a state without the chunk removes the pair that
// was just mapped.
TEST_F(Registry, EmptyTableWritesNoChunkAndMissingChunkEmptiesTable) {
    Plugin a = MakePlugin(), b = MakePlugin();
    auto empty = Save();
    EXPECT_EQ(empty->mmap, nullptr);
    Map(a.get(), 0, Mapping::kControlChange, 7, b.get(), 1);
    QndlInstanceTracker::RestoreMIDIMappings(empty->reader);
    EXPECT_EQ(MappingCount(), 0u);
}

// Version 1 splits 64 bytes into two 32-byte records, a tail shorter than one record is ignored,
// and versions 0 and 3 yield nothing.
TEST_F(Registry, ChunkVersions) {
    Plugin a = MakePlugin(), b = MakePlugin();  // GUIDs 1 and 2
    const Record cc{2, 1, 1, 0, 0, 7, 0, 10, 0};
    const Record cp{2, 2, 1, 3, 3, 0, 0, 3, 1};
    const struct {
        const char* what;
        std::vector<char> payload;
        size_t mappings;
    } cases[] = {
        {"version 1, 4 + 64 bytes", Chunk(1, {cc, cp}), 2},
        {"version 2 with a short tail", Chunk(2, {cc}, 20), 1},
        {"version 3", Chunk(3, {cc, cp}), 0},
        {"version 0", Chunk(0, {cc}), 0},
        {"only a version", Chunk(2, {}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This pair is in none of the payloads, so the counts also show that a restore drops old
        // pairs even when it refuses the version.
        Map(a.get(), 0, Mapping::kControlChange, 9, b.get(), 0);
        RestoreChunk(c.payload);
        Text(b.get(), 0);  // resolves
        EXPECT_EQ(MappingCount(), c.mappings);
    }
    // Version-1 records come back with unit 0 (Generic): the saved unit byte says so.
    RestoreChunk(Chunk(1, {cp}));
    auto saved = Save();
    ASSERT_NE(saved->mmap, nullptr);
    ASSERT_EQ(saved->mmap->length, 4u + 36);
    EXPECT_EQ(saved->mmap->data[4 + 32], 0);
}

// Each bad record differs from the valid one in a single field, so a failing case points at the
// check for that field.
TEST_F(Registry, RestoredPairsAreCheckedWhenTheyResolve) {
    Plugin a = MakePlugin(), b = MakePlugin();  // GUIDs 1 and 2
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        Record record;
        size_t mappings;
    } cases[] = {
        {"valid", {2, 1, 1, 0, 0, 7, 0, 10, 0}, 1},
        {"parameter beyond the table", {2, TLTest::kScriptedParameterCount, 1, 0, 0, 7, 0, 10, 0}, 0},
        {"negative parameter", {2, -1, 1, 0, 0, 7, 0, 10, 0}, 0},
        {"NaN minimum", {2, 1, 1, 0, 0, 7, nan, 10, 0}, 0},
        {"infinite maximum", {2, 1, 1, 0, 0, 7, 0, inf, 0}, 0},
        {"unknown endpoint GUID", {9, 1, 1, 0, 0, 7, 0, 10, 0}, 0},
        {"unknown controller GUID", {2, 1, 9, 0, 0, 7, 0, 10, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RestoreChunk(Chunk(2, {c.record}));
        Send(a.get(), 0xB0, 0, 7, 64);  // resolves, then responds
        EXPECT_EQ(MappingCount(), c.mappings);
    }
}

// The stored range alone would send 127 to 1000 and 0 to -100, but the parameter stops at its own
// limits. Going up first makes the move back to 0 visible.
TEST_F(Registry, RespondKeepsValuesInsideTheTable) {
    Plugin a = MakePlugin(), b = MakePlugin();
    // A stored range wider than the parameter's own (a file made by another version).
    RestoreChunk(Chunk(2, {{2, 1, 1, 0, 0, 7, -100, 1000, 0}}));
    Send(a.get(), 0xB0, 0, 7, 127);
    EXPECT_EQ(b->GetParameter(1), 10.0f);
    Send(a.get(), 0xB0, 0, 7, 0);
    EXPECT_EQ(b->GetParameter(1), 0.0f);
}

// Resolving happens once. b later takes the GUID that the record names, but the pair is gone and
// must not attach itself to a newcomer.
TEST_F(Registry, UnresolvedPairsAreDroppedForGood) {
    Plugin a = MakePlugin();  // GUID 1
    RestoreChunk(Chunk(2, {{2, 1, 1, 0, 0, 7, 0, 10, 0}}));
    Text(a.get(), 0);  // resolves while GUID 2 is not live
    Plugin b = MakePlugin();  // GUID 2 now
    Send(a.get(), 0xB0, 0, 7, 127);
    EXPECT_EQ(b->GetParameter(1), 0.0f);
    EXPECT_EQ(MappingCount(), 0u);
}

TEST_F(Registry, RecentMessagesAreCopiesThatOutliveTheirSender) {
    // The list is static and may already hold messages, so the test compares positions relative to
    // this one.
    const int before = QndlInstanceTracker::RecentMessageListLast();
    uint32_t guid = 0;
    {
        Plugin a = MakePlugin();
        guid = UIDs(a.get()).second;
        Send(a.get(), 0xB0, 3, 7, 99);
        // Of the six messages sent, only the control change is recorded. Notes, program change,
        // pitch bend and SysEx leave the index alone, so it moves by one and wraps at
        // kRecentMessages.
        for (uint8_t status : {0x90, 0x80, 0xC0, 0xE0})
            Send(a.get(), status, 0, 1, 2);
        QN::MessageQueueItem sysEx;
        sysEx.type = QN::kMessageTypeSysEx;
        QndlInstanceTracker::HandleMessageQueueItem(&sysEx, a.get());
    }
    const int last = QndlInstanceTracker::RecentMessageListLast();
    EXPECT_EQ(last, (before + 1) % QndlInstanceTracker::kRecentMessages);
    const QndlInstanceTracker::RecentMessage m = QndlInstanceTracker::GetRecentMessage(last);
    EXPECT_EQ(m.status, 0xB0);
    EXPECT_EQ(m.channel, 3);
    EXPECT_EQ(m.data1, 7);
    EXPECT_EQ(m.data2, 99);
    EXPECT_EQ(m.guid, guid);
}

// Instances are addressed by the value of their OSC index parameter, so a and b both answer to 3.
// Reading an index that no instance has gives 0 or false.
TEST_F(Registry, OSCIndexAccessReachesEveryInstanceWithThatIndex) {
    Plugin a = MakePlugin(), b = MakePlugin(), c = MakePlugin();
    a->SetParameter(TLTest::kScriptedOSCPortOffset, 3);
    b->SetParameter(TLTest::kScriptedOSCPortOffset, 3);
    QndlInstanceTracker::SetParameterOnAllByOSCIndex(3, 1, 7.0f);
    QndlInstanceTracker::SetParameterOnAllByOSCIndex(3, 99, 7.0f);  // no such parameter: untouched
    EXPECT_EQ(a->GetParameter(1), 7.0f);
    EXPECT_EQ(b->GetParameter(1), 7.0f);
    EXPECT_EQ(c->GetParameter(1), 0.0f);
    EXPECT_EQ(QndlInstanceTracker::GetParameterFromAllByOSCIndex(3, 1), 7.0f);
    EXPECT_EQ(QndlInstanceTracker::GetParameterFromAllByOSCIndex(42, 1), 0.0f);
    QndlInstanceTracker::SetGUIBoolValueOnAllByOSCIndex(3, 5, 1);
    EXPECT_EQ(b->Gui().guiBoolValues[5], 1);
    EXPECT_EQ(c->Gui().guiBoolValues[5], 0);
    EXPECT_TRUE(QndlInstanceTracker::GetGUIBoolValueFromAllByOSCIndex(3, 5));
    EXPECT_FALSE(QndlInstanceTracker::GetGUIBoolValueFromAllByOSCIndex(42, 5));
}

TEST(RegistryText, CopyStrippingSpaces) {
    char out[32];
    QndlInstanceTracker::CopyStrippingSpaces(out, " Output  Positive L ");
    EXPECT_STREQ(out, "OutputPositiveL");
}

} // namespace

namespace {

// A controller learnt on one DC instance moves a parameter of another, through both audio roads.
TEST(RegistryAudioRoad, LearntControllerOfOneDCMovesAnother) {
    TLTest::ScriptFolder folder;
    // This test does not use the Registry fixture, so it clears the shared table itself, before
    // and after.
    QndlInstanceTracker::ClearAllMappings();
    auto make = [] {
        Steinberg::FUnknown* unknown = QndlTidelockDC::QndlTidelock::createInstance(nullptr);
        return static_cast<QndlTidelockBase*>(static_cast<Steinberg::Vst::IAudioProcessor*>(unknown));
    };
    QndlTidelockBase* source = make();
    QndlTidelockBase* target = make();
    TLTest::BlockRunner sourceRunner(source), targetRunner(target);
    Map(source, 0, QndlMIDIMapping::kControlChange, 7, target, QndlTidelockDC::kOutputPositiveL);

    targetRunner.Run(64);
    EXPECT_EQ(targetRunner.outBuffers[0][63], 0.0f);
    // The controller arrives as a parameter change at sample 10, with normalised 1.0 as its full
    // value. The source's block alone moves the target's parameter, and the target's next block
    // carries 1.0 from its first sample.
    sourceRunner.changes.addPoint(kFirstCCParameterID + 7, 10, 1.0);
    sourceRunner.Run(64);
    EXPECT_EQ(target->GetParameter(QndlTidelockDC::kOutputPositiveL), 1.0f);
    targetRunner.Run(64);
    for (float sample : targetRunner.outBuffers[0])
        EXPECT_EQ(sample, 1.0f);
    QndlInstanceTracker::ClearAllMappings();
}

} // namespace
