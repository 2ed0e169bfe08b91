/*
 * Counts heap allocations by hooking the allocator and filtering on who is asking. Each hooked
 * allocation goes through one function, which adds to a shared total only while a counter is alive
 * and the calling thread is flagged. The constructor installs the hooks, zeroes the total and
 * opens that gate; the destructor closes it. The total is process-wide, so starting a second
 * counter restarts the first one's count.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>

namespace {
std::atomic<int> g_counters{0};        // counters alive, on any thread
std::atomic<long> g_allocations{0};    // allocations counted since the last counter started
thread_local bool t_counted = false;   // this thread's allocations count

// Runs inside the allocator, so it must not allocate itself or it would recurse.
void CountAllocation() {
    if (g_counters.load(std::memory_order_relaxed) > 0 && t_counted)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface; the sanitizer owns malloc and reports every
// allocation to these hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" void TLCountingMallocHook(const volatile void*, size_t) { CountAllocation(); }
extern "C" void TLCountingFreeHook(const volatile void*) {}

namespace {
void InstallHooks() {
    // The static makes installation happen once per process; a refusal is remembered too, so later
    // calls throw again.
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(TLCountingMallocHook, TLCountingFreeHook) != 0;
    if (!installed)
        throw std::runtime_error("the sanitizer refused the allocation hooks");
}
} // namespace
#else
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
// Forwards to glibc's own entry point, because calling malloc here would recurse.
extern "C" void* malloc(size_t size) {
    CountAllocation();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t n, size_t size) {
    CountAllocation();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t size) {
    CountAllocation();
    return __libc_realloc(p, size);
}

namespace {
void InstallHooks() {}
} // namespace
#endif

namespace TLTest {

AllocationCounter::AllocationCounter() {
    // Comes first so that a throw leaves the flag and the counter tally untouched, as no
    // destructor would run to undo them.
    InstallHooks();
    g_allocations.store(0, std::memory_order_relaxed);
    t_counted = true;
    g_counters.fetch_add(1, std::memory_order_relaxed);
}

AllocationCounter::~AllocationCounter() {
    g_counters.fetch_sub(1, std::memory_order_relaxed);
    t_counted = false;
}

long AllocationCounter::Count() const { return g_allocations.load(std::memory_order_relaxed); }

} // namespace TLTest
