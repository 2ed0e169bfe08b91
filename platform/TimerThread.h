#pragma once
// The one timer thread of the process: runs timed callbacks (the scripts' timers) at their due
// times. Started on first use, always wakeable, and ended when the module is unloaded.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace QN {

class TimerThread {
public:
    // Called on the timer thread with the user value and the timer's id.
    using Proc = void (*)(void* user, uint64_t timer);

    static TimerThread& Shared();

    TimerThread() = default;
    // Asks the thread to quit and joins it.
    ~TimerThread();
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    // A timer first due after firstSeconds, then every intervalSeconds (0: once). Times are
    // limited to 0 .. 1e9 s, NaN counting as 0. Answers the timer's id (never 0), or 0 when no
    // thread could be started. Any thread.
    uint64_t Add(double firstSeconds, double intervalSeconds, Proc proc, void* user);
    // Removes a timer that has not ended; never waits, so a callback may cancel any timer.
    void Cancel(uint64_t timer);
    // Removes every timer of user and waits until no callback of user is running, so the user
    // may be destroyed afterwards. Called from the timer thread itself it only removes.
    void CancelAll(void* user);

private:
    using Clock = std::chrono::steady_clock;
    bool IsCancelling(void* user) const;  // caller holds m_mutex
    struct Timer {
        Clock::time_point due;
        Clock::duration interval;  // zero for a one-shot timer
        Proc proc;
        void* user;
    };

    void Run();
    static Clock::duration Seconds(double seconds);

    std::mutex m_mutex;                   // taken by every caller and the thread
    std::condition_variable m_changed;    // timers added or quit asked: wakes the thread
    std::condition_variable m_finished;   // a callback returned: wakes CancelAll
    std::map<uint64_t, Timer> m_timers;   // under m_mutex
    uint64_t m_nextId = 1;                // under m_mutex
    void* m_runningUser = nullptr;        // under m_mutex: the user whose callback runs now
    std::vector<void*> m_cancelling;      // under m_mutex: users whose timers are being cancelled
    bool m_quit = false;                  // under m_mutex: set by the destructor
    std::thread m_thread;                 // started under m_mutex by the first Add
};

} // namespace QN
