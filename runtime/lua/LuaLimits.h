#pragma once
// The limits of one Lua state, so that a script can neither hang its host nor exhaust its memory:
// our allocator counts the bytes the state holds and refuses beyond the memory limit (Lua then
// raises its memory error), and an instruction-count hook compares the monotonic clock with a
// deadline set when a run of script code starts, raising an error once it has passed. The state
// stays usable after either.
//
// Everything here is touched only by the thread that runs the state, under its owner's lock; the
// allocator and the hook run inside Lua on that thread. The hook allocates nothing, so it may run
// on the audio thread.
#include "runtime/lua/LuaApi.h"

#include <cstddef>
#include <cstdint>

namespace QN {

class LuaLimits {
public:
    // Bytes one state may hold (64 MiB).
    static constexpr size_t kMemoryLimitBytes = size_t{64} << 20;
    // Instructions between two looks at the clock.
    static constexpr int kHookInstructions = 1000;
    // Longest run of a call on the audio thread (ms).
    static constexpr int kAudioTimeLimitMs = 5;
    // Longest run of everything else: loading a script, a timer, an OSC call, closing (ms).
    static constexpr int kTaskTimeLimitMs = 1000;

    enum Budget { kAudio, kTask };

    LuaLimits() = default;
    LuaLimits(const LuaLimits&) = delete;
    LuaLimits& operator=(const LuaLimits&) = delete;

    // A new state counted by this object, which must outlive it; none when Lua is missing or
    // out of memory.
    lua_State* NewState();
    // Makes the error texts the hook raises, so that raising allocates nothing. Inside a
    // protected call (it may raise the memory error).
    void Prepare(lua_State* L);
    // A run starts: the deadline is now plus the budget's limit, and neither limit has been
    // reached. L may be none (no state yet).
    void Start(lua_State* L, Budget budget);
    // The run has ended: no deadline until the next Start.
    void Stop() { m_deadlineNanos = 0; }

    // Why the current run was stopped: the time or memory text, or none when neither limit
    // was reached since Start.
    const char* Reason() const;
    bool MemoryLimitReached() const { return m_memoryReached; }
    size_t Bytes() const { return m_bytes; }

    static const char* TimeText(Budget budget);
    static const char* MemoryText();

private:
    static void* Allocate(void* user, void* block, size_t oldSize, size_t newSize);
    static void Hook(lua_State* L, lua_Debug* ar);

    size_t m_bytes = 0;                         // bytes the state holds now
    uint64_t m_deadlineNanos = 0;               // HostTimeNanos of the current run's end; 0: no run
    Budget m_budget = kTask;                    // of the current run
    bool m_timeReached = false;                 // since Start
    bool m_memoryReached = false;               // since Start
    int m_textRefs[2] = {LUA_NOREF, LUA_NOREF}; // registry references of the time texts, by budget
};

} // namespace QN
