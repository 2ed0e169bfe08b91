#pragma once
// The global functions every MIDI script state offers: parameters of this and other instances,
// MIDI callbacks, timers, indicator values and scales. Scripts are written against these names,
// argument orders and error texts.
struct lua_State;

namespace QN {

struct LuaMIDIAPI {
    // Metatable of timer objects (full userdata holding the timer's id).
    static constexpr const char* kTimerMetatable = "QN::LuaMIDIHelper::Timer";
    // Sets the 36 functions as globals, in their fixed order. Inside a protected call.
    static void Register(lua_State* L);

    static int setParameter(lua_State* L);
    static int getParameter(lua_State* L);
    static int getParameterID(lua_State* L);
    static int getParameterMinMax(lua_State* L);
    static int getParameterUnit(lua_State* L);
    static int getParameterName(lua_State* L);
    static int isParameterUsed(lua_State* L);
    static int getNumParameters(lua_State* L);
    static int sendOSC(lua_State* L);
    static int setOthersParameter(lua_State* L);
    static int getOthersParameter(lua_State* L);
    static int requestAllNoteOn(lua_State* L);
    static int requestAllNoteOff(lua_State* L);
    static int requestAllCC(lua_State* L);
    static int requestAllNRPN(lua_State* L);
    static int requestAllProgramChange(lua_State* L);
    static int requestAllPolyPressure(lua_State* L);
    static int requestNoteOn(lua_State* L);
    static int requestNoteOff(lua_State* L);
    static int requestCC(lua_State* L);
    static int requestNRPN(lua_State* L);
    static int requestPitchWheel(lua_State* L);
    static int requestChannelPressure(lua_State* L);
    static int requestProgramChange(lua_State* L);
    static int requestPolyPressure(lua_State* L);
    static int time(lua_State* L);
    static int requestTimedCallback(lua_State* L);
    static int requestPeriodicCallback(lua_State* L);
    static int cancelTimer(lua_State* L);
    static int setGUIBoolValue(lua_State* L);
    static int getGUIBoolValue(lua_State* L);
    static int setOthersGUIBoolValue(lua_State* L);
    static int getOthersGUIBoolValue(lua_State* L);
    static int registerOSCPathForParameter(lua_State* L);
    static int registerOSCPathForParameterNormalized(lua_State* L);
    static int registerOSCPathForFunction(lua_State* L);

private:
    static int RequestAll(lua_State* L, int kind, const char* name);
    static int RequestKeyed(lua_State* L, int kind, const char* name);
    static int RequestTimer(lua_State* L, bool periodic);
    static int ParameterArgument(lua_State* L, int arg, bool checkRange);
    static int IndicatorArgument(lua_State* L, int arg);
};

} // namespace QN
