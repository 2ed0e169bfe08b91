#pragma once
// What every Lua state of the suite shares, the MIDI scripts' and the editors' layout scripts':
// the system's print and the platform and version globals.
struct lua_State;

namespace QN {

// print: tostring of every argument, joined by tabs, one log entry with a newline.
int LuaPrint(lua_State* L);
// isMac, isWin, isVST, isAU and the four version numbers. Inside a protected call.
void SetVersionGlobals(lua_State* L);

} // namespace QN
