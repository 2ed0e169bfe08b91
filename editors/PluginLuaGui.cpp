#include "editors/PluginLuaGui.h"

#include "QNgui/Manager.h"
#include "runtime/lua/LuaApi.h"

namespace QN {

namespace {

// Controls whose toolkit classes this build of the editor does not have yet.
UIElement* NotAvailable(lua_State* L, const char* function) {
    lua::Error(L, "%s() is not available in this version of the editor", function);
    return nullptr;
}

} // namespace

PluginLuaGui::PluginLuaGui(QndlAuBase* plugIn, ClickProcedure aboutProc, void* aboutContext,
                           const std::string& bundlePath)
: LuaGui(plugIn, bundlePath), m_aboutProc(aboutProc), m_aboutContext(aboutContext) {}

void PluginLuaGui::CreateUI(Manager* manager) {
    m_pManager = manager;
    if (LuaInit() == nullptr)
        return;
    LuaGetFonts();
    m_pManager->m_secondPass = true;
    static const NamedButtonTable kNoNamedButtons{nullptr, 0};
    LuaCreateUI(&kNoNamedButtons);
}

UIElement* PluginLuaGui::CreateKnob(lua_State* L, int, float, float, float) { return NotAvailable(L, "knob"); }

UIElement* PluginLuaGui::CreateSlider(lua_State* L, int, int, float, float, float, float, int) {
    return NotAvailable(L, "slider");
}

UIElement* PluginLuaGui::CreateButton(lua_State* L, int, const char*, ClickProcedure, void*, float, float, float, float,
                                      int) {
    return NotAvailable(L, "button");
}

UIElement* PluginLuaGui::CreateLuaButton(lua_State* L, int, const char*, ClickProcedure, void*, float, float, float,
                                         float, int, int) {
    return NotAvailable(L, "luaButton");
}

UIElement* PluginLuaGui::CreatePropertyTriggerButton(lua_State* L, int, const char*, ClickProcedure, void*, float,
                                                     float, float, float, int) {
    return NotAvailable(L, "propertyTriggerButton");
}

UIElement* PluginLuaGui::CreatePropertyButton(lua_State* L, int, const char*, int, float, float, float, float, int,
                                              int) {
    return NotAvailable(L, "propertyButton");
}

UIElement* PluginLuaGui::CreateDropDown(lua_State* L, int, float, float, float, float) {
    return NotAvailable(L, "dropDown");
}

UIElement* PluginLuaGui::CreateTextField(lua_State* L, int, float, float, float, float, const char*) {
    return NotAvailable(L, "textField");
}

UIElement* PluginLuaGui::CreatePropertyTextField(lua_State* L, int, const char*, float, float, float, float) {
    return NotAvailable(L, "propertyTextField");
}

} // namespace QN
