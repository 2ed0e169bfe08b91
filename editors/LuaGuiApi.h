#pragma once
// The generic layout API: the global functions and object methods every layout state offers,
// with which "gui.lua" and the plug-in scripts build an editor out of toolkit elements, set the
// look of the banner and backgrounds, and read and write parameters and properties. Each
// function finds its LuaGui through the state's registry. Main thread only.
struct lua_State;

namespace QN {

struct LuaGuiApi {
    // Sets the global functions in their fixed order, then the metatables and the element
    // globals. Inside a protected call.
    static void Register(lua_State* L);
    // Registry key of the named-button table while createUI runs.
    static const void* ButtonLookupKey();
    // A full userdata of one pointer with the named metatable on top of the stack.
    static void PushObject(lua_State* L, void* object, const char* metatable);
};

} // namespace QN
