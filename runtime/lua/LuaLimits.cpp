#include "runtime/lua/LuaLimits.h"

#include "platform/HostTime.h"

#include <cstdio>
#include <cstdlib>

namespace QN {

namespace {

constexpr uint64_t kNanosPerMs = 1000000;
constexpr LuaLimits::Budget kBudgets[] = {LuaLimits::kAudio, LuaLimits::kTask};

// The texts, made once without allocating.
struct Texts {
    char time[2][64];
    char memory[64];
    Texts() {
        std::snprintf(time[LuaLimits::kAudio], sizeof(time[0]), "script ran longer than its time limit of %d ms",
                      LuaLimits::kAudioTimeLimitMs);
        std::snprintf(time[LuaLimits::kTask], sizeof(time[0]), "script ran longer than its time limit of %d ms",
                      LuaLimits::kTaskTimeLimitMs);
        std::snprintf(memory, sizeof(memory), "script memory limit of %u MiB reached",
                      static_cast<unsigned>(LuaLimits::kMemoryLimitBytes >> 20));
    }
};

const Texts& TheTexts() {
    static const Texts texts;
    return texts;
}

} // namespace

const char* LuaLimits::TimeText(Budget budget) { return TheTexts().time[budget == kAudio ? kAudio : kTask]; }
const char* LuaLimits::MemoryText() { return TheTexts().memory; }

lua_State* LuaLimits::NewState() {
    TheTexts();
    lua_State* L = lua::NewState(Allocate, this);
    if (L)
        lua::A().sethook(L, Hook, LUA_MASKCOUNT, kHookInstructions);
    return L;
}

void LuaLimits::Prepare(lua_State* L) {
    for (const Budget budget : kBudgets) {
        if (m_textRefs[budget] != LUA_NOREF)
            continue;
        lua::pushstring(L, TimeText(budget));
        m_textRefs[budget] = lua::ref(L, LUA_REGISTRYINDEX);
    }
}

void LuaLimits::Start(lua_State* L, Budget budget) {
    m_budget = budget;
    m_timeReached = false;
    m_memoryReached = false;
    const int limitMs = budget == kAudio ? kAudioTimeLimitMs : kTaskTimeLimitMs;
    m_deadlineNanos = HostTimeNanos() + static_cast<uint64_t>(limitMs) * kNanosPerMs;
    // Back to the normal count after a run that was stopped.
    if (L)
        lua::A().sethook(L, Hook, LUA_MASKCOUNT, kHookInstructions);
}

const char* LuaLimits::Reason() const {
    if (m_timeReached)
        return TimeText(m_budget);
    if (m_memoryReached)
        return MemoryText();
    return nullptr;
}

void* LuaLimits::Allocate(void* user, void* block, size_t oldSize, size_t newSize) {
    auto* limits = static_cast<LuaLimits*>(user);
    if (newSize == 0) {
        std::free(block);
        limits->m_bytes -= oldSize;
        return nullptr;
    }
    // Lua asks for oldSize 0 with no block; shrinking is never refused (Lua expects it to work).
    if (newSize > oldSize && newSize - oldSize > kMemoryLimitBytes - limits->m_bytes) {
        limits->m_memoryReached = true;
        return nullptr;
    }
    void* grown = std::realloc(block, newSize);
    if (!grown) {
        limits->m_memoryReached = true;
        return nullptr;
    }
    limits->m_bytes = limits->m_bytes - oldSize + newSize;
    return grown;
}

void LuaLimits::Hook(lua_State* L, lua_Debug*) {
    void* user = nullptr;
    lua::A().getallocf(L, &user);
    auto* limits = static_cast<LuaLimits*>(user);
    if (!limits || limits->m_deadlineNanos == 0 || HostTimeNanos() < limits->m_deadlineNanos)
        return;
    limits->m_timeReached = true;
    // From now on every instruction raises, so a script that catches the error (pcall in a
    // loop) is stopped in the frame that caught it as well.
    lua::A().sethook(L, Hook, LUA_MASKCOUNT, 1);
    const int ref = limits->m_textRefs[limits->m_budget];
    if (ref != LUA_NOREF)
        lua::rawgeti(L, LUA_REGISTRYINDEX, ref); // an existing string: nothing is allocated
    else
        lua::pushstring(L, TimeText(limits->m_budget));
    lua::A().error(L);
}

} // namespace QN
