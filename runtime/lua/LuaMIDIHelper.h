#pragma once
// Runs an instance's MIDI scripts: one Lua 5.1 state per instance, made by LuaInit, which runs
// the bundle's "midi.lua" (unless the user has their own) and the user's scripts. Every MIDI
// message that reaches the plug-in on the audio thread is handed to the script functions that
// asked for it, then to MIDI learn. Script timers run on the process's timer thread.
#include "platform/CriticalSection.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QndlAuBase;
struct QndlParamInfo;
struct lua_State;

namespace QN {

class MessageQueue;
class MessageQueueItem;
class OSCHelper;
struct LuaMIDIAPI;

class LuaMIDIHelper {
public:
    LuaMIDIHelper(QndlAuBase* plugin, MessageQueue& midiQueue, OSCHelper* oscHelper);
    // Stops the timers, then closes the state.
    virtual ~LuaMIDIHelper();
    LuaMIDIHelper(const LuaMIDIHelper&) = delete;
    LuaMIDIHelper& operator=(const LuaMIDIHelper&) = delete;

    // The script callbacks of each kind (channel 0..15); subclasses first call their plug-in's handlers.
    virtual void HandleNoteOn(int channel, uint8_t note, uint8_t velocity);
    virtual void HandleNoteOff(int channel, uint8_t note, uint8_t velocity);
    virtual void HandleControlChange(int channel, uint8_t controller, uint8_t value);
    virtual void HandlePitchWheel(int channel, uint8_t lsb, uint8_t msb);
    // One MIDI queue item, on the audio thread at the item's sample offset.
    virtual void HandleMessageQueueItem(const MessageQueueItem* item);
    virtual bool isParameterUsed(int parameter);
    virtual void setGUIBoolValue(int id, int value) = 0;
    virtual int getGUIBoolValue(int id) const = 0;
    // Adds functions to the state; runs inside LuaInit under a protected call.
    virtual void RegisterFunctions();

    // Reads the plug-in's parameter count and table. Main thread, before LuaInit.
    void Initialize();
    // Makes the state and runs the scripts; later calls only answer it. None when Lua is not
    // available. Main thread.
    lua_State* LuaInit();
    // Calls the function below nargs arguments on the stack, no results, under the Lua lock;
    // an error is dropped. Answers the Lua status.
    int protectedPcall(int nargs);
    static LuaMIDIHelper* getRefCon(lua_State* L);
    // The index of a parameter name; raises "parameter not found: '%s'".
    static int getParam(lua_State* L, const char* name);
    // "@@@ " and the formatted text on standard output; raises nothing.
    static void LuaError(lua_State* L, const char* format, ...);

    // Ends every timer and waits for a timer callback that is running. The owner calls it
    // while the plug-in is still whole; the destructor calls it again.
    void CancelTimers();

    // Held around every run of script code after start-up; recursive. Any thread.
    CriticalSection& LuaLock() { return m_luaLock; }
    lua_State* State() const { return m_state; }
    uint32_t ParameterCount() const { return m_parameterCount; }
    const QndlParamInfo* ParameterTable() const { return m_parameterTable; }
    QndlAuBase* Plugin() const { return m_plugin; }

protected:
    void HandlePolyPressure(int channel, uint8_t note, uint8_t pressure);
    void HandleProgramChange(int channel, uint8_t program);
    void HandleChannelPressure(int channel, uint8_t value);

    QndlAuBase* m_plugin;
    MessageQueue* m_midiQueue;
    OSCHelper* m_oscHelper;
    uint32_t m_parameterCount = 0;                   // set by Initialize, then read-only
    const QndlParamInfo* m_parameterTable = nullptr; // set by Initialize, then read-only

private:
    friend struct LuaMIDIAPI;
    using CallbackList = std::vector<int>;  // Lua registry references, in registration order
    // Kinds with an "all" list and a per-key map, then the two kinds with one list only.
    enum Kind { kNoteOn, kNoteOff, kControlChange, kNRPN, kProgramChange, kPolyPressure, kKinds,
                kPitchWheelList = kKinds, kChannelPressureList };

    static void PeriodicTimerProc(void* helper, uint64_t timer);
    static void OneShotTimerProc(void* helper, uint64_t timer);
    void TimerProc(uint64_t timer, bool periodic);
    static int SetUpState(lua_State* L);
    void RunScripts();
    // Calls the callbacks the list held when the walk began, with 2 or 3 integer arguments.
    void CallList(const CallbackList& list, int nargs, int a, int b, int c);
    void Dispatch(Kind kind, int key, int nargs, int a, int b, int c);
    // Under the Lua lock (inside a script). false when out of memory.
    bool AddCallback(int kind, bool keyed, int key, int ref);
    // Starts a timer calling the function of ref; its id, or 0 when it cannot start.
    uint64_t AddTimer(double seconds, bool periodic, int ref);
    // Ends a timer still in the map and answers its function's reference, else LUA_NOREF.
    int CancelTimer(uint64_t timer);

    lua_State* m_state = nullptr;  // made on the main thread by LuaInit; used under m_luaLock
    CriticalSection m_luaLock;     // audio thread, timer thread, main thread, OSC task
    // Under m_luaLock (script threads add, the audio thread walks).
    CallbackList m_all[kKinds];
    std::map<int, CallbackList> m_byKey[kKinds];
    CallbackList m_pitchWheel;
    CallbackList m_channelPressure;
    // Last NRPN bytes, shared by all channels; audio thread only.
    int32_t m_nrpnParameterLSB = 0;
    int32_t m_nrpnParameterMSB = 0;
    int32_t m_nrpnDataLSB = 0;
    int32_t m_nrpnDataMSB = 0;
    std::map<uint64_t, int> m_timers;  // timer id -> callback reference; under m_timerLock
    CriticalSection m_timerLock;       // script threads and the timer thread; never held while scripts run
    std::map<std::string, int, std::less<>> m_paramLookup;  // made by LuaInit, then read-only
};

} // namespace QN
