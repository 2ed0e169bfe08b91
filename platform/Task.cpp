#include "platform/Task.h"

#include <cstdio>
#include <exception>
#include <system_error>

namespace QN {

namespace {

void RunBody(const Task::Body& body, EventFlags& flags)
{
    // An exception leaving a thread would end the process; report it and end the worker.
    try {
        body(flags);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Task: worker ended by exception: %s\n", e.what());
    } catch (...) {
        std::fputs("Task: worker ended by exception\n", stderr);
    }
}

} // namespace

Task::~Task()
{
    Stop(1000);
}

bool Task::Start(Body body)
{
    if (mThread.joinable() || !body)
        return false;
    // Bits and signals of an earlier run must not reach the new worker.
    mFlags.TryRead();
    mEnded.Wait(0);
    try {
        mThread = std::thread([this, body = std::move(body)] {
            RunBody(body, mFlags);
            mEnded.Signal();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool Task::Stop(uint32_t timeoutMs, const char* timeoutLine)
{
    if (!mThread.joinable())
        return true;
    mFlags.Set(kQuitFlag);
    const bool inTime = mEnded.Wait(timeoutMs);
    if (!inTime) {
        std::fputs(timeoutLine != nullptr ? timeoutLine : "", stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    mThread.join();
    return inTime;
}

} // namespace QN
