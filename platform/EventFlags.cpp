/*
 * Collects bits under one mutex and hands them over by copying and zeroing in one locked step; a
 * bit set twice before a wait arrives once.
 */
#include "platform/EventFlags.h"

#include <chrono>

namespace QN {

void EventFlags::Set(uint32_t bits)
{
    if (bits == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mBits |= bits;
    }
    mChanged.notify_all();
}

uint32_t EventFlags::Wait()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return mBits != 0; });
    const uint32_t bits = mBits;
    mBits = 0;
    return bits;
}

uint32_t EventFlags::Wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The result can be ignored: after a time-out mBits is still 0, which is the answer.
    mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return mBits != 0; });
    const uint32_t bits = mBits;
    mBits = 0;
    return bits;
}

uint32_t EventFlags::TryRead()
{
    std::lock_guard<std::mutex> lock(mMutex);
    const uint32_t bits = mBits;
    mBits = 0;
    return bits;
}

} // namespace QN
