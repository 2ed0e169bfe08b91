/*
 * Loads the Lua 5.1 shared library at run time and reaches it through one table of function
 * pointers. The first call to Load or A builds the table in a function-local static, and the
 * outcome, success or failure, then holds for the life of the module. Load answers null after a
 * failure, whereas A hands out the table regardless, so a caller needs a successful Load, or a
 * state from NewState, before using A. The remaining functions are helpers built on that table for
 * creating and closing states, raising errors and reading values.
 */
#include "runtime/lua/LuaApi.h"

#include "platform/BindSymbol.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with this macro, while Clang answers through __has_feature,
// so both are asked.
#define TL_LUA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TL_LUA_SANITIZED 1
#endif
#endif

namespace QN {
namespace lua {
namespace {

// The sanitizer runtime refuses RTLD_DEEPBIND; sanitized builds are test builds only, and the
// shipped build always binds deeply.
#if defined(TL_LUA_SANITIZED)
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
#else
// Deep binding makes the library resolve symbols in itself and its dependencies first, so another
// Lua already present in the host process cannot capture its internal calls.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

constexpr const char* kLibraryName = "liblua5.1.so.0";

// On failure ok stays false and api may be only partly filled, which is why Load checks ok before
// giving the table out.
struct Loaded {
    Api api{};
    bool ok = false;

    Loaded() {
        // Never closed: states may live until the module is unloaded.
        void* library = dlopen(kLibraryName, kOpenFlags);
        if (!library) {
            std::fprintf(stderr, "Tidelock: cannot load %s: %s\n", kLibraryName, dlerror());
            return;
        }
        bool all = true;
// BindSymbol stands left of && so that it still runs for the remaining symbols after one has
// failed.
#define TL_BIND(member, symbol) all = BindSymbol(library, api.member, symbol) && all
        TL_BIND(newstate, "lua_newstate");
        TL_BIND(close, "lua_close");
        TL_BIND(atpanic, "lua_atpanic");
        TL_BIND(gettop, "lua_gettop");
        TL_BIND(settop, "lua_settop");
        TL_BIND(pushvalue, "lua_pushvalue");
        TL_BIND(remove, "lua_remove");
        TL_BIND(insert, "lua_insert");
        TL_BIND(checkstack, "lua_checkstack");
        TL_BIND(type, "lua_type");
        TL_BIND(isnumber, "lua_isnumber");
        TL_BIND(tonumber, "lua_tonumber");
        TL_BIND(toboolean, "lua_toboolean");
        TL_BIND(tolstring, "lua_tolstring");
        TL_BIND(objlen, "lua_objlen");
        TL_BIND(touserdata, "lua_touserdata");
        TL_BIND(pushnil, "lua_pushnil");
        TL_BIND(pushnumber, "lua_pushnumber");
        TL_BIND(pushinteger, "lua_pushinteger");
        TL_BIND(pushlstring, "lua_pushlstring");
        TL_BIND(pushstring, "lua_pushstring");
        TL_BIND(pushvfstring, "lua_pushvfstring");
        TL_BIND(pushcclosure, "lua_pushcclosure");
        TL_BIND(pushboolean, "lua_pushboolean");
        TL_BIND(pushlightuserdata, "lua_pushlightuserdata");
        TL_BIND(getfield, "lua_getfield");
        TL_BIND(rawget, "lua_rawget");
        TL_BIND(rawgeti, "lua_rawgeti");
        TL_BIND(newuserdata, "lua_newuserdata");
        TL_BIND(setfield, "lua_setfield");
        TL_BIND(rawset, "lua_rawset");
        TL_BIND(setmetatable, "lua_setmetatable");
        TL_BIND(call, "lua_call");
        TL_BIND(pcall, "lua_pcall");
        TL_BIND(cpcall, "lua_cpcall");
        TL_BIND(error, "lua_error");
        TL_BIND(concat, "lua_concat");
        TL_BIND(openlibs, "luaL_openlibs");
        TL_BIND(loadbuffer, "luaL_loadbuffer");
        TL_BIND(loadfile, "luaL_loadfile");
        TL_BIND(ref, "luaL_ref");
        TL_BIND(unref, "luaL_unref");
        TL_BIND(checknumber, "luaL_checknumber");
        TL_BIND(checklstring, "luaL_checklstring");
        TL_BIND(checktype, "luaL_checktype");
        TL_BIND(checkudata, "luaL_checkudata");
        TL_BIND(newmetatable, "luaL_newmetatable");
        TL_BIND(argerror, "luaL_argerror");
        TL_BIND(typerror, "luaL_typerror");
        TL_BIND(getmetatableof, "lua_getmetatable");
        TL_BIND(rawequal, "lua_rawequal");
        TL_BIND(where, "luaL_where");
        TL_BIND(sethook, "lua_sethook");
        TL_BIND(getallocf, "lua_getallocf");
        TL_BIND(gc, "lua_gc");
#undef TL_BIND
        if (!all) {
            std::fprintf(stderr, "Tidelock: %s lacks Lua 5.1 functions\n", kLibraryName);
            return;
        }
        ok = true;
    }
};

// Initialization of a local static is thread-safe and happens once, so a failed load is not
// retried.
const Loaded& Library() {
    static const Loaded loaded;
    return loaded;
}

// Follows the lua_Alloc contract: size 0 frees and returns null, a null block makes realloc
// allocate afresh, and a failed realloc returns null with the old block intact.
void* Allocate(void*, void* block, size_t, size_t size) {
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

// An error outside any protected call: nothing can continue safely.
int Panic(lua_State* L) {
    // tolstring gives null for an error value that is neither string nor number.
    const char* message = A().tolstring(L, -1, nullptr);
    std::fprintf(stderr, "Tidelock: unprotected Lua error: %s\n", message ? message : "?");
    std::abort();
}

} // namespace

const Api* Load() {
    const Loaded& loaded = Library();
    return loaded.ok ? &loaded.api : nullptr;
}

const Api& A() { return Library().api; }

// Joins the position of the calling Lua code and the formatted message into one string, then
// raises it. The raise does not return, so va_end has to come before it; the int result merely
// lets a C function write "return Error(...)".
int Error(lua_State* L, const char* format, ...) {
    const Api& api = A();
    api.where(L, 1);
    va_list arguments;
    va_start(arguments, format);
    api.pushvfstring(L, format, arguments);
    va_end(arguments);
    api.concat(L, 2);
    return api.error(L);
}

// Truncates toward zero and clamps to the int range, since casting an out-of-range double is
// undefined: 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
int ToInt(lua_Number n) {
    // NaN fails both range tests below and would otherwise reach the cast.
    if (!(n == n))
        return 0;
    if (n >= 2147483647.0)
        return 2147483647;
    if (n <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(n);
}

// A number is formatted into the caller's buffer because tolstring would turn the stack slot
// itself into a string. A string result belongs to Lua and is valid only while its value stays
// reachable there.
const char* ErrorText(lua_State* L, int index, char (&buffer)[32]) {
    const Api& api = A();
    switch (api.type(L, index)) {
    case LUA_TSTRING: return api.tolstring(L, index, nullptr);
    case LUA_TNUMBER: std::snprintf(buffer, sizeof(buffer), LUA_NUMBER_FMT, api.tonumber(L, index)); return buffer;
    default: return "(error object is not a string)";
    }
}

// Without an allocator the local one is used and user is ignored. Null means that the library is
// unavailable or the state could not be allocated.
lua_State* NewState(lua_Alloc allocate, void* user) {
    if (!Load())
        return nullptr;
    lua_State* L = allocate ? A().newstate(allocate, user) : A().newstate(Allocate, nullptr);
    if (L)
        A().atpanic(L, Panic);
    return L;
}

void Close(lua_State* L) {
    if (L)
        A().close(L);
}

} // namespace lua
} // namespace QN
