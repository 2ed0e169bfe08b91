#pragma once
// Runs an instance's MIDI scripts: one Lua 5.1 state per instance, made by LuaInit; once the
// instance is published, RunStartupScripts runs the bundle's "midi.lua" (unless the user has
// their own) and the user's scripts. Every MIDI message that reaches the plug-in on the audio
// thread is handed to the script functions that asked for it, then to MIDI learn. Script timers
// run on the process's timer thread. Every run of script code has a time limit and the state a
// memory limit (LuaLimits).
#include "platform/CriticalSection.h"
#include "runtime/lua/LuaCommonGlobals.h"
#include "runtime/lua/LuaLimits.h"

#include <atomic>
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

    // One run of script code: holds the Lua lock and, as the outermost run, starts the state's
    // clock with the budget's time limit. Any thread.
    class ScriptEntry {
    public:
        ScriptEntry(LuaMIDIHelper& helper, LuaLimits::Budget budget);
        // Ends the run; after one that reached the memory limit off the audio thread, a full
        // collection frees what it left.
        ~ScriptEntry();
        ScriptEntry(const ScriptEntry&) = delete;
        ScriptEntry& operator=(const ScriptEntry&) = delete;

        // Why a run that ended with this Lua status was stopped by a limit, or none.
        const char* LimitReason(int status) const;
        // Passes status through. A run that a limit stopped is reported as "@@@ <what> stopped:
        // <reason>": at once, or for the audio budget later by the report timer.
        int Report(int status, const char* what);

    private:
        LuaMIDIHelper& m_helper;
        LuaLimits::Budget m_budget;
        bool m_outermost;
    };

    // Reads the plug-in's parameter count and table. Main thread, before LuaInit.
    void Initialize();
    // Makes the state with the API in it; later calls only answer it. None when Lua is not
    // available. Main thread, or the OSC task asking for the state.
    lua_State* LuaInit();
    // Runs the start-up scripts, once: called when the instance has been published, so the
    // scripts reach it through the registry. Main thread.
    void RunStartupScripts();
    // True from the moment the state starts closing: registrations (timers, OSC paths,
    // callbacks) are refused with "the instance is closing". Under the Lua lock.
    bool IsClosing() const { return m_closing; }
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
    using CallbackList = std::vector<int>; // Lua registry references, in registration order
    // Kinds with an "all" list and a per-key map, then the two kinds with one list only.
    enum Kind {
        kNoteOn,
        kNoteOff,
        kControlChange,
        kNRPN,
        kProgramChange,
        kPolyPressure,
        kKinds,
        kPitchWheelList = kKinds,
        kChannelPressureList,
        kListKinds
    };
    // Seconds between two reports of audio-thread runs that a limit stopped.
    static constexpr double kReportSeconds = 1.0;

    static void PeriodicTimerProc(void* helper, uint64_t timer);
    static void OneShotTimerProc(void* helper, uint64_t timer);
    void TimerProc(uint64_t timer, bool periodic);
    static void ReportTimerProc(void* helper, uint64_t timer);
    static int SetUpState(lua_State* L);
    // Loads and runs one start-up chunk (a file, or the named buffer); a failure prints "@@@ "
    // and failure followed by the error text.
    void RunChunk(const char* path, const char* buffer, size_t size, const char* failure);
    // Calls the callbacks the list held when the walk began, with 2 or 3 integer arguments.
    void CallList(const CallbackList& list, int nargs, int a, int b, int c);
    void Dispatch(Kind kind, int key, int nargs, int a, int b, int c);
    // True when a script has asked for messages of that kind (Kind, kPitchWheelList,
    // kChannelPressureList). Audio thread, without the lock.
    bool HasCallbacks(int kind) const { return m_callbackCounts[kind].load(std::memory_order_acquire) != 0; }
    // Prints the audio-thread runs that limits stopped since the last report. Any thread but
    // the audio one.
    void ReportAudioStops();
    // Under the Lua lock (inside a script). false when out of memory.
    bool AddCallback(int kind, bool keyed, int key, int ref);
    // Starts a timer calling the function of ref; its id, or 0 when it cannot start.
    uint64_t AddTimer(double seconds, bool periodic, int ref);
    // Ends a timer still in the map and answers its function's reference, else LUA_NOREF.
    int CancelTimer(uint64_t timer);

    LuaLimits m_limits;           // the state's memory and run time; under m_luaLock
    lua_State* m_state = nullptr; // made on the main thread by LuaInit; used under m_luaLock
    CriticalSection m_luaLock;    // audio thread, timer thread, main thread, OSC task
    int m_entryDepth = 0;         // nesting of ScriptEntry; under m_luaLock
    bool m_closing = false;       // set by the destructor before the state closes; under m_luaLock
    bool m_startupRun = false;    // main thread
    // Callbacks per kind (Kind order, then pitch wheel and channel pressure); only grows. Script
    // threads add under m_luaLock; the audio thread reads without it, so a message no script
    // asked for never waits for the lock.
    std::atomic<uint32_t> m_callbackCounts[kListKinds] = {};
    // Audio-thread runs stopped by the time or the memory limit since the last report; the
    // audio thread adds, the report timer and the destructor take them.
    std::atomic<uint32_t> m_audioTimeStops{0};
    std::atomic<uint32_t> m_audioMemoryStops{0};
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
    QN::ParameterLookup m_paramLookup; // made by LuaInit, then read-only
};

} // namespace QN
