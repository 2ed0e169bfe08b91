/*
 * Keeps C++ pointers in a Lua state's registry and gives scripts their print function and their
 * platform and version constants. A pointer is filed under the address of a key text, so writer
 * and reader must pass the same address; an equal text elsewhere is another key. Lua holds just
 * the raw pointer, so the object behind it must outlive every lookup.
 */
#include "runtime/lua/LuaCommonGlobals.h"

#include "TidelockVersion.h"
#include "platform/Log.h"
#include "runtime/lua/LuaApi.h"

#include <cstdio>

namespace QN {

void SetRegistryPointer(lua_State* L, const char* key, void* value) {
    lua::pushlightuserdata(L, const_cast<char*>(key));
    lua::pushlightuserdata(L, value);
    lua::rawset(L, LUA_REGISTRYINDEX);
}

void* RegistryPointer(lua_State* L, const char* key) {
    lua::pushlightuserdata(L, const_cast<char*>(key));
    lua::rawget(L, LUA_REGISTRYINDEX);
    // A key that was never set reads as nil, which touserdata turns into a null pointer.
    void* value = lua::touserdata(L, -1);
    lua::pop(L, 1);
    return value;
}

int ParameterIndexByName(lua_State* L, const char* key, const char* name) {
    const auto* lookup = static_cast<const ParameterLookup*>(RegistryPointer(L, key));
    if (lookup != nullptr && name != nullptr) {
        // The map's transparent comparator searches with the string_view directly, so no
        // std::string is alive when Error unwinds. A negative stored index counts as not found.
        const auto found = lookup->find(std::string_view(name));
        if (found != lookup->end() && found->second >= 0)
            return found->second;
    }
    return lua::Error(L, "parameter not found: '%s'", name != nullptr ? name : "");
}

void PrintScriptError(const char* format, va_list arguments) {
    std::fputs("@@@ ", stdout);
    std::vfprintf(stdout, format, arguments);
    std::fflush(stdout);
}

int LuaPrint(lua_State* L) {
    const int n = lua::gettop(L);
    // Three arguments need 1 slot for tostring, 3 for texts, 2 for tabs and 1 for the newline: 7,
    // within the 10 requested.
    if (!lua::checkstack(L, 2 * n + 4))
        return lua::Error(L, "stack overflow");
    lua::getglobal(L, "tostring");
    const int tostringIndex = n + 1;
    int pieces = 0;
    for (int i = 1; i <= n; ++i) {
        if (i > 1) {
            lua::pushstring(L, "\t");
            ++pieces;
        }
        lua::pushvalue(L, tostringIndex);
        lua::pushvalue(L, i);
        lua::call(L, 1, 1);
        // Scripts can replace the global tostring, so its result is checked; a number passes
        // because concat converts it.
        if (lua::type(L, -1) != LUA_TSTRING && lua::type(L, -1) != LUA_TNUMBER)
            return lua::Error(L, "'tostring' must return a string to 'print'");
        ++pieces;
    }
    lua::pushstring(L, "\n");
    ++pieces;
    lua::concat(L, pieces);
    logToNSLog(lua::tostring(L, -1));
    return 0;
}

void SetVersionGlobals(lua_State* L) {
    static const struct {
        const char* name;
        int value;
    } kVersions[] = {{"majorVersion", kVersionMajor},
                     {"minorVersion", kVersionMinor},
                     {"dotVersion", kVersionPatch},
                     {"version", kVersionDecimal}};
    lua::pushboolean(L, true);
    lua::setglobal(L, "isMac");
    for (const char* name : {"isWin", "isVST", "isAU"}) {
        lua::pushboolean(L, false);
        lua::setglobal(L, name);
    }
    for (const auto& v : kVersions) {
        lua::pushinteger(L, v.value);
        lua::setglobal(L, v.name);
    }
}

} // namespace QN
