/*
 * Folds the clock's seconds and nanoseconds into one 64-bit count of nanoseconds.
 */
#include "platform/HostTime.h"

#include <time.h>

namespace QN {

uint64_t HostTimeNanos()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

} // namespace QN
