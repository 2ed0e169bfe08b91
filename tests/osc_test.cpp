// The OSC server of one instance, driven by a loopback client: every command with its reply bytes
// or its error line, the script paths, the calls into scripts, notes, malformed input, the port
// life cycle, and sendOSC byte for byte.
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "runtime/osc/BonjourService.h"
#include "runtime/osc/SoundplaneData.h"
#include "support/BlockRunner.h"
#include "support/OscPlugin.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using TLTest::Bytes;
using TLTest::Exchange;
using TLTest::Msg;
using TLTest::OscClient;
using TLTest::OscPlugin;
using TLTest::Reply;
using TLTest::RunLua;

using Plugin = TLTest::OwnedOscPlugin;

// Functions for the "/exec" and "/call" cases. store records select('#', ...) beside the values
// because a nil among the arguments makes the length of a Lua table unreliable. notAFunction is a
// global that exists but cannot be called, which differs from a name that is missing.
const char kCommandScript[] = R"(
function ret3() return 1, "a", true end
function ret2() return 1, "a" end
function ret0() end
function retNumericString() return "5", "x" end
function store(...) got = {n = select('#', ...), ...} end
function boom() error("boom") end
notAFunction = 3
)";

// SetUp makes no plug-in: tests need different scripts, and some need an instance that does not
// listen, so the instance is created by Start or by the test itself.
class OscServer : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tl-osc-config-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_config = made;
        // Has to come before a test creates its plug-in or writes a preference, so that both work
        // in the temporary directory.
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    }
    void TearDown() override {
        // The plug-in and its server end before their configuration directory is removed.
        plugin.reset();
        const int ignored = std::system(("rm -rf '" + m_config + "'").c_str());
        (void)ignored;
    }
    // Makes the plug-in with one script and moves its server to a free port; answers what the
    // start printed.
    std::string Start(const std::string& script = kCommandScript) {
        folder.Write("test.lua", script);
        // The capture covers construction alone, where the script is loaded and its registration
        // messages appear. Moving the server to its port happens after it, so Listen cannot add to
        // the text returned.
        testing::internal::CaptureStdout();
        plugin.reset(OscPlugin::Make());
        const std::string printed = testing::internal::GetCapturedStdout();
        port = TLTest::Listen(plugin->Osc());
        // A fatal assertion cannot be used in a function that returns a value, so a failed start
        // is recorded here and the test goes on with port 0.
        EXPECT_NE(port, 0);
        return printed;
    }
    // Replies and standard output caused by one packet.
    std::pair<std::vector<Bytes>, std::string> Send(const Bytes& packet) {
        // The capture begins before the packet leaves and ends after Exchange has seen the answer
        // to its sync ping. An error line printed for this packet therefore falls inside it.
        testing::internal::CaptureStdout();
        std::vector<Bytes> replies = Exchange(client, port, packet);
        return {replies, testing::internal::GetCapturedStdout()};
    }
    // The result is empty when the code ran and the error message otherwise, so a Lua assert can
    // serve as a check: a false condition comes back as text.
    std::string Lua(const std::string& code) { return RunLua(plugin->Lua(), code); }

    // The script folder is declared before the plug-in so that it is destroyed after it.
    TLTest::ScriptFolder folder;
    OscClient client;
    Plugin plugin;
    uint16_t port = 0;

private:
    std::string m_config;
};

std::string ErrorLine(const std::string& address, const std::string& text) {
    return "error while parsing message: " + address + ": " + text + "\n";
}

TEST_F(OscServer, CommandsAnswerWithTheirBytesOrTheirErrorLine) {
    Start();
    const std::string me = client.Address();
    const std::string server = "osc.udp://127.0.0.1:" + std::to_string(port);
    const float nan = std::nanf("");
    Bytes blob{1, 2, 3};
    // A valid chunk, so only the refusal can make dofile fail.
    const std::string chunk = folder.Home() + "/chunk.lua";
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the first packet is sent.
    std::ofstream(chunk) << "chunkRan = true\n";

    // Both channels are compared in full: a command that should be silent must send nothing and
    // print nothing, and one that fails must not reply as well.
    struct Case {
        const char* what;
        Bytes packet;
        std::vector<Bytes> replies;
        std::string lines;
    };
    // The six answers that "/getAll" owes, in index order. They are 0 because that case comes
    // first, before a "/set" has run.
    std::vector<Bytes> all;
    for (int k = 0; k < 6; ++k)
        all.push_back(Reply(Msg("/all").I(k).F(0.0f)));

    // The order of the cases matters. "/set" leaves 2.5 in parameter 1, which the later replies
    // expect, and the registrations add up until they are removed. Valid indices are 0 to 5, so
    // both -1 and 6 are tried. Registering the same listener twice yields one answer, and
    // "/getAllRegistered" sorts by parameter: 0 comes before 1 although it was registered later.
    // Library and API functions are refused with the same line as a missing name, so a client
    // cannot tell them apart.
    const std::vector<Case> cases = {
        {"getAll answers every parameter in order", Msg("/getAll").S(me).S("/all").Bytes(), all, ""},
        {"ping", Msg("/ping").S(me).S("/pong").Bytes(),
         {Reply(Msg("/pong").S(server).S("Tidelock Script Test 2.7.2"))}, ""},
        {"ping with one string", Msg("/ping").S(me).Bytes(), {}, ErrorLine("/ping", "missing argument")},
        {"set is silent", Msg("/set").I(1).F(2.5f).Bytes(), {}, ""},
        {"get after set", Msg("/get").I(1).S(me).S("/v").Bytes(), {Reply(Msg("/v").I(1).F(2.5f))}, ""},
        {"set with a float index", Msg("/set").F(3).F(0.5f).Bytes(), {}, ErrorLine("/set", "wrong argument type")},
        {"set with a surplus argument", Msg("/set").I(1).F(1).I(2).Bytes(), {},
         ErrorLine("/set", "too many arguments")},
        {"set out of range", Msg("/set").I(6).F(1).Bytes(), {},
         ErrorLine("/set", "parameter id out of range in set")},
        {"set NaN", Msg("/set").I(1).F(nan).Bytes(), {}, ErrorLine("/set", "value is not finite")},
        {"NaN changed nothing", Msg("/get").I(1).S(me).S("/v").Bytes(), {Reply(Msg("/v").I(1).F(2.5f))}, ""},
        {"get -1", Msg("/get").I(-1).S(me).S("/v").Bytes(), {}, ErrorLine("/get", "parameter id out of range in get")},
        {"get count", Msg("/get").I(6).S(me).S("/v").Bytes(), {}, ErrorLine("/get", "parameter id out of range in get")},
        {"get to an address without port", Msg("/get").I(1).S("127.0.0.1").S("/v").Bytes(), {},
         ErrorLine("/get", "reply address does not resolve")},
        {"get to an address with a port out of range", Msg("/get").I(1).S("127.0.0.1:70000").S("/v").Bytes(), {},
         ErrorLine("/get", "reply address does not resolve")},
        {"getNumParameters", Msg("/getNumParameters").S("osc.udp://" + me).S("/n").Bytes(), {Reply(Msg("/n").I(6))},
         ""},
        {"isParameterUsed", Msg("/isParameterUsed").I(2).S(me).S("/u").Bytes(), {Reply(Msg("/u").I(2).Tag('T'))}, ""},
        {"isParameterUsed out of range", Msg("/isParameterUsed").I(9).S(me).S("/u").Bytes(), {},
         ErrorLine("/isParameterUsed", "parameter id out of range in isParameterUsed")},
        {"getInfo", Msg("/getInfo").I(1).S(me).S("/i").Bytes(),
         {Reply(Msg("/i").I(1).F(0).F(10).F(0).S("Level").I(kAudioUnitParameterUnit_Generic))}, ""},
        {"getInfo out of range", Msg("/getInfo").I(-3).S(me).S("/i").Bytes(), {},
         ErrorLine("/getInfo", "parameter id out of range in getInfo")},
        {"exec stores its arguments",
         Msg("/exec").S("store").I(3).F(0.5f).S("x").Tag('T').Tag('F').Tag('N').H(7).D(1.25).Bytes(), {}, ""},
        {"exec of a blob", Msg("/exec").S("store").B(blob).Bytes(), {},
         ErrorLine("/exec", "unhandled argument type to exec")},
        {"exec of dofile", Msg("/exec").S("dofile").S(chunk).Bytes(), {}, ErrorLine("/exec", "failed to exec function")},
        {"exec of require", Msg("/exec").S("require").S("os").Bytes(), {}, ErrorLine("/exec", "failed to exec function")},
        {"exec of loadstring", Msg("/exec").S("loadstring").S("x = 1").Bytes(), {},
         ErrorLine("/exec", "failed to exec function")},
        {"exec of os.execute", Msg("/exec").S("os.execute").S("true").Bytes(), {},
         ErrorLine("/exec", "failed to exec function")},
        {"exec of print", Msg("/exec").S("print").Bytes(), {}, ErrorLine("/exec", "failed to exec function")},
        {"exec of an API function", Msg("/exec").S("setParameter").I(1).F(9).Bytes(), {},
         ErrorLine("/exec", "failed to exec function")},
        {"exec of no function", Msg("/exec").S("notAFunction").Bytes(), {}, ErrorLine("/exec", "failed to exec function")},
        {"exec of a missing name", Msg("/exec").S("noSuchName").Bytes(), {},
         ErrorLine("/exec", "failed to exec function")},
        {"exec of a failing function", Msg("/exec").S("boom").Bytes(), {}, ErrorLine("/exec", "failed to exec function")},
        {"call with number and string", Msg("/call").S("ret2").S(me).S("/r").Bytes(), {Reply(Msg("/r").F(1).S("a"))}, ""},
        {"call of nothing", Msg("/call").S("ret0").S(me).S("/r").Bytes(), {Reply(Msg("/r"))}, ""},
        {"call with a boolean result", Msg("/call").S("ret3").S(me).S("/r").Bytes(), {},
         ErrorLine("/call", "unhandled argument type return from call")},
        {"call with a numeric string", Msg("/call").S("retNumericString").S(me).S("/r").Bytes(),
         {Reply(Msg("/r").F(5).S("x"))}, ""},
        {"call of dofile", Msg("/call").S("dofile").S(me).S("/r").Bytes(), {},
         ErrorLine("/call", "failed to exec function")},
        {"unregister of no listener", Msg("/unregisterUpdate").I(1).S(me).S("/up").Bytes(), {}, ""},
        {"unregister out of range", Msg("/unregisterUpdate").I(99).S(me).S("/up").Bytes(), {},
         ErrorLine("/unregisterUpdate", "parameter id out of range in unregisterUpdate")},
        {"register", Msg("/registerUpdate").I(1).S(me).S("/up").Bytes(), {}, ""},
        {"register again", Msg("/registerUpdate").I(1).S(me).S("/up").Bytes(), {}, ""},
        {"one listener", Msg("/getAllRegistered").Bytes(), {Reply(Msg("/up").I(1).F(2.5f))}, ""},
        {"register a lower parameter", Msg("/registerUpdate").I(0).S("osc.udp://" + me).S("/up").Bytes(), {}, ""},
        {"listeners by parameter", Msg("/getAllRegistered").I(5).Bytes(),
         {Reply(Msg("/up").I(0).F(0)), Reply(Msg("/up").I(1).F(2.5f))}, ""},
        {"register to an address without port", Msg("/registerUpdate").I(2).S("127.0.0.1").S("/up").Bytes(), {},
         ErrorLine("/registerUpdate", "reply address does not resolve")},
        {"register out of range", Msg("/registerUpdate").I(6).S(me).S("/up").Bytes(), {},
         ErrorLine("/registerUpdate", "parameter id out of range in registerUpdate")},
        {"unregister", Msg("/unregisterUpdate").I(1).S(me).S("/up").Bytes(), {}, ""},
        {"listener left", Msg("/getAllRegistered").Bytes(), {Reply(Msg("/up").I(0).F(0))}, ""},
        {"startNote note out of range", Msg("/startNote").I(200).F(1).Bytes(), {},
         ErrorLine("/startNote", "note out of range")},
        {"startNote velocity out of range", Msg("/startNote").I(60).F(1.5f).Bytes(), {},
         ErrorLine("/startNote", "velocity out of range")},
        {"stopNote NaN velocity", Msg("/stopNote").I(60).F(nan).Bytes(), {},
         ErrorLine("/stopNote", "velocity out of range")},
        {"unknown address", Msg("/nothing").I(1).Bytes(), {}, ""},
        {"commands are case-sensitive", Msg("/GET").I(1).S(me).S("/v").Bytes(), {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One packet is sent and fully handled before the next, which keeps the state that the
        // cases hand on well defined.
        const auto result = Send(c.packet);
        EXPECT_EQ(result.first, c.replies);
        EXPECT_EQ(result.second, c.lines);
    }
    // Eight arguments arrive, the nil in sixth place included. The 64-bit integer and the double
    // reach Lua as the numbers 7 and 1.25.
    EXPECT_EQ(Lua("assert(got.n == 8 and got[1] == 3 and got[2] == 0.5 and got[3] == 'x' and got[4] == true and "
                  "got[5] == false and got[6] == nil and got[7] == 7 and got[8] == 1.25)"),
              "");
    // The chunk is valid, so nil here means that neither "/exec" nor "/call" ran it, whatever line
    // they printed.
    EXPECT_EQ(Lua("assert(chunkRan == nil)"), "");
    // Still the value from "/set": the later NaN and the refused setParameter with 9 have changed
    // nothing.
    EXPECT_FLOAT_EQ(plugin->GetParameter(1), 2.5f);
}

TEST_F(OscServer, UpdatesReachEveryListenerOfTheParameter) {
    Start("");
    const std::string me = client.Address();
    // The same address and parameter are registered with two paths. A listener is told apart by
    // its path as well, so both stay and both are notified.
    EXPECT_TRUE(Exchange(client, port, Msg("/registerUpdate").I(1).S(me).S("/up").Bytes()).empty());
    EXPECT_TRUE(Exchange(client, port, Msg("/registerUpdate").I(1).S(me).S("/up2").Bytes()).empty());
    QN::OSCHelper& osc = plugin->Osc();
    // Parameters run from 0 to 5, so 6 is the first index outside. If it caused a packet, that
    // packet would be received ahead of "/up" below.
    osc.NotifySetParam(6, 1.0f);  // outside the table: ignored
    osc.NotifySetParam(1, 3.0f);
    // The two updates are expected in the order of registration.
    for (const char* path : {"/up", "/up2"}) {
        const std::optional<Bytes> update = client.Receive();
        ASSERT_TRUE(update.has_value());
        EXPECT_EQ(*update, Reply(Msg(path).I(1).F(3.0f)));
    }
}

TEST_F(OscServer, ParameterChangesFromAnywhereReachTheirListeners) {
    Start("");
    const std::string me = client.Address();
    EXPECT_TRUE(Exchange(client, port, Msg("/registerUpdate").I(2).S(me).S("/up").Bytes()).empty());
    // Registering sends nothing by itself; a change made outside OSC (here: as a host or a script
    // would) is announced once, at the next port check.
    EXPECT_FALSE(client.Receive(3 * QN::OSCHelper::kPortCheckMs).has_value());
    // Goes through the plug-in and not through the OSC helper, so the announcement depends on the
    // server noticing the new value by itself.
    plugin->SetParameter(2, 7.0f);
    // Read back instead of assuming 7, so that the expected bytes hold the float that the plug-in
    // really reports after its conversion.
    const float expected = plugin->GetParameter(2);
    const std::optional<Bytes> update = client.Receive();
    ASSERT_TRUE(update.has_value());
    EXPECT_EQ(*update, Reply(Msg("/up").I(2).F(expected)));
    // Three more check intervals without a packet show that the change was announced once and is
    // not repeated while the value stays the same.
    EXPECT_FALSE(client.Receive(3 * QN::OSCHelper::kPortCheckMs).has_value());
}

TEST_F(OscServer, TheNumberOfUpdateListenersIsBounded) {
    Start("");
    const std::string me = client.Address();
    // Fills the table with listeners that differ only in their path, "/l0", "/l1" and so on, since
    // an identical registration would not take a new place.
    for (size_t k = 0; k < QN::OSCHelper::kMaxUpdateListeners; ++k)
        ASSERT_EQ(Send(Msg("/registerUpdate").I(0).S(me).S("/l" + std::to_string(k)).Bytes()).second, "");
    // Parameter 1 has no listener yet and is refused all the same: the limit counts the listeners
    // of all parameters together.
    EXPECT_EQ(Send(Msg("/registerUpdate").I(1).S(me).S("/more").Bytes()).second,
              ErrorLine("/registerUpdate", "too many update listeners"));
    // A listener already there is no new one.
    EXPECT_EQ(Send(Msg("/registerUpdate").I(0).S(me).S("/l0").Bytes()).second, "");
    // The number of answers confirms that neither the refused listener nor the repeated one was
    // added.
    EXPECT_EQ(Send(Msg("/getAllRegistered").Bytes()).first.size(), QN::OSCHelper::kMaxUpdateListeners);
}

TEST_F(OscServer, MalformedPacketsNeverStopTheServer) {
    Start();
    Bytes oversized = Msg("/set").S(std::string(9000, 'a')).Bytes();
    Bytes badTags = Msg("/set").I(1).Bytes();
    // "/set" with its padding fills bytes 0 to 7, so byte 8 is the comma that opens the type tags.
    badTags[8] = 'x';  // the type tags must begin with ","
    Bytes badBundle = TLTest::Bundle({Msg("/set").I(1).F(1).Bytes()});
    // The size word follows 16 bytes of bundle header, and byte 19 is its lowest byte. The element
    // has 20 bytes but now claims 127.
    badBundle[19] = 0x7F;  // element size beyond the packet
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"three bytes", {'a', 'b', 'c'}},
        {"zero bytes", {}},
        {"no terminating zero", {'/', 's', 'e', 't'}},
        {"type tags without a comma", badTags},
        {"bundle element too long", badBundle},
        {"datagram larger than the receive buffer", oversized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Printed lines are left unchecked here. What counts is that no reply is caused and that
        // the server still answers the ping sent afterwards.
        const auto result = Send(c.second);  // the sync ping is answered after it
        EXPECT_TRUE(result.first.empty());
    }
    // Parameter 0 still holds 0 and can be read, so the server goes on working after the whole
    // series.
    EXPECT_EQ(Send(Msg("/get").I(0).S(client.Address()).S("/v").Bytes()).first,
              std::vector<Bytes>{Reply(Msg("/v").I(0).F(0))});
}

// Sizes declared inside a packet that reach past its end: each packet is refused whole with one
// line, nothing of it runs, and the server goes on answering.
TEST_F(OscServer, PartsThatRunPastThePacketAreRefusedWithOneLine) {
    Start();
    // This prefix differs from the one in ErrorLine: the fault is found while the packet is taken
    // apart, before a command has been chosen, so no address is named.
    const auto line = [](const std::string& text) { return "osc::Exception in TaskMain(): " + text + "\n"; };
    const std::string overrun = line("arguments exceed message size");
    // "/x", ",b", then a blob size word of 1 GiB and no data: 12 bytes in all.
    const Bytes gibBlob = {'/', 'x', 0, 0, ',', 'b', 0, 0, 0x40, 0, 0, 0};
    // Puts tags and argument data together without checking that they agree, which Msg with its
    // typed calls is not made for. The data is added unpadded, exactly as given.
    const auto withTags = [](const std::string& tags, const Bytes& data) {
        Bytes packet;
        TLTest::PutPadded(packet, "/x");
        TLTest::PutPadded(packet, tags);
        packet.insert(packet.end(), data.begin(), data.end());
        return packet;
    };
    // An inner bundle whose element is longer than the inner bundle, though not than the outer.
    Bytes inner = TLTest::Bundle({Msg("/set").I(1).F(7).Bytes()});
    // The inner element grows from 20 to 28 bytes, 8 more than its own bundle holds. The outer
    // bundle still has bytes there, those of the next element, so a check against the packet's end
    // alone would let it through.
    inner[19] += 8;
    const Bytes nested = TLTest::Bundle({inner, Msg("/set").I(2).F(7).Bytes()});
    Bytes outerOverrun = TLTest::Bundle({Msg("/set").I(1).F(7).Bytes()});
    // The same fault one level up: 24 bytes are declared where 20 remain in the packet.
    outerOverrun[19] += 4;

    struct Case {
        const char* what;
        Bytes packet;
        std::string line;
    };
    // The blob sizes are chosen around 32-bit arithmetic. 0xFFFFFFFF rounded up to a multiple of 4
    // wraps to 0, and 0xFFFFFFFC is already such a multiple but wraps to 0 once the 4 bytes of the
    // size word are added. A size of 5 with 4 data bytes is the smallest overrun. In ",bs" the
    // blob would swallow the string behind it. Two cases put a valid message before the faulty
    // part, to show that a bundle is checked whole before its first message acts.
    const std::vector<Case> cases = {
        {"a 1 GiB blob in 12 bytes", gibBlob, overrun},
        {"a blob size that wraps when padded", withTags(",b", {0xFF, 0xFF, 0xFF, 0xFF}), overrun},
        {"a blob size just below the wrap", withTags(",b", {0xFF, 0xFF, 0xFF, 0xFC}), overrun},
        {"a blob one byte longer than its data", withTags(",b", {0, 0, 0, 5, 1, 2, 3, 4}), overrun},
        {"a blob without its size word", withTags(",b", {}), overrun},
        {"a blob that hides the string after it", withTags(",bs", {0x40, 0, 0, 0, 'a', 0, 0, 0}), overrun},
        {"an exec whose blob overruns", Msg("/exec").S("store").Tag('b').Bytes(), overrun},
        {"an int32 without data", withTags(",i", {}), overrun},
        {"a double with half its data", withTags(",d", {0, 0, 0, 1}), overrun},
        {"a second int32 past the end", withTags(",ii", {0, 0, 0, 1}), overrun},
        {"a string without its zero", withTags(",s", {'a', 'b', 'c', 'd'}), line("unterminated string argument")},
        {"type tags without their zero", Bytes{'/', 'x', 0, 0, ',', 'i', 'i', 'i'},
         line("type tags were not terminated before end of message")},
        {"an address without its zero", Bytes{'/', 'x', 'y', 'z'}, line("unterminated address pattern")},
        {"the 1 GiB blob inside a bundle, after a valid set", TLTest::Bundle({Msg("/set").I(1).F(7).Bytes(), gibBlob}),
         overrun},
        {"a touch message carrying the blob",
         TLTest::Bundle({Msg("/t3d/frm").I(1).Bytes(), Msg("/t3d/tch1").F(0.5f).F(0.5f).F(0.5f).F(60).Tag('b').Bytes()}),
         overrun},
        {"a bundle element past the packet", outerOverrun, line("packet too short for bundle element")},
        {"a nested element past its bundle", nested, line("packet too short for bundle element")},
        {"an empty bundle element", TLTest::Bundle({Bytes{}}), line("zero length messages not permitted")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = Send(c.packet);
        EXPECT_TRUE(result.first.empty());
        // The comparison is exact, so a second line from the same packet would fail the case.
        EXPECT_EQ(result.second, c.line);
    }
    // Nothing of a refused packet ran: neither the set before the blob nor the touch.
    EXPECT_FLOAT_EQ(plugin->GetParameter(1), 0.0f);
    // Entry 0 belongs to "/t3d/tch1", the touch in the refused bundle. Its four floats were
    // complete; only the blob behind them was at fault.
    EXPECT_FALSE(QN::gSoundplaneData[0].active.load());
    EXPECT_EQ(Send(Msg("/get").I(1).S(client.Address()).S("/v").Bytes()).first,
              std::vector<Bytes>{Reply(Msg("/v").I(1).F(0))});
}

TEST_F(OscServer, ScriptPathsComeBeforeCommands) {
    // The script takes over the built-in "/set" and registers paths by name, number and numeric
    // string. "/p" is registered a second time with three parameters instead of two, which prints
    // the line checked below and leaves the first registration in force. "/fn" and "/bad" each get
    // two functions, to show whether both run and what an error in the first one does to the
    // second.
    const std::string printed = Start(R"(
registerOSCPathForParameter("/set", {"Level"})
registerOSCPathForParameterNormalized("/norm", {"Gain", 1})
registerOSCPathForParameter("/twice", 0)
registerOSCPathForParameter("/twice", "1")
registerOSCPathForParameter("/p", {0, 1})
registerOSCPathForParameter("/p", {0, 1, 2})
registerOSCPathForFunction("/fn", function(a, b) sum = a + b end)
registerOSCPathForFunction("/fn", function(a, b) product = a * b end)
registerOSCPathForFunction("/bad", function() error("x") end)
registerOSCPathForFunction("/bad", function() reached = true end)
)");
    EXPECT_EQ(printed, "@@@ inconsistent sizes in RegisterOSCPathForParameter\n");

    struct Case {
        const char* what;
        Bytes packet;
        std::string lines;
        // Listing the whole state also catches a float that lands in a neighbouring parameter.
        std::vector<float> values;  // all six parameters afterwards
    };
    // Values carry over from case to case, so a refused message must repeat the row before it. In
    // "/norm" 0.75 becomes -1 + 0.75 * 2 = 0.5 for Gain, and 0.5 becomes 5 on Level's range of 0
    // to 10. "/twice" gives its single float to parameter 0 and to parameter 1. In the last case
    // the NaN comes first and the valid 0 after it, yet parameter 1 keeps its 2: the message is
    // refused as a whole.
    const std::vector<Case> cases = {
        {"/set is the script's", Msg("/set").F(4).Bytes(), "", {0, 4, 0, 0, 0, 0}},
        {"/set wants one float", Msg("/set").I(1).F(2).Bytes(), ErrorLine("/set", "wrong argument type"),
         {0, 4, 0, 0, 0, 0}},
        {"normalized", Msg("/norm").F(0.75f).F(0.5f).Bytes(), "", {0.5f, 5, 0, 0, 0, 0}},
        {"two registrations act", Msg("/twice").F(0.25f).Bytes(), "", {0.25f, 0.25f, 0, 0, 0, 0}},
        {"the first size holds", Msg("/p").F(1).F(2).Bytes(), "", {1, 2, 0, 0, 0, 0}},
        {"not the second", Msg("/p").F(0).F(0).F(3).Bytes(), ErrorLine("/p", "too many arguments"),
         {1, 2, 0, 0, 0, 0}},
        {"non-finite", Msg("/p").F(std::nanf("")).F(0).Bytes(), ErrorLine("/p", "value is not finite"),
         {1, 2, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = Send(c.packet);
        EXPECT_TRUE(result.first.empty());
        EXPECT_EQ(result.second, c.lines);
        for (int k = 0; k < 6; ++k)
            EXPECT_FLOAT_EQ(plugin->GetParameter(k), c.values[static_cast<size_t>(k)]) << "parameter " << k;
    }

    EXPECT_EQ(Send(Msg("/fn").I(2).F(3).Bytes()).second, "");
    // 2 + 3 and 2 * 3: both functions got the same arguments, so the second registration was added
    // and did not replace the first.
    EXPECT_EQ(Lua("assert(sum == 5 and product == 6)"), "");
    EXPECT_EQ(Send(Msg("/bad").Bytes()).second, ErrorLine("/bad", "failed to pcall function"));
    // The error in the first function ended the handling of the message, so the second one was not
    // called.
    EXPECT_EQ(Lua("assert(reached == nil)"), "");
    // Script functions share the argument conversion of "/exec", including its text for a blob.
    EXPECT_EQ(Send(Msg("/fn").B({1}).Bytes()).second, ErrorLine("/fn", "unhandled argument type to exec"));
}

TEST_F(OscServer, RegistrationErrors) {
    Start("");
    // Names must match exactly, so the trailing space in 'Level ' is not trimmed. In {0, -1} one
    // bad entry is enough to reject the registration, although 0 is valid. A table as an entry is
    // reported by its type name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"registerOSCPathForParameter('/q', {'Nope'})", "parameter not found: 'Nope'"},
        {"registerOSCPathForParameter('/q', 'Level ')", "parameter not found: 'Level '"},
        {"registerOSCPathForParameter('/q', 6)", "parameter out of range: 6"},
        {"registerOSCPathForParameter('/q', {0, -1})", "parameter out of range: -1"},
        {"registerOSCPathForParameterNormalized('/q', {0, 1, {}})", "parameter not found: 'table'"},
        {"registerOSCPathForFunction('/q', 3)", "second argument to registerOSCPathForFunction is not a function"},
        {"registerOSCPathForParameter(nil, 1)", "bad argument #1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Searches for a part of the message because Lua may put a position in front of it. The
        // streamed second call is evaluated only when the expectation fails.
        EXPECT_NE(Lua(c.first).find(c.second), std::string::npos) << Lua(c.first);
    }
    // Nothing was registered: "/q" reaches no path and no command.
    const auto result = Send(Msg("/q").F(1).F(1).Bytes());
    // A registered "/q" would either set a parameter or complain about its arguments. Silence,
    // together with the unchanged parameter 0, shows that not even the valid entries were kept.
    EXPECT_EQ(result.second, "");
    EXPECT_FLOAT_EQ(plugin->GetParameter(0), 0.0f);
}

TEST_F(OscServer, TheSixthMessageReplacesTheFirstRecentText) {
    Start("");
    std::vector<Bytes> messages;
    for (int k = 1; k <= 6; ++k)
        messages.push_back(Msg("/m" + std::to_string(k)).I(k).Bytes());
    Send(TLTest::Bundle(messages));  // then the sync ping, the seventh
    QN::OSCHelper& osc = plugin->Osc();
    // There are five places, and the index moves on before a text is stored, so message k lands in
    // place k % 5. "/m5" is in 0, "/m6" has replaced "/m1" in 1, and the ping as the seventh has
    // replaced "/m2" in 2. Places 3 and 4 keep "/m3" and "/m4".
    EXPECT_EQ(osc.RecentOSCTextNewest(), 2);
    EXPECT_NE(osc.RecentOSCText(1).find("/m6"), std::string::npos) << osc.RecentOSCText(1);
    EXPECT_NE(osc.RecentOSCText(3).find("/m3"), std::string::npos) << osc.RecentOSCText(3);
    EXPECT_NE(osc.RecentOSCText(0).find("/m5"), std::string::npos) << osc.RecentOSCText(0);
    EXPECT_NE(osc.RecentOSCText(2).find("/ping"), std::string::npos) << osc.RecentOSCText(2);
}

TEST_F(OscServer, NotesReachTheHandlersOnTheAudioThread) {
    // The script packs each note into one number, channel * 100000 + note * 1000 + velocity, so
    // one comparison covers all three values.
    folder.Write("test.lua", "ons = {} requestAllNoteOn(function(c, n, v) ons[#ons + 1] = c * 100000 + n * 1000 + v end)");
    OscPlugin* raw = OscPlugin::Make();
    // The runner takes over ownership, so the pointer must not be put into the fixture's plugin
    // member as well, or it would be released twice.
    TLTest::BlockRunner runner(raw);  // releases the plug-in
    port = TLTest::Listen(raw->Osc());
    ASSERT_NE(port, 0);
    EXPECT_EQ(Exchange(client, port, Msg("/startNote").I(60).F(1.0f).Bytes()).size(), 0u);
    EXPECT_EQ(Exchange(client, port, Msg("/startNote").I(61).F(0.5f).Bytes()).size(), 0u);
    EXPECT_EQ(Exchange(client, port, Msg("/stopNote").I(60).F(0.0f).Bytes()).size(), 0u);
    // Nothing is played on the receive task.
    EXPECT_TRUE(raw->ons.empty());
    EXPECT_TRUE(raw->offs.empty());
    // The notes wait until audio is processed. Before this call both lists are empty, which proves
    // that the receive task has only queued them.
    runner.Run(64);
    // Velocities are scaled to 0..127 and cut, not rounded: 0.5 * 127 = 63.5 gives 63.
    EXPECT_EQ(raw->ons, (std::vector<OscPlugin::NoteOn>{{1, 60, 127}, {1, 61, 63}}));
    EXPECT_EQ(raw->offs, (std::vector<std::pair<int, int>>{{60, 0}}));
    // 260127 splits into channel 2, note 60 and velocity 127. The script sees a channel one higher
    // than the 1 that the plug-in's own handler recorded.
    EXPECT_EQ(RunLua(raw->Lua(), "assert(#ons == 2 and ons[1] == 260127 and ons[2] == 261063)"), "");
}

// ---------------------------------------------------------------------------------------------
// Port life cycle

TEST_F(OscServer, SetPortMovesTheServerAndFreesTheOldPort) {
    Start("");
    QN::OSCHelper& osc = plugin->Osc();
    const uint16_t first = port;
    // Checked while the server is listening, so that the later "free" results mean something: the
    // probe does report a port in use.
    EXPECT_FALSE(TLTest::PortIsFree("127.0.0.1", first));
    const uint16_t second = TLTest::Listen(osc);
    ASSERT_NE(second, 0);
    // The old port is already free when the move is complete, so another instance could take it at
    // once.
    EXPECT_TRUE(TLTest::PortIsFree("127.0.0.1", first));
    EXPECT_EQ(Exchange(client, second, Msg("/getNumParameters").S(client.Address()).S("/n").Bytes()),
              std::vector<Bytes>{Reply(Msg("/n").I(6))});
    osc.Disable();
    // The change is polled for, since Disable may return before the receive task has closed its
    // socket.
    EXPECT_TRUE(TLTest::WaitUntil([&] { return osc.ListeningPort() == 0; }));
    EXPECT_TRUE(TLTest::PortIsFree("127.0.0.1", second));
}

TEST_F(OscServer, ThePortOffsetParameterStartsAndStopsTheServer) {
    // Start is not used because it would open a port by itself, and this test needs a server that
    // only the parameter controls.
    folder.Write("test.lua", "");
    plugin.reset(OscPlugin::Make());
    QN::OSCHelper& osc = plugin->Osc();
    EXPECT_EQ(osc.ListeningPort(), 0);  // offset 0: no server
    const int offset = 3;
    // Between finding a free port and binding it, another process may take it. A failed attempt is
    // therefore repeated with a new port, up to five times.
    for (int attempt = 0; attempt < 5 && osc.ListeningPort() == 0; ++attempt) {
        port = TLTest::FreePort();
        // The server listens on base plus offset. With a free port of 9003 the base becomes 9000,
        // and offset 3 leads back to 9003.
        g_OSCBasePort.store(port - offset);
        plugin->SetParameter(TLTest::kScriptedOSCPortOffset, static_cast<float>(offset));
        TLTest::WaitUntil([&] { return osc.ListeningPort() == port; });
        // Returns to 0 before the next attempt, so that setting 3 again is a change of the
        // parameter and not a repetition.
        if (osc.ListeningPort() == 0)
            plugin->SetParameter(TLTest::kScriptedOSCPortOffset, 0.0f);
    }
    ASSERT_EQ(osc.ListeningPort(), port);
    // An answer from this port shows that the server really runs there; the value 3 is the offset
    // itself.
    EXPECT_EQ(Exchange(client, port, Msg("/get").I(TLTest::kScriptedOSCPortOffset).S(client.Address()).S("/o").Bytes()),
              std::vector<Bytes>{Reply(Msg("/o").I(TLTest::kScriptedOSCPortOffset).F(3))});
    plugin->SetParameter(TLTest::kScriptedOSCPortOffset, 0.0f);
    EXPECT_TRUE(TLTest::WaitUntil([&] { return osc.ListeningPort() == 0; }));
    EXPECT_TRUE(TLTest::PortIsFree("127.0.0.1", port));
}

TEST_F(OscServer, TheListenAddressPreferenceChoosesTheBoundAddress) {
    // Stored before Start, because the server binds its address when it is started. The preference
    // goes to the temporary directory and ends with the test.
    SetPrefString(QN::kPrefOSCListenAddress, "127.0.0.2");
    Start("");
    // Bound to 127.0.0.2 only: the same port is still free on 127.0.0.1.
    EXPECT_TRUE(TLTest::PortIsFree("127.0.0.1", port));
    client.Send(port, Msg("/ping").S(client.Address()).S("/pong").Bytes(), "127.0.0.2");
    const std::optional<Bytes> reply = client.Receive();
    ASSERT_TRUE(reply.has_value());
    // The server names the address it is bound to, so the sender of a ping gets an address it can
    // answer to.
    EXPECT_EQ(*reply, Reply(Msg("/pong").S("osc.udp://127.0.0.2:" + std::to_string(port)).S("Tidelock Script Test 2.7.2")));
}

TEST_F(OscServer, StoppingEndsBothTasksWithoutTimeOut) {
    Start("");
    folder.Write("test.lua", "");
    // A second instance without a server covers the other way out: its tasks must also end when
    // there was no port to close.
    Plugin idle(OscPlugin::Make());  // never listens
    testing::internal::CaptureStdout();
    plugin.reset();
    idle.reset();
    const std::string printed = testing::internal::GetCapturedStdout();
    // A task that misses its deadline would be reported with this word. The captured text is shown
    // on failure because it names what was late.
    EXPECT_EQ(printed.find("timeout"), std::string::npos) << printed;
    EXPECT_TRUE(TLTest::PortIsFree("127.0.0.1", port));
}

TEST(Bonjour, WithoutADaemonNothingIsPublished) {
    struct stat info{};
    // Both usual places of the bus socket are tried. With a bus present the test is skipped, since
    // a service might really be announced on the network.
    if (stat("/run/dbus/system_bus_socket", &info) == 0 || stat("/var/run/dbus/system_bus_socket", &info) == 0)
        GTEST_SKIP() << "a system bus exists here; publishing would reach the network";
    QN::BonjourService service;
    testing::internal::CaptureStdout();
    // A missing daemon is an ordinary condition: the call returns false, prints nothing and leaves
    // the service unpublished.
    EXPECT_FALSE(service.Publish("Tidelock Test 2.7.2", 9));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(service.Published());
}

// ---------------------------------------------------------------------------------------------
// sendOSC

Bytes Hex(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    // Takes two digits at a time with the spaces removed, so the grouping in the expected texts is
    // for the reader alone. A digit left over at the end would be dropped.
    Bytes out;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

TEST_F(OscServer, SendOSCSendsOneBundleByteForByte) {
    Start("");
    // The single quotes belong to the text: it is pasted into Lua source as a string literal.
    const std::string to = "'127.0.0.1:" + std::to_string(client.Port()) + "'";
    const std::string bundleHead = "23 62 75 6e 64 6c 65 00 00 00 00 00 00 00 00 01";  // "#bundle", immediate
    struct Case {
        std::string code;
        Bytes expected;
    };
    // The word after the header is the message size. 0x18 is 24: 4 for the path, 8 for ",ffs" with
    // its zeros, and 4 for each of three arguments. In the case with the hole it is 0x14, 20,
    // because N has a tag but no data. With 'iff' the first number is sent as an integer, 00 00 00
    // 01 instead of 3f 80 00 00. Without a table a lone comma is sent as the tags.
    const std::vector<Case> cases = {
        // "/x", ",ffs", 1.0f, 2.5f, "x"
        {"sendOSC(" + to + ", '/x', {1, 2.5, 'x'})",
         Hex(bundleHead + "00 00 00 18 2f 78 00 00 2c 66 66 73 00 00 00 00 3f 80 00 00 40 20 00 00 78 00 00 00")},
        // ",ifs": the i letter makes the first an int32; a string stays a string.
        {"sendOSC('osc.udp://127.0.0.1:" + std::to_string(client.Port()) + "', '/x', 'iff', {1, 2.5, 'x'})",
         Hex(bundleHead + "00 00 00 18 2f 78 00 00 2c 69 66 73 00 00 00 00 00 00 00 01 40 20 00 00 78 00 00 00")},
        // A numeric string is a number; a hole is nil.
        {"sendOSC(" + to + ", '/x', {'7', nil, 3})",
         Hex(bundleHead + "00 00 00 14 2f 78 00 00 2c 66 4e 66 00 00 00 00 40 e0 00 00 40 40 00 00")},
        {"sendOSC(" + to + ", '/x')", Hex(bundleHead + "00 00 00 08 2f 78 00 00 2c 00 00 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Lua(c.code), "");
        const std::optional<Bytes> received = client.Receive();
        ASSERT_TRUE(received.has_value());
        EXPECT_EQ(*received, c.expected);
    }

    // An empty second text marks a call that must succeed. The format has to match the number of
    // values, a bare host or port 0 is no destination, and 2000 letters do not fit into the send
    // buffer.
    const std::vector<std::pair<std::string, std::string>> errors = {
        {"sendOSC(" + to + ", '/x', 'if', {1, 2.5, 'x'})", "format string length mismatch in sendOSC"},
        {"sendOSC(" + to + ", '/x', {1, {}})", "unhandled argument type in sendOSC: table"},
        {"sendOSC(" + to + ", '/x', {string.rep('a', 2000)})", "out of buffer memory in sendOSC"},
        {"sendOSC('127.0.0.1', '/x', {1})", "address does not resolve in sendOSC: 127.0.0.1"},
        {"sendOSC('127.0.0.1:0', '/x', {1})", "address does not resolve in sendOSC"},
        {"sendOSC(" + to + ", 3, {1})", ""},  // a number is a string to Lua's checks
        {"sendOSC(" + to + ", {}, {1})", "bad argument #2"},
        {"sendOSC(" + to + ", '/x', 5)", "bad argument #3"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.first);
        const std::string message = Lua(e.first);
        if (e.second.empty()) {
            EXPECT_EQ(message, "");
            // This packet has to be taken out here; otherwise the last check would receive it in
            // place of "/end".
            EXPECT_TRUE(client.Receive().has_value());
        } else {
            EXPECT_NE(message.find(e.second), std::string::npos) << message;
        }
    }
    // No error case sent anything.
    EXPECT_EQ(Lua("sendOSC(" + to + ", '/end')"), "");
    // Packets wait in the order they came, so one sent by an error case would be read here first
    // and its path would differ.
    const std::optional<Bytes> last = client.Receive();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(TLTest::ReplyPath(*last), "/end");
}

} // namespace
