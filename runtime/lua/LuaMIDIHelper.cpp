#include "runtime/lua/LuaMIDIHelper.h"

#include "platform/FileLoader.h"
#include "platform/Log.h"
#include "platform/SupportFolders.h"
#include "platform/TimerThread.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/au/QndlAuBase.h"
#include "runtime/lua/LuaApi.h"
#include "runtime/lua/LuaMIDIAPI.h"
#include "runtime/queue/MessageQueueItem.h"
#include "runtime/registry/QndlInstanceTracker.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace QN {

namespace {

// Registry keys: the addresses of these texts.
const char kRefconKey[] = "QN::LuaMIDIHelper::kRefcon";
const char kParamLookupKey[] = "QN::LuaMIDIHelper::kParamLookup";

// The system's print: tostring of every argument, joined by tabs, one log entry with a newline.
int Print(lua_State* L) {
    const int n = lua::gettop(L);
    if (!lua::checkstack(L, 2 * n + 4))
        return lua::Error(L, "stack overflow");
    lua::getglobal(L, "tostring");
    const int tostringIndex = n + 1;
    int pieces = 0;
    for (int i = 1; i <= n; ++i) {
        if (i > 1) {
            lua::pushstring(L, "\t");
            ++pieces;
        }
        lua::pushvalue(L, tostringIndex);
        lua::pushvalue(L, i);
        lua::call(L, 1, 1);
        if (lua::type(L, -1) != LUA_TSTRING && lua::type(L, -1) != LUA_TNUMBER)
            return lua::Error(L, "'tostring' must return a string to 'print'");
        ++pieces;
    }
    lua::pushstring(L, "\n");
    ++pieces;
    lua::concat(L, pieces);
    logToNSLog(lua::tostring(L, -1));
    return 0;
}

struct VersionGlobal {
    const char* name;
    int value;
};

} // namespace

LuaMIDIHelper::LuaMIDIHelper(QndlAuBase* plugin, MessageQueue& midiQueue, OSCHelper* oscHelper)
: m_plugin(plugin), m_midiQueue(&midiQueue), m_oscHelper(oscHelper) {}

LuaMIDIHelper::~LuaMIDIHelper() {
    CancelTimers();
    CriticalSectionGuard guard(m_luaLock);
    lua::Close(m_state);
    m_state = nullptr;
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
    if (!m_parameterTable)
        m_parameterCount = 0;
}

bool LuaMIDIHelper::isParameterUsed(int) { return true; }
void LuaMIDIHelper::RegisterFunctions() {}

LuaMIDIHelper* LuaMIDIHelper::getRefCon(lua_State* L) {
    lua::pushlightuserdata(L, const_cast<char*>(kRefconKey));
    lua::rawget(L, LUA_REGISTRYINDEX);
    auto* helper = static_cast<LuaMIDIHelper*>(lua::touserdata(L, -1));
    lua::pop(L, 1);
    return helper;
}

int LuaMIDIHelper::getParam(lua_State* L, const char* name) {
    lua::pushlightuserdata(L, const_cast<char*>(kParamLookupKey));
    lua::rawget(L, LUA_REGISTRYINDEX);
    const auto* lookup = static_cast<const std::map<std::string, int, std::less<>>*>(lua::touserdata(L, -1));
    lua::pop(L, 1);
    int index = -1;
    if (lookup && name) {
        const auto found = lookup->find(name);
        if (found != lookup->end())
            index = found->second;
    }
    if (index < 0)
        return lua::Error(L, "parameter not found: '%s'", name ? name : "");
    return index;
}

void LuaMIDIHelper::LuaError(lua_State*, const char* format, ...) {
    std::fputs("@@@ ", stdout);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

int LuaMIDIHelper::SetUpState(lua_State* L) {
    auto* helper = static_cast<LuaMIDIHelper*>(lua::touserdata(L, 1));
    lua::settop(L, 0);
    lua::A().openlibs(L);
    lua::pushcfunction(L, Print);
    lua::setglobal(L, "print");
    LuaMIDIAPI::Register(L);
    lua::newmetatable(L, LuaMIDIAPI::kTimerMetatable);
    lua::pop(L, 1);
    helper->RegisterFunctions();
    lua::settop(L, 0);

    lua::pushlightuserdata(L, const_cast<char*>(kRefconKey));
    lua::pushlightuserdata(L, helper);
    lua::rawset(L, LUA_REGISTRYINDEX);
    lua::pushlightuserdata(L, const_cast<char*>(kParamLookupKey));
    lua::pushlightuserdata(L, &helper->m_paramLookup);
    lua::rawset(L, LUA_REGISTRYINDEX);

    static const VersionGlobal kVersions[] = {
        {"majorVersion", 2}, {"minorVersion", 7}, {"dotVersion", 2}, {"version", 20702}};
    lua::pushboolean(L, true);
    lua::setglobal(L, "isMac");
    for (const char* name : {"isWin", "isVST", "isAU"}) {
        lua::pushboolean(L, false);
        lua::setglobal(L, name);
    }
    for (const VersionGlobal& v : kVersions) {
        lua::pushinteger(L, v.value);
        lua::setglobal(L, v.name);
    }
    return 0;
}

lua_State* LuaMIDIHelper::LuaInit() {
    CriticalSectionGuard guard(m_luaLock);
    if (m_state)
        return m_state;
    lua_State* L = lua::NewState();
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
        lua::Close(L);
        m_paramLookup.clear();
        return nullptr;
    }

    m_state = L;
    if (lua::cpcall(L, SetUpState, this) != 0) {
        LuaError(L, "failed to set up the MIDI script state: %s\n", lua::tostring(L, -1));
        lua::Close(L);
        m_state = nullptr;
        return nullptr;
    }
    RunScripts();
    lua::settop(L, 0);
    return m_state;
}

void LuaMIDIHelper::RunScripts() {
    lua_State* L = m_state;
    const char* display = nullptr;
    uint32_t size = sizeof(display);
    if (AudioUnitGetProperty(m_plugin, kSecondaryAppSupportNameProperty, 0, 0, &display, &size) != kAudioNoError)
        display = nullptr;
    std::vector<std::string> scripts;
    try {
        if (display)
            GetScripts(scripts, display);
    } catch (const std::bad_alloc&) {
        scripts.clear();
    }

    bool userDefault = false;
    for (const std::string& path : scripts) {
        const size_t slash = path.rfind('/');
        const char* file = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        if (std::strncmp(file, "midi.lua", 8) == 0)
            userDefault = true;
    }
    if (!userDefault) {
        FileLoader loader("midi.lua");
        if (loader.Size() > 0) {
            if (lua::loadbuffer(L, loader.Chars(), loader.Size(), "midi.lua") != 0 || lua::pcall(L, 0, 0, 0) != 0)
                LuaError(L, "failed to run buffer: %s\n", lua::tostring(L, -1));
            lua::settop(L, 0);
        }
    }
    for (const std::string& path : scripts) {
        if (lua::loadfile(L, path.c_str()) != 0 || lua::pcall(L, 0, 0, 0) != 0)
            LuaError(L, "failed to run file: %s\n", lua::tostring(L, -1));
        lua::settop(L, 0);
    }
}

int LuaMIDIHelper::protectedPcall(int nargs) {
    CriticalSectionGuard guard(m_luaLock);
    const int status = lua::pcall(m_state, nargs, 0, 0);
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
    for (size_t i = 0; i < count; ++i) {
        lua::rawgeti(L, LUA_REGISTRYINDEX, list[i]);
        lua::pushinteger(L, a);
        lua::pushinteger(L, b);
        if (nargs > 2)
            lua::pushinteger(L, c);
        protectedPcall(nargs);
        lua::settop(L, top);
    }
}

void LuaMIDIHelper::Dispatch(Kind kind, int key, int nargs, int a, int b, int c) {
    CriticalSectionGuard guard(m_luaLock);
    if (!m_state)
        return;
    CallList(m_all[kind], nargs, a, b, c);
    const auto found = m_byKey[kind].find(key);
    if (found != m_byKey[kind].end())
        CallList(found->second, nargs, a, b, c);
}

void LuaMIDIHelper::HandleNoteOn(int channel, uint8_t note, uint8_t velocity) {
    Dispatch(kNoteOn, note, 3, channel + 1, note, velocity);
}

void LuaMIDIHelper::HandleNoteOff(int channel, uint8_t note, uint8_t velocity) {
    Dispatch(kNoteOff, note, 3, channel + 1, note, velocity);
}

void LuaMIDIHelper::HandleControlChange(int channel, uint8_t controller, uint8_t value) {
    bool dataEntry = false;
    switch (controller) {
    case 99: m_nrpnParameterMSB = value; break;
    case 98: m_nrpnParameterLSB = value; break;
    case 6: m_nrpnDataMSB = value; dataEntry = true; break;
    case 38: m_nrpnDataLSB = value; dataEntry = true; break;
    default: break;
    }
    if (dataEntry) {
        const int number = 128 * m_nrpnParameterMSB + m_nrpnParameterLSB;
        Dispatch(kNRPN, number, 3, channel + 1, number, 128 * m_nrpnDataMSB + m_nrpnDataLSB);
    }
    Dispatch(kControlChange, controller, 3, channel + 1, controller, value);
}

void LuaMIDIHelper::HandlePitchWheel(int channel, uint8_t lsb, uint8_t msb) {
    CriticalSectionGuard guard(m_luaLock);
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
    CriticalSectionGuard guard(m_luaLock);
    if (m_state)
        CallList(m_channelPressure, 2, channel + 1, value, 0);
}

void LuaMIDIHelper::HandleMessageQueueItem(const MessageQueueItem* item) {
    if (!item || item->type != kMessageTypeMIDI)
        return;
    const int channel = item->channel & 0x0F;
    switch (item->status) {
    case 0x90:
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
    QndlInstanceTracker::HandleMessageQueueItem(item, m_plugin);
}

bool LuaMIDIHelper::AddCallback(int kind, bool keyed, int key, int ref) {
    try {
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
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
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
    CriticalSectionGuard lua(m_luaLock);
    if (!m_state)
        return;
    int ref = LUA_NOREF;
    {
        CriticalSectionGuard guard(m_timerLock);
        const auto found = m_timers.find(timer);
        if (found == m_timers.end())
            return;
        ref = found->second;
        if (!periodic)
            m_timers.erase(found);
    }
    lua_State* L = m_state;
    const int top = lua::gettop(L);
    lua::rawgeti(L, LUA_REGISTRYINDEX, ref);
    protectedPcall(0);
    if (!periodic)
        lua::unref(L, LUA_REGISTRYINDEX, ref);
    lua::settop(L, top);
}

uint64_t LuaMIDIHelper::AddTimer(double seconds, bool periodic, int ref) {
    // A periodic timer of no interval fires once, as an event-loop timer of interval 0 does.
    if (!(seconds > 0.0))
        periodic = false;
    CriticalSectionGuard guard(m_timerLock);
    TimerThread& thread = TimerThread::Shared();
    uint64_t timer = 0;
    try {
        timer = thread.Add(seconds, periodic ? seconds : 0.0, periodic ? PeriodicTimerProc : OneShotTimerProc, this);
        if (timer != 0)
            m_timers.emplace(timer, ref);
    } catch (const std::bad_alloc&) {
        if (timer != 0)
            thread.Cancel(timer);
        timer = 0;
    }
    return timer;
}

int LuaMIDIHelper::CancelTimer(uint64_t timer) {
    CriticalSectionGuard guard(m_timerLock);
    const auto found = m_timers.find(timer);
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
    m_timers.clear();
}

} // namespace QN
