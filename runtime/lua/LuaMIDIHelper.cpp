/*
 * Shares one Lua state between the audio, timer and main threads under a recursive lock. A MIDI
 * item is split by status, turned into integers by a Handle method and passed, mostly through
 * Dispatch, to CallList, which calls the stored registry references. AddCallback and AddTimer fill
 * the lists and the timer map that these calls read. ScriptEntry brackets runs with the lock and a
 * time limit. Initialize must come before LuaInit, which copies the parameter names, and LuaInit
 * before RunStartupScripts. Where both locks are needed, the Lua lock is taken before the timer
 * lock.
 */
#include "runtime/lua/LuaMIDIHelper.h"

#include "platform/FileLoader.h"
#include "platform/Log.h"
#include "platform/SupportFolders.h"
#include "platform/TimerThread.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/au/QndlAuBase.h"
#include "runtime/lua/LuaApi.h"
#include "runtime/lua/LuaCommonGlobals.h"
#include "runtime/lua/LuaMIDIAPI.h"
#include "runtime/queue/MessageQueueItem.h"
#include "runtime/registry/QndlInstanceTracker.h"
#include "TidelockVersion.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace QN {

namespace {

// Registry keys: the addresses of these texts.
const char kRefconKey[] = "QN::LuaMIDIHelper::kRefcon";
const char kParamLookupKey[] = "QN::LuaMIDIHelper::kParamLookup";

// os.exit would end the host; debug.sethook would switch the time limit off.
int RefuseExit(lua_State* L) { return lua::Error(L, "os.exit is not available to MIDI scripts"); }
int RefuseSetHook(lua_State* L) { return lua::Error(L, "debug.sethook is not available to MIDI scripts"); }

// Changes nothing when the global is not a table. setfield pops the function, so the single pop at
// the end removes the library value in either case.
void Replace(lua_State* L, const char* library, const char* name, lua_CFunction function) {
    lua::getglobal(L, library);
    if (lua::type(L, -1) == LUA_TTABLE) {
        lua::pushcfunction(L, function);
        lua::A().setfield(L, -2, name);
    }
    lua::pop(L, 1);
}

// Called through cpcall, which passes the address of the caller's int as light userdata, so that
// variable must live until the call returns.
int Unref(lua_State* L) {
    const int ref = *static_cast<const int*>(lua::touserdata(L, 1));
    lua::unref(L, LUA_REGISTRYINDEX, ref);
    return 0;
}

// A full collection can run finalisers, which may raise, so this is called through cpcall.
int CollectGarbage(lua_State* L) {
    lua::A().gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Runs of script code

LuaMIDIHelper::ScriptEntry::ScriptEntry(LuaMIDIHelper& helper, LuaLimits::Budget budget)
: m_helper(helper), m_budget(budget), m_outermost(false) {
    helper.m_luaLock.Enter();
    // Only the entry that finds depth 0 starts the clock. A nested entry finds 1 or more and
    // spends what is left of the outer run's limit.
    m_outermost = helper.m_entryDepth++ == 0;
    if (m_outermost)
        helper.m_limits.Start(helper.m_state, budget);
}

LuaMIDIHelper::ScriptEntry::~ScriptEntry() {
    if (m_outermost) {
        lua_State* L = m_helper.m_state;
        // The state can be null here: the helper's destructor closes it while its own entry is
        // still open.
        if (L && m_budget != LuaLimits::kAudio && m_helper.m_limits.MemoryLimitReached()) {
            // The stopped run's garbage goes now; finalisers get a fresh time limit.
            m_helper.m_limits.Start(L, m_budget);
            const int top = lua::gettop(L);
            lua::cpcall(L, CollectGarbage, nullptr);
            lua::settop(L, top);
        }
        m_helper.m_limits.Stop();
    }
    // The depth is guarded by the lock, so it drops before the lock is left.
    --m_helper.m_entryDepth;
    m_helper.m_luaLock.Leave();
}

const char* LuaMIDIHelper::ScriptEntry::LimitReason(int status) const {
    return status != 0 ? m_helper.m_limits.Reason() : nullptr;
}

int LuaMIDIHelper::ScriptEntry::Report(int status, const char* what) {
    const char* reason = LimitReason(status);
    if (!reason)
        return status;
    if (m_budget == LuaLimits::kAudio) {
        // The reason is compared by address, not by text, so Reason must hand out the very pointer
        // MemoryText returns. A copy would be counted as a time stop.
        std::atomic<uint32_t>& stops =
            reason == LuaLimits::MemoryText() ? m_helper.m_audioMemoryStops : m_helper.m_audioTimeStops;
        stops.fetch_add(1, std::memory_order_relaxed);
    } else {
        LuaError(m_helper.m_state, "%s stopped: %s\n", what, reason);
    }
    return status;
}

void LuaMIDIHelper::ReportAudioStops() {
    const struct {
        std::atomic<uint32_t>& stops;
        const char* reason;
    } kinds[] = {{m_audioTimeStops, LuaLimits::TimeText(LuaLimits::kAudio)},
                 {m_audioMemoryStops, LuaLimits::MemoryText()}};
    for (const auto& kind : kinds) {
        // Reads and clears in one step, so a stop added meanwhile is kept for the next report.
        // Three stops since the last report give one line ending in "(3 times)".
        const uint32_t count = kind.stops.exchange(0, std::memory_order_relaxed);
        if (count == 1)
            LuaError(nullptr, "MIDI callback stopped: %s\n", kind.reason);
        else if (count > 1)
            LuaError(nullptr, "MIDI callback stopped: %s (%u times)\n", kind.reason, count);
    }
}

void LuaMIDIHelper::ReportTimerProc(void* helper, uint64_t) { static_cast<LuaMIDIHelper*>(helper)->ReportAudioStops(); }

LuaMIDIHelper::LuaMIDIHelper(QndlAuBase* plugin, MessageQueue& midiQueue, OSCHelper* oscHelper)
: m_plugin(plugin), m_midiQueue(&midiQueue), m_oscHelper(oscHelper) {}

LuaMIDIHelper::~LuaMIDIHelper() {
    // Must come before the Lua lock is taken: a running TimerProc needs that lock to finish, and
    // waiting for it with the lock held would hang.
    CancelTimers();
    {
        // Finalisers run while the state closes, under a time limit; what they would register
        // could outlive the helper, so registration is refused from here on.
        ScriptEntry entry(*this, LuaLimits::kTask);
        m_closing = true;
        lua::Close(m_state);
        m_state = nullptr;
    }
    // A script on another thread could still add a timer between the first call and m_closing, so
    // the timers are swept a second time.
    CancelTimers();
    // The report timer has ended by now, so counts still waiting are printed here.
    ReportAudioStops();
}

void LuaMIDIHelper::Initialize() {
    int32_t count = 0;
    uint32_t size = sizeof(count);
    if (AudioUnitGetProperty(m_plugin, kParameterCountProperty, 0, 0, &count, &size) == kAudioNoError && count > 0)
        m_parameterCount = static_cast<uint32_t>(count);
    const QndlParamInfo* table = nullptr;
    size = sizeof(table);
    if (AudioUnitGetProperty(m_plugin, kParameterTableProperty, 0, 0, &table, &size) == kAudioNoError)
        m_parameterTable = table;
    // Keeps the rule that a count above 0 means the table is there, which lets LuaInit index it
    // without a check.
    if (!m_parameterTable)
        m_parameterCount = 0;
}

bool LuaMIDIHelper::isParameterUsed(int) { return true; }
void LuaMIDIHelper::RegisterFunctions() {}

// API functions are static and receive only the lua_State, so they find their helper through the
// registry.
LuaMIDIHelper* LuaMIDIHelper::getRefCon(lua_State* L) {
    return static_cast<LuaMIDIHelper*>(RegistryPointer(L, kRefconKey));
}

int LuaMIDIHelper::getParam(lua_State* L, const char* name) { return ParameterIndexByName(L, kParamLookupKey, name); }

// The state argument is not used, so callers without one pass null.
void LuaMIDIHelper::LuaError(lua_State*, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    PrintScriptError(format, arguments);
    va_end(arguments);
}

int LuaMIDIHelper::SetUpState(lua_State* L) {
    auto* helper = static_cast<LuaMIDIHelper*>(lua::touserdata(L, 1));
    lua::settop(L, 0);
    helper->m_limits.Prepare(L);
    // The libraries open first: print would otherwise be overwritten again, and Replace would find
    // no os or debug table to change.
    lua::A().openlibs(L);
    lua::pushcfunction(L, LuaPrint);
    lua::setglobal(L, "print");
    Replace(L, "os", "exit", RefuseExit);
    Replace(L, "debug", "sethook", RefuseSetHook);
    LuaMIDIAPI::Register(L);
    // The metatable stays in the registry under its name; the pop drops only the stack's copy.
    lua::newmetatable(L, LuaMIDIAPI::kTimerMetatable);
    lua::pop(L, 1);
    helper->RegisterFunctions();
    lua::settop(L, 0);

    // Stored after RegisterFunctions has run, so an override of it must not count on getRefCon or
    // getParam.
    SetRegistryPointer(L, kRefconKey, helper);
    SetRegistryPointer(L, kParamLookupKey, &helper->m_paramLookup);

    SetVersionGlobals(L);
    return 0;
}

lua_State* LuaMIDIHelper::LuaInit() {
    CriticalSectionGuard guard(m_luaLock);
    // Tested under the lock, so two threads asking at once cannot both make a state.
    if (m_state)
        return m_state;
    if (m_closing)
        return nullptr;
    lua_State* L = m_limits.NewState();
    if (!L)
        return nullptr;

    // The name map is ours (C++), made before any Lua code can raise.
    try {
        for (uint32_t i = 0; i < m_parameterCount; ++i) {
            const char* name = m_parameterTable[i].name ? m_parameterTable[i].name : "";
            std::string ascii;
            for (size_t k = 0; name[k] && ascii.size() < 99; ++k)
                ascii += static_cast<unsigned char>(name[k]) < 0x80 ? name[k] : '?';
            m_paramLookup[ascii] = static_cast<int>(i);
        }
    } catch (const std::bad_alloc&) {
        // m_state is still null here, so a later call starts again with an empty map.
        lua::Close(L);
        m_paramLookup.clear();
        return nullptr;
    }

    // Set before the set-up runs because ScriptEntry starts the limits on m_state.
    m_state = L;
    bool ready = false;
    {
        ScriptEntry entry(*this, LuaLimits::kTask);
        const int status = lua::cpcall(L, SetUpState, this);
        ready = status == 0;
        if (!ready) {
            char number[32];
            // A limit's reason takes precedence over the Lua error text. That text lives on the
            // stack, so the stack is cleared only after printing.
            const char* reason = entry.LimitReason(status);
            LuaError(L, "failed to set up the MIDI script state: %s\n",
                     reason ? reason : lua::ErrorText(L, -1, number));
        }
        lua::settop(L, 0);
    }
    if (!ready) {
        // The entry's block has ended by now, since its destructor may still collect garbage in
        // this state.
        lua::Close(L);
        m_state = nullptr;
        return nullptr;
    }
    // Audio-thread runs that a limit stops are reported from the timer thread.
    TimerThread::Shared().Add(kReportSeconds, kReportSeconds, ReportTimerProc, this);
    return m_state;
}

void LuaMIDIHelper::RunChunk(const char* path, const char* buffer, size_t size, const char* failure) {
    ScriptEntry entry(*this, LuaLimits::kTask);
    lua_State* L = m_state;
    if (!L)
        return;
    // A path takes precedence over the buffer. A failed load leaves its message on the stack just
    // as a failed call does, so both share the report below.
    int status = path ? lua::loadfile(L, path) : lua::loadbuffer(L, buffer, size, "midi.lua");
    if (status == 0)
        status = lua::pcall(L, 0, 0, 0);
    if (status != 0) {
        char number[32];
        const char* reason = entry.LimitReason(status);
        LuaError(L, "%s: %s\n", failure, reason ? reason : lua::ErrorText(L, -1, number));
    }
    // Clears everything, not just this chunk's values, so a call from inside script code would
    // lose the caller's values.
    lua::settop(L, 0);
}

void LuaMIDIHelper::RunStartupScripts() {
    if (m_startupRun)
        return;
    // Set before anything runs, so neither a failing script nor a repeated call starts them again.
    m_startupRun = true;
    const char* display = nullptr;
    uint32_t size = sizeof(display);
    if (AudioUnitGetProperty(m_plugin, kSecondaryAppSupportNameProperty, 0, 0, &display, &size) != kAudioNoError)
        display = nullptr;
    std::vector<std::string> scripts;
    try {
        if (display)
            GetScripts(scripts, display);
    } catch (const std::bad_alloc&) {
        // A half-gathered list is dropped as a whole, and the bundled script below runs instead.
        scripts.clear();
    }

    bool userDefault = false;
    for (const std::string& path : scripts) {
        // For "/a/b/midi.lua" the last slash is at 4, so the file name starts at 5. Without a
        // slash the whole path is the name.
        const size_t slash = path.rfind('/');
        const char* file = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        if (std::strncmp(file, "midi.lua", 8) == 0)
            userDefault = true;
    }
    if (!userDefault) {
        FileLoader loader("midi.lua");
        if (loader.Size() > 0)
            RunChunk(nullptr, loader.Chars(), loader.Size(), "failed to run buffer");
    }
    // RunChunk reports a failure and returns, so one broken script does not keep the next from
    // running.
    for (const std::string& path : scripts)
        RunChunk(path.c_str(), nullptr, 0, "failed to run file");
}

// The state is used unchecked: callers must have found it non-null while holding the same lock.
int LuaMIDIHelper::protectedPcall(int nargs) {
    CriticalSectionGuard guard(m_luaLock);
    const int status = lua::pcall(m_state, nargs, 0, 0);
    // Lua has already removed the function and its arguments. A failure leaves one error value,
    // and popping it makes both outcomes leave the stack equally high.
    if (status != 0)
        lua::pop(m_state, 1);
    return status;
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void LuaMIDIHelper::CallList(const CallbackList& list, int nargs, int a, int b, int c) {
    lua_State* L = m_state;
    const int top = lua::gettop(L);
    // Callbacks registered during this walk wait for the next message.
    const size_t count = list.size();
    // Walks by index, not iterator: a callback may register another one, and push_back may then
    // move the vector's storage.
    for (size_t i = 0; i < count; ++i) {
        // Each callback gets its own entry, and so a fresh time limit when no other run encloses
        // the walk.
        ScriptEntry entry(*this, LuaLimits::kAudio);
        lua::rawgeti(L, LUA_REGISTRYINDEX, list[i]);
        lua::pushinteger(L, a);
        lua::pushinteger(L, b);
        if (nargs > 2)
            lua::pushinteger(L, c);
        entry.Report(protectedPcall(nargs), "MIDI callback");
        lua::settop(L, top);
    }
}

void LuaMIDIHelper::Dispatch(Kind kind, int key, int nargs, int a, int b, int c) {
    // Counts are per kind, not per key: with a callback for note 60 alone, note 61 still takes the
    // lock and finds no list.
    if (!HasCallbacks(kind))
        return;
    CriticalSectionGuard guard(m_luaLock);
    // The state may have been closed while this thread waited for the lock.
    if (!m_state)
        return;
    CallList(m_all[kind], nargs, a, b, c);
    // Callbacks for one key run after those for all keys. Inserting into a std::map leaves its
    // other elements in place, so the found list stays valid while callbacks add keys.
    const auto found = m_byKey[kind].find(key);
    if (found != m_byKey[kind].end())
        CallList(found->second, nargs, a, b, c);
}

// Scripts see channels 1 to 16, so channel 0 arrives as 1. The note is both the lookup key and the
// second argument.
void LuaMIDIHelper::HandleNoteOn(int channel, uint8_t note, uint8_t velocity) {
    Dispatch(kNoteOn, note, 3, channel + 1, note, velocity);
}

void LuaMIDIHelper::HandleNoteOff(int channel, uint8_t note, uint8_t velocity) {
    Dispatch(kNoteOff, note, 3, channel + 1, note, velocity);
}

void LuaMIDIHelper::HandleControlChange(int channel, uint8_t controller, uint8_t value) {
    bool dataEntry = false;
    // The bytes are kept even when no script asked for NRPN, so a callback added later still gets
    // the parameter number selected before it.
    switch (controller) {
    case 99: m_nrpnParameterMSB = value; break;
    case 98: m_nrpnParameterLSB = value; break;
    case 6:
        m_nrpnDataMSB = value;
        dataEntry = true;
        break;
    case 38:
        m_nrpnDataLSB = value;
        dataEntry = true;
        break;
    default: break;
    }
    if (dataEntry) {
        // Controllers 99 = 1 and 98 = 8 select 128 * 1 + 8 = 136. Then 6 = 64 reports 8192 plus
        // the last low byte, and 38 = 5 reports 8197.
        const int number = 128 * m_nrpnParameterMSB + m_nrpnParameterLSB;
        Dispatch(kNRPN, number, 3, channel + 1, number, 128 * m_nrpnDataMSB + m_nrpnDataLSB);
    }
    // The NRPN controllers are also passed on as plain control changes, after the combined value.
    Dispatch(kControlChange, controller, 3, channel + 1, controller, value);
}

void LuaMIDIHelper::HandlePitchWheel(int channel, uint8_t lsb, uint8_t msb) {
    if (!HasCallbacks(kPitchWheelList))
        return;
    CriticalSectionGuard guard(m_luaLock);
    // Joins two 7-bit halves: lsb 0 and msb 64 give 8192, the centre of 0 to 16383. With nargs 2
    // the last argument is not pushed.
    if (m_state)
        CallList(m_pitchWheel, 2, channel + 1, lsb + 128 * msb, 0);
}

void LuaMIDIHelper::HandlePolyPressure(int channel, uint8_t note, uint8_t pressure) {
    Dispatch(kPolyPressure, note, 3, channel + 1, note, pressure);
}

void LuaMIDIHelper::HandleProgramChange(int channel, uint8_t program) {
    Dispatch(kProgramChange, program, 2, channel + 1, program, 0);
}

void LuaMIDIHelper::HandleChannelPressure(int channel, uint8_t value) {
    if (!HasCallbacks(kChannelPressureList))
        return;
    CriticalSectionGuard guard(m_luaLock);
    if (m_state)
        CallList(m_channelPressure, 2, channel + 1, value, 0);
}

void LuaMIDIHelper::HandleMessageQueueItem(const MessageQueueItem* item) {
    if (!item || item->type != kMessageTypeMIDI)
        return;
    const int channel = item->channel & 0x0F;
    // Needs the status without channel bits; 0x91 would match no case.
    switch (item->status) {
    case 0x90:
        // In MIDI a note-on with velocity 0 means note-off, so scripts get it as one.
        if (item->data2 != 0)
            HandleNoteOn(channel, item->data1, item->data2);
        else
            HandleNoteOff(channel, item->data1, item->data2);
        break;
    case 0x80: HandleNoteOff(channel, item->data1, item->data2); break;
    case 0xA0: HandlePolyPressure(channel, item->data1, item->data2); break;
    case 0xB0: HandleControlChange(channel, item->data1, item->data2); break;
    case 0xC0: HandleProgramChange(channel, item->data1); break;
    case 0xD0: HandleChannelPressure(channel, item->data1); break;
    case 0xE0: HandlePitchWheel(channel, item->data1, item->data2); break;
    default: break;
    }
    // Runs after the script callbacks, also for a status that matched no case above.
    QndlInstanceTracker::HandleMessageQueueItem(item, m_plugin);
}

// On false no list holds ref, so releasing it stays with the caller.
bool LuaMIDIHelper::AddCallback(int kind, bool keyed, int key, int ref) {
    if (m_closing || kind < 0 || kind >= kListKinds)
        return false;
    try {
        // kPitchWheelList equals kKinds, one past the end of m_all and m_byKey, so the two
        // single-list kinds are sorted out before those arrays are indexed.
        if (kind == kPitchWheelList)
            m_pitchWheel.push_back(ref);
        else if (kind == kChannelPressureList)
            m_channelPressure.push_back(ref);
        else if (kind >= 0 && kind < kKinds && keyed)
            m_byKey[kind][key].push_back(ref);
        else if (kind >= 0 && kind < kKinds)
            m_all[kind].push_back(ref);
        else
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // After the list holds it: the audio thread then finds it under the lock.
    m_callbackCounts[kind].fetch_add(1, std::memory_order_release);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Timers

void LuaMIDIHelper::PeriodicTimerProc(void* helper, uint64_t timer) {
    static_cast<LuaMIDIHelper*>(helper)->TimerProc(timer, true);
}

void LuaMIDIHelper::OneShotTimerProc(void* helper, uint64_t timer) {
    static_cast<LuaMIDIHelper*>(helper)->TimerProc(timer, false);
}

void LuaMIDIHelper::TimerProc(uint64_t timer, bool periodic) {
    // The Lua lock first: cancelTimer runs under it, so the reference stays valid for the call.
    ScriptEntry entry(*this, LuaLimits::kTask);
    if (!m_state)
        return;
    int ref = LUA_NOREF;
    {
        CriticalSectionGuard guard(m_timerLock);
        // A missing id means the timer was cancelled while this call waited for the Lua lock.
        const auto found = m_timers.find(timer);
        if (found == m_timers.end())
            return;
        ref = found->second;
        // Removed before the call, so a script cancelling its own one-shot timer gets LUA_NOREF
        // and the reference is released just once, below.
        if (!periodic)
            m_timers.erase(found);
    }
    lua_State* L = m_state;
    const int top = lua::gettop(L);
    lua::rawgeti(L, LUA_REGISTRYINDEX, ref);
    entry.Report(protectedPcall(0), "timer callback");
    // Releasing a reference may grow the registry, so it runs protected too.
    if (!periodic)
        lua::cpcall(L, Unref, &ref);
    lua::settop(L, top);
}

// A NaN interval fails the comparison below as well and is treated as one-shot.
uint64_t LuaMIDIHelper::AddTimer(double seconds, bool periodic, int ref) {
    if (m_closing)
        return 0;
    // A periodic timer of no interval fires once, as an event-loop timer of interval 0 does.
    if (!(seconds > 0.0))
        periodic = false;
    // Held from Add until the id is in the map: a timer that fires at once waits for this lock and
    // then finds its entry.
    CriticalSectionGuard guard(m_timerLock);
    TimerThread& thread = TimerThread::Shared();
    uint64_t timer = 0;
    try {
        timer = thread.Add(seconds, periodic ? seconds : 0.0, periodic ? PeriodicTimerProc : OneShotTimerProc, this);
        if (timer != 0)
            m_timers.emplace(timer, ref);
    } catch (const std::bad_alloc&) {
        // The timer already runs but could not be recorded, so TimerProc would never find its
        // function.
        if (timer != 0)
            thread.Cancel(timer);
        timer = 0;
    }
    return timer;
}

int LuaMIDIHelper::CancelTimer(uint64_t timer) {
    CriticalSectionGuard guard(m_timerLock);
    const auto found = m_timers.find(timer);
    // Also the case for a one-shot timer whose callback has begun. luaL_unref ignores LUA_NOREF.
    if (found == m_timers.end())
        return LUA_NOREF;
    const int ref = found->second;
    TimerThread::Shared().Cancel(timer);
    m_timers.erase(found);
    return ref;
}

void LuaMIDIHelper::CancelTimers() {
    // No lock of ours is held while waiting: the running callback needs them to finish.
    TimerThread::Shared().CancelAll(this);
    CriticalSectionGuard guard(m_timerLock);
    // The functions' registry references are not released here; they last until the state closes.
    m_timers.clear();
}

} // namespace QN
