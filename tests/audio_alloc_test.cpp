// The audio road allocates nothing: every heap allocation made on the processing thread while
// the bundle's DC instance processes dense blocks is counted, and there must be none.
#include "host/ScopedInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define TL_COUNT_WITH_SANITIZER 1
// From the sanitizer runtime's allocator interface.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
thread_local bool t_audioThread = false;

void CountAllocation() {
    if (g_counting.load(std::memory_order_relaxed) && t_audioThread)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

#if TL_COUNT_WITH_SANITIZER
// The sanitizer owns malloc; it reports every allocation, from the bundle too, to these hooks.
extern "C" void TLMallocHook(const volatile void*, size_t) { CountAllocation(); }
extern "C" void TLFreeHook(const volatile void*) {}
#else
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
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
#endif

namespace {

TEST(AudioAllocation, DCProcessAllocatesNothing) {
#if TL_COUNT_WITH_SANITIZER
    ASSERT_NE(__sanitizer_install_malloc_and_free_hooks(TLMallocHook, TLFreeHook), 0);
#endif
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    dc->setParamNormalized(11, 0.6);
    dc->setParamNormalized(12, 0.3);
    auto block = [&](int n) {
        auto& events = dc->inputEvents();
        auto& changes = dc->inputParameterChanges();
        for (int i = 0; i < 64; ++i)
            events.addNoteOn(i * 7, static_cast<int16_t>(i % 16), static_cast<int16_t>(i % 128), 0.7f);
        const uint8_t sysEx[] = {0xF0, 0x7D, 0x10, 0x20, 0xF7};
        events.addSysEx(3, sysEx, sizeof(sysEx));
        for (Steinberg::Vst::ParamID id = 10000; id < 10130; ++id)
            changes.addPoint(id, (n * 13 + static_cast<int>(id)) % 512, 0.5);
        changes.addPoint(0, 17, (n % 10) / 10.0);
        ASSERT_EQ(dc->process(512), Steinberg::kResultOk);
    };
    block(0);  // warm-up
    t_audioThread = true;
    g_counting = true;
    for (int n = 1; n <= 50; ++n)
        block(n);
    g_counting = false;
    t_audioThread = false;
    EXPECT_EQ(g_allocations.load(), 0);
}

} // namespace
