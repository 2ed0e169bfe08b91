// The Learner: its state with the suite's MIDI mappings, a mapped controller moving another
// instance's parameter, parameter broadcasts in the three address styles, the clipboard copy and
// the confirmation before every mapping is removed.
#include "platform/Alerts.h"
#include "platform/Clipboard.h"
#include "plugins/DC/QndlTidelockDC.h"
#include "plugins/Learner/ParameterAddress.h"
#include "plugins/Learner/QndlTidelockLearner.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/registry/QndlInstanceTracker.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"
#include "runtime/state/LittleEndian.h"
#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"
#include "support/OscBytes.h"
#include "support/OscClient.h"
#include "support/PluginState.h"
#include "support/ScriptedPlugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace QndlTidelockLearner;

namespace {

// Plug-ins are reference counted, so the smart pointer must give up its reference and not delete
// the object.
struct Releaser {
    void operator()(QndlTidelockBase* p) const { p->release(); }
};
using Plugin = std::unique_ptr<QndlTidelockBase, Releaser>;

// Registered instances, as the factory makes them.
template <class T>
Plugin Make() {
    // The new instance arrives with one reference, which the returned Plugin takes over. As the
    // casts are unchecked, createInstance must return the FUnknown of the IAudioProcessor base.
    Steinberg::FUnknown* unknown = T::createInstance(nullptr);
    return Plugin(static_cast<QndlTidelockBase*>(static_cast<Steinberg::Vst::IAudioProcessor*>(unknown)));
}

// Returns the local number first and the global number second. The registry lock is held around
// GetUIDs and is dropped on return, so callers must not expect it to be held afterwards.
std::pair<uint32_t, uint32_t> UIDs(QndlAuBase* plugin) {
    uint32_t luid = 0, guid = 0;
    QN::CriticalSectionGuard guard(QndlInstanceTracker::ms_criticalSection);
    QndlInstanceTracker::GetUIDs(plugin, luid, guid);
    return {luid, guid};
}

// One 'mmap' record of version 2: a control change on channel 0 of the source instance driving a
// parameter of the target, over the range min..max (unit Generic).
std::vector<char> MappingChunk(uint32_t targetGuid, int32_t parameter, uint32_t sourceGuid, int32_t controller,
                               float min, float max) {
    // Four bytes of version, then one record of 36 bytes. The fields below fill offsets 0 to 31 of
    // the record; the last four bytes keep the zero from this fill.
    std::vector<char> bytes(4 + 36, 0);
    StoreLE32(bytes.data(), 2);
    char* r = bytes.data() + 4;
    StoreLE32(r, targetGuid);
    StoreLE32(r + 4, static_cast<uint32_t>(parameter));
    StoreLE32(r + 8, sourceGuid);
    StoreLE32(r + 12, 0);
    StoreLE32(r + 16, 0);
    StoreLE32(r + 20, static_cast<uint32_t>(controller));
    StoreLEFloat(r + 24, min);
    StoreLEFloat(r + 28, max);
    return bytes;
}

// Builds a Learner state by hand, so a test can restore a mapping without going through MIDI
// learn.
std::vector<char> LearnerState(const std::vector<char>& mmap) {
    ChunkyChunkWriter writer;
    const double parm[2] = {0.0, 0.0};
    writer.Append(ChunkId("parm"), parm, 2);
    writer.Append(ChunkId("mmap"), mmap.data(), static_cast<uint32_t>(mmap.size()));
    uint32_t size = 0;
    // Finalise sets size and hands over an array that must be freed with delete[]. The bytes are
    // copied into the vector before that happens.
    const std::unique_ptr<char[]> blob(writer.Finalise(size));
    return std::vector<char>(blob.get(), blob.get() + size);
}

// Returns marker words in place of failing, so a mismatch shows in the test output whether the
// blob was unreadable or the chunk absent.
std::string ChunkOf(const std::vector<char>& blob, uint32_t id) {
    ChunkyChunkReader reader;
    if (!reader.Read(blob.data(), static_cast<uint32_t>(blob.size())))
        return "unreadable";
    const ChunkyChunkReader::Entry* entry = reader.Find(id);
    // Built from pointer and length because chunk data holds NUL bytes, at which a plain C string
    // would end.
    return entry ? std::string(entry->data, entry->length) : "none";
}

// True means that the property write was accepted, not that it had an effect: clearing the
// mappings returns success even when the user answers No.
bool WriteByte(QndlAuBase* plugin, uint32_t id, uint8_t value) {
    return AudioUnitSetProperty(plugin, id, 0, 0, &value, 1) == kAudioNoError;
}

class LearnerTest : public ::testing::Test {
protected:
    // Mappings belong to the registry and not to a Learner instance, so they would otherwise carry
    // over from one test to the next.
    void SetUp() override { QndlInstanceTracker::ClearAllMappings(); }
    void TearDown() override {
        QndlInstanceTracker::ClearAllMappings();
        // Removes a presenter that a test installed, so that it cannot answer questions in later
        // tests.
        QN::SetAlertPresenter(nullptr);
    }
    TLTest::ScriptFolder folder; // no user scripts
};

TEST_F(LearnerTest, FreshStateHoldsTheDestinationOnly) {
    const Plugin learner = Make<QndlTidelock>();
    const std::vector<char> blob = TLTest::SaveBlob(learner.get());
    // Header 12; 'parm' 8 + 2 x 8; 'ipep' 8 + "127.0.0.1:7000" and NUL padded to 16.
    EXPECT_EQ(blob.size(), 60u);
    // The text has 14 characters, so a NUL and one padding byte make 16. The explicit length keeps
    // both zeros in the expected string.
    EXPECT_EQ(ChunkOf(blob, ChunkId("ipep")), std::string("127.0.0.1:7000\0\0", 16));
    EXPECT_EQ(ChunkOf(blob, ChunkId("mmap")), "none");
}

TEST_F(LearnerTest, RestoredMappingMovesAnotherInstancesParameterAndIsSavedAgain) {
    const Plugin source = Make<QndlTidelockDC::QndlTidelock>();
    const Plugin target = Make<QndlTidelockDC::QndlTidelock>();
    const Plugin learner = Make<QndlTidelock>();
    // The record refers to instances by global number, so source and target must exist before it
    // can be built.
    const std::vector<char> mmap = MappingChunk(UIDs(target.get()).second, QndlTidelockDC::kOutputSymmetricL,
                                                UIDs(source.get()).second, 7, -1.0f, 1.0f);
    ASSERT_EQ(TLTest::LoadBlob(learner.get(), LearnerState(mmap)), Steinberg::kResultOk);
    // Byte for byte: saving must reproduce the version, the field order and the untouched last
    // four bytes.
    EXPECT_EQ(ChunkOf(TLTest::SaveBlob(learner.get()), ChunkId("mmap")), std::string(mmap.begin(), mmap.end()));

    // Controller 7 on the source's MIDI stream, as a host sends it (hidden parameter 10002 + 7).
    source->addRef();
    TLTest::BlockRunner runner(source.get());
    struct Case {
        double normalized; // the host's controller value / 127
        float expected;    // from the mapping's rule for a symmetric range
    };
    // The expected values fit (value - 64) / 63: 127 gives 1, 64 gives exactly 0 and 1 gives -1.
    // The centre is therefore controller value 64, not 63.5.
    const Case cases[] = {{127.0 / 127.0, 1.0f}, {64.0 / 127.0, 0.0f}, {1.0 / 127.0, -1.0f}};
    for (const Case& c : cases) {
        runner.changes.addPoint(10002 + 7, 0, c.normalized);
        runner.Run(64);
        // Only the source is processed, so the target's value must already have changed by the
        // time the source's block returns.
        EXPECT_FLOAT_EQ(target->GetParameter(QndlTidelockDC::kOutputSymmetricL), c.expected) << c.normalized;
        // The source has the same parameter but is not the mapping's target, so it must stay
        // untouched.
        EXPECT_EQ(source->GetParameter(QndlTidelockDC::kOutputSymmetricL), 0.0f);
    }
}

TEST_F(LearnerTest, RemoveAllMappingsAsksFirstAndHeadlessAnswersNo) {
    const Plugin source = Make<QndlTidelockDC::QndlTidelock>();
    const Plugin learner = Make<QndlTidelock>();
    const uint32_t guid = UIDs(source.get()).second;
    // One instance serves as both source and target, since this test only needs some mapping to
    // exist.
    ASSERT_EQ(TLTest::LoadBlob(learner.get(), LearnerState(MappingChunk(guid, 0, guid, 1, 0.0f, 1.0f))),
              Steinberg::kResultOk);
    // Capture must start before the write, because the question is printed while the property is
    // being set.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(WriteByte(learner.get(), kClearAllMappingsProperty, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Remove All Mappings: This will completely remove all currently "
                                                      "set up MIDI mappings.\nAre you sure?\n");
    // The fixture installs no presenter, so the question is answered with No and the mapping must
    // survive.
    EXPECT_NE(ChunkOf(TLTest::SaveBlob(learner.get()), ChunkId("mmap")), "none") << "No leaves every mapping";

    // Stands in for a user who answers Yes; the same write must now remove the mapping.
    QN::SetAlertPresenter([](QN::AlertKind, const char*, const char*) { return true; });
    ASSERT_TRUE(WriteByte(learner.get(), kClearAllMappingsProperty, 1));
    EXPECT_EQ(ChunkOf(TLTest::SaveBlob(learner.get()), ChunkId("mmap")), "none");
}

TEST_F(LearnerTest, LearnSwitchAndUIDsProperty) {
    const Plugin learner = Make<QndlTidelock>();
    // Starts at neither 0 nor 1, so reading 1 below shows that the getter really wrote the value.
    uint8_t value = 7;
    uint32_t size = 1;
    ASSERT_EQ(AudioUnitGetProperty(learner.get(), kNeedToSaveUIDsProperty, 0, 0, &value, &size), kAudioNoError);
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(WriteByte(learner.get(), kMIDILearnProperty, 1));
    // The switch is set through one Learner but read back from the registry, which shows that it
    // applies to the whole process. It is switched off again before the test ends.
    EXPECT_TRUE(QndlInstanceTracker::MIDILearnActive());
    ASSERT_EQ(AudioUnitGetProperty(learner.get(), kMIDILearnProperty, 0, 0, &value, &size), kAudioNoError);
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(WriteByte(learner.get(), kMIDILearnProperty, 0));
    EXPECT_FALSE(QndlInstanceTracker::MIDILearnActive());
}

TEST_F(LearnerTest, BroadcastsParameterChangesInTheChosenStyle) {
    TLTest::OscClient listener;
    const Plugin learner = Make<QndlTidelock>();
    const Plugin dc = Make<QndlTidelockDC::QndlTidelock>();
    // The listener comes first because its port is part of the destination.
    const std::string endpoint = "127.0.0.1:" + std::to_string(listener.Port());
    // The size includes the terminating NUL, hence the + 1.
    ASSERT_EQ(AudioUnitSetProperty(learner.get(), kOSCEndpointProperty, 0, 0, endpoint.c_str(),
                                   static_cast<uint32_t>(endpoint.size() + 1)),
              kAudioNoError);
    const auto [luid, guid] = UIDs(dc.get());
    const std::string number = std::to_string(luid);

    dc->SetParameter(QndlTidelockDC::kOutputPositiveL, 0.5f);
    EXPECT_FALSE(listener.Receive(200)) << "Send OSC starts Off";

    struct Case {
        int mode;
        int parameter;
        float value;
        std::string address;
    };
    // Short uses the global number and the index. Compact uses the plug-in code, the local number
    // and the index. Long replaces the index with the parameter's name, so index 5 becomes
    // OutputPositiveR.
    const Case cases[] = {
        {kSendShort, 5, 0.75f, "/qndl/" + std::to_string(guid) + "/5"},
        {kSendCompact, 5, 0.25f, "/qndl/TLDC/" + number + "/5"},
        {kSendLong, 5, 0.5f, "/qndl/TLDC/" + number + "/OutputPositiveR"},
        {kSendLong, QndlTidelockDC::kSmoothingR, 100.0f, "/qndl/TLDC/" + number + "/SmoothingR"},
    };
    for (const Case& c : cases) {
        // Choosing the style is itself a parameter change and is broadcast too, so the listener is
        // drained before the change under test. Otherwise Receive would return the Learner's
        // message first.
        learner->SetParameter(kSendOSC, static_cast<float>(c.mode));
        while (listener.Receive(100)) {
        } // the Learner's own change
        dc->SetParameter(c.parameter, c.value);
        // Compares the whole packet: a bundle with one message that carries one float, the plain
        // value as it was set.
        EXPECT_EQ(listener.Receive(), TLTest::Bundle({TLTest::Msg(c.address).F(c.value).Bytes()})) << c.address;
    }

    // An index beyond the plug-in's parameters: the long address has no parameter part.
    learner->SetParameter(kSendOSC, static_cast<float>(kSendLong));
    while (listener.Receive(100)) {
    }
    // Goes to the registry directly, with an index that the plug-in does not have. The expected
    // address ends after the local number, without a trailing slash.
    QndlInstanceTracker::NotifySetParam(dc.get(), 40, 1.0f);
    EXPECT_EQ(listener.Receive(), TLTest::Bundle({TLTest::Msg("/qndl/TLDC/" + number).F(1.0f).Bytes()}));
}

TEST_F(LearnerTest, BroadcastFromAnAudioThreadAllocatesNothing) {
    TLTest::OscClient listener;
    const Plugin learner = Make<QndlTidelock>();
    const std::string endpoint = "127.0.0.1:" + std::to_string(listener.Port());
    ASSERT_EQ(AudioUnitSetProperty(learner.get(), kOSCEndpointProperty, 0, 0, endpoint.c_str(),
                                   static_cast<uint32_t>(endpoint.size() + 1)),
              kAudioNoError);
    learner->SetParameter(kSendOSC, static_cast<float>(kSendLong));
    // Drains the Learner's own change, so the next packet received is the one sent from the
    // measured section.
    while (listener.Receive(100)) {
    }
    // A new instance, so its local number is first given here. The host's automation reaches
    // setParamNormalized on the audio thread.
    const Plugin numbered = Make<QndlTidelockDC::QndlTidelock>();
    // Called for its side effect: an instance of this plug-in has been numbered before the count
    // starts. The test does not ask for dc's numbers until afterwards, so that its first numbering
    // falls inside the counted section.
    UIDs(numbered.get());
    const Plugin dc = Make<QndlTidelockDC::QndlTidelock>();
    long allocations = 0;
    {
        // The scope holds only the call under test. The count is copied out before the assertions
        // and string building, which may allocate themselves.
        TLTest::AllocationCounter counter;
        // Normalized 1.0 is the top of the range, which for MultiplierL is the plain value 2.0
        // expected in the packet below.
        dc->setParamNormalized(QndlTidelockDC::kMultiplierL, 1.0);
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0);
    const std::string address = "/qndl/TLDC/" + std::to_string(UIDs(dc.get()).first) + "/MultiplierL";
    // Shows that a packet was really sent; without this check, a broadcast that did nothing would
    // also count zero allocations.
    EXPECT_EQ(listener.Receive(), TLTest::Bundle({TLTest::Msg(address).F(2.0f).Bytes()}));
}

TEST_F(LearnerTest, ClipboardTakesAtMostOneHundredUnits) {
    struct Case {
        std::string text;
        std::u16string expected;
    };
    const std::u16string hundred(100, u'a');
    // The limit counts UTF-16 units, not bytes: 99 letters plus the accented one make 100, so "bc"
    // is cut. The clef needs two units and would reach 101, so only the 99 letters remain. "bc" is
    // a separate literal because b and c are hex digits and would be read as part of the escape
    // before them.
    const Case cases[] = {
        {"/qndl/TLDC/1/OutputPositiveL", u"/qndl/TLDC/1/OutputPositiveL"},
        {std::string(300, 'a'), hundred},
        // Two bytes in UTF-8, one unit in UTF-16.
        {std::string(99, 'a') + "\xC3\xA9" + "bc", std::u16string(99, u'a') + u"\u00E9"},
        // A pair of units that would be split at the limit is left out whole.
        {std::string(99, 'a') + "\xF0\x9D\x84\x9E", std::u16string(99, u'a')},
        {"bad \xFF byte", u"bad \uFFFD byte"},
    };
    for (const Case& c : cases) {
        // A static call, so no Learner has to exist for it.
        QndlTidelock::CopyToClipboard(c.text.c_str());
        EXPECT_EQ(QN::ClipboardText(), c.expected) << c.text;
    }
    // With no last touched parameter the copy properties copy nothing.
    const Plugin learner = Make<QndlTidelock>();
    // A known text goes in first, so that a copy of nothing can be told from a copy of an empty
    // string.
    QndlTidelock::CopyToClipboard("kept");
    // Each write must still succeed although there is nothing to copy.
    for (uint32_t id : {kCopyLongOSCPathProperty, kCopyCompactOSCPathProperty, kCopyShortOSCPathProperty})
        ASSERT_TRUE(WriteByte(learner.get(), id, 1));
    EXPECT_EQ(QN::ClipboardText(), u"kept");
}

// The editor's last touched parameter is what the copy properties put on the clipboard, each in
// its own style; once that instance has gone, nothing is copied.
TEST_F(LearnerTest, CopyPropertiesCopyTheLastTouchedParametersAddress) {
    const Plugin learner = Make<QndlTidelock>();
    Plugin dc = Make<QndlTidelockDC::QndlTidelock>();
    const auto [luid, guid] = UIDs(dc.get());
    // Sets the registry's record directly, in place of a user touching a control in the editor.
    QndlInstanceTracker::SetLastTouchedParameter(dc.get(), QndlTidelockDC::kSmoothingR);
    const std::string number = std::to_string(luid);
    const std::string index = std::to_string(QndlTidelockDC::kSmoothingR);
    struct Case {
        uint32_t property;
        std::string address;
    };
    const Case cases[] = {
        {kCopyLongOSCPathProperty, "/qndl/TLDC/" + number + "/SmoothingR"},
        {kCopyCompactOSCPathProperty, "/qndl/TLDC/" + number + "/" + index},
        {kCopyShortOSCPathProperty, "/qndl/" + std::to_string(guid) + "/" + index},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteByte(learner.get(), c.property, 1));
        // Widening char by char is enough here because these addresses are plain ASCII.
        EXPECT_EQ(QN::ClipboardText(), std::u16string(c.address.begin(), c.address.end())) << c.address;
    }
    // Gives up the only reference, so the instance is destroyed while it is still the last one
    // touched. The registry must not go on using its pointer.
    dc.reset();
    // Replaces the address left by the loop, so any later copy would show.
    QndlTidelock::CopyToClipboard("kept");
    ASSERT_TRUE(WriteByte(learner.get(), kCopyLongOSCPathProperty, 1));
    EXPECT_EQ(QN::ClipboardText(), u"kept");
}

} // namespace
