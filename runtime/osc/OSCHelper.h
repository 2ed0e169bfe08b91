#pragma once
// An instance's OSC endpoint. It sends OSC for scripts (sendOSC), keeps the OSC paths scripts
// register and the texts of the last received messages, and runs the instance's OSC server: a
// receive task that listens on one UDP port and hands every packet to the command dispatch, the
// "/qndl/" addressing and the touch input, and a notify task that sends parameter updates to
// registered listeners.
//
// The server listens on g_OSCBasePort + k, where k is the integer part of the instance's
// "OSC Port Offset" parameter (k = 0: no server), bound to the "OSC Listen Address" preference
// (127.0.0.1 unless the user chose otherwise). The receive task follows changes of k and of the
// base port by itself; SetPort and Disable move or stop the server directly.
#include "platform/Task.h"
#include "runtime/osc/BonjourService.h"

#include <oscpack/ip/IpEndpointName.h>
#include <oscpack/osc/OscPacketListener.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QndlAuBase;
struct QndlParamInfo;
struct lua_State;
class SocketReceiveMultiplexer;

namespace QN {

class LuaMIDIHelper;

class OSCHelper : public osc::OscPacketListener {
public:
    // Bytes of every packet we build (replies, updates, sendOSC).
    static constexpr size_t kPacketBytes = 1024;
    static constexpr int kRecentTexts = 5;
    // Update listeners of one instance, all parameters together.
    static constexpr size_t kMaxUpdateListeners = 64;
    // How often the receive task looks at the port offset and base port (ms).
    static constexpr int kPortCheckMs = 200;

    struct RegisteredPathParam {
        int32_t parameter;
        float offset; // plain
        float scale;  // plain units per argument unit
    };

    // Parameter changes waiting for the notify task. One writer thread (the caller of
    // NotifySetParam), one reader (the notify task); 64 slots hold at most 63 entries.
    class SetParamQueue {
    public:
        static constexpr uint32_t kSlots = 64;
        bool Write(int32_t parameter, float value);
        bool Read(int32_t& parameter, float& value);

    private:
        struct Entry {
            int32_t parameter;
            float value;
        };
        Entry m_entries[kSlots] = {};
        std::atomic<uint32_t> m_read{kSlots - 1}; // written by the reader, read by the writer
        std::atomic<uint32_t> m_write{0};         // written by the writer, read by the reader
    };

    OSCHelper(QndlAuBase* plugin, LuaMIDIHelper* luaHelper);
    ~OSCHelper() override;
    OSCHelper(const OSCHelper&) = delete;
    OSCHelper& operator=(const OSCHelper&) = delete;

    // Reads the display name and parameter table, sizes the update flags, then creates the Lua
    // state and runs the MIDI scripts (last, so scripts may register paths). Main thread.
    void Initialize();
    // Starts both tasks and applies the port offset once; stopping waits at most 1000 ms per
    // task before its time-out line. Main thread.
    void CreateTask();
    void DestroyTask();
    // Listen on port (1..65535) from now on; any thread.
    void SetPort(int port);
    // Stop listening; any thread.
    void Disable();
    // The port the server is bound to, 0 while not listening; any thread.
    int ListeningPort() const { return m_listeningPort.load(std::memory_order_acquire); }

    // Queues an update for the parameter's listeners; nothing when it has none. One writer thread.
    void NotifySetParam(int parameter, float value);
    // Queues an update for every listened-to parameter whose value changed since it was last
    // announced, whatever changed it (host, scripts, OSC). Receive task, every port check.
    void AnnounceParameterChanges();
    // Plays the notes that "/startNote" and "/stopNote" queued. Audio thread, at block start.
    void HandlePendingNotes();

    // The Lua functions (sendOSC is shared with the interface scripts).
    static int LuaSendOSC(lua_State* L);
    int RegisterOSCPathForParameter(lua_State* L, bool normalized);
    int RegisterOSCPathForFunction(lua_State* L);

    // Splits "[osc.udp://]host[:port]" in place; answers the host part (port -1 when missing or
    // invalid).
    static const char* ParseAddress(char* text, int& port);

    // Records the text of a received message as the newest recent text.
    void AddToRecentList(const osc::ReceivedMessage& message);
    // The newest recent text's index (0..4) and a copy of one entry; any thread.
    int RecentOSCTextNewest() const;
    std::string RecentOSCText(int index) const;

    // Every datagram. A packet with any part outside its bytes is refused whole, with one line,
    // before anything reads it; errors are caught here, per packet, so the server keeps listening.
    void ProcessPacket(const char* data, int size, const IpEndpointName& remoteEndpoint) override;

protected:
    void ProcessBundle(const osc::ReceivedBundle& bundle, const IpEndpointName& remoteEndpoint) override;
    void ProcessMessage(const osc::ReceivedMessage& message, const IpEndpointName& remoteEndpoint) override;
    // Addresses nothing else handles; nothing here.
    virtual void ProcessMessage(const std::string& address, const osc::ReceivedMessage& message,
                                const IpEndpointName& remoteEndpoint);
    virtual bool isParameterUsed(int parameter);

    static void ProcessQNDLMessage(const osc::ReceivedMessage& message, const IpEndpointName& remoteEndpoint);
    void ProcessT3DBundle(const osc::ReceivedBundle& bundle);

private:
    struct UpdateListener {
        IpEndpointName endpoint;
        std::string path;
    };
    struct PendingNote {
        bool on;
        uint8_t note;
        uint8_t velocity;
    };
    // Notes from the receive task to the audio thread: one writer, one reader.
    class NoteQueue {
    public:
        static constexpr uint32_t kSlots = 64;
        bool Write(const PendingNote& note);
        bool Read(PendingNote& note);

    private:
        PendingNote m_entries[kSlots] = {};
        std::atomic<uint32_t> m_read{0};  // written by the audio thread, read by the receive task
        std::atomic<uint32_t> m_write{0}; // written by the receive task, read by the audio thread
    };
    class PortWatch;

    void TaskMain(EventFlags& flags);
    void NotifyTaskMain(EventFlags& flags);
    // Listens on the requested port until the loop is broken.
    void Listen();
    // Applies the port offset when it or the base port changed since the last look.
    void CheckPortRule();
    int RuleRequestedPort() const;
    std::string ServiceName() const;
    void PublishBonjourService();
    void UnpublishBonjourService();

    // Command dispatch, on the receive task; errors are thrown and reported by ProcessMessage.
    void Dispatch(const osc::ReceivedMessage& message, const IpEndpointName& remoteEndpoint);
    bool HandleParameterPath(const std::string& address, const osc::ReceivedMessage& message);
    bool HandleFunctionPath(const std::string& address, const osc::ReceivedMessage& message);
    void Ping(const osc::ReceivedMessage& message);
    void Set(const osc::ReceivedMessage& message);
    void Get(const osc::ReceivedMessage& message);
    void GetAll(const osc::ReceivedMessage& message);
    void GetAllRegistered();
    void GetNumParameters(const osc::ReceivedMessage& message);
    void IsParameterUsed(const osc::ReceivedMessage& message);
    void GetInfo(const osc::ReceivedMessage& message);
    void RegisterUpdate(const osc::ReceivedMessage& message);
    void UnregisterUpdate(const osc::ReceivedMessage& message);
    void ExecOrCall(const osc::ReceivedMessage& message, bool call);
    void Note(const osc::ReceivedMessage& message, bool on);
    // Throws unless 0 <= parameter < the parameter count.
    void CheckParameter(int32_t parameter, const char* command) const;

    QndlAuBase* m_plugin;
    std::string m_displayName;                       // set by Initialize, then read-only
    int32_t m_parameterCount = 0;                    // set by Initialize, then read-only
    const QndlParamInfo* m_parameterTable = nullptr; // set by Initialize, then read-only
    LuaMIDIHelper* m_luaHelper;

    Task m_receiveTask; // started and stopped by the main thread
    Task m_notifyTask;  // started and stopped by the main thread

    // Guards the requested port, the quit request and the running multiplexer, so a break
    // never reaches a multiplexer that is gone and never misses one that is about to run.
    mutable std::mutex m_socketLock;
    int m_requestedPort = 0;                           // under m_socketLock; any thread writes, receive task reads
    bool m_quitting = false;                           // under m_socketLock; main thread writes, receive task reads
    SocketReceiveMultiplexer* m_multiplexer = nullptr; // under m_socketLock; receive task sets it
    std::atomic<int> m_listeningPort{0};               // receive task writes, any thread reads
    uint32_t m_listeningAddress = 0;                   // receive task only (host byte order)
    int m_rulePort = -1;                               // main thread before the tasks start, then receive task
    BonjourService m_bonjour;                          // receive task only

    mutable std::mutex m_listenerLock; // receive task changes the listeners, notify task reads them
    std::multimap<int32_t, UpdateListener> m_updateListeners; // under m_listenerLock
    std::unique_ptr<std::atomic<uint8_t>[]> m_updateFlags;    // receive task writes, any thread reads
    std::unique_ptr<float[]> m_lastAnnounced;                 // receive task only: last value sent per parameter
    SetParamQueue m_updateQueue;

    mutable std::mutex m_pathLock; // script threads register paths, the receive task reads them
    std::multimap<std::string, std::vector<RegisteredPathParam>> m_registeredParamPaths; // under m_pathLock
    std::multimap<std::string, int> m_registeredFunctionPaths; // under m_pathLock; Lua registry references

    mutable std::mutex m_recentLock;            // receive task writes the texts, the render thread copies them
    std::string m_recentOSCTexts[kRecentTexts]; // under m_recentLock
    int m_recentNewest = 0;                     // under m_recentLock

    NoteQueue m_notes;
};

} // namespace QN
