// "/qndl/" addresses over two registered instances of one plug-in type, and "/t3d/" touch bundles
// into the process-wide touch table, through one instance's OSC server.
#include "runtime/osc/SoundplaneData.h"
#include "runtime/registry/QndlInstanceTracker.h"
#include "support/OscPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using TLTest::Bytes;
using TLTest::Exchange;
using TLTest::Msg;
using TLTest::OscClient;
using TLTest::OscPlugin;

using Plugin = TLTest::OwnedOscPlugin;

// The expected rows below list six values, and ExpectValues stops at a size mismatch, so a change
// in the scripted parameter count means that the tables change too.
constexpr int kParameters = TLTest::kScriptedParameterCount;
using Values = std::vector<float>;

// Only a gets a listening server. Values meant for b also enter through a's port, so a result in b
// shows that the address was resolved across instances.
class OscInput : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tl-osc-config-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_config = made;
        // Set before either plug-in exists, so a lookup of the XDG configuration directory from
        // here on finds the temporary one instead of the user's own.
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        folder.Write("test.lua", "");
        a.reset(OscPlugin::Make());
        b.reset(OscPlugin::Make());
        port = TLTest::Listen(a->Osc());
        ASSERT_NE(port, 0);
        guidA = QndlInstanceTracker::GlobalNumber(a.get());
        guidB = QndlInstanceTracker::GlobalNumber(b.get());
        // LUIDs are given on first use, in the order asked.
        uint32_t luid = 0, guid = 0;
        // GetUIDs is called between Lock and Unlock, and a is unlocked before b is locked. Asking
        // for a first is what makes "TLScriptTest/1" mean a and "TLScriptTest/2" mean b in the
        // tests.
        ASSERT_TRUE(QndlInstanceTracker::Lock(a.get()));
        QndlInstanceTracker::GetUIDs(a.get(), luid, guid);
        QndlInstanceTracker::Unlock(a.get());
        ASSERT_EQ(luid, 1u);
        ASSERT_TRUE(QndlInstanceTracker::Lock(b.get()));
        QndlInstanceTracker::GetUIDs(b.get(), luid, guid);
        QndlInstanceTracker::Unlock(b.get());
        ASSERT_EQ(luid, 2u);
    }
    void TearDown() override {
        // Both plug-ins go before the directory that XDG_CONFIG_HOME names is deleted.
        a.reset();
        b.reset();
        const int ignored = std::system(("rm -rf '" + m_config + "'").c_str());
        (void)ignored;
    }
    // Exchange sends a sync ping after the packet, so the packet has been handled by the time the
    // capture ends. The server runs in this process, which is why its error lines appear in the
    // captured output.
    std::string Send(const Bytes& packet) {
        testing::internal::CaptureStdout();
        const std::vector<Bytes> replies = Exchange(client, port, packet);
        EXPECT_TRUE(replies.empty());
        return testing::internal::GetCapturedStdout();
    }
    static void Reset(OscPlugin& p) {
        for (int k = 0; k < kParameters; ++k)
            p.SetParameter(k, 0.0f);
    }
    static Values Read(OscPlugin& p) {
        Values values;
        for (int k = 0; k < kParameters; ++k)
            values.push_back(p.GetParameter(k));
        return values;
    }

    // Members are destroyed in reverse order, so the script folder outlives the client and both
    // plug-in holders.
    TLTest::ScriptFolder folder;
    OscClient client;
    Plugin a;
    Plugin b;
    uint16_t port = 0;
    int32_t guidA = 0;
    int32_t guidB = 0;

private:
    std::string m_config;
};

// Plain values pass through the normalized form, so they come back within float rounding.
void ExpectValues(const Values& actual, const Values& expected, const char* which) {
    // A fatal failure leaves only this helper, which is enough to keep the loop from indexing past
    // the shorter vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t k = 0; k < actual.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-5) << which << " parameter " << k;
}

// The address stands twice: once as the prefix naming the message and once as the error text
// itself. For "/qndl/" the line ends in "/qndl/: /qndl/".
std::string QndlError(const std::string& address) {
    return "error while parsing message: " + address + ": " + address + "\n";
}

TEST_F(OscInput, QndlAddressesSetParametersGroupByGroup) {
    const std::string A = std::to_string(guidA);
    const std::string B = std::to_string(guidB);
    // Parameters: 0 Gain (-1..1), 1 Level (0..10), 2 Mode, 3 Switch, 4 OSCPortOffset, 5 Semis.
    struct Case {
        // The two Values are the complete state of each instance afterwards, so a write to a wrong
        // parameter or a wrong instance fails the case as well.
        std::string address;
        std::vector<float> floats;
        Values a;
        Values b;
        bool error;
    };
    const Values zero(kParameters, 0.0f);
    // An address is a row of target and parameter groups, and each group takes the next float. "*"
    // with 6 sets Level in both instances, then "TLScriptTest/1/0" with 0.5 sets Gain in a. With
    // "+multi1" a number n counted from 1 follows the parameter: 0 and 2 give 0 + 2 - 1 = 1,
    // Level. Well-formed targets that match nothing are silent. Malformed ones print the line, but
    // groups before the fault keep their effect. 4294967297 is 2^32 + 1, which cut to 32 bits
    // would wrongly hit parameter 1.
    const std::vector<Case> cases = {
        {"/qndl/TLScriptTest/1/Level", {2}, {0, 2, 0, 0, 0, 0}, zero, false},
        {"/qndl/TLScriptTest/2/1", {3}, zero, {0, 3, 0, 0, 0, 0}, false},
        {"/qndl/" + B + "/1", {4}, zero, {0, 4, 0, 0, 0, 0}, false},
        {"/qndl/TLScriptTest/*/1", {5}, {0, 5, 0, 0, 0, 0}, {0, 5, 0, 0, 0, 0}, false},
        {"/qndl/TLScriptTest/*/1/TLScriptTest/1/0", {6, 0.5f}, {0.5f, 6, 0, 0, 0, 0}, {0, 6, 0, 0, 0, 0}, false},
        {"/qndl/+multi1/" + A + "/0/2", {7}, {0, 7, 0, 0, 0, 0}, zero, false},
        {"/qndl/+multi1/TLScriptTest/2/Gain/2/TLScriptTest/2/Gain/1", {8, 0.25f}, zero, {0.25f, 8, 0, 0, 0, 0},
         false},
        {"/qndl/TLScriptTest/1/NoSuchName", {1}, zero, zero, false},
        {"/qndl/+multi1/TLScriptTest/1/NoSuchName/3", {1}, zero, zero, false},
        {"/qndl/99/1", {1}, zero, zero, false},
        {"/qndl/TLScriptTest/5/1", {1}, zero, zero, false},
        {"/qndl/OtherType/1/1", {1}, zero, zero, false},
        {"/qndl/" + A + "/6", {1}, zero, zero, false},
        {"/qndl/" + A + "/1/" + A + "/0", {9}, {0, 9, 0, 0, 0, 0}, zero, true},  // second float missing
        {"/qndl/" + A + "/1/", {9}, {0, 9, 0, 0, 0, 0}, zero, true},             // trailing "/"
        {"/qndl/+multi2/" + A + "/1/2", {1}, zero, zero, true},
        {"/qndl/+multi1" + A + "/1/2", {1}, zero, zero, true},
        {"/qndl/+multi1/" + A + "/1", {1}, zero, zero, true},  // n missing
        {"/qndl/+multi1/" + A + "/1/x", {1}, zero, zero, true},
        {"/qndl/TLScriptTest/x/1", {1}, zero, zero, true},
        {"/qndl/TLScriptTest/1", {1}, zero, zero, true},
        {"/qndl/TLScriptTest", {1}, zero, zero, true},
        {"/qndl/" + A, {1}, zero, zero, true},
        {"/qndl/", {1}, zero, zero, true},
        {"/qndl/" + A + "/1x", {1}, zero, zero, true},
        {"/qndl/99999999999/1", {1}, zero, zero, true},
        {"/qndl/" + A + "/4294967297", {1}, zero, zero, true},
        {"/qndl/" + A + "/1", {std::nanf("")}, zero, zero, true},
        {"/qndl/" + A + "/1", {INFINITY}, zero, zero, true},
        {"/qndl/" + A + "/1", {}, zero, zero, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Both instances start from zero in each case, so the order of the rows does not matter
        // here.
        Reset(*a);
        Reset(*b);
        Msg message(c.address);
        for (float f : c.floats)
            message.F(f);
        EXPECT_EQ(Send(message.Bytes()), c.error ? QndlError(c.address) : "");
        ExpectValues(Read(*a), c.a, "a");
        ExpectValues(Read(*b), c.b, "b");
    }

    Reset(*a);
    const std::string address = "/qndl/" + A + "/1";
    EXPECT_EQ(Send(Msg(address).I(3).Bytes()), QndlError(address));  // an int is not a float
    ExpectValues(Read(*a), zero, "a");
}

TEST_F(OscInput, TouchBundlesFillTheTouchTable) {
    using TLTest::Bundle;
    // A bundle counts as a touch bundle when this message leads it; the cases below also try it in
    // second place.
    const Bytes frame = Msg("/t3d/frm").I(1).I(0).Bytes();
    // A plain copy of the atomics that can be compared and printed by field. Exact equality is
    // right because the floats are stored as they were sent, with no normalized form between.
    struct Touch {
        bool active;
        float x, y, z, note;
        bool operator==(const Touch& o) const {
            return active == o.active && x == o.x && y == o.y && z == o.z && note == o.note;
        }
    };
    // The five loads are separate and give no common snapshot. That is enough here because Send
    // returns after the packet has been handled.
    const auto entry = [](int k) {
        const QN::SoundplaneTouch& t = QN::gSoundplaneData[k];
        return Touch{t.active.load(), t.x.load(), t.y.load(), t.z.load(), t.note.load()};
    };
    const Touch none{false, 0, 0, 0, 0};
    // Checks the entries outside the list, so a touch written to a wrong index is caught even when
    // the expected entry is right.
    const auto untouchedBut = [&](std::vector<int> keep) {
        for (int k = 0; k < QN::kSoundplaneTouches; ++k)
            if (std::find(keep.begin(), keep.end(), k) == keep.end()) {
                EXPECT_EQ(entry(k), none) << "entry " << k;
            }
    };
    // The table belongs to the process and not to the fixture, so values left by an earlier test
    // would spoil the cases; the test stops here if there are some.
    for (int k = 0; k < QN::kSoundplaneTouches; ++k)
        ASSERT_EQ(entry(k), none);

    struct Case {
        const char* what;
        Bytes packet;
        std::string lines;
        Touch entry1;  // touch 2
    };
    // Unlike the address cases, these build on each other: a packet that is skipped or refused
    // must leave the entry of the case before. A surplus fifth argument is accepted. In the
    // three-argument case the first touch stays at 0.1, the short message ends the bundle, and the
    // later 0.9 values are not taken.
    const std::vector<Case> cases = {
        {"a touch", Bundle({frame, Msg("/t3d/tch2").F(0.5f).F(0.25f).F(0.8f).F(60).Bytes()}), "",
         {true, 0.5f, 0.25f, 0.8f, 60}},
        {"z 0 ends it and keeps the message's values",
         Bundle({frame, Msg("/t3d/tch2").F(0.75f).F(0.5f).F(0).F(62).I(9).Bytes()}), "", {false, 0.75f, 0.5f, 0, 62}},
        {"touches 0 and 17 are skipped",
         Bundle({frame, Msg("/t3d/tch0").F(1).F(1).F(1).F(1).Bytes(), Msg("/t3d/tch17").F(1).F(1).F(1).F(1).Bytes(),
                 Msg("/t3d/tch").F(1).F(1).F(1).F(1).Bytes()}),
         "", {false, 0.75f, 0.5f, 0, 62}},
        {"a touch message outside a touch bundle goes to the commands", Msg("/t3d/tch2").F(1).F(1).F(1).F(1).Bytes(),
         "", {false, 0.75f, 0.5f, 0, 62}},
        {"a bundle not led by a frame", Bundle({Msg("/t3d/tch2").F(1).F(1).F(1).F(1).Bytes(), frame}), "",
         {false, 0.75f, 0.5f, 0, 62}},
        {"three arguments end the bundle",
         Bundle({frame, Msg("/t3d/tch2").F(0.1f).F(0.2f).F(0.3f).F(40).Bytes(), Msg("/t3d/tch3").F(1).F(1).F(1).Bytes(),
                 Msg("/t3d/tch2").F(0.9f).F(0.9f).F(0.9f).F(90).Bytes()}),
         "error while parsing message: missing argument\n", {true, 0.1f, 0.2f, 0.3f, 40}},
        {"an int argument", Bundle({frame, Msg("/t3d/tch2").F(0.1f).F(0.2f).I(1).F(40).Bytes()}),
         "error while parsing message: wrong argument type\n", {true, 0.1f, 0.2f, 0.3f, 40}},
        {"a non-finite argument", Bundle({frame, Msg("/t3d/tch2").F(0.1f).F(NAN).F(0.3f).F(40).Bytes()}),
         "error while parsing message: touch value is not finite\n", {true, 0.1f, 0.2f, 0.3f, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Send(c.packet), c.lines);
        EXPECT_EQ(entry(1), c.entry1);
        untouchedBut({1});
    }

    // Touch numbers start at 1, so 16 is the last one and lands in entry 15. Entry 1 still holds
    // its last values and is therefore exempted too.
    EXPECT_EQ(Send(Bundle({frame, Msg("/t3d/tch16").F(0.5f).F(0.5f).F(0.5f).F(1).Bytes()})), "");
    EXPECT_EQ(entry(15), (Touch{true, 0.5f, 0.5f, 0.5f, 1}));
    untouchedBut({1, 15});
    EXPECT_NE(a->Osc().RecentOSCText(a->Osc().RecentOSCTextNewest()).find("/ping"), std::string::npos);
}

} // namespace
