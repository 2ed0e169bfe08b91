#pragma once
// What every Lua state of the suite shares, the MIDI scripts' and the editors' layout scripts':
// the system's print and the platform and version globals.
#include <cstdarg>
#include <functional>
#include <map>
#include <string>

struct lua_State;

namespace QN {

// Parameter indices by name, as scripts name parameters.
using ParameterLookup = std::map<std::string, int, std::less<>>;

// The registry entry key (the address of a text of the caller's) set to the pointer value.
// Inside a protected call.
void SetRegistryPointer(lua_State* L, const char* key, void* value);
// The pointer the registry holds under key, or none.
void* RegistryPointer(lua_State* L, const char* key);
// The index of parameter name in the lookup the registry holds under key; raises "parameter
// not found: 'name'" when there is none.
int ParameterIndexByName(lua_State* L, const char* key, const char* name);
// One "@@@ " line of a script error on standard output, printed with format.
void PrintScriptError(const char* format, va_list arguments);

// print: tostring of every argument, joined by tabs, one log entry with a newline.
int LuaPrint(lua_State* L);
// isMac, isWin, isVST, isAU and the four version numbers. Inside a protected call.
void SetVersionGlobals(lua_State* L);

} // namespace QN
