/*
 * Keeps a boolean under a mutex and uses the condition variable only to wake a waiter, so a signal
 * sent before the wait still counts.
 */
#include "platform/BinarySemaphore.h"

#include <chrono>

namespace QN {

void BinarySemaphore::Signal()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCount = true;
    }
    mSignalled.notify_one();
}

bool BinarySemaphore::Wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mSignalled.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return mCount; }))
        return false;
    mCount = false;
    return true;
}

} // namespace QN
