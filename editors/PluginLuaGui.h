#pragma once
// The suite's layout engine: decides which toolkit classes the generic element functions make,
// and runs the editor's build step.
#include "editors/LuaGui.h"

namespace QN {

class PluginLuaGui : public LuaGui {
public:
    // aboutProc and aboutContext: what the Prefs button calls (none in the size run).
    PluginLuaGui(QndlAuBase* plugIn, ClickProcedure aboutProc, void* aboutContext, const std::string& bundlePath = {});

    // Manager, state and scripts, fonts, then the script's createUI.
    void CreateUI(Manager* manager) override;

    UIElement* CreateKnob(lua_State* L, int parameter, float x, float y, float size) override;
    UIElement* CreateSlider(lua_State* L, int argumentCount, int parameter, float x, float y, float w, float h,
                            int orientation) override;
    UIElement* CreateButton(lua_State* L, int argumentCount, const char* caption, ClickProcedure procedure,
                            void* context, float x, float y, float w, float h, int helpId) override;
    UIElement* CreateLuaButton(lua_State* L, int argumentCount, const char* caption, ClickProcedure procedure,
                               void* context, float x, float y, float w, float h, int helpId, int type) override;
    UIElement* CreatePropertyTriggerButton(lua_State* L, int argumentCount, const char* caption,
                                           ClickProcedure procedure, void* context, float x, float y, float w, float h,
                                           int helpId) override;
    UIElement* CreatePropertyButton(lua_State* L, int argumentCount, const char* caption, int propertyId, float x,
                                    float y, float w, float h, int helpId, int type) override;
    UIElement* CreateDropDown(lua_State* L, int parameter, float x, float y, float w, float h) override;
    UIElement* CreateTextField(lua_State* L, int parameter, float x, float y, float w, float h,
                               const char* format) override;
    UIElement* CreatePropertyTextField(lua_State* L, int propertyId, const char* prompt, float x, float y, float w,
                                       float h) override;

private:
    ClickProcedure m_aboutProc;
    void* m_aboutContext;
};

} // namespace QN
