#pragma once
// The host-independent clock used for timing: monotonic, never jumps with the wall clock.
#include <cstdint>

namespace QN {

// Nanoseconds since an arbitrary fixed point (CLOCK_MONOTONIC).
uint64_t HostTimeNanos();

} // namespace QN
