// The property channel: value strings, the base properties, buffer sizes and the listener list,
// also under concurrent registration and notification.
#include "plugins/DC/QndlTidelockDC.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "support/AllocationCounter.h"
#include "support/RecordingPlugin.h"

#include "host/HostContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace {

// A plug-in with a chosen display name and a continuous "OSC Port Offset".
const QndlParamInfo kNamedTable[] = {
    {"Level", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"OSC Port Offset", kAudioUnitParameterUnit_Generic, -10, 10, 0},
};

// Serves the OSC tests with a freely chosen display name and kNamedTable's two parameters. The
// string passed in is kept as a bare pointer, so it must outlive the plug-in; the tests pass
// literals.
class NamedPlugin : public QndlTidelockBase {
public:
    explicit NamedPlugin(const char* displayName)
    : QndlTidelockBase(2, 2, false, 1, 0, nullptr, 2, kNamedTable, -1), m_displayName(displayName) {
        // Runs in the constructor body, after m_displayName is set and with this class's overrides
        // already in effect, so anything initialize() asks through them gets the final answers.
        initialize();
    }
    using QndlTidelockBase::initialize;
    uint32_t GetParameterInfoFlags(uint32_t) const override { return 0; }
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue&) override { return false; }
    const char* GetSecondaryAppSupportName() const override { return m_displayName; }
    const char* GetSecondaryGuiFilename() const override { return "gui_named.lua"; }

private:
    const char* m_displayName;
};

// Releases a plug-in at the end of a test.
template <class Plugin>
struct Owned {
    explicit Owned(Plugin* p) : plugin(p) {}
    // Gives back the reference through release() instead of deleting the object. An Owned must not
    // be copied, as each copy would release the same plug-in again.
    ~Owned() { plugin->release(); }
    Plugin* operator->() const { return plugin; }
    Plugin* plugin;
};

struct Call {
    void* userData;
    QndlAuBase* plugin;
    uint32_t id, scope, element;
};
// Global because a listener is a plain function. It takes no lock, so tests that notify from
// several threads count in g_concurrentCalls instead.
std::vector<Call> g_calls;  // test thread only

void Record(void* userData, QndlAuBase* plugin, uint32_t id, uint32_t scope, uint32_t element) {
    g_calls.push_back({userData, plugin, id, scope, element});
}
// Does the same as Record but has its own address. Removal goes by procedure, so telling two
// registrations apart takes two functions, not two user data pointers.
void RecordOther(void* userData, QndlAuBase* plugin, uint32_t id, uint32_t scope, uint32_t element) {
    Record(userData, plugin, id, scope, element);
}

// Reads a property whose value is itself a pointer: the buffer is the pointer variable and the
// size is that of a pointer. A failed read does not stop the test here, so callers check for null
// before comparing text.
const char* CString(QndlAuBase* plugin, uint32_t id) {
    const char* text = nullptr;
    uint32_t size = sizeof(text);
    EXPECT_EQ(AudioUnitGetProperty(plugin, id, 0, 0, &text, &size), kAudioNoError) << id;
    return text;
}

const uint8_t kOne = 1;

// GoogleTest builds a new fixture for each test, so every test starts with its own plug-in and no
// listeners left from another one.
class PropertiesTest : public ::testing::Test {
protected:
    // The call record outlives the fixture, so it is emptied here; otherwise the counts of one
    // test would include calls from the test before.
    void SetUp() override { g_calls.clear(); }
    Owned<TLTest::RecordingPlugin> plugin{new TLTest::RecordingPlugin()};
};

TEST_F(PropertiesTest, ValueStringsComeFromThePlugin) {
    const QN::ValueStrings* strings = nullptr;
    uint32_t size = sizeof(strings);
    // The element argument selects the parameter, here parameter 4, which has three value names.
    ASSERT_EQ(AudioUnitGetProperty(plugin.plugin, kParameterValueStringsProperty, 0, 4, &strings, &size), 0);
    ASSERT_NE(strings, nullptr);
    ASSERT_EQ(strings->count, 3u);
    EXPECT_STREQ(strings->names[1], "Square");
    // The size is that of the pointer handed out, 8 bytes on a 64-bit build, not that of the names
    // it leads to.
    EXPECT_EQ(size, 8u);

    // A parameter without strings: status 0 and the caller's pointer as it was.
    const QN::ValueStrings sentinel{nullptr, 99};
    // A recognizable address tells "nothing written" apart from "null written", which a null start
    // value could not do.
    strings = &sentinel;
    EXPECT_EQ(AudioUnitGetProperty(plugin.plugin, kParameterValueStringsProperty, 0, 2, &strings, &size), 0);
    EXPECT_EQ(strings, &sentinel);

    uint32_t infoSize = 0;
    // Starts at 1 so that the 0 expected below has to be written by the call.
    uint8_t writable = 1;
    EXPECT_EQ(AudioUnitGetPropertyInfo(plugin.plugin, kParameterValueStringsProperty, 0, 2, &infoSize, &writable), 0);
    EXPECT_EQ(infoSize, 8u);
    EXPECT_EQ(writable, 0);
}

TEST_F(PropertiesTest, PropertyInfoOfTheBaseProperties) {
    struct Case {
        uint32_t id, scope;
        OSStatus status;
        uint32_t size;
        uint8_t writable;
    };
    // Columns are id, scope, status, size and writable. The 24 bytes of id 33 are a 4-byte id, 4
    // bytes of padding and two 8-byte pointers. Scope counts as well as id: 64008 is answered in
    // scope 0 but gives -10879 in scope 1, the same status as an id that is not served.
    const Case cases[] = {
        {33, 0, 0, 24, 0},        {64001, 0, 0, 8, 0},      {64002, 0, 0, 8, 0},      {64003, 0, 0, 8, 0},
        {64004, 0, 0, 8, 0},      {64005, 0, 0, 8, 0},      {64006, 0, 0, 8, 0},      {64007, 0, 0, 4, 0},
        {64008, 0, 0, 1, 1},      {64009, 0, 0, 4, 0},      {64010, 0, 0, 8, 0},      {64011, 0, 0, 8, 0},
        {64013, 0, 0, 1, 0},      {64140, 0, 0, 1, 0},      {64012, 0, -10879, 0, 0}, {64014, 0, -10879, 0, 0},
        {64008, 1, -10879, 0, 0}, {12345, 0, -10879, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t size = 0;
        uint8_t writable = 0;
        EXPECT_EQ(AudioUnitGetPropertyInfo(plugin.plugin, c.id, c.scope, 0, &size, &writable), c.status) << c.id;
        // Size and writable flag are compared only on success; this test sets no rule for what a
        // failed query leaves in them.
        if (c.status == 0) {
            EXPECT_EQ(size, c.size) << c.id;
            EXPECT_EQ(writable, c.writable) << c.id;
        }
    }
}

TEST_F(PropertiesTest, ReadsOfTheBaseProperties) {
    const char* primary = CString(plugin.plugin, kPrimaryAppSupportNameProperty);
    ASSERT_NE(primary, nullptr);
    EXPECT_STREQ(primary, "Tidelock");
    const char* secondary = CString(plugin.plugin, kSecondaryAppSupportNameProperty);
    ASSERT_NE(secondary, nullptr);
    EXPECT_STREQ(secondary, "Tidelock Recording Test");
    const char* gui = CString(plugin.plugin, kGuiFilenameProperty);
    ASSERT_NE(gui, nullptr);
    EXPECT_STREQ(gui, "gui_recording.lua");

    const void* block = nullptr;
    uint32_t size = sizeof(block);
    ASSERT_EQ(AudioUnitGetProperty(plugin.plugin, kDataToGuiProperty, 0, 0, &block, &size), 0);
    // Compares addresses: the property hands out the plug-in's own block, so a reader sees live
    // data and not a copy.
    EXPECT_EQ(block, plugin->GetDataToGui());

    int32_t count = 0;
    // The size goes in as the room available and comes back as the room used, so it is set again
    // whenever the value type changes.
    size = sizeof(count);
    ASSERT_EQ(AudioUnitGetProperty(plugin.plugin, kParameterCountProperty, 0, 0, &count, &size), 0);
    EXPECT_EQ(count, 7);

    // Neither 0 nor 1, so a read that reports success without writing is noticed. It is set to 7
    // again before the second read for the same reason.
    uint8_t flag = 7;
    size = 1;
    ASSERT_EQ(AudioUnitGetProperty(plugin.plugin, kNeedToSaveUIDsProperty, 0, 0, &flag, &size), 0);
    EXPECT_EQ(flag, 0);
    flag = 7;
    ASSERT_EQ(AudioUnitGetProperty(plugin.plugin, kAlwaysFalseProperty, 0, 0, &flag, &size), 0);
    EXPECT_EQ(flag, 0);
}

TEST_F(PropertiesTest, BufferSmallerThanThePropertyIsRefused) {
    struct Case {
        uint32_t id;
        uint32_t given;
        OSStatus status;
        uint32_t reported;
    };
    // Columns are id, size given, status and size reported. Too little room gives -10878 and
    // reports the size needed (2 given, 4 reported); too much is accepted and cut to the real size
    // (64 becomes 4). An unknown id leaves the size alone, so 64 stays 64.
    const Case cases[] = {
        {kParameterCountProperty, 2, -10878, 4},      {kParameterCountProperty, 4, 0, 4},
        {kParameterCountProperty, 64, 0, 4},          {kDataToGuiProperty, 4, -10878, 8},
        {kParameterValueStringsProperty, 4, -10878, 8}, {kParameterStringFromValueProperty, 16, -10878, 24},
        {kAlwaysFalseProperty, 0, -10878, 1},         {64012, 64, -10879, 64},
    };
    for (const Case& c : cases) {
        unsigned char buffer[64];
        // A known fill makes any write visible: a refused read must leave all 64 bytes as they
        // were.
        std::memset(buffer, 0xAB, sizeof(buffer));
        // This property takes its input from the same buffer, so the buffer has to hold a valid
        // request; the fill pattern would otherwise stand where pointers belong. That is also why
        // the fill check below leaves this id out.
        if (c.id == kParameterStringFromValueProperty) {
            AudioUnitParameterStringFromValue request{5, nullptr, nullptr};
            std::memcpy(buffer, &request, sizeof(request));
        }
        uint32_t size = c.given;
        EXPECT_EQ(AudioUnitGetProperty(plugin.plugin, c.id, 0, 4, buffer, &size), c.status) << c.id << "/" << c.given;
        EXPECT_EQ(size, c.reported) << c.id << "/" << c.given;
        if (c.status != 0 && c.id != kParameterStringFromValueProperty) {
            for (unsigned char b : buffer)
                ASSERT_EQ(b, 0xAB) << c.id << "/" << c.given;
        }
    }
    int32_t count = 0;
    // A missing size pointer and a missing buffer are each refused with the status of a buffer
    // that is too small, even though id and scope are valid.
    EXPECT_EQ(AudioUnitGetProperty(plugin.plugin, kParameterCountProperty, 0, 0, &count, nullptr), -10878);
    uint32_t size = 4;
    EXPECT_EQ(AudioUnitGetProperty(plugin.plugin, kParameterCountProperty, 0, 0, nullptr, &size), -10878);
}

TEST_F(PropertiesTest, ParameterStringFromValueStatuses) {
    struct Case {
        uint32_t id;
        float value;
        bool current;  // ask with no value: the parameter's current value
        OSStatus status;
        const char* text;  // none: no string
    };
    // Parameter 5 shows "Off" at 0 and has no own text elsewhere; parameter 0 has no display text.
    const Case cases[] = {
        {5, 0.0f, false, 0, "Off"}, {5, 3.0f, false, 0, nullptr}, {5, 0.0f, true, 0, "Off"},
        {0, 0.5f, false, -10878, nullptr},
    };
    for (const Case& c : cases) {
        // The "stale" text shows that outString is always overwritten: it must become null both
        // when the status is 0 without a text (parameter 5 at 3) and when the request fails
        // (parameter 0). A null value pointer asks for the parameter's current value.
        AudioUnitParameterStringFromValue request{c.id, c.current ? nullptr : &c.value, "stale"};
        uint32_t size = sizeof(request);
        EXPECT_EQ(AudioUnitGetProperty(plugin.plugin, kParameterStringFromValueProperty, 0, 0, &request, &size),
                  c.status)
            << c.id;
        if (c.text) {
            ASSERT_NE(request.outString, nullptr);
            EXPECT_STREQ(request.outString, c.text);
        } else {
            EXPECT_EQ(request.outString, nullptr) << c.id;
        }
    }
}

TEST_F(PropertiesTest, OSCParameterNamesLeaveOutSpaces) {
    const std::vector<std::string>* names = nullptr;
    uint32_t size = sizeof(names);
    Owned<QndlTidelockDC::QndlTidelock> dc(new QndlTidelockDC::QndlTidelock());
    // The property gives a pointer to a vector that the test does not free, so the names are
    // compared while dc is still alive.
    ASSERT_EQ(AudioUnitGetProperty(dc.plugin, kOSCParameterNamesProperty, 0, 0, &names, &size), 0);
    ASSERT_NE(names, nullptr);
    const std::vector<std::string> expected = {
        "OutputPositiveL", "OutputSymmetricL", "MultiplierL", "InputAddL", "InputMultiplyL",
        "OutputPositiveR", "OutputSymmetricR", "MultiplierR", "InputAddR", "InputMultiplyR",
        "OSCPortOffset",   "SmoothingL",       "SmoothingR"};
    // Vector equality checks order and count as well as spelling, so moving a name in the list
    // fails too.
    EXPECT_EQ(*names, expected);
}

TEST(PropertyOSCName, IsTLAndTheDisplayNameWithoutProductAndSpaces) {
    Owned<QndlTidelockDC::QndlTidelock> dc(new QndlTidelockDC::QndlTidelock());
    const char* dcName = CString(dc.plugin, kOSCNameProperty);
    ASSERT_NE(dcName, nullptr);
    EXPECT_STREQ(dcName, "TLDC");
    struct Case {
        const char* display;
        const char* osc;
    };
    // "Tidelock CV To MIDI" loses the product name, then its spaces, giving "CVToMIDI", and "TL"
    // goes in front: "TLCVToMIDI".
    const Case cases[] = {{"Tidelock Voice Controller", "TLVoiceController"}, {"Tidelock CV To MIDI", "TLCVToMIDI"}};
    for (const Case& c : cases) {
        Owned<NamedPlugin> plugin(new NamedPlugin(c.display));
        const char* name = CString(plugin.plugin, kOSCNameProperty);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.osc);
    }
}

TEST(PropertyOSCPortOffset, IsThePlainValueTruncatedTowardZero) {
    Owned<NamedPlugin> plugin(new NamedPlugin("Tidelock Named"));
    struct Case {
        float plain;
        int32_t offset;
    };
    // The values separate truncation from its neighbours: -2.75 gives -2 where floor or rounding
    // would give -3, and 3.75 gives 3 where rounding would give 4.
    const Case cases[] = {{3.75f, 3}, {-2.75f, -2}, {0.5f, 0}, {-0.5f, 0}, {10.0f, 10}, {-10.0f, -10}};
    for (const Case& c : cases) {
        // Index 1 is "OSC Port Offset" in kNamedTable. It is continuous there, so the fraction is
        // still present when the property is read.
        plugin->SetParameter(1, c.plain);
        // 99 lies outside the parameter's range of -10 to 10, so an offset that was never written
        // cannot pass for a result.
        int32_t offset = 99;
        uint32_t size = sizeof(offset);
        ASSERT_EQ(AudioUnitGetProperty(plugin.plugin, kOSCPortOffsetProperty, 0, 0, &offset, &size), 0);
        EXPECT_EQ(offset, c.offset) << c.plain;
    }
}

TEST_F(PropertiesTest, FailedWriteCallsNoListener) {
    int tag = 0;
    ASSERT_EQ(AudioUnitAddPropertyListener(plugin.plugin, kReapplyOSCPortOffsetProperty, Record, &tag), 0);
    // Registration succeeds even for an id that no property answers, so the silence checked below
    // comes from the failed write and not from a missing listener.
    ASSERT_EQ(AudioUnitAddPropertyListener(plugin.plugin, 64012, Record, &tag), 0);
    EXPECT_EQ(AudioUnitSetProperty(plugin.plugin, kReapplyOSCPortOffsetProperty, 1, 0, &kOne, 1), -10879);
    EXPECT_EQ(AudioUnitSetProperty(plugin.plugin, 64012, 0, 0, &kOne, 1), -10879);
    EXPECT_TRUE(g_calls.empty());

    // The one successful write uses element 3 to show that the listener receives the scope and
    // element of the write itself.
    ASSERT_EQ(AudioUnitSetProperty(plugin.plugin, kReapplyOSCPortOffsetProperty, 0, 3, &kOne, 1), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].userData, &tag);
    EXPECT_EQ(g_calls[0].plugin, plugin.plugin);
    EXPECT_EQ(g_calls[0].id, kReapplyOSCPortOffsetProperty);
    EXPECT_EQ(g_calls[0].scope, 0u);
    EXPECT_EQ(g_calls[0].element, 3u);
}

TEST_F(PropertiesTest, ReapplyStoresTheOffsetRoundedToItsStep) {
    // Indexed 0..100: normalized 0.1234 reads as plain 12, and is stored as 12 again (in float).
    plugin->setParamNormalized(5, 0.1234);
    ASSERT_EQ(AudioUnitSetProperty(plugin.plugin, kReapplyOSCPortOffsetProperty, 0, 0, &kOne, 1), 0);
    // The tolerance absorbs float rounding only. An offset left at 0.1234 would be 0.0034 away and
    // fail.
    EXPECT_NEAR(plugin->getParamNormalized(5), 12.0 / 100.0, 1e-6);
}

TEST_F(PropertiesTest, OneRemovalTakesEveryUserDataOfTheProcedure) {
    int first = 0, second = 0, other = 0;
    const uint32_t id = kReapplyOSCPortOffsetProperty;
    AudioUnitAddPropertyListener(plugin.plugin, id, Record, &first);
    AudioUnitAddPropertyListener(plugin.plugin, id, RecordOther, &other);
    AudioUnitAddPropertyListener(plugin.plugin, id, Record, &second);
    // Same procedure and user data under another id: it must stay silent on writes to id, which is
    // why three calls are expected below and not four.
    AudioUnitAddPropertyListener(plugin.plugin, kAlwaysFalseProperty, Record, &first);

    ASSERT_EQ(AudioUnitSetProperty(plugin.plugin, id, 0, 0, &kOne, 1), 0);
    ASSERT_EQ(g_calls.size(), 3u);  // in registration order
    EXPECT_EQ(g_calls[0].userData, &first);
    EXPECT_EQ(g_calls[1].userData, &other);
    EXPECT_EQ(g_calls[2].userData, &second);

    // Names only &first, yet the registration with &second goes too, because removal matches id
    // and procedure and ignores the user data. Of the three listeners on id, only RecordOther is
    // left.
    EXPECT_EQ(AudioUnitRemovePropertyListenerWithUserData(plugin.plugin, id, Record, &first), 0);
    g_calls.clear();
    ASSERT_EQ(AudioUnitSetProperty(plugin.plugin, id, 0, 0, &kOne, 1), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].userData, &other);
}

// User data shared by the listeners that change the list from inside a notification. The field
// added counts the calls of AddingListener or RemovingListener, whichever the test registers.
struct Reentry {
    QndlAuBase* plugin;
    int added = 0;
    int lateCalls = 0;
};

void LateListener(void* userData, QndlAuBase*, uint32_t, uint32_t, uint32_t) {
    ++static_cast<Reentry*>(userData)->lateCalls;
}
void AddingListener(void* userData, QndlAuBase* plugin, uint32_t id, uint32_t, uint32_t) {
    auto* reentry = static_cast<Reentry*>(userData);
    // Registers on the first call only; otherwise each write would add one more LateListener and
    // the late count would no longer show which write reached it.
    if (reentry->added++ == 0)
        AudioUnitAddPropertyListener(plugin, id, LateListener, reentry);
}
// Takes out itself, while it is running, and LateListener, which stands behind it and has not been
// called yet in this write.
void RemovingListener(void* userData, QndlAuBase* plugin, uint32_t id, uint32_t, uint32_t) {
    AudioUnitRemovePropertyListenerWithUserData(plugin, id, RemovingListener, userData);
    AudioUnitRemovePropertyListenerWithUserData(plugin, id, LateListener, userData);
    ++static_cast<Reentry*>(userData)->added;
}

TEST_F(PropertiesTest, ListenerRegisteredInsideACallIsCalledInTheSameWrite) {
    Reentry reentry{plugin.plugin};
    AudioUnitAddPropertyListener(plugin.plugin, kReapplyOSCPortOffsetProperty, AddingListener, &reentry);
    ASSERT_EQ(AudioUnitSetProperty(plugin.plugin, kReapplyOSCPortOffsetProperty, 0, 0, &kOne, 1), 0);
    // The walk reaches an entry appended while it is under way. Walking a copy of the list taken
    // at the start would give 0 here and 1 after the second write.
    EXPECT_EQ(reentry.lateCalls, 1);
    ASSERT_EQ(AudioUnitSetProperty(plugin.plugin, kReapplyOSCPortOffsetProperty, 0, 0, &kOne, 1), 0);
    EXPECT_EQ(reentry.lateCalls, 2);
}

TEST_F(PropertiesTest, ListenerRemovedInsideACallSkipsNoOther) {
    Reentry reentry{plugin.plugin};
    const uint32_t id = kReapplyOSCPortOffsetProperty;
    AudioUnitAddPropertyListener(plugin.plugin, id, RemovingListener, &reentry);
    AudioUnitAddPropertyListener(plugin.plugin, id, LateListener, &reentry);
    // Third in the list, it becomes first once the two before it are gone. A walk that simply
    // stepped on to the next index would pass it by during the first write.
    AudioUnitAddPropertyListener(plugin.plugin, id, Record, &reentry);
    ASSERT_EQ(AudioUnitSetProperty(plugin.plugin, id, 0, 0, &kOne, 1), 0);
    ASSERT_EQ(AudioUnitSetProperty(plugin.plugin, id, 0, 0, &kOne, 1), 0);
    EXPECT_EQ(reentry.added, 1);
    EXPECT_EQ(reentry.lateCalls, 0);
    EXPECT_EQ(g_calls.size(), 2u);  // the survivor, on both writes
}

TEST(PropertyString, EndsAtTheNulOrTheSize) {
    struct Case {
        const char* data;
        uint32_t size;
        const char* text;
    };
    // A NUL inside the size ends the text, so "abc\0zz" with 6 gives "abc"; without one the size
    // does, so "abcdef" with 3 also gives "abc". Size 0 and a null pointer both give an empty
    // string.
    const Case cases[] = {
        {"abc\0zz", 6, "abc"}, {"abcd", 4, "abcd"}, {"abcdef", 3, "abc"}, {"", 1, ""}, {"ab", 0, ""}, {nullptr, 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QN::PropertyString(c.data, c.size), c.text) << c.size;
}

// Atomic because two notifier threads count at once. Relaxed order is enough, as the total is read
// only after those threads are joined.
std::atomic<long> g_concurrentCalls{0};
void CountingListener(void*, QndlAuBase*, uint32_t, uint32_t, uint32_t) {
    g_concurrentCalls.fetch_add(1, std::memory_order_relaxed);
}
// A procedure of its own, so that the churn thread's removal of CountingListener leaves the
// adder's registrations in place.
void OtherCountingListener(void*, QndlAuBase*, uint32_t, uint32_t, uint32_t) {
    g_concurrentCalls.fetch_add(1, std::memory_order_relaxed);
}

TEST_F(PropertiesTest, ConcurrentRegistrationAndNotification) {
    const uint32_t id = kReapplyOSCPortOffsetProperty;
    std::atomic<bool> done{false};
    std::vector<std::thread> notifiers;
    for (int t = 0; t < 2; ++t)
        notifiers.emplace_back([&] {
            // Keeps writing until told to stop, so notifications overlap with both the churn's and
            // the adder's changes to the list.
            while (!done.load(std::memory_order_acquire))
                AudioUnitSetProperty(plugin.plugin, id, 0, 0, &kOne, 1);
        });
    std::thread churn([&] {
        int tags[8];
        for (int round = 0; round < 2000; ++round) {
            // Eight registrations differing only in user data; the single removal after them,
            // given null, clears all eight. The tags serve only as addresses, since
            // CountingListener never reads its user data.
            for (int& tag : tags)
                AudioUnitAddPropertyListener(plugin.plugin, id, CountingListener, &tag);
            AudioUnitRemovePropertyListenerWithUserData(plugin.plugin, id, CountingListener, nullptr);
        }
    });
    // While another thread keeps adding, the notifiers keep calling.
    std::thread adder([&] {
        for (int n = 0; n < 500; ++n)
            AudioUnitAddPropertyListener(plugin.plugin, id, OtherCountingListener, nullptr);
    });
    // Both registering threads finish before done is set, so the notifiers run for the whole time
    // the list changes. Joining the notifiers before setting done would wait forever.
    churn.join();
    adder.join();
    done.store(true, std::memory_order_release);
    for (std::thread& t : notifiers)
        t.join();

    // Every add of the adder survived the churn's removals, and nothing else is left.
    g_concurrentCalls.store(0);
    ASSERT_EQ(AudioUnitSetProperty(plugin.plugin, id, 0, 0, &kOne, 1), 0);
    // One write calls each remaining listener once, so the count equals the list length: 500 from
    // the adder and none of the churn's 16000.
    EXPECT_EQ(g_concurrentCalls.load(), 500);
}

TEST_F(PropertiesTest, NotificationAllocatesNothing) {
    int tags[40];
    for (int& tag : tags)
        AudioUnitAddPropertyListener(plugin.plugin, kReapplyOSCPortOffsetProperty, CountingListener, &tag);
    long allocations = 0;
    {
        // Counting starts after the 40 registrations, so storage they may need is not included.
        TLTest::AllocationCounter counter;
        // Called directly instead of through AudioUnitSetProperty, so that only the notification
        // is measured and not the handling of a write.
        plugin->NotifyPropertyListeners(kReapplyOSCPortOffsetProperty, 0, 0);
        // The count is taken out before the check, because the test macro may allocate memory
        // itself.
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0);
}

} // namespace
