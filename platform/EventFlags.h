#pragma once
// A group of event bits that one or more threads set and one worker waits for; a wait takes
// all bits that are set and clears them in the same step, so no wake-up is lost.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace QN {

// Bits the worker tasks understand.
constexpr uint32_t kQuitFlag = 1;
constexpr uint32_t kWorkFlag = 2;

class EventFlags {
public:
    EventFlags() = default;
    EventFlags(const EventFlags&) = delete;
    EventFlags& operator=(const EventFlags&) = delete;

    // ORs bits into the group and wakes the waiter; any thread, never blocks for long.
    void Set(uint32_t bits);
    // Waits without time limit until a bit is set; answers the bits and clears them.
    uint32_t Wait();
    // Waits at most timeoutMs (ms); answers the bits and clears them, 0 on time-out.
    uint32_t Wait(uint32_t timeoutMs);
    // Answers the bits set now and clears them, without waiting.
    uint32_t TryRead();

private:
    std::mutex mMutex;                // taken by setters and the waiter
    std::condition_variable mChanged; // notified by setters, waited on by the waiter
    uint32_t mBits = 0; // under mMutex: written by setters and the waiter, read by the waiter
};

} // namespace QN
