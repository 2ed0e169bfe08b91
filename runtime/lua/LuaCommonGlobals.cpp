#include "runtime/lua/LuaCommonGlobals.h"

#include "TidelockVersion.h"
#include "platform/Log.h"
#include "runtime/lua/LuaApi.h"

namespace QN {

int LuaPrint(lua_State* L) {
    const int n = lua::gettop(L);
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
