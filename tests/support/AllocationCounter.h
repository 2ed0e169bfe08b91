#pragma once
// Counts the heap allocations made on the thread that created it, for as long as it lives: those
// of a loaded bundle too. Sanitized builds count through the sanitizer's allocator hooks, others by
// wrapping malloc. A test binary links support/AllocationCounter.cpp once to get the hooks.
namespace TLTest {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    long Count() const;
};

} // namespace TLTest
