// A MIDI script cannot hang or end the host: endless loops, allocation bombs and os.exit stop the
// script with one error line while the instance keeps running and can be removed; the audio
// thread does not wait for the Lua lock for a message no script asked for; finalisers that run
// while the state closes cannot leave a timer or an OSC path behind.
//
// Work that the code under test could hang runs under a watchdog, which ends the test program
// with a message instead of hanging it. No durations are asserted.
#include "platform/Log.h"
#include "support/ScriptedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using TLTest::OwnedScriptedPlugin;
using TLTest::RunLua;
using TLTest::ScriptedPlugin;
using TLTest::SendMidi;

// Far beyond every script time limit, even in a sanitized build.
constexpr auto kWatchdog = std::chrono::seconds(30);

// Runs work on a thread of its own and waits for it under the watchdog.
template <class Work>
void MustReturn(const char* what, Work work) {
    std::promise<void> done;
    std::future<void> returned = done.get_future();
    std::thread worker([&] {
        work();
        done.set_value();
    });
    if (returned.wait_for(kWatchdog) != std::future_status::ready) {
        std::fprintf(stderr, "watchdog: %s did not return\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    worker.join();
}

// Polls a condition the test reads without the Lua lock; a bounded wait that must succeed.
template <class Condition>
bool Eventually(Condition condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

std::vector<std::string> TakeLog() {
    std::vector<std::string> lines = QN::RecentLogLines();
    QN::ClearRecentLogLines();
    return lines;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each line of the text that begins with the prefix.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(begin, end - begin);
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
        begin = end + 1;
    }
    return lines;
}

const std::string kTimeLimitLoad = "script ran longer than its time limit of 1000 ms";
const std::string kTimeLimitAudio = "script ran longer than its time limit of 5 ms";
const std::string kMemoryLimit = "script memory limit of 64 MiB reached";
// Twice the memory limit in strings of 1 MiB: quick to make, and little enough that a host
// without the limit survives it.
const char* const kBomb = "local s = string.rep('x', 2^20) local t = {} for i = 1, 128 do t[i] = s .. i end";

class LuaLimits : public ::testing::Test {
protected:
    void SetUp() override { TakeLog(); }
    TLTest::ScriptFolder folder;
};

TEST_F(LuaLimits, StartUpScriptsThatNeverEndOrExhaustMemoryOrExitAreStopped) {
    const struct {
        const char* what;
        std::string script;
        std::string text;  // the end of the one line printed
    } cases[] = {
        {"endless loop", "while true do end", kTimeLimitLoad},
        {"endless loop under pcall", "while true do pcall(function() while true do end end) end", kTimeLimitLoad},
        {"endless loop in a coroutine", "coroutine.wrap(function() while true do end end)()", kTimeLimitLoad},
        {"allocation bomb", kBomb, kMemoryLimit},
        // Lua names the file in the position (shortened to its last characters).
        {"os.exit", "os.exit(3)", "/bad.lua:1: os.exit is not available to MIDI scripts"},
        {"debug.sethook, which would switch the time limit off", "debug.sethook() while true do end",
         "/bad.lua:1: debug.sethook is not available to MIDI scripts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("bad.lua", c.script);
        folder.Write("good.lua", "good = true");
        testing::internal::CaptureStdout();
        OwnedScriptedPlugin p;
        MustReturn("instance creation", [&] { p.reset(ScriptedPlugin::Make()); });
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string prefix = "@@@ failed to run file: ";
        EXPECT_EQ(out.rfind(prefix, 0), 0u) << out;
        EXPECT_TRUE(EndsWith(out, c.text + "\n")) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        // The other script ran, and the state still runs code that allocates.
        EXPECT_EQ(RunLua(p->Lua(), "assert(good) local t = {} for i = 1, 1000 do t[i] = {i} end"), "");
        MustReturn("releasing the instance", [&] { p.reset(); });
    }
}

TEST_F(LuaLimits, AnEndlessNoteCallbackIsStoppedAndLaterMessagesStillRun) {
    folder.Write("test.lua", R"(
        requestAllNoteOn(function() while true do end end)
        requestCC(1, function(c, n, v) setParameter('Level', v / 10) end)
    )");
    OwnedScriptedPlugin p(ScriptedPlugin::Make());
    testing::internal::CaptureStdout();
    MustReturn("a note-on with an endless callback", [&] { SendMidi(*p, 0x90, 0, 60, 100); });
    MustReturn("a controller after it", [&] { SendMidi(*p, 0xB0, 0, 1, 30); });
    EXPECT_EQ(p->GetParameter(1), 3.0f);
    MustReturn("a second note-on", [&] { SendMidi(*p, 0x90, 0, 61, 100); });
    MustReturn("releasing the instance", [&] { p.reset(); });
    // Reported off the audio thread, at the latest when the instance goes.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> lines = LinesStartingWith(out, "@@@ ");
    ASSERT_FALSE(lines.empty()) << out;
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("@@@ MIDI callback stopped: " + kTimeLimitAudio, 0), 0u) << line;
}

TEST_F(LuaLimits, TimersThatNeverEndOrExhaustMemoryOrExitAreStopped) {
    const struct {
        const char* what;
        const char* body;
        std::string line;  // empty: an ordinary error, dropped without a line
    } cases[] = {
        {"endless loop", "while true do end", "@@@ timer callback stopped: " + kTimeLimitLoad},
        {"allocation bomb", kBomb, "@@@ timer callback stopped: " + kMemoryLimit},
        {"os.exit", "os.exit(3)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("test.lua", std::string(R"(
            requestCC(1, function(ch, n, v) setParameter('Level', v / 10) end)
            requestTimedCallback(0, function()
                setParameter('Mode', 2)
                )") + c.body + R"(
            end)
            requestTimedCallback(0.05, function() setParameter('Switch', 1) end)
        )");
        testing::internal::CaptureStdout();
        OwnedScriptedPlugin p(ScriptedPlugin::Make());
        ASSERT_TRUE(Eventually([&] { return p->GetParameter(2) == 2.0f; }));
        // A MIDI callback waits at most for the timer's limit, then runs.
        MustReturn("a controller while the timer runs", [&] { SendMidi(*p, 0xB0, 0, 1, 40); });
        EXPECT_EQ(p->GetParameter(1), 4.0f);
        // Later timers still fire.
        EXPECT_TRUE(Eventually([&] { return p->GetParameter(3) == 1.0f; }));
        EXPECT_EQ(RunLua(p->Lua(), "local t = {} for i = 1, 1000 do t[i] = {i} end"), "");
        MustReturn("releasing the instance", [&] { p.reset(); });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.line.empty() ? "" : c.line + "\n");
    }
}

TEST_F(LuaLimits, MessagesWithoutACallbackDoNotWaitForTheLuaLock) {
    folder.Write("test.lua", "requestNoteOff(1, function() end)");
    OwnedScriptedPlugin p(ScriptedPlugin::Make());
    const struct {
        uint8_t status, data1, data2;
    } messages[] = {
        {0x90, 60, 100}, {0xA0, 60, 10}, {0xB0, 7, 1}, {0xB0, 6, 1}, {0xC0, 3, 0}, {0xD0, 5, 0}, {0xE0, 0, 64},
    };
    for (const auto& m : messages) {
        SCOPED_TRACE(testing::Message() << "status " << int(m.status) << " data1 " << int(m.data1));
        // Another thread holds the Lua lock until the audio call has returned or the watchdog
        // gives up; then the lock is left either way so the test ends.
        p->Lua().LuaLock().Enter();
        std::promise<void> done;
        std::future<void> returned = done.get_future();
        std::thread audio([&] {
            SendMidi(*p, m.status, 0, m.data1, m.data2);
            done.set_value();
        });
        const bool handled = returned.wait_for(kWatchdog) == std::future_status::ready;
        p->Lua().LuaLock().Leave();
        audio.join();
        EXPECT_TRUE(handled);
    }
}

TEST_F(LuaLimits, FinalisersRunWhileTheStateClosesCannotStartTimersOrRegisterPaths) {
    folder.Write("test.lua", R"(
        keep = newproxy(true)
        getmetatable(keep).__gc = function()
            print('timer', pcall(requestTimedCallback, 0.2, function() end))
            print('path', pcall(registerOSCPathForFunction, '/late', function() end))
            print('parameter path', pcall(registerOSCPathForParameter, '/late', 1))
        end
    )");
    MustReturn("releasing the instance", [&] { OwnedScriptedPlugin p(ScriptedPlugin::Make()); });
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"timer\tfalse\tthe instance is closing\n",
                                                   "path\tfalse\tthe instance is closing\n",
                                                   "parameter path\tfalse\tthe instance is closing\n"}));
    // A refused timer would have fired on the freed helper 0.2 s after the close; another
    // instance's later timer shows that time has passed.
    folder.Write("test.lua", "requestTimedCallback(0.4, function() setParameter('Switch', 1) end)");
    OwnedScriptedPlugin q(ScriptedPlugin::Make());
    EXPECT_TRUE(Eventually([&] { return q->GetParameter(3) == 1.0f; }));
}

} // namespace
