// The MIDI scripting host and its API, on a plug-in of the real base with scripts in a temporary
// user Scripts folder: start-up, dispatch order, NRPN, timers, print and every error text.
#include "platform/Log.h"
#include "runtime/queue/MessageQueueItem.h"
#include "runtime/registry/QndlInstanceTracker.h"
#include "support/ScriptedPlugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using TLTest::RunLua;
using TLTest::ScriptedPlugin;

// The unique_ptr deleter: a plug-in is given back through its own release() instead of delete, so
// a Plugin that leaves scope or is reset closes the instance.
struct Releaser {
    void operator()(ScriptedPlugin* p) const { p->release(); }
};
using Plugin = std::unique_ptr<ScriptedPlugin, Releaser>;

// Sets the type and the four MIDI fields; everything else in the item keeps the value its
// constructor gave it. The channel is zero-based here, while scripts see it counted from one.
QN::MessageQueueItem Midi(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2) {
    QN::MessageQueueItem item;
    item.type = QN::kMessageTypeMIDI;
    item.status = status;
    item.channel = channel;
    item.data1 = data1;
    item.data2 = data2;
    return item;
}

// Hands the item straight to the Lua host on the calling thread, with no queue in between, so a
// test can read the log as soon as this returns.
void Send(ScriptedPlugin& p, uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2) {
    const QN::MessageQueueItem item = Midi(status, channel, data1, data2);
    p.Lua().HandleMessageQueueItem(&item);
}

// The log entries written since the last call.
std::vector<std::string> TakeLog() {
    // The copy has to come before the clear, which would otherwise throw away the lines to be
    // returned.
    std::vector<std::string> lines = QN::RecentLogLines();
    QN::ClearRecentLogLines();
    return lines;
}

// Polls a Lua expression until it is true; a bounded wait that must succeed.
bool WaitFor(ScriptedPlugin& p, const std::string& condition) {
    // 1000 tries with a 5 ms sleep after each failed one give the timers at least five seconds
    // before the wait is given up.
    for (int i = 0; i < 1000; ++i) {
        // RunLua returns the error text, empty on success, so a failed assert just means "not
        // yet". A condition with a typing error in it looks the same and ends as a timeout.
        if (RunLua(p.Lua(), "assert(" + condition + ")").empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Fixture for the tests below. The folder is a member and the plug-ins are locals of the test
// bodies, so each plug-in is closed before the folder it read its scripts from goes away.
class LuaHost : public ::testing::Test {
protected:
    // The recent log is shared by the whole process, so lines left by an earlier test are thrown
    // away first.
    void SetUp() override { TakeLog(); }
    // The script must be on disk before Make(), because scripts run while the plug-in is being
    // made. The file name is fixed, so a second Start() in one test replaces the first script.
    Plugin Start(const std::string& script) {
        folder.Write("test.lua", script);
        return Plugin(ScriptedPlugin::Make());
    }
    TLTest::ScriptFolder folder;
};

TEST_F(LuaHost, GlobalsOfEveryState) {
    Plugin p = Start("");
    EXPECT_EQ(RunLua(p->Lua(), "assert(isMac == true and isWin == false and isVST == false and isAU == false)"), "");
    EXPECT_EQ(RunLua(p->Lua(), "assert(majorVersion == 2 and minorVersion == 7 and dotVersion == 2)"), "");
    // The single number packs the three parts with two decimal digits each for the lower ones: 2 *
    // 10000 + 7 * 100 + 2 = 20702.
    EXPECT_EQ(RunLua(p->Lua(), "assert(version == 20702)"), "");
    // The host's own functions and Lua's standard library have to be present side by side in the
    // same state.
    EXPECT_EQ(RunLua(p->Lua(), "assert(type(addScale) == 'function' and type(string.format) == 'function')"), "");
}

TEST_F(LuaHost, PrintJoinsWithTabsIntoOneLogEntry) {
    Plugin p = Start("");
    // Drops whatever start-up logged, so that the comparison below sees the two print calls and
    // nothing else.
    TakeLog();
    EXPECT_EQ(RunLua(p->Lua(), "print(1, nil, 'a')"), "");
    EXPECT_EQ(RunLua(p->Lua(), "print()"), "");
    // Each call makes one entry with its own newline. nil is written as text, and a call without
    // arguments still logs the bare newline.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"1\tnil\ta\n", "\n"}));
}

// The order is by kind and then by registration: the callback for note 60 is registered first, yet
// both catch-all callbacks run before it, in the order in which they were added.
TEST_F(LuaHost, AllCallbacksRunBeforeKeyedOnes) {
    // The last request uses note 200, outside the MIDI data range. It is accepted without an error
    // and simply finds no message to match.
    Plugin p = Start(R"(
        requestNoteOn(60, function(c, n, v) print('key', c, n, v) end)
        requestAllNoteOn(function(c, n, v) print('all', c, n, v) end)
        requestAllNoteOn(function(c, n, v) print('all2', c, n, v) end)
        requestNoteOff(60, function(c, n, v) print('off', c, n, v) end)
        requestCC(7, function(c, n, v) print('cc7', c, n, v) end)
        requestAllCC(function(c, n, v) print('cc', c, n, v) end)
        requestProgramChange(5, function(c, n) print('pc5', c, n) end)
        requestAllProgramChange(function(c, n) print('pc', c, n) end)
        requestPolyPressure(61, function(c, n, v) print('pp61', c, n, v) end)
        requestAllPolyPressure(function(c, n, v) print('pp', c, n, v) end)
        requestChannelPressure(function(c, v) print('cp', c, v) end)
        requestPitchWheel(function(c, v) print('bend', c, v) end)
        requestNoteOn(200, function() print('never') end)
    )");
    TakeLog();
    // Channels go in zero-based and reach Lua one-based, so 15 becomes 16. A note-on with velocity
    // 0 is expected at the note-off callback alone. Pitch bend joins its two data bytes low part
    // first: 0 + 64 * 128 = 8192 is the centre, and 127 + 127 * 128 = 16383 is the top.
    const struct {
        uint8_t status, channel, data1, data2;
        std::vector<std::string> lines;
    } cases[] = {
        {0x90, 0, 60, 100, {"all\t1\t60\t100\n", "all2\t1\t60\t100\n", "key\t1\t60\t100\n"}},
        {0x90, 15, 61, 1, {"all\t16\t61\t1\n", "all2\t16\t61\t1\n"}},
        {0x90, 0, 60, 0, {"off\t1\t60\t0\n"}},
        {0x80, 2, 60, 64, {"off\t3\t60\t64\n"}},
        {0xB0, 0, 7, 99, {"cc\t1\t7\t99\n", "cc7\t1\t7\t99\n"}},
        {0xC0, 1, 5, 0, {"pc\t2\t5\n", "pc5\t2\t5\n"}},
        {0xA0, 0, 61, 30, {"pp\t1\t61\t30\n", "pp61\t1\t61\t30\n"}},
        {0xD0, 9, 77, 0, {"cp\t10\t77\n"}},
        {0xE0, 0, 0, 64, {"bend\t1\t8192\n"}},
        {0xE0, 0, 127, 127, {"bend\t1\t16383\n"}},
    };
    for (const auto& c : cases) {
        // Names the failing row by status and first data byte; the casts are needed because a
        // uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << "status " << int(c.status) << " data " << int(c.data1));
        Send(*p, c.status, c.channel, c.data1, c.data2);
        // The whole log is compared, so an extra callback fails the row just as a missing or
        // misplaced one does.
        EXPECT_EQ(TakeLog(), c.lines);
    }
    // A SysEx item reaches no script.
    QN::MessageQueueItem sysEx;
    sysEx.type = QN::kMessageTypeSysEx;
    p->Lua().HandleMessageQueueItem(&sysEx);
    EXPECT_TRUE(TakeLog().empty());
}

// The conversion is checked on the C++ side as well: with no callback registered, the plug-in
// itself must record a note-off for note 60.
TEST_F(LuaHost, VelocityZeroNoteOnIsANoteOffForThePluginToo) {
    Plugin p = Start("");
    Send(*p, 0x90, 0, 60, 0);
    ASSERT_EQ(p->offs.size(), 1u);
    EXPECT_EQ(p->offs[0], (std::pair<int, int>{60, 0}));
}

// Controllers 99 and 98 select the number, 1 * 128 + 2 = 130, and controllers 6 and 38 carry the
// value. The coarse byte alone gives 3 * 128 = 384, and the fine byte then makes it 388.
TEST_F(LuaHost, NRPNFromDataEntry) {
    Plugin p = Start(R"(
        requestAllNRPN(function(c, n, v) print('nrpn', c, n, v) end)
        requestNRPN(130, function(c, n, v) print('nrpn130', c, n, v) end)
        requestAllCC(function(c, n, v) print('cc', n, v) end)
    )");
    TakeLog();
    // The order matters: the number has to be complete before the first data entry byte arrives,
    // since each data entry byte triggers the NRPN callbacks at once.
    for (auto cv : {std::pair<int, int>{99, 1}, {98, 2}, {6, 3}, {38, 4}})
        Send(*p, 0xB0, 0, static_cast<uint8_t>(cv.first), static_cast<uint8_t>(cv.second));
    // Both data entry bytes produce a call, so a script sees the value twice, first coarse and
    // then complete. The NRPN callbacks run before the plain controller callback for the same
    // message, and that one still gets all four controllers.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "cc\t99\t1\n", "cc\t98\t2\n",
                             "nrpn\t1\t130\t384\n", "nrpn130\t1\t130\t384\n", "cc\t6\t3\n",
                             "nrpn\t1\t130\t388\n", "nrpn130\t1\t130\t388\n", "cc\t38\t4\n"}));
}

// The list of callbacks grows while it is being walked. A dispatch must stop at the callbacks that
// were there when it began, or a script that registers from inside its own callback would be
// called again for the same message.
TEST_F(LuaHost, CallbacksAddedDuringADispatchRunFromTheNextMessage) {
    Plugin p = Start(R"(
        requestAllNoteOn(function(c, n, v)
            print('outer', n)
            requestAllNoteOn(function(c, n, v) print('inner', n) end)
        end)
    )");
    TakeLog();
    Send(*p, 0x90, 0, 1, 1);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"outer\t1\n"}));
    Send(*p, 0x90, 0, 2, 1);
    // This message also adds a second inner callback. The single inner line shows that it, too,
    // has to wait for the next message.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"outer\t2\n", "inner\t2\n"}));
}

// One callback raises its error from Lua and another from a host function. Neither may stop the
// callback between them, and neither leaves a log line.
TEST_F(LuaHost, ACallbackErrorIsDroppedAndDispatchGoesOn) {
    Plugin p = Start(R"(
        requestAllCC(function() error('boom') end)
        requestAllCC(function(c, n, v) print('after', v) end)
        requestAllCC(function() getParameter(99) end)
    )");
    TakeLog();
    Send(*p, 0xB0, 0, 1, 5);
    // The second message shows that a callback which failed stays registered without harm to the
    // ones after it.
    Send(*p, 0xB0, 0, 1, 6);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"after\t5\n", "after\t6\n"}));
    // Timers run Lua on other threads, so the state may be looked at directly only while this lock
    // is held.
    QN::CriticalSectionGuard guard(p->Lua().LuaLock());
    // An error message left on the stack by a failed call would pile up with every message until
    // the stack ran out.
    EXPECT_EQ(QN::lua::gettop(p->Lua().State()), 0);
}

TEST_F(LuaHost, ScriptsSetParametersAndIndicators) {
    // Full controller value 127 maps to 127 / 127 * 10 = 10, the top of the range of 'Level',
    // which is parameter 1.
    Plugin p = Start(R"(
        requestCC(20, function(c, n, v) setParameter('Level', v / 127 * 10) end)
        requestCC(21, function(c, n, v) setGUIBoolValue(3, v > 0) end)
    )");
    Send(*p, 0xB0, 0, 20, 127);
    Send(*p, 0xB0, 0, 21, 1);
    EXPECT_EQ(p->GetParameter(1), 10.0f);
    EXPECT_EQ(p->Gui().guiBoolValues[3], 1);
    // The argument is taken by Lua's idea of truth, in which 0 counts as true and just nil and
    // false are false.
    EXPECT_EQ(RunLua(p->Lua(), "setGUIBoolValue(0, 0) assert(getGUIBoolValue(0) == true)"), "");
    EXPECT_EQ(RunLua(p->Lua(), "setGUIBoolValue(0, nil) assert(getGUIBoolValue(0) == false)"), "");
}

TEST_F(LuaHost, ParameterQueries) {
    Plugin p = Start("");
    // A parameter can be given as an index, a name or a string of digits: '1' finds parameter 1
    // and so returns the range of 'Level'. The value 4.5 is exact in binary, so it survives the
    // trip through a float and can be compared with ==.
    const char* checks[] = {
        "assert(getNumParameters() == 6)",
        "assert(getParameterID('OSC Port Offset') == 4)",
        "local lo, hi = getParameterMinMax('Semis') assert(lo == -24 and hi == 24)",
        "local lo, hi = getParameterMinMax('1') assert(lo == 0 and hi == 10)",
        "assert(getParameterUnit(2) == 1)",
        "assert(getParameterName(5) == 'Semis')",
        "assert(isParameterUsed(0) == true)",
        "setParameter(1, 4.5) assert(getParameter('Level') == 4.5)",
        "assert(type(time()) == 'number' and time() > 0)",
    };
    // Each check is a chunk of its own, so the locals of one do not reach the next. setParameter
    // does change the plug-in that the following checks use.
    for (const char* check : checks)
        EXPECT_EQ(RunLua(p->Lua(), check), "") << check;
}

// Instances are addressed by the value of their OSC port offset parameter, not by the order in
// which they were made, and several may share one value.
TEST_F(LuaHost, OtherInstancesByOSCIndex) {
    Plugin a = Start("");
    Plugin b(ScriptedPlugin::Make());
    a->SetParameter(TLTest::kScriptedOSCPortOffset, 3);
    b->SetParameter(TLTest::kScriptedOSCPortOffset, 3);
    EXPECT_EQ(RunLua(a->Lua(), "setOthersParameter(3, 'Level', 6)"), "");
    // The caller has offset 3 itself, so the call changes it along with the other instance.
    EXPECT_EQ(a->GetParameter(1), 6.0f);
    EXPECT_EQ(b->GetParameter(1), 6.0f);
    EXPECT_EQ(RunLua(a->Lua(), "assert(getOthersParameter(3, 1) == 6)"), "");
    // An index that no instance has is no error: reading a parameter gives 0, and reading an
    // indicator gives false.
    EXPECT_EQ(RunLua(a->Lua(), "assert(getOthersParameter(99, 1) == 0)"), "");
    EXPECT_EQ(RunLua(a->Lua(), "setOthersGUIBoolValue(3, 7, true)"), "");
    EXPECT_EQ(b->Gui().guiBoolValues[7], 1);
    EXPECT_EQ(RunLua(a->Lua(), "assert(getOthersGUIBoolValue(3, 7) == true)"), "");
    EXPECT_EQ(RunLua(a->Lua(), "assert(getOthersGUIBoolValue(99, 7) == false)"), "");
}

TEST_F(LuaHost, EveryErrorText) {
    Plugin p = Start("");
    // The limits are tested at the first bad value on either side: there are 6 parameters and 8
    // indicators, so 6 and 8 fail as -1 does. Names must match exactly, spaces included, which is
    // why 'OSCPortOffset' is not found while 'OSC Port Offset' is.
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"getParameter(-1)", "parameter out of range: -1"},
        {"getParameter(6)", "parameter out of range: 6"},
        {"getParameter('Gian')", "parameter not found: 'Gian'"},
        {"setParameter('OSCPortOffset', 1)", "parameter not found: 'OSCPortOffset'"},
        {"setParameter(6, 1)", "parameter out of range: 6"},
        {"getParameterID('nope')", "parameter not found: 'nope'"},
        {"getParameterMinMax(-5)", "parameter out of range: -5"},
        {"getParameterUnit(100)", "parameter out of range: 100"},
        {"getParameterName(6)", "parameter out of range: 6"},
        {"isParameterUsed(-1)", "parameter out of range: -1"},
        {"setOthersParameter(0, 'nope', 1)", "parameter not found: 'nope'"},
        {"getOthersParameter(0, 'nope')", "parameter not found: 'nope'"},
        {"requestAllNoteOn(1)", "first argument to requestAllNoteOn() is not a function"},
        {"requestAllNoteOff()", "first argument to requestAllNoteOff() is not a function"},
        {"requestAllCC('f')", "first argument to requestAllCC() is not a function"},
        {"requestAllNRPN({})", "first argument to requestAllNRPN() is not a function"},
        {"requestAllProgramChange(nil)", "first argument to requestAllProgramChange() is not a function"},
        {"requestAllPolyPressure(true)", "first argument to requestAllPolyPressure() is not a function"},
        {"requestNoteOn(60)", "second argument to requestNoteOn() is not a function"},
        {"requestNoteOff(60, 1)", "second argument to requestNoteOff() is not a function"},
        {"requestCC(1, 'x')", "second argument to requestCC() is not a function"},
        {"requestNRPN(1, {})", "second argument to requestNRPN() is not a function"},
        {"requestPitchWheel(3)", "first argument to requestPitchWheel() is not a function"},
        {"requestChannelPressure(3)", "first argument to requestChannelPressure() is not a function"},
        {"requestProgramChange(1)", "second argument to requestProgramChange() is not a function"},
        {"requestPolyPressure(1)", "second argument to requestPolyPressure() is not a function"},
        {"requestTimedCallback(1)", "second argument to requestTimerCallback() is not a function"},
        {"requestPeriodicCallback(1, 2)", "second argument to requestTimerCallback() is not a function"},
        {"setGUIBoolValue(8, true)", "indicator id out of range: 8"},
        {"setGUIBoolValue(-1, true)", "indicator id out of range: -1"},
        {"getGUIBoolValue(8)", "indicator id out of range: 8"},
        {"setOthersGUIBoolValue(0, 9, true)", "indicator id out of range: 9"},
        {"getOthersGUIBoolValue(0, -2)", "indicator id out of range: -2"},
        {"print(setmetatable({}, {__tostring = function() return {} end}))",
         "'tostring' must return a string to 'print'"},
        // Lua's own argument errors.
        {"requestNoteOn('x', print)", "bad argument #1 to 'requestNoteOn' (number expected, got string)"},
        {"requestTimedCallback(nil, print)", "bad argument #1 to 'requestTimedCallback' (number expected, got nil)"},
        {"setParameter(0, 'loud')", "bad argument #2 to 'setParameter' (number expected, got string)"},
        {"getParameter({})", "bad argument #1 to 'getParameter' (number expected, got table)"},
        {"cancelTimer(5)", "bad argument #1 to 'cancelTimer' (QN::LuaMIDIHelper::Timer expected, got number)"},
        {"addScale(nil, {})", "bad argument #1 to 'addScale' (string expected, got nil)"},
        {"addScale('x', 5)", "bad argument #2 to 'addScale' (table expected, got number)"},
    };
    // All rows run on one plug-in, so each of them also shows that the state still works after the
    // errors before it.
    for (const auto& c : cases) {
        const std::string error = RunLua(p->Lua(), c.code);
        // luaL_error puts the caller's position first: "test:1: ".
        EXPECT_EQ(error, std::string("test:1: ") + c.message) << c.code;
    }
}

TEST_F(LuaHost, AddScaleMasks) {
    Plugin p = Start("");
    // Degree d sets bit d - 1. The major scale gives bits 0, 2, 4, 5, 7, 9 and 11, which add up to
    // 0xAB5. Degree 16 sets the sign bit, hence -32768. Values outside 1 to 16, NaN and strings
    // that are no number are passed over, leaving bit 1 for degree 2.
    const struct {
        const char* degrees;
        int16_t mask;
    } cases[] = {
        {"{1, 3, 5, 6, 8, 10, 12}", 0xAB5},
        {"{}", 0},
        {"{16}", static_cast<int16_t>(-32768)},
        {"{0, 17, -1, 1e300, 0/0, 'x', 2}", 0x2},
    };
    for (const auto& c : cases) {
        // The plug-in keeps collecting scales, so the list is emptied for each row to make the
        // size check below mean one new scale.
        p->scales.clear();
        ASSERT_EQ(RunLua(p->Lua(), std::string("addScale('s', ") + c.degrees + ")"), "") << c.degrees;
        ASSERT_EQ(p->scales.size(), 1u);
        EXPECT_EQ(p->scales[0].name, "s");
        EXPECT_EQ(p->scales[0].mask, c.mask) << c.degrees;
    }
}

// Makes the plug-in directly instead of through Start(), which would add a third script. A syntax
// error in one file must not keep the other from running.
TEST_F(LuaHost, StartUpScriptErrorsArePrintedAndTheNextScriptRuns) {
    folder.Write("bad.lua", "this is not lua");
    folder.Write("good.lua", "started = true");
    testing::internal::CaptureStdout();
    Plugin p(ScriptedPlugin::Make());
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match at the start alone, so this asks whether the output begins
    // with the prefix. The rest holds Lua's own message and is not compared.
    EXPECT_EQ(out.rfind("@@@ failed to run file: ", 0), 0u) << out;
    // One newline in all: the failing script prints a single line, and the good one prints
    // nothing.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    EXPECT_EQ(RunLua(p->Lua(), "assert(started)"), "");
}

TEST_F(LuaHost, StartUpErrorObjectsThatAreNotStringsPrintAPlaceholder) {
    // Whatever Lua can turn into text as a string or number is printed as it is; a table, nil or a
    // boolean gets the placeholder, so that no null text reaches the output.
    const struct {
        const char* script;
        const char* text;
    } cases[] = {
        {"error({})", "(error object is not a string)"},
        {"error()", "(error object is not a string)"},
        {"error(true)", "(error object is not a string)"},
        // Level 0 keeps a number a number (with a position Lua makes it a string).
        {"error(42, 0)", "42"},
        {"error(0.5, 0)", "0.5"},
        {"error('plain', 0)", "plain"},
    };
    for (const auto& c : cases) {
        folder.Write("test.lua", c.script);
        // The capture has to start before Make(), because the script fails while the plug-in is
        // being made.
        testing::internal::CaptureStdout();
        Plugin p(ScriptedPlugin::Make());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("@@@ failed to run file: ") + c.text + "\n")
            << c.script;
    }
}

// The sentinel timer is due at 0.08 s, well after the 0.01 s and 0.02 s timers. Once it has fired,
// the others have had their chance, and a cancelled timer that still ran would show.
TEST_F(LuaHost, OneShotTimerFiresOnceAndCancelStopsIt) {
    Plugin p = Start(R"(
        fired, cancelledFired, sentinel = 0, 0, false
        once = requestTimedCallback(0.01, function() fired = fired + 1 end)
        local doomed = requestTimedCallback(0.02, function() cancelledFired = cancelledFired + 1 end)
        cancelTimer(doomed)
        requestTimedCallback(0.08, function() sentinel = true end)
    )");
    ASSERT_TRUE(WaitFor(*p, "sentinel"));
    // The second argument of assert becomes the error text, so a failure reports how often the
    // timer really fired.
    EXPECT_EQ(RunLua(p->Lua(), "assert(fired == 1, fired)"), "");
    EXPECT_EQ(RunLua(p->Lua(), "assert(cancelledFired == 0)"), "");
    // Cancelling a timer that has ended does nothing.
    EXPECT_EQ(RunLua(p->Lua(), "cancelTimer(once)"), "");
}

TEST_F(LuaHost, PeriodicTimerRunsUntilCancelled) {
    Plugin p = Start(R"(
        ticks = 0
        ticker = requestPeriodicCallback(0.005, function() ticks = ticks + 1 end)
    )");
    // Three ticks tell a repeating timer from one that fires once.
    ASSERT_TRUE(WaitFor(*p, "ticks >= 3"));
    // The count is copied right after the cancel, in the same chunk. The sentinel then waits 0.05
    // s, ten periods of the cancelled timer, so a tick that slipped through would change the
    // count.
    EXPECT_EQ(RunLua(p->Lua(), R"(
        cancelTimer(ticker)
        atCancel = ticks
        requestTimedCallback(0.05, function() sentinel = true end)
    )"),
              "");
    ASSERT_TRUE(WaitFor(*p, "sentinel"));
    EXPECT_EQ(RunLua(p->Lua(), "assert(ticks == atCancel)"), "");
}

// The test thread does nothing but poll, so the callback has to come from elsewhere. It sets the
// parameter before the flag, which means the value is in place once the flag is seen.
TEST_F(LuaHost, TimerCallbacksRunOffTheCallingThreadUnderTheLuaLock) {
    Plugin p = Start(R"(
        requestTimedCallback(0, function() setParameter('Level', 3) done = true end)
    )");
    ASSERT_TRUE(WaitFor(*p, "done"));
    EXPECT_EQ(p->GetParameter(1), 3.0f);
}

TEST_F(LuaHost, ClosingWaitsForARunningTimerAndEndsTheOthers) {
    // The callback is busy for a while and re-arms itself: closing must wait for it and must
    // leave no timer behind that could run on the closed state.
    Plugin p = Start(R"(
        local function busy()
            local t = time() + 0.02
            while time() < t do end
            running = true
            requestTimedCallback(0, busy)
        end
        requestPeriodicCallback(0.001, busy)
    )");
    // The flag is set at the end of the first busy loop. Each callback spins for 20 ms against a
    // period of 1 ms, so closing is very likely to meet one in the middle of its work.
    ASSERT_TRUE(WaitFor(*p, "running"));
    p.reset();
    // A second plug-in with an empty script gives a leftover timer time to do damage, and shows
    // that a new instance starts normally after such a close.
    Plugin q = Start("");
    EXPECT_EQ(RunLua(q->Lua(), "assert(true)"), "");
}

} // namespace
