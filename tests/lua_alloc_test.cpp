// The audio road still allocates nothing when a script callback that allocates nothing runs
// for every controller: every heap allocation on the processing thread is counted.
#include "host/ScopedInstance.h"
#include "runtime/base/HiddenMidiParameters.h"
#include "support/ScriptedPlugin.h"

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
extern "C" void TLLuaMallocHook(const volatile void*, size_t) { CountAllocation(); }
extern "C" void TLLuaFreeHook(const volatile void*) {}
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

TEST(LuaAudioAllocation, ScriptCallbacksOnTheAudioRoadAllocateNothing) {
#if TL_COUNT_WITH_SANITIZER
    ASSERT_NE(__sanitizer_install_malloc_and_free_hooks(TLLuaMallocHook, TLLuaFreeHook), 0);
#endif
    TLTest::ScriptFolder folder("Tidelock DC");
    folder.Write("x.lua", R"(
        calls = 0
        requestAllCC(function(channel, controller, value)
            calls = calls + 1
            setParameter(0, value / 127)
        end)
        requestAllNoteOn(function(channel, note, velocity) setGUIBoolValue(1, velocity > 64) end)
    )");
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    auto block = [&](int n) {
        auto& changes = dc->inputParameterChanges();
        for (Steinberg::Vst::ParamID id = kFirstCCParameterID; id < kFirstCCParameterID + 128; ++id)
            changes.addPoint(id, (n * 7 + static_cast<int>(id)) % 512, ((n + static_cast<int>(id)) % 128) / 127.0);
        for (int i = 0; i < 32; ++i)
            dc->inputEvents().addNoteOn(i * 11, 0, static_cast<int16_t>(i), 0.9f);
        ASSERT_EQ(dc->process(512), Steinberg::kResultOk);
    };
    block(0);  // warm-up: the state's stacks reach their working size
    t_audioThread = true;
    g_counting = true;
    for (int n = 1; n <= 50; ++n)
        block(n);
    g_counting = false;
    t_audioThread = false;
    EXPECT_EQ(g_allocations.load(), 0);
    // The callbacks did run: a controller at full scale sets parameter 0 to its maximum.
    dc->inputParameterChanges().addPoint(kFirstCCParameterID + 5, 0, 1.0);
    ASSERT_EQ(dc->process(64), Steinberg::kResultOk);
    EXPECT_EQ(dc->getParamNormalized(0), 1.0);
}

} // namespace
