#pragma once
// A worker thread that sleeps on its own event flags: kWorkFlag wakes it for work, kQuitFlag
// asks it to end. The worker's loop must end soon after it sees kQuitFlag; nothing ever kills it.
//
// Stopping: Stop() sets kQuitFlag and waits for the end signal up to the given time. When that
// wait times out it prints the given line on standard output and then keeps waiting (joins):
// a detached worker could outlive the object whose data it uses, and at process exit it could
// run while static objects are destroyed. A late stop is reported, never turned into a crash.
#include "platform/BinarySemaphore.h"
#include "platform/EventFlags.h"

#include <cstdint>
#include <functional>
#include <thread>

namespace QN {

class Task {
public:
    // The worker's body: waits on the flags it is given and returns when it sees kQuitFlag.
    using Body = std::function<void(EventFlags& flags)>;

    Task() = default;
    // Stops a running worker (1000 ms before the time-out line, then waits on).
    ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Starts the worker; false when one is already running or no thread can be made.
    // Start and Stop are called by the owner's thread only.
    bool Start(Body body);
    // Sets kQuitFlag, waits up to timeoutMs (ms) for the end signal, and joins. On time-out,
    // prints timeoutLine and a newline on standard output and waits until the worker ends.
    // Answers true when the worker ended in time (or none was running).
    bool Stop(uint32_t timeoutMs, const char* timeoutLine = "Task: stop timeout");
    // Sets kWorkFlag; any thread.
    void Wake() { mFlags.Set(kWorkFlag); }
    // Sets other bits; any thread.
    void Set(uint32_t bits) { mFlags.Set(bits); }
    bool IsRunning() const { return mThread.joinable(); }

private:
    EventFlags mFlags;        // set by any thread, waited on by the worker
    BinarySemaphore mEnded;   // signalled by the worker as its last act, waited on by Stop
    std::thread mThread;      // owner thread only
};

} // namespace QN
