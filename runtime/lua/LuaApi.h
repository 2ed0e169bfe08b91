#pragma once
// Our only door to Lua 5.1. The library is loaded at run time and reached through one table of
// function pointers, never through its exported symbols: a host may export another Lua's lua_*
// functions globally (Ardour exports Lua 5.3's), and a module linked against liblua5.1 would bind
// to those. The library is opened with its own symbols first (deep binding), so even its internal
// calls stay inside it. Lua's headers are included for types and constants only; their function
// declarations are never defined in this module, so a stray direct call fails to link.
//
// Lua's macros (lua_pop, lua_isfunction, luaL_checkint ...) are written here over the table.
// Errors raised through Error() unwind with longjmp: callers keep no C++ object with a
// destructor alive across any call that may raise.
extern "C" {
#include <lua5.1/lauxlib.h>
#include <lua5.1/lua.h>
#include <lua5.1/lualib.h>
}

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace QN {
namespace lua {

struct Api {
    lua_State* (*newstate)(lua_Alloc, void*);
    void (*close)(lua_State*);
    lua_CFunction (*atpanic)(lua_State*, lua_CFunction);
    int (*gettop)(lua_State*);
    void (*settop)(lua_State*, int);
    void (*pushvalue)(lua_State*, int);
    void (*remove)(lua_State*, int);
    void (*insert)(lua_State*, int);
    int (*checkstack)(lua_State*, int);
    int (*type)(lua_State*, int);
    int (*isnumber)(lua_State*, int);
    lua_Number (*tonumber)(lua_State*, int);
    int (*toboolean)(lua_State*, int);
    const char* (*tolstring)(lua_State*, int, size_t*);
    size_t (*objlen)(lua_State*, int);
    void* (*touserdata)(lua_State*, int);
    void (*pushnil)(lua_State*);
    void (*pushnumber)(lua_State*, lua_Number);
    void (*pushinteger)(lua_State*, lua_Integer);
    void (*pushlstring)(lua_State*, const char*, size_t);
    void (*pushstring)(lua_State*, const char*);
    const char* (*pushvfstring)(lua_State*, const char*, va_list);
    void (*pushcclosure)(lua_State*, lua_CFunction, int);
    void (*pushboolean)(lua_State*, int);
    void (*pushlightuserdata)(lua_State*, void*);
    void (*getfield)(lua_State*, int, const char*);
    void (*rawget)(lua_State*, int);
    void (*rawgeti)(lua_State*, int, int);
    void* (*newuserdata)(lua_State*, size_t);
    void (*setfield)(lua_State*, int, const char*);
    void (*rawset)(lua_State*, int);
    int (*setmetatable)(lua_State*, int);
    void (*call)(lua_State*, int, int);
    int (*pcall)(lua_State*, int, int, int);
    int (*cpcall)(lua_State*, lua_CFunction, void*);
    int (*error)(lua_State*);
    void (*concat)(lua_State*, int);
    void (*openlibs)(lua_State*);
    int (*loadbuffer)(lua_State*, const char*, size_t, const char*);
    int (*loadfile)(lua_State*, const char*);
    int (*ref)(lua_State*, int);
    void (*unref)(lua_State*, int, int);
    lua_Number (*checknumber)(lua_State*, int);
    const char* (*checklstring)(lua_State*, int, size_t*);
    void (*checktype)(lua_State*, int, int);
    void* (*checkudata)(lua_State*, int, const char*);
    int (*newmetatable)(lua_State*, const char*);
    int (*argerror)(lua_State*, int, const char*);
    int (*typerror)(lua_State*, int, const char*);
    int (*getmetatableof)(lua_State*, int);
    int (*rawequal)(lua_State*, int, int);
    void (*where)(lua_State*, int);
    int (*sethook)(lua_State*, lua_Hook, int, int);
    lua_Alloc (*getallocf)(lua_State*, void**);
    int (*gc)(lua_State*, int, int);
};

// The table, loaded on first use; none when the library cannot be loaded (scripting is then off).
// Any thread.
const Api* Load();
// The loaded table; only valid after Load() answered one (every Lua state implies it).
const Api& A();

inline int gettop(lua_State* L) { return A().gettop(L); }
inline void settop(lua_State* L, int index) { A().settop(L, index); }
inline void pop(lua_State* L, int n) { A().settop(L, -n - 1); }
inline void pushvalue(lua_State* L, int index) { A().pushvalue(L, index); }
inline void insert(lua_State* L, int index) { A().insert(L, index); }
inline int checkstack(lua_State* L, int extra) { return A().checkstack(L, extra); }
inline int type(lua_State* L, int index) { return A().type(L, index); }
inline bool isfunction(lua_State* L, int index) { return A().type(L, index) == LUA_TFUNCTION; }
inline bool isnumber(lua_State* L, int index) { return A().isnumber(L, index) != 0; }
inline lua_Number tonumber(lua_State* L, int index) { return A().tonumber(L, index); }
inline bool toboolean(lua_State* L, int index) { return A().toboolean(L, index) != 0; }
inline const char* tolstring(lua_State* L, int index, size_t* length) { return A().tolstring(L, index, length); }
inline const char* tostring(lua_State* L, int index) { return A().tolstring(L, index, nullptr); }
inline size_t objlen(lua_State* L, int index) { return A().objlen(L, index); }
inline void* touserdata(lua_State* L, int index) { return A().touserdata(L, index); }
inline void pushnil(lua_State* L) { A().pushnil(L); }
inline void pushnumber(lua_State* L, lua_Number n) { A().pushnumber(L, n); }
inline void pushinteger(lua_State* L, lua_Integer n) { A().pushinteger(L, n); }
inline void pushlstring(lua_State* L, const char* s, size_t length) { A().pushlstring(L, s, length); }
inline void pushstring(lua_State* L, const char* s) { A().pushstring(L, s); }
inline void pushcfunction(lua_State* L, lua_CFunction f) { A().pushcclosure(L, f, 0); }
inline void pushboolean(lua_State* L, bool b) { A().pushboolean(L, b ? 1 : 0); }
inline void pushlightuserdata(lua_State* L, void* p) { A().pushlightuserdata(L, p); }
inline void getfield(lua_State* L, int index, const char* key) { A().getfield(L, index, key); }
inline void getglobal(lua_State* L, const char* name) { A().getfield(L, LUA_GLOBALSINDEX, name); }
inline void setglobal(lua_State* L, const char* name) { A().setfield(L, LUA_GLOBALSINDEX, name); }
inline void rawget(lua_State* L, int index) { A().rawget(L, index); }
inline void rawgeti(lua_State* L, int index, int n) { A().rawgeti(L, index, n); }
inline void rawset(lua_State* L, int index) { A().rawset(L, index); }
inline void* newuserdata(lua_State* L, size_t size) { return A().newuserdata(L, size); }
inline int setmetatable(lua_State* L, int index) { return A().setmetatable(L, index); }
inline void call(lua_State* L, int nargs, int nresults) { A().call(L, nargs, nresults); }
inline int pcall(lua_State* L, int nargs, int nresults, int handler) { return A().pcall(L, nargs, nresults, handler); }
inline int cpcall(lua_State* L, lua_CFunction f, void* ud) { return A().cpcall(L, f, ud); }
inline void concat(lua_State* L, int n) { A().concat(L, n); }
inline int loadbuffer(lua_State* L, const char* b, size_t size, const char* name) {
    return A().loadbuffer(L, b, size, name);
}
inline int loadfile(lua_State* L, const char* path) { return A().loadfile(L, path); }
inline int ref(lua_State* L, int table) { return A().ref(L, table); }
inline void unref(lua_State* L, int table, int r) { A().unref(L, table, r); }
inline lua_Number checknumber(lua_State* L, int index) { return A().checknumber(L, index); }
inline const char* checkstring(lua_State* L, int index) { return A().checklstring(L, index, nullptr); }
inline void checktype(lua_State* L, int index, int t) { A().checktype(L, index, t); }
inline void* checkudata(lua_State* L, int index, const char* name) { return A().checkudata(L, index, name); }
inline int newmetatable(lua_State* L, const char* name) { return A().newmetatable(L, name); }
inline void getmetatable(lua_State* L, const char* name) { A().getfield(L, LUA_REGISTRYINDEX, name); }
// luaL_argerror and luaL_typerror: the standard argument errors. Never return.
inline int argerror(lua_State* L, int index, const char* message) { return A().argerror(L, index, message); }
// lua_getmetatable: pushes the metatable of the value at index; false (nothing pushed) when none.
inline bool getmetatableof(lua_State* L, int index) { return A().getmetatableof(L, index) != 0; }
inline bool rawequal(lua_State* L, int a, int b) { return A().rawequal(L, a, b) != 0; }
inline int typerror(lua_State* L, int index, const char* type) { return A().typerror(L, index, type); }

// Raises a Lua error "<where>: <formatted text>" (lua_pushfstring formats), as luaL_error does.
// Never returns.
int Error(lua_State* L, const char* format, ...);

// A Lua number as an int the way lua_tointeger truncates it, but limited to the int range
// first and NaN as 0, so no conversion is undefined.
int ToInt(lua_Number n);
// The integer at index when it is a number (or a numeric string), else 0.
inline int tointeger(lua_State* L, int index) { return ToInt(A().tonumber(L, index)); }
// luaL_checkinteger, limited to the int range.
inline int checkinteger(lua_State* L, int index) { return ToInt(A().checknumber(L, index)); }

// The text of the error object at index for printing, without allocating: a string as it is, a
// number written into buffer as Lua writes numbers, and a placeholder for any other value.
const char* ErrorText(lua_State* L, int index, char (&buffer)[32]);

// A new state with the given allocator (none: plain malloc and free) and our panic handler;
// none when out of memory or when the library is missing.
lua_State* NewState(lua_Alloc allocate = nullptr, void* user = nullptr);
// Closes a state made by NewState; none is ignored.
void Close(lua_State* L);

} // namespace lua
} // namespace QN
