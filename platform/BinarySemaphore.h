#pragma once
// A semaphore with maximum count 1: signalling twice before a wait counts once.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace QN {

class BinarySemaphore {
public:
    BinarySemaphore() = default;
    BinarySemaphore(const BinarySemaphore&) = delete;
    BinarySemaphore& operator=(const BinarySemaphore&) = delete;

    // Makes the count 1 and wakes one waiter; any thread.
    void Signal();
    // Waits at most timeoutMs (ms) for the count to be 1 and takes it; false on time-out.
    bool Wait(uint32_t timeoutMs);

private:
    std::mutex mMutex;                  // taken by the signaller and the waiter
    std::condition_variable mSignalled; // notified by the signaller, waited on by the waiter
    bool mCount = false; // under mMutex: set by the signaller, taken by the waiter
};

} // namespace QN
