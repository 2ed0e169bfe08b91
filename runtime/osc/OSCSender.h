#pragma once
// One OSC output per plug-in (CV To OSC, Learner): single float values sent over UDP to one
// destination from a worker thread of its own, so the audio thread only queues a value and never
// touches a socket or a name service. Every packet is one bundle with the immediate time tag
// holding one message with one float.
//
// Threads: Send is called by one producer at a time (CV To OSC: its audio thread; the Learner:
// any thread, always under the registry lock, which serialises the writers); the sender thread
// is the ring's one reader. CreateTask, DestroyTask, SetIPEndpoint and SetPath run on the main
// thread.
#include "platform/Task.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace QN {

class OSCSender {
public:
    // Bytes of a path with its NUL; longer paths are cut (SetPath) or not sent (Send).
    static constexpr size_t kPathBytes = 256;
    // Paths kept by the sender and chosen by an index (CV To OSC's left and right).
    static constexpr int kFixedPaths = 2;

    struct Entry {
        int32_t pathIndex = 0; // 0 or 1: a kept path; -1: path below
        float value = 0.0f;
        char path[kPathBytes] = {};
    };

    // 64 entries held by value with QN::MessageQueue's rules: at most 63 wait unread.
    class SetParamQueue {
    public:
        static constexpr uint32_t kSlots = 64;

        // Stores the entry (path copied only for pathIndex -1); when full, drops it with the line
        // "OSCSender::SetParamQueue::Write() overflow" on standard error. Never allocates or locks.
        bool Write(int32_t pathIndex, const char* path, float value);
        // The next entry, or none; valid until the next Read. Reader thread only.
        const Entry* Read();

    private:
        static uint32_t Next(uint32_t slot) { return slot + 1 < kSlots ? slot + 1 : 0; }

        Entry m_entries[kSlots];
        std::atomic<uint32_t> m_read{kSlots - 1}; // written by the reader, read by the writer
        std::atomic<uint32_t> m_write{0};         // written by the writer, read by the reader
    };

    // Destination 127.0.0.1, port 7000; paths "/1/foo" and "/2/foo"; no thread yet.
    OSCSender();
    ~OSCSender();
    OSCSender(const OSCSender&) = delete;
    OSCSender& operator=(const OSCSender&) = delete;

    void CreateTask();
    // Stops the thread (10 s before the time-out line, then waits on); nothing without one.
    void DestroyTask();

    // "[osc.udp://]host[:port]". A text without a valid port leaves no port (-1), so values are
    // dropped until a destination with one is set: the text alone decides where values go, as it
    // does when a saved state sets it in a new instance. The host is looked up by the sender
    // thread before its next packets, never here; while it does not resolve, values are dropped.
    void SetIPEndpoint(const char* text);
    // Stores at most kPathBytes - 1 bytes of path as kept path index (0 or 1).
    void SetPath(int index, const char* path);

    // Queues a value for kept path index, or for path itself; wakes the thread when queued.
    void Send(int index, float value);
    void Send(const char* path, float value);

    // Copies of the current settings; any thread (they take the settings lock).
    int Port() const;
    std::string Host() const;
    std::string Path(int index) const;

private:
    void TaskMain(EventFlags& flags);
    // The destination for the next packets; false when the host does not resolve or the port is
    // none. Sender thread.
    bool CurrentDestination(uint32_t& address, int& port);

    SetParamQueue m_queue;
    // Guards the destination and the kept paths: written by the main thread, copied by the
    // sender thread before it sends; the audio thread never takes it.
    mutable std::mutex m_settingsLock;
    std::string m_host;                    // under m_settingsLock
    int m_port = 7000;                     // under m_settingsLock; -1 for none
    uint32_t m_hostGeneration = 1;         // under m_settingsLock; moves with every new host
    char m_paths[kFixedPaths][kPathBytes]; // under m_settingsLock
    uint32_t m_resolvedGeneration = 0;     // sender thread: the host generation last looked up
    uint32_t m_resolvedAddress = 0;        // sender thread (host byte order)
    bool m_resolved = false;               // sender thread
    int64_t m_lastLookupNs = 0;            // sender thread: when a failed look-up was made
    Task m_task;                           // started and stopped by the main thread
};

} // namespace QN
