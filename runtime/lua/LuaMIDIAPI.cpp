/*
 * Implements the global functions through which a MIDI script reaches its plug-in, other
 * instances, timers and OSC. Register installs them as plain C functions without upvalues, so a
 * call finds its instance through the Lua state, by way of Helper. Arguments are read from the Lua
 * stack, mostly through ParameterArgument and IndicatorArgument, then handed to the plug-in, the
 * instance tracker or the OSC helper. Script functions passed as callbacks are kept as registry
 * references, whose numbers go to the helper; a reference that the helper fails to take on is
 * released here.
 */
#include "runtime/lua/LuaMIDIAPI.h"

#include "platform/HostTime.h"
#include "platform/TimerThread.h"
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/au/QndlAuBase.h"
#include "runtime/lua/LuaApi.h"
#include "runtime/lua/LuaMIDIHelper.h"
#include "runtime/osc/OSCHelper.h"
#include "runtime/registry/QndlInstanceTracker.h"

#include <cstring>
#include <new>

// Every function here checks its arguments first (a check may raise, unwinding with longjmp),
// then makes its Lua objects, and only then touches C++ containers, inside functions that return
// normally; no C++ object with a destructor is alive when an error is raised.

namespace QN {

namespace {

// The script's helper. While the state closes, finalisers may still run; what they would reach or
// register (timers, OSC paths, the plug-in) may be gone, so every use is refused.
LuaMIDIHelper& Helper(lua_State* L) {
    // Error unwinds out of this function, so the return below is reached only while the instance
    // is not closing. Callers can use the reference without testing for closing themselves.
    LuaMIDIHelper* helper = LuaMIDIHelper::getRefCon(L);
    if (helper->IsClosing())
        lua::Error(L, "the instance is closing");
    return *helper;
}

} // namespace

// Turns a script's parameter argument, an index or a name, into an index. The number test comes
// first and also accepts numeric strings, so "12" means index 12 and is never looked up as a name.
// Anything that is neither number nor string reaches checkinteger, which raises the standard
// argument error. With checkRange false the index is returned without comparing it with this
// instance's parameter count.
int LuaMIDIAPI::ParameterArgument(lua_State* L, int arg, bool checkRange) {
    int index;
    if (lua::isnumber(L, arg))
        index = lua::tointeger(L, arg);
    else if (lua::type(L, arg) == LUA_TSTRING)
        index = LuaMIDIHelper::getParam(L, lua::tostring(L, arg));
    else
        index = lua::checkinteger(L, arg);
    // The negative test must precede the cast: -1 as uint32_t would be 4294967295.
    if (checkRange && (index < 0 || static_cast<uint32_t>(index) >= Helper(L).ParameterCount()))
        return lua::Error(L, "parameter out of range: %d", index);
    return index;
}

// Accepts the ids 0 to 7 and raises for others, so callers can pass the result on without a range
// test of their own.
int LuaMIDIAPI::IndicatorArgument(lua_State* L, int arg) {
    const int id = lua::checkinteger(L, arg);
    if (id < 0 || id > 7)
        return lua::Error(L, "indicator id out of range: %d", id);
    return id;
}

int LuaMIDIAPI::setParameter(lua_State* L) {
    const int parameter = ParameterArgument(L, 1, true);
    // Both arguments are checked before the plug-in is touched, so a bad value raises without
    // changing anything. Lua's double is narrowed to float here.
    const float value = static_cast<float>(lua::checknumber(L, 2));
    Helper(L).Plugin()->SetParameter(parameter, value);
    return 0;
}

int LuaMIDIAPI::getParameter(lua_State* L) {
    const int parameter = ParameterArgument(L, 1, true);
    lua::pushnumber(L, Helper(L).Plugin()->GetParameter(parameter));
    return 1;
}

// Takes a name only, unlike the functions built on ParameterArgument. Lua's string check also
// converts numbers, so getParameterID(5) looks for a parameter named "5" and does not return index
// 5.
int LuaMIDIAPI::getParameterID(lua_State* L) {
    const int parameter = LuaMIDIHelper::getParam(L, lua::checkstring(L, 1));
    lua::pushinteger(L, parameter);
    return 1;
}

int LuaMIDIAPI::getParameterMinMax(lua_State* L) {
    // ParameterArgument has range-checked the index, or raised, before it is used as a subscript.
    const QndlParamInfo& info = Helper(L).ParameterTable()[ParameterArgument(L, 1, true)];
    lua::pushnumber(L, info.min);
    lua::pushnumber(L, info.max);
    return 2;
}

int LuaMIDIAPI::getParameterUnit(lua_State* L) {
    const QndlParamInfo& info = Helper(L).ParameterTable()[ParameterArgument(L, 1, true)];
    lua::pushinteger(L, info.unit);
    return 1;
}

// Returns at most 63 bytes of the name, and an empty string when the table has none.
int LuaMIDIAPI::getParameterName(lua_State* L) {
    const QndlParamInfo& info = Helper(L).ParameterTable()[ParameterArgument(L, 1, true)];
    const char* name = info.name ? info.name : "";
    // A result of 63 means no terminator was met in the first 63 bytes, so reading name[63] is
    // still within the text. Take 62 ASCII characters followed by a two-byte character: length is
    // 63 and name[63] is its second byte, so the loop steps back to 62 and drops the character
    // whole.
    size_t length = strnlen(name, 63);
    // Never cut a UTF-8 sequence in two.
    if (name[length] != '\0')
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    lua::pushlstring(L, name, length);
    return 1;
}

int LuaMIDIAPI::isParameterUsed(lua_State* L) {
    const int parameter = ParameterArgument(L, 1, true);
    lua::pushboolean(L, Helper(L).isParameterUsed(parameter));
    return 1;
}

int LuaMIDIAPI::getNumParameters(lua_State* L) {
    lua::pushinteger(L, static_cast<lua_Integer>(Helper(L).ParameterCount()));
    return 1;
}

int LuaMIDIAPI::sendOSC(lua_State* L) { return OSCHelper::LuaSendOSC(L); }

int LuaMIDIAPI::setOthersParameter(lua_State* L) {
    // tointeger does not raise: a missing or non-numeric first argument becomes 0. The parameter
    // and value are still checked strictly.
    const int oscIndex = lua::tointeger(L, 1);
    // The index is meant for other instances, so it is not held against this one's parameter
    // count.
    const int parameter = ParameterArgument(L, 2, false);
    const float value = static_cast<float>(lua::checknumber(L, 3));
    QndlInstanceTracker::SetParameterOnAllByOSCIndex(oscIndex, parameter, value);
    return 0;
}

int LuaMIDIAPI::getOthersParameter(lua_State* L) {
    const int oscIndex = lua::tointeger(L, 1);
    const int parameter = ParameterArgument(L, 2, false);
    lua::pushnumber(L, QndlInstanceTracker::GetParameterFromAllByOSCIndex(oscIndex, parameter));
    return 1;
}

// Registers a callback without a key. The caller passes its own Lua name, used only in the error
// text.
int LuaMIDIAPI::RequestAll(lua_State* L, int kind, const char* name) {
    if (!lua::isfunction(L, 1))
        return lua::Error(L, "first argument to %s() is not a function", name);
    // Fetched before the reference is made, so the error for a closing instance leaves no
    // reference behind.
    LuaMIDIHelper& helper = Helper(L);
    // ref pops the value it stores, hence the copy. The registry entry keeps the function from
    // being collected after the script drops it.
    lua::pushvalue(L, 1);
    const int ref = lua::ref(L, LUA_REGISTRYINDEX);
    if (!helper.AddCallback(kind, false, 0, ref)) {
        // Error does not return, so the reference has to be released first or the function would
        // stay in the registry.
        lua::unref(L, LUA_REGISTRYINDEX, ref);
        return lua::Error(L, "not enough memory");
    }
    return 0;
}

// Like RequestAll, but argument 1 is the key and the function moves to argument 2. The key must be
// numeric; its range is not checked here.
int LuaMIDIAPI::RequestKeyed(lua_State* L, int kind, const char* name) {
    const int key = lua::checkinteger(L, 1);
    if (!lua::isfunction(L, 2))
        return lua::Error(L, "second argument to %s() is not a function", name);
    LuaMIDIHelper& helper = Helper(L);
    lua::pushvalue(L, 2);
    const int ref = lua::ref(L, LUA_REGISTRYINDEX);
    if (!helper.AddCallback(kind, true, key, ref)) {
        lua::unref(L, LUA_REGISTRYINDEX, ref);
        return lua::Error(L, "not enough memory");
    }
    return 0;
}

int LuaMIDIAPI::requestAllNoteOn(lua_State* L) { return RequestAll(L, LuaMIDIHelper::kNoteOn, "requestAllNoteOn"); }
int LuaMIDIAPI::requestAllNoteOff(lua_State* L) { return RequestAll(L, LuaMIDIHelper::kNoteOff, "requestAllNoteOff"); }
int LuaMIDIAPI::requestAllCC(lua_State* L) { return RequestAll(L, LuaMIDIHelper::kControlChange, "requestAllCC"); }
int LuaMIDIAPI::requestAllNRPN(lua_State* L) { return RequestAll(L, LuaMIDIHelper::kNRPN, "requestAllNRPN"); }
int LuaMIDIAPI::requestAllProgramChange(lua_State* L) {
    return RequestAll(L, LuaMIDIHelper::kProgramChange, "requestAllProgramChange");
}
int LuaMIDIAPI::requestAllPolyPressure(lua_State* L) {
    return RequestAll(L, LuaMIDIHelper::kPolyPressure, "requestAllPolyPressure");
}
int LuaMIDIAPI::requestNoteOn(lua_State* L) { return RequestKeyed(L, LuaMIDIHelper::kNoteOn, "requestNoteOn"); }
int LuaMIDIAPI::requestNoteOff(lua_State* L) { return RequestKeyed(L, LuaMIDIHelper::kNoteOff, "requestNoteOff"); }
int LuaMIDIAPI::requestCC(lua_State* L) { return RequestKeyed(L, LuaMIDIHelper::kControlChange, "requestCC"); }
int LuaMIDIAPI::requestNRPN(lua_State* L) { return RequestKeyed(L, LuaMIDIHelper::kNRPN, "requestNRPN"); }
// Takes the function as its first argument and has no key, despite lacking "All" in its name;
// requestChannelPressure does the same.
int LuaMIDIAPI::requestPitchWheel(lua_State* L) {
    return RequestAll(L, LuaMIDIHelper::kPitchWheelList, "requestPitchWheel");
}
int LuaMIDIAPI::requestChannelPressure(lua_State* L) {
    return RequestAll(L, LuaMIDIHelper::kChannelPressureList, "requestChannelPressure");
}
int LuaMIDIAPI::requestProgramChange(lua_State* L) {
    return RequestKeyed(L, LuaMIDIHelper::kProgramChange, "requestProgramChange");
}
int LuaMIDIAPI::requestPolyPressure(lua_State* L) {
    return RequestKeyed(L, LuaMIDIHelper::kPolyPressure, "requestPolyPressure");
}

int LuaMIDIAPI::time(lua_State* L) {
    // Nanoseconds to seconds: 1500000000 becomes 1.5. This is the clock that LuaLimits measures
    // its deadlines with.
    lua::pushnumber(L, static_cast<lua_Number>(HostTimeNanos()) * 1e-9);
    return 1;
}

// Starts a timer and returns a userdata holding its 64-bit number, which cancelTimer reads back.
// The userdata and the reference are made before AddTimer because both can raise a memory error,
// and a timer already started would then be left without a handle.
int LuaMIDIAPI::RequestTimer(lua_State* L, bool periodic) {
    const lua_Number seconds = lua::checknumber(L, 1);
    if (!lua::isfunction(L, 2))
        return lua::Error(L, "second argument to requestTimerCallback() is not a function");
    LuaMIDIHelper& helper = Helper(L);
    void* object = lua::newuserdata(L, sizeof(uint64_t));
    // Until the timer exists the handle holds 0, the value AddTimer returns for failure, rather
    // than stray bytes.
    std::memset(object, 0, sizeof(uint64_t));
    lua::getmetatable(L, kTimerMetatable);
    lua::setmetatable(L, -2);
    // ref pops this copy, which leaves the userdata on top of the stack as the value returned.
    // Staying on the stack also keeps it from being collected while object points into it.
    lua::pushvalue(L, 2);
    const int ref = lua::ref(L, LUA_REGISTRYINDEX);
    const uint64_t timer = helper.AddTimer(seconds, periodic, ref);
    if (timer == 0) {
        lua::unref(L, LUA_REGISTRYINDEX, ref);
        return lua::Error(L, "cannot start the timer");
    }
    std::memcpy(object, &timer, sizeof(timer));
    return 1;
}

int LuaMIDIAPI::requestTimedCallback(lua_State* L) { return RequestTimer(L, false); }
int LuaMIDIAPI::requestPeriodicCallback(lua_State* L) { return RequestTimer(L, true); }

int LuaMIDIAPI::cancelTimer(lua_State* L) {
    uint64_t timer = 0;
    // checkudata raises for any value without the timer metatable, so the copy reads only from a
    // handle made by RequestTimer.
    std::memcpy(&timer, lua::checkudata(L, 1, kTimerMetatable), sizeof(timer));
    const int ref = Helper(L).CancelTimer(timer);
    // The helper gives back the callback's reference and leaves its release to this function;
    // LUA_NOREF means there is nothing to release.
    if (ref != LUA_NOREF)
        lua::unref(L, LUA_REGISTRYINDEX, ref);
    return 0;
}

int LuaMIDIAPI::setGUIBoolValue(lua_State* L) {
    const int id = IndicatorArgument(L, 1);
    // Lua truth applies: only false, nil or a missing argument clears the indicator. The number 0
    // counts as true, so setGUIBoolValue(2, 0) switches indicator 2 on.
    Helper(L).setGUIBoolValue(id, lua::toboolean(L, 2) ? 1 : 0);
    return 0;
}

int LuaMIDIAPI::getGUIBoolValue(lua_State* L) {
    const int id = IndicatorArgument(L, 1);
    lua::pushboolean(L, Helper(L).getGUIBoolValue(id) != 0);
    return 1;
}

int LuaMIDIAPI::setOthersGUIBoolValue(lua_State* L) {
    const int oscIndex = lua::tointeger(L, 1);
    const int id = IndicatorArgument(L, 2);
    // The value follows Lua truth here as well, so a numeric 0 sets the indicator.
    QndlInstanceTracker::SetGUIBoolValueOnAllByOSCIndex(oscIndex, id, lua::toboolean(L, 3) ? 1 : 0);
    return 0;
}

int LuaMIDIAPI::getOthersGUIBoolValue(lua_State* L) {
    const int oscIndex = lua::tointeger(L, 1);
    const int id = IndicatorArgument(L, 2);
    lua::pushboolean(L, QndlInstanceTracker::GetGUIBoolValueFromAllByOSCIndex(oscIndex, id));
    return 1;
}

int LuaMIDIAPI::registerOSCPathForParameter(lua_State* L) {
    OSCHelper* osc = Helper(L).m_oscHelper;
    // The OSC helper reads the arguments from the stack itself, and its return value is passed on
    // as the result count. The flag is all that separates this function from the normalized
    // variant.
    return osc ? osc->RegisterOSCPathForParameter(L, false) : lua::Error(L, "OSC not available");
}
int LuaMIDIAPI::registerOSCPathForParameterNormalized(lua_State* L) {
    OSCHelper* osc = Helper(L).m_oscHelper;
    return osc ? osc->RegisterOSCPathForParameter(L, true) : lua::Error(L, "OSC not available");
}
int LuaMIDIAPI::registerOSCPathForFunction(lua_State* L) {
    OSCHelper* osc = Helper(L).m_oscHelper;
    return osc ? osc->RegisterOSCPathForFunction(L) : lua::Error(L, "OSC not available");
}

// Call it before running a script that uses these names, and inside a protected call: creating
// closures and setting globals allocate and may raise.
void LuaMIDIAPI::Register(lua_State* L) {
    struct Entry {
        const char* name;
        lua_CFunction function;
    };
    static const Entry kFunctions[] = {
        {"setParameter", setParameter},
        {"getParameter", getParameter},
        {"getParameterID", getParameterID},
        {"getParameterMinMax", getParameterMinMax},
        {"getParameterUnit", getParameterUnit},
        {"getParameterName", getParameterName},
        {"isParameterUsed", isParameterUsed},
        {"getNumParameters", getNumParameters},
        {"sendOSC", sendOSC},
        {"setOthersParameter", setOthersParameter},
        {"getOthersParameter", getOthersParameter},
        {"requestAllNoteOn", requestAllNoteOn},
        {"requestAllNoteOff", requestAllNoteOff},
        {"requestAllCC", requestAllCC},
        {"requestAllNRPN", requestAllNRPN},
        {"requestAllProgramChange", requestAllProgramChange},
        {"requestAllPolyPressure", requestAllPolyPressure},
        {"requestNoteOn", requestNoteOn},
        {"requestNoteOff", requestNoteOff},
        {"requestCC", requestCC},
        {"requestNRPN", requestNRPN},
        {"requestPitchWheel", requestPitchWheel},
        {"requestChannelPressure", requestChannelPressure},
        {"requestProgramChange", requestProgramChange},
        {"requestPolyPressure", requestPolyPressure},
        {"time", time},
        {"requestTimedCallback", requestTimedCallback},
        {"requestPeriodicCallback", requestPeriodicCallback},
        {"cancelTimer", cancelTimer},
        {"setGUIBoolValue", setGUIBoolValue},
        {"getGUIBoolValue", getGUIBoolValue},
        {"setOthersGUIBoolValue", setOthersGUIBoolValue},
        {"getOthersGUIBoolValue", getOthersGUIBoolValue},
        {"registerOSCPathForParameter", registerOSCPathForParameter},
        {"registerOSCPathForParameterNormalized", registerOSCPathForParameterNormalized},
        {"registerOSCPathForFunction", registerOSCPathForFunction},
    };
    // Adding or removing an entry stops the build until this count is changed too.
    static_assert(sizeof(kFunctions) / sizeof(kFunctions[0]) == 36, "the MIDI API has 36 functions");
    for (const Entry& entry : kFunctions) {
        lua::pushcfunction(L, entry.function);
        // setglobal pops the function, so the stack is level after each entry; an existing global
        // of the same name is replaced.
        lua::setglobal(L, entry.name);
    }
}

} // namespace QN
