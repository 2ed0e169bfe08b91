/*
 * Runs the editor's build and answers the script's element requests with newly allocated toolkit
 * elements. CreateUI stores the manager first, because the element functions pass m_pManager to
 * the constructors, and LuaCreateUI runs last. The script's integers for orientation and type are
 * mapped to toolkit enums with a fallback, so an unknown number still yields an element.
 */
#include "editors/PluginLuaGui.h"

#include "QNgui/Manager.h"
#include "QNgui/Button.h"
#include "QNgui/DropDown.h"
#include "QNgui/Knob.h"
#include "QNgui/PropertyButton.h"
#include "QNgui/PropertyTextField.h"
#include "QNgui/Slider.h"
#include "QNgui/TextField.h"
#include "editors/DialKnob.h"
#include "editors/ScriptStatefulButton.h"

namespace QN {

PluginLuaGui::PluginLuaGui(QndlAuBase* plugIn, ClickProcedure aboutProc, void* aboutContext,
                           const std::string& bundlePath)
: LuaGui(plugIn, bundlePath), m_aboutProc(aboutProc), m_aboutContext(aboutContext) {}

void PluginLuaGui::CreateUI(Manager* manager) {
    m_pManager = manager;
    // Without a state (no Lua library) the window still gets the fallback size.
    LuaInit();
    LuaGetFonts();
    m_pManager->m_secondPass = true;
    // An empty table, as this editor has no named buttons to offer. Being static, it keeps its
    // address valid after CreateUI returns.
    static const NamedButtonTable kNoNamedButtons{nullptr, 0};
    LuaCreateUI(&kNoNamedButtons);
}

UIElement* PluginLuaGui::CreateKnob(lua_State*, int parameter, float x, float y, float size) {
    return new DialKnob(m_pManager, parameter, x, y, size);
}

// Only the exact kHorizontal value gives a horizontal slider; any other number falls back to
// vertical.
UIElement* PluginLuaGui::CreateSlider(lua_State*, int, int parameter, float x, float y, float w, float h,
                                      int orientation) {
    return new Slider(m_pManager, parameter, x, y, w, h,
                      orientation == Slider::kHorizontal ? Slider::kHorizontal : Slider::kVertical);
}

UIElement* PluginLuaGui::CreateButton(lua_State*, int, const char* caption, ClickProcedure procedure, void* context,
                                      float x, float y, float w, float h, int helpId) {
    return new Button(m_pManager, caption, procedure, context, x, y, w, h, helpId);
}

// Any nonzero type makes a toggle, so 2 is a toggle here, while CreatePropertyButton turns 2 into
// an indicator.
UIElement* PluginLuaGui::CreateLuaButton(lua_State*, int, const char* caption, ClickProcedure procedure, void* context,
                                         float x, float y, float w, float h, int helpId, int type) {
    return new ScriptStatefulButton(m_pManager, caption, procedure, context, x, y, w, h, helpId,
                                    type != 0 ? StatefulButton::kToggle : StatefulButton::kMomentary);
}

// Makes the same class as CreateLuaButton but takes no type: a trigger is always momentary.
UIElement* PluginLuaGui::CreatePropertyTriggerButton(lua_State*, int, const char* caption, ClickProcedure procedure,
                                                     void* context, float x, float y, float w, float h, int helpId) {
    return new ScriptStatefulButton(m_pManager, caption, procedure, context, x, y, w, h, helpId,
                                    StatefulButton::kMomentary);
}

UIElement* PluginLuaGui::CreatePropertyButton(lua_State*, int, const char* caption, int propertyId, float x, float y,
                                              float w, float h, int helpId, int type) {
    // Only 1 and 2 are special: 0, negative numbers and anything above 2 become momentary, so a
    // type of 7 is momentary here but a toggle in CreateLuaButton.
    const PropertyButton::Type kind = type == 2   ? PropertyButton::kIndicator
                                      : type == 1 ? PropertyButton::kToggle
                                                  : PropertyButton::kMomentary;
    // The cast keeps the bits of the script's signed number, so -1 would arrive as 4294967295.
    return new PropertyButton(m_pManager, caption, static_cast<uint32_t>(propertyId), x, y, w, h, helpId, kind);
}

UIElement* PluginLuaGui::CreateDropDown(lua_State*, int parameter, float x, float y, float w, float h) {
    return new DropDown(m_pManager, parameter, x, y, w, h);
}

UIElement* PluginLuaGui::CreateTextField(lua_State*, int parameter, float x, float y, float w, float h,
                                         const char* format) {
    return new TextField(m_pManager, parameter, x, y, w, h, format);
}

// The id is converted to unsigned as in CreatePropertyButton, so the same script number names the
// same property in both.
UIElement* PluginLuaGui::CreatePropertyTextField(lua_State*, int propertyId, const char* prompt, float x, float y,
                                                 float w, float h) {
    return new PropertyTextField(m_pManager, static_cast<uint32_t>(propertyId), prompt, x, y, w, h);
}

} // namespace QN
