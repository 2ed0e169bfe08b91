/*
 * Keeps the timers in a map under one mutex and runs their callbacks one at a time on a single
 * thread, which Add starts when there is none. Run picks the earliest due timer, sleeps until its
 * time or a notify on m_changed, and calls the callback with the mutex released, so callbacks may
 * add and cancel timers. CancelAll uses m_runningUser to wait for a callback in progress.
 */
#include "platform/TimerThread.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace QN {

TimerThread& TimerThread::Shared() {
    static TimerThread thread;
    return thread;
}

TimerThread::~TimerThread() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so Run cannot test m_quit, miss the notify and then sleep on.
        m_quit = true;
        m_timers.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

TimerThread::Clock::duration TimerThread::Seconds(double seconds) {
    // Negated so that NaN, which fails every comparison, also gives zero.
    if (!(seconds > 0.0))
        return Clock::duration::zero();
    // Keeps the cast in range: 64-bit nanoseconds end near 9.2e9 s.
    if (seconds > 1e9)
        seconds = 1e9;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

uint64_t TimerThread::Add(double firstSeconds, double intervalSeconds, Proc proc, void* user) {
    if (!proc)
        return 0;
    const Clock::time_point due = Clock::now() + Seconds(firstSeconds);
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_quit || IsCancelling(user))
            return 0;
        if (!m_thread.joinable()) {
            try {
                // Run first has to take m_mutex, still held here, so it finds the new timer
                // already in the map.
                m_thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                return 0;
            }
        }
        id = m_nextId++;
        m_timers.emplace(id, Timer{due, Seconds(intervalSeconds), proc, user});
    }
    // The new timer may be due before the one Run is sleeping for.
    m_changed.notify_all();
    return id;
}

void TimerThread::Cancel(uint64_t timer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timers.erase(timer);
}

void TimerThread::CancelAll(void* user) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // While the user is marked, its running callback cannot add timers and none of its timers
    // starts, so a callback that keeps re-arming itself cannot hold the cancel off for ever.
    m_cancelling.push_back(user);
    for (auto it = m_timers.begin(); it != m_timers.end();)
        it = it->second.user == user ? m_timers.erase(it) : std::next(it);
    // A callback waiting here for its own return would never end.
    const bool onTimerThread = std::this_thread::get_id() == m_thread.get_id();
    if (!onTimerThread)
        m_finished.wait(lock, [&] { return m_runningUser != user; });
    // Removes one mark only, so another CancelAll running for the same user keeps its own.
    m_cancelling.erase(std::find(m_cancelling.begin(), m_cancelling.end(), user));
}

bool TimerThread::IsCancelling(void* user) const {
    return std::find(m_cancelling.begin(), m_cancelling.end(), user) != m_cancelling.end();
}

void TimerThread::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        auto next = m_timers.end();
        // The map is in id order and the comparison strict, so of equal due times the older timer
        // goes first.
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (next == m_timers.end() || it->second.due < next->second.due)
                next = it;
        if (next == m_timers.end()) {
            m_changed.wait(lock);
            continue;
        }
        const Clock::time_point now = Clock::now();
        const Clock::time_point due = next->second.due;  // a copy: the entry may go while waiting
        if (due > now) {
            m_changed.wait_until(lock, due);
            continue;
        }
        const uint64_t id = next->first;
        // A copy, because the entry may be erased below, or by a Cancel while the mutex is free.
        const Timer timer = next->second;
        if (IsCancelling(timer.user)) {
            m_timers.erase(next);
            continue;
        }
        if (timer.interval == Clock::duration::zero()) {
            m_timers.erase(next);
        } else {
            // A late periodic timer fires once and keeps its rhythm from now on.
            next->second.due += timer.interval;
            // With a 1 s interval and a due time of 10.0, running at 10.3 gives 11.0, while
            // running at 13.5 gives 14.5 instead of three calls in a burst.
            if (next->second.due <= now)
                next->second.due = now + timer.interval;
        }
        // Set before the unlock, so CancelAll cannot slip in and miss the callback about to start.
        m_runningUser = timer.user;
        lock.unlock();
        timer.proc(timer.user, id);
        lock.lock();
        m_runningUser = nullptr;
        m_finished.notify_all();
    }
}

} // namespace QN
