/*
 * Binds the layout vocabulary to Lua as C functions that find their LuaGui through the state's
 * registry and then build toolkit objects or change the Manager. Register has to run before the
 * first script, because PushObject relies on the metatables it makes. An object crosses into Lua
 * as a userdata holding one raw pointer, and a method gets the pointer back by checking the
 * metatable. Lua errors unwind by longjmp, so the functions that build something read their
 * arguments and ask for the Manager first; a bad argument or the size run then leaves nothing half
 * made.
 */
#include "editors/LuaGuiApi.h"

#include "QNgui/Group.h"
#include "QNgui/Label.h"
#include "QNgui/Manager.h"
#include "QNgui/NamedGroup.h"
#include "QNgui/PropertyTextField.h"
#include "QNgui/StatefulButton.h"
#include "QNgui/TextField.h"
#include "QNgui/Texture.h"
#include "QNgui/ValueFormat.h"
#include "editors/LuaGui.h"
#include "editors/ScriptStatefulButton.h"
#include "platform/FileLoader.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/QndlAuBase.h"
#include "runtime/lua/LuaApi.h"
#include "runtime/osc/OSCHelper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QN {

namespace {

// The registry key is the address of this array, not its text, so LuaGui has to obtain it through
// ButtonLookupKey.
const char kButtonLookupKey[] = "QNgui::kButtonLookup";

// The interface object of the state; every state made by LuaInit has one.
LuaGui& Gui(lua_State* L) { return *LuaGui::getRefCon(L); }

// Raises on an argument that is not a number. NaN and infinity become 0, and the range is held to
// plus or minus 1e9 because a double such as 1e300 does not fit a float.
float Number(lua_State* L, int index) {
    const lua_Number n = lua::checknumber(L, index);
    return static_cast<float>(std::isfinite(n) ? std::clamp(n, -1e9, 1e9) : 0.0);
}

// The characters belong to Lua and stay valid while the string is on the stack, so the functions
// here leave their arguments in place until they have used the text.
const char* Text(lua_State* L, int index) { return lua::checkstring(L, index); }

// Four colour numbers starting at first.
Vec4 Colour(lua_State* L, int first) {
    return {Number(L, first), Number(L, first + 1), Number(L, first + 2), Number(L, first + 3)};
}

// The first index of the last count arguments (at least 1).
int LastArguments(lua_State* L, int count) { return std::max(lua::gettop(L) - count + 1, 1); }

void PushElement(lua_State* L, UIElement* element, const char* metatable = LuaGui::kMetatableTagUIElement) {
    LuaGuiApi::PushObject(L, element, metatable);
}

// Returns the address of the stored pointer, not the object itself; a userdata with another
// metatable raises an argument error.
void** Cell(lua_State* L, int index, const char* metatable) {
    return static_cast<void**>(lua::checkudata(L, index, metatable));
}

// A parameter given by name (looked up) or by index (range checked against the plug-in).
int ParameterArgument(lua_State* L, int index) {
    LuaGui& gui = Gui(L);
    // The test is on the actual type, so the number 3 is an index while the string "3" is looked
    // up as a name.
    if (lua::type(L, index) == LUA_TNUMBER) {
        const int parameter = lua::tointeger(L, index);
        // Without a plug-in the count is 0, which makes the check below refuse each index.
        const int count = gui.GetPlugin() != nullptr ? static_cast<int>(gui.GetPlugin()->ParameterCount()) : 0;
        if (parameter < 0 || parameter >= count)
            return lua::Error(L, "parameter index out of range: %d", parameter);
        return parameter;
    }
    return LuaGui::getParam(L, Text(L, index));
}

// ---------------------------------------------------------------------------------------------
// Global functions

int setGroupActiveColour(lua_State* L) {
    // Counting from the end tolerates extra leading arguments: with five arguments the colour
    // starts at index 2. With fewer than four it starts at 1 and the missing number raises. The
    // colour is a static member, so it applies to the named groups of all editors in the process.
    NamedGroup::ms_activeTargetColour = Colour(L, LastArguments(L, 4));
    return 0;
}

int setGroupInactiveColour(lua_State* L) {
    NamedGroup::ms_inactiveTargetColour = Colour(L, LastArguments(L, 4));
    return 0;
}

int group(lua_State* L) {
    const char* title = Text(L, 1);
    // Without a second argument each margin is 10; a number sets all four. A table is read by
    // position and its gaps count as 0, so {5, 6} gives 5, 6, 0, 0.
    float margins[4] = {10.0f, 10.0f, 10.0f, 10.0f};
    if (lua::type(L, 2) == LUA_TNUMBER) {
        std::fill(std::begin(margins), std::end(margins), Number(L, 2));
    } else if (lua::type(L, 2) == LUA_TTABLE) {
        for (int i = 0; i < 4; ++i) {
            lua::rawgeti(L, 2, i + 1);
            margins[i] = lua::type(L, -1) == LUA_TNIL ? 0.0f : Number(L, lua::gettop(L));
            lua::pop(L, 1);
        }
    }
    Manager* manager = LuaGui::needManager(L, "group");
    auto* named = new NamedGroup(manager, title, margins);
    // The group joins the root at once, so a script does not have to add it.
    manager->GetRoot()->AddChild(named);
    LuaGuiApi::PushObject(L, named, LuaGui::kMetatableTagGroup);
    return 1;
}

int knob(lua_State* L) {
    const char* name = Text(L, 1);
    // An optional second argument that is not a number is stepped over unread: knob("a", 10, 20,
    // 30) takes its numbers from index 2, knob("a", "b", 10, 20, 30) from index 3.
    const int first = lua::type(L, 2) == LUA_TNUMBER ? 2 : 3;
    const float x = Number(L, first), y = Number(L, first + 1), size = Number(L, first + 2);
    const int parameter = LuaGui::getParam(L, name);
    LuaGui::needManager(L, "knob");
    PushElement(L, Gui(L).CreateKnob(L, parameter, x, y, size));
    return 1;
}

// Works only during createUI, because LuaCreateUI publishes the button table just for that call;
// from a script's top level or a click handler it raises. The name selects the click procedure and
// help id, and the procedure's context is the LuaGui itself.
int button(lua_State* L) {
    const char* name = Text(L, 1);
    const char* caption = Text(L, 2);
    const float x = Number(L, 3), y = Number(L, 4), w = Number(L, 5), h = Number(L, 6);
    lua::pushlightuserdata(L, const_cast<char*>(kButtonLookupKey));
    lua::rawget(L, LUA_REGISTRYINDEX);
    const auto* table = static_cast<const NamedButtonTable*>(lua::touserdata(L, -1));
    lua::pop(L, 1);
    if (table == nullptr)
        return lua::Error(L, "no button lookup table");
    const NamedButton* found = nullptr;
    // The search stops at the first match, so a later entry with the same name is not reached.
    for (size_t i = 0; i < table->count && found == nullptr; ++i)
        if (std::strcmp(table->buttons[i].name, name) == 0)
            found = &table->buttons[i];
    if (found == nullptr)
        return lua::Error(L, "button not found: %s", name);
    LuaGui& gui = Gui(L);
    LuaGui::needManager(L, "button");
    // The table was popped again above, so the stack height is once more the number of arguments
    // of the Lua call.
    PushElement(L, gui.CreateButton(L, lua::gettop(L), caption, found->procedure, &gui, x, y, w, h, found->helpId));
    return 1;
}

int slider(lua_State* L) {
    const int count = lua::gettop(L);
    const char* name = Text(L, 1);
    const float x = Number(L, 2), y = Number(L, 3), w = Number(L, 4), h = Number(L, 5);
    const char* orientation = Text(L, 6);
    const int parameter = LuaGui::getParam(L, name);
    // Only the first letter counts, and in lower case: "h" and "horizontal" are the same, while
    // "Horizontal" raises.
    int kind = 0; // 0 vertical, 1 horizontal
    if (orientation[0] == 'h')
        kind = 1;
    else if (orientation[0] != 'v')
        return lua::Error(L, "unknown slider orientation: %s", orientation);
    LuaGui::needManager(L, "slider");
    PushElement(L, Gui(L).CreateSlider(L, count, parameter, x, y, w, h, kind));
    return 1;
}

int luaButton(lua_State* L) {
    if (!lua::isfunction(L, 1))
        return lua::Error(L, "first argument to luaButton() is not a function");
    const int count = lua::gettop(L);
    const char* caption = Text(L, 2);
    const char* help = Text(L, 3);
    const char* type = Text(L, 4);
    const float x = Number(L, 5), y = Number(L, 6), w = Number(L, 7), h = Number(L, 8);
    // Asked for before the reference and the record are made, so the size run stops here without
    // leaving either behind.
    Manager* manager = LuaGui::needManager(L, "luaButton");
    LuaGui& gui = Gui(L);
    // ref pops the value it stores, so it is given a copy of the function. The registry reference
    // keeps the function from being collected, and LuaButtonProc uses it to fetch the function on
    // each click.
    lua::pushvalue(L, 1);
    const int reference = lua::ref(L, LUA_REGISTRYINDEX);
    LuaGui::LuaButtonRecord* record = gui.AddLuaButtonRecord(reference);
    const int helpId = manager->AddHelpString(help);
    PushElement(L, gui.CreateLuaButton(L, count, caption, LuaGui::LuaButtonProc, record, x, y, w, h, helpId,
                                       type[0] == 't' ? 1 : 0));
    return 1;
}

int propertyTriggerButton(lua_State* L) {
    const int count = lua::gettop(L);
    const int property = lua::checkinteger(L, 1);
    const char* caption = Text(L, 2);
    const char* help = Text(L, 3);
    const float x = Number(L, 4), y = Number(L, 5), w = Number(L, 6), h = Number(L, 7);
    Manager* manager = LuaGui::needManager(L, "propertyTriggerButton");
    LuaGui& gui = Gui(L);
    // The record carries the property id to PropertyButtonProc, which receives only a context
    // pointer. propertyButton needs no record, since it passes the id straight to its factory.
    LuaGui::PropertyButtonRecord* record = gui.AddPropertyButtonRecord(property);
    const int helpId = manager->AddHelpString(help);
    PushElement(
        L, gui.CreatePropertyTriggerButton(L, count, caption, LuaGui::PropertyButtonProc, record, x, y, w, h, helpId));
    return 1;
}

int propertyButton(lua_State* L) {
    const int count = lua::gettop(L);
    const int property = lua::checkinteger(L, 1);
    const char* caption = Text(L, 2);
    const char* help = Text(L, 3);
    const char* type = Text(L, 4);
    const float x = Number(L, 5), y = Number(L, 6), w = Number(L, 7), h = Number(L, 8);
    Manager* manager = LuaGui::needManager(L, "propertyButton");
    const int helpId = manager->AddHelpString(help);
    // Again the first letter decides: 'i' gives 2, 't' gives 1 and other text gives 0.
    const int kind = type[0] == 'i' ? 2 : type[0] == 't' ? 1 : 0;
    PushElement(L, Gui(L).CreatePropertyButton(L, count, caption, property, x, y, w, h, helpId, kind));
    return 1;
}

int texture(lua_State* L) {
    const char* name = Text(L, 1);
    Manager* manager = LuaGui::needManager(L, "texture");
    LuaGui& gui = Gui(L);
    // A name that would leave the resource folder finds nothing, as a missing file does.
    Texture* made = FileLoader::IsSafeName(name) ? new Texture(manager, name, gui.GetSkinBundle())
                                                 : new Texture(manager, std::string());
    LuaGuiApi::PushObject(L, made, LuaGui::kMetatableTagTexture);
    return 1;
}

int font(lua_State* L) {
    if (!lua::isfunction(L, 1))
        return lua::Error(L, "first argument to font() is not a function");
    Manager* manager = LuaGui::needManager(L, "font");
    // LuaGetFont expects the function on top of the stack when it gets no name, so surplus
    // arguments are dropped here. It removes the function as well, and the new object is then
    // pushed on an empty stack.
    lua::settop(L, 1);
    Font* made = LuaGetFont(L, nullptr);
    manager->AddFont(made);
    LuaGuiApi::PushObject(L, made, LuaGui::kMetatableTagFont);
    return 1;
}

int dropDown(lua_State* L) {
    const char* name = Text(L, 1);
    const float x = Number(L, 2), y = Number(L, 3), w = Number(L, 4), h = Number(L, 5);
    const int parameter = LuaGui::getParam(L, name);
    LuaGui::needManager(L, "dropDown");
    PushElement(L, Gui(L).CreateDropDown(L, parameter, x, y, w, h));
    return 1;
}

int label(lua_State* L) {
    const char* text = Text(L, 1);
    const float x = Number(L, 2), y = Number(L, 3);
    int justification = Label::kCentre;
    if (lua::type(L, 4) != LUA_TNONE && lua::type(L, 4) != LUA_TNIL) {
        const char* kind = Text(L, 4);
        justification = kind[0] == 'l' ? Label::kLeft : kind[0] == 'r' ? Label::kRight : Label::kCentre;
    }
    // LUA_TNONE is -1 and LUA_TNIL is 0, so this one comparison covers both an argument left out
    // and an explicit nil.
    const float w = lua::type(L, 5) > LUA_TNIL ? Number(L, 5) : 0.0f;
    const float h = lua::type(L, 6) > LUA_TNIL ? Number(L, 6) : 0.0f;
    Manager* manager = LuaGui::needManager(L, "label");
    LuaGuiApi::PushObject(L, new Label(manager, text, x, y, justification, w, h), LuaGui::kMetatableTagLabel);
    return 1;
}

int textField(lua_State* L) {
    const char* name = Text(L, 1);
    const float x = Number(L, 2), y = Number(L, 3), w = Number(L, 4), h = Number(L, 5);
    const char* format = lua::type(L, 6) > LUA_TNIL ? Text(L, 6) : "";
    const int parameter = LuaGui::getParam(L, name);
    // The format is printed with the parameter's value: only a format of one number is used.
    if (format[0] != '\0' && !IsValidValueFormat(format))
        return lua::Error(L, "textField format must print one number: %s", format);
    LuaGui::needManager(L, "textField");
    // The factory has to return a TextField: the colour methods of this metatable cast the pointer
    // to that type without a check of their own.
    PushElement(L, Gui(L).CreateTextField(L, parameter, x, y, w, h, format), LuaGui::kMetatableTagTextField);
    return 1;
}

int propertyTextField(lua_State* L) {
    const int property = lua::checkinteger(L, 1);
    const char* prompt = Text(L, 2);
    const float x = Number(L, 3), y = Number(L, 4), w = Number(L, 5), h = Number(L, 6);
    LuaGui::needManager(L, "propertyTextField");
    PushElement(L, Gui(L).CreatePropertyTextField(L, property, prompt, x, y, w, h),
                LuaGui::kMetatableTagPropertyTextField);
    return 1;
}

int add(lua_State* L) {
    // A group is not in the base tag list, so passing one raises unless a subclass has added its
    // tag.
    UIElement* element = LuaGui::getElement(L, 1);
    LuaGui::needManager(L, "add")->GetRoot()->AddChild(element);
    return 0;
}

int setBackgroundColour(lua_State* L) {
    // The last three arguments are used, so with four of them the first is ignored. The clear
    // colour's alpha is left as it was.
    const int first = LastArguments(L, 3);
    const float r = Number(L, first), g = Number(L, first + 1), b = Number(L, first + 2);
    Manager* manager = LuaGui::needManager(L, "setBackgroundColour");
    manager->m_clearColour.r = r;
    manager->m_clearColour.g = g;
    manager->m_clearColour.b = b;
    return 0;
}

int setBannerColour(lua_State* L) {
    const Vec4 colour = Colour(L, 1);
    LuaGui::needManager(L, "setBannerColour")->m_bannerColour = colour;
    return 0;
}

int setBannerTextColour(lua_State* L) {
    // This colour is static and shared by all Managers, which is why no Manager is needed and the
    // call also works in the size run.
    Manager::m_bannerTextColour = Colour(L, 1);
    return 0;
}

int setBannerPosition(lua_State* L) {
    const float y = Number(L, 1);
    Manager* manager = LuaGui::needManager(L, "setBannerPosition");
    manager->SetBannerY(y);
    // Only an explicit false gives mode 2; true, nil or no second argument gives 0. The mode is
    // written on each call, so a setBannerContent made earlier is overridden and has to come after
    // this one.
    manager->m_bannerContentMode = lua::type(L, 2) == LUA_TBOOLEAN && !lua::toboolean(L, 2) ? 2 : 0;
    return 0;
}

int setBannerBounds(lua_State* L) {
    const float x0 = Number(L, 1), y0 = Number(L, 2), x1 = Number(L, 3), y1 = Number(L, 4);
    LuaGui::needManager(L, "setBannerBounds")->SetBannerBounds(x0, y0, x1, y1);
    return 0;
}

int setBannerContent(lua_State* L) {
    const char* kind = Text(L, 1);
    const float textX = Number(L, 2), valueX = Number(L, 3);
    Manager* manager = LuaGui::needManager(L, "setBannerContent");
    // "none" has to be tested before the first letter, or it would be taken for the 'n' case:
    // "none" gives 2, "name" gives 1 and "value" gives 0.
    manager->m_bannerContentMode = std::strcmp(kind, "none") == 0 ? 2 : kind[0] == 'n' ? 1 : 0;
    manager->m_bannerTextX = textX;
    manager->m_bannerValueX = valueX;
    return 0;
}

int redrawLabels(lua_State* L) {
    LuaGui::needManager(L, "redrawLabels")->RequestRedrawLabels();
    return 0;
}

int setParameter(lua_State* L) {
    const int parameter = ParameterArgument(L, 1);
    const float value = Number(L, 2);
    Manager* manager = LuaGui::needManager(L, "setParameter");
    QndlAuBase* plugin = Gui(L).GetPlugin();
    // Opens the editing gesture. The index, the value and the Manager have been checked by now, so
    // an error about one of them cannot leave the gesture open.
    manager->SetEditingParam(parameter);
    CAAUParameter descriptor = manager->GetDescriptor(parameter);
    descriptor.SetValue(nullptr, nullptr, value);
    // The host learns the new value inside the gesture, as from any control.
    const auto id = static_cast<Steinberg::Vst::ParamID>(parameter);
    // The script's number went to the descriptor as it was; the host is given the normalised value
    // read back from the plug-in.
    plugin->performEdit(id, plugin->getParamNormalized(id));
    manager->UnsetEditingParam(parameter);
    return 0;
}

int getParameter(lua_State* L) {
    const int parameter = ParameterArgument(L, 1);
    // The plug-in pointer needs no test here: without a plug-in the lookup is empty and the count
    // is 0, so ParameterArgument has already raised.
    lua::pushnumber(L, Gui(L).GetPlugin()->GetParameter(parameter));
    return 1;
}

int getParameterID(lua_State* L) {
    lua::pushinteger(L, LuaGui::getParam(L, Text(L, 1)));
    return 1;
}

int sendOSC(lua_State* L) { return OSCHelper::LuaSendOSC(L); }

int getChannelCount(lua_State* L) {
    // The answer is a constant and does not ask the plug-in.
    lua::pushinteger(L, 2);
    return 1;
}

int getBooleanProperty(lua_State* L) {
    // tointeger does not raise: an argument that is not a number reads as property 0. A property
    // that is unknown, has another size or cannot be read answers false.
    const auto property = static_cast<uint32_t>(lua::tointeger(L, 1));
    QndlAuBase* plugin = Gui(L).GetPlugin();
    // Only a one-byte property is read into the one-byte value.
    uint32_t size = 0;
    uint8_t value = 0;
    bool result = false;
    if (plugin != nullptr && AudioUnitGetPropertyInfo(plugin, property, 0, 0, &size, nullptr) == kAudioNoError &&
        size == sizeof(value)) {
        size = sizeof(value);
        result = AudioUnitGetProperty(plugin, property, 0, 0, &value, &size) == kAudioNoError && value != 0;
    }
    lua::pushboolean(L, result);
    return 1;
}

int setStringProperty(lua_State* L) {
    const auto property = static_cast<uint32_t>(lua::tointeger(L, 1));
    size_t length = 0;
    const char* text = lua::A().checklstring(L, 2, &length);
    QndlAuBase* plugin = Gui(L).GetPlugin();
    // Written only to a property the plug-in answers and lets be written.
    uint32_t size = 0;
    uint8_t writable = 0;
    // The length bound keeps length + 1 within 32 bits; 0xFFFFFFFF + 1 would wrap to 0.
    if (plugin == nullptr || length >= 0xFFFFFFFFu ||
        AudioUnitGetPropertyInfo(plugin, property, 0, 0, &size, &writable) != kAudioNoError || writable == 0)
        return 0;
    // The terminating zero is sent along, so "abc" is written as 4 bytes.
    AudioUnitSetProperty(plugin, property, 0, 0, text, static_cast<uint32_t>(length + 1));
    return 0;
}

int elementSetVisible(lua_State* L) {
    UIElement* element = LuaGui::getElement(L, 1);
    // Lua's truth rules apply: nil, false and a missing argument hide the element, while the
    // number 0 shows it.
    element->SetVisible(lua::toboolean(L, 2));
    return 0;
}

int elementIsVisible(lua_State* L) {
    lua::pushboolean(L, LuaGui::getElement(L, 1)->IsVisible());
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Methods

int groupAdd(lua_State* L) {
    Group* target = LuaGui::getGroup(L, 1);
    // The child goes through the element check, so in the base tag list a group cannot be put
    // inside another group from a script.
    target->AddChild(LuaGui::getElement(L, 2));
    return 0;
}

int groupSetPosition(lua_State* L) {
    Group* target = LuaGui::getGroup(L, 1);
    float x = Number(L, 2), y = Number(L, 3);
    if (lua::toboolean(L, 4)) {
        // The group's lower-left corner goes to (x, y): its bounds hold the current offset,
        // which the new offset replaces.
        Bounds box;
        target->ExtendBounds(box);
        // With offset (10, 20) and a lower-left corner at (15, 25), the content starts 5 past the
        // offset on both axes; a request for (100, 100) therefore sets (95, 95), which puts the
        // corner at (100, 100). A box whose minimum lies above its maximum has no corner to align,
        // and x and y are then used as the plain offset.
        if (box.minX <= box.maxX && box.minY <= box.maxY) {
            x -= box.minX - target->GetOffset().x;
            y -= box.minY - target->GetOffset().y;
        }
    }
    target->SetOffset(x, y);
    return 0;
}

int groupWidth(lua_State* L) {
    lua::pushnumber(L, LuaGui::getGroup(L, 1)->GetWidth());
    return 1;
}

int groupHeight(lua_State* L) {
    lua::pushnumber(L, LuaGui::getGroup(L, 1)->GetHeight());
    return 1;
}

int groupBounds(lua_State* L) {
    Bounds box;
    LuaGui::getGroup(L, 1)->ExtendBounds(box);
    // Pushed in this order, the values reach the script as four separate results: left, bottom,
    // right, top.
    for (const float v : {box.minX, box.minY, box.maxX, box.maxY})
        lua::pushnumber(L, v);
    return 4;
}

int groupSetVisible(lua_State* L) {
    LuaGui::getGroup(L, 1)->SetVisible(lua::toboolean(L, 2));
    return 0;
}

int groupIsVisible(lua_State* L) {
    lua::pushboolean(L, LuaGui::getGroup(L, 1)->IsVisible());
    return 1;
}

int elementSetState(lua_State* L) {
    // An element of another class is left alone without an error, because setState is a method on
    // the metatable that knobs and sliders share with buttons.
    auto* stateful = dynamic_cast<ScriptStatefulButton*>(LuaGui::getElement(L, 1));
    if (stateful != nullptr)
        stateful->SetState(lua::toboolean(L, 2));
    return 0;
}

int elementGetState(lua_State* L) {
    // Reading accepts StatefulButton, not just the class setState asks for; an element of another
    // kind answers false.
    const auto* stateful = dynamic_cast<const StatefulButton*>(LuaGui::getElement(L, 1));
    lua::pushboolean(L, stateful != nullptr && stateful->GetState());
    return 1;
}

int labelSetBackgroundColour(lua_State* L) {
    Label* target = LuaGui::getLabel(L, 1);
    // Four numbers are required, alpha included; a missing one raises and the old colour stays.
    target->m_backgroundColour = Colour(L, 2);
    return 0;
}

int labelSetForegroundColour(lua_State* L) {
    Label* target = LuaGui::getLabel(L, 1);
    target->m_textColour = Colour(L, 2);
    return 0;
}

// The text field colour setters take r, g, b; alpha is 1.
template <void (TextField::*Set)(float, float, float)>
int textFieldColour(lua_State* L) {
    // A lua_CFunction carries no data, so the setter is a template argument and each colour method
    // gets its own instance. The cast relies on getTextField having matched the text field tag.
    auto* field = static_cast<TextField*>(LuaGui::getTextField(L, 1));
    const float r = Number(L, 2), g = Number(L, 3), b = Number(L, 4);
    (field->*Set)(r, g, b);
    return 0;
}

int propertyTextFieldSetEditable(lua_State* L) {
    auto* field = static_cast<PropertyTextField*>(*Cell(L, 1, LuaGui::kMetatableTagPropertyTextField));
    field->SetEditable(lua::toboolean(L, 2));
    return 0;
}

struct Entry {
    const char* name;
    lua_CFunction function;
};

// Creates the registry metatable that PushObject later finds by name. The table is its own
// __index, which is what lets object:method() find the functions stored in it. With no methods it
// serves purely as a type tag and gets no __index.
void NewMetatable(lua_State* L, const char* name, const Entry* methods, size_t count) {
    lua::newmetatable(L, name);
    if (count > 0) {
        lua::pushvalue(L, -1);
        lua::A().setfield(L, -2, "__index");
        for (size_t i = 0; i < count; ++i) {
            lua::pushcfunction(L, methods[i].function);
            lua::A().setfield(L, -2, methods[i].name);
        }
    }
    lua::pop(L, 1);
}

// Takes the method count from the array's length, so a table can grow without a separate number to
// update.
template <size_t N>
void NewMetatable(lua_State* L, const char* name, const Entry (&methods)[N]) {
    NewMetatable(L, name, methods, N);
}

} // namespace

const void* LuaGuiApi::ButtonLookupKey() { return kButtonLookupKey; }

// Wraps a pointer in a userdata cell. Lua does not own the object: the metatables made here have
// no finalizer, so collecting the cell frees only the cell. The metatable must already be
// registered under this name, or the object would carry no type and fail the later checks.
void LuaGuiApi::PushObject(lua_State* L, void* object, const char* metatable) {
    void** cell = static_cast<void**>(lua::newuserdata(L, sizeof(void*)));
    *cell = object;
    lua::getmetatable(L, metatable);
    lua::setmetatable(L, -2);
}

// Runs inside SetUpState's protected call, so a failure to allocate a table or function ends
// set-up with a status. The entry arrays are static and hold plain pointers, leaving nothing to
// destroy if an error unwinds.
void LuaGuiApi::Register(lua_State* L) {
    static const Entry kGlobals[] = {
        {"setGroupActiveColour", setGroupActiveColour},
        {"setGroupInactiveColour", setGroupInactiveColour},
        {"group", group},
        {"knob", knob},
        {"button", button},
        {"slider", slider},
        {"luaButton", luaButton},
        {"propertyTriggerButton", propertyTriggerButton},
        {"propertyButton", propertyButton},
        {"texture", texture},
        {"font", font},
        {"dropDown", dropDown},
        {"label", label},
        {"textField", textField},
        {"propertyTextField", propertyTextField},
        {"add", add},
        {"setBackgroundColour", setBackgroundColour},
        {"setBannerColour", setBannerColour},
        {"setBannerTextColour", setBannerTextColour},
        {"setBannerPosition", setBannerPosition},
        {"setBannerBounds", setBannerBounds},
        {"setBannerContent", setBannerContent},
        {"redrawLabels", redrawLabels},
        {"setParameter", setParameter},
        {"getParameter", getParameter},
        {"getParameterID", getParameterID},
        {"sendOSC", sendOSC},
        {"getChannelCount", getChannelCount},
        {"getBooleanProperty", getBooleanProperty},
        {"setStringProperty", setStringProperty},
    };
    for (const Entry& entry : kGlobals) {
        lua::pushcfunction(L, entry.function);
        lua::setglobal(L, entry.name);
    }
    static const Entry kGroupMethods[] = {{"add", groupAdd},
                                          {"setPosition", groupSetPosition},
                                          {"width", groupWidth},
                                          {"height", groupHeight},
                                          {"bounds", groupBounds},
                                          {"setVisible", groupSetVisible},
                                          {"isVisible", groupIsVisible}};
    static const Entry kElementMethods[] = {{"setVisible", elementSetVisible},
                                            {"isVisible", elementIsVisible},
                                            {"setState", elementSetState},
                                            {"getState", elementGetState}};
    NewMetatable(L, LuaGui::kMetatableTagGroup, kGroupMethods);
    NewMetatable(L, LuaGui::kMetatableTagUIElement, kElementMethods);
    // The same two functions are also offered as globals. Labels and text fields have no
    // setVisible method of their own, yet elementSetVisible(label, false) works because getElement
    // accepts their tags.
    lua::pushcfunction(L, elementSetVisible);
    lua::setglobal(L, "elementSetVisible");
    lua::pushcfunction(L, elementIsVisible);
    lua::setglobal(L, "elementIsVisible");
    // Textures and fonts have no methods; the metatable only marks what kind of object the cell
    // holds.
    NewMetatable(L, LuaGui::kMetatableTagTexture, nullptr, 0);
    NewMetatable(L, LuaGui::kMetatableTagFont, nullptr, 0);
    static const Entry kLabelMethods[] = {{"setBackgroundColour", labelSetBackgroundColour},
                                          {"setForegroundColour", labelSetForegroundColour}};
    static const Entry kTextFieldMethods[] = {{"setBackgroundColour", textFieldColour<&TextField::SetBackgroundColour>},
                                              {"setActiveColour", textFieldColour<&TextField::SetActiveColour>},
                                              {"setChangedColour", textFieldColour<&TextField::SetChangedColour>},
                                              {"setTextColour", textFieldColour<&TextField::SetTextColour>}};
    static const Entry kPropertyTextFieldMethods[] = {{"setEditable", propertyTextFieldSetEditable}};
    NewMetatable(L, LuaGui::kMetatableTagLabel, kLabelMethods);
    NewMetatable(L, LuaGui::kMetatableTagTextField, kTextFieldMethods);
    NewMetatable(L, LuaGui::kMetatableTagPropertyTextField, kPropertyTextFieldMethods);
}

// ---------------------------------------------------------------------------------------------
// Argument checks

Group* LuaGui::getGroup(lua_State* L, int argument) {
    // Accepts exactly the group tag, so an element passed in place of a group raises.
    return static_cast<Group*>(*Cell(L, argument, kMetatableTagGroup));
}

Label* LuaGui::getLabel(lua_State* L, int argument) {
    return static_cast<Label*>(*Cell(L, argument, kMetatableTagLabel));
}

UIElement* LuaGui::getTextField(lua_State* L, int argument) {
    return static_cast<UIElement*>(*Cell(L, argument, kMetatableTagTextField));
}

// Accepts several kinds of object by comparing the argument's metatable with the one registered
// for each tag in m_elementTags. A subclass that makes its own element kind has to add the tag
// there, or add() and the visibility functions refuse the object.
UIElement* LuaGui::getElement(lua_State* L, int argument) {
    // getmetatableof pushes the metatable when there is one, and the loop below relies on finding
    // it on top of the stack. argerror does not return.
    if (lua::type(L, argument) != LUA_TUSERDATA || !lua::getmetatableof(L, argument))
        lua::argerror(L, argument, "element expected");
    const LuaGui& gui = Gui(L);
    const int metatable = lua::gettop(L);
    for (const std::string& tag : gui.m_elementTags) {
        // A tag without a registered metatable pushes nil, which equals no metatable and is passed
        // over.
        lua::getmetatable(L, tag.c_str());
        // The raw comparison is by identity and runs no __eq code from a script.
        const bool match = lua::rawequal(L, -1, metatable);
        lua::pop(L, 1);
        if (match) {
            // Removes the argument's metatable as well, so the caller finds the stack at the
            // height it had before.
            lua::pop(L, 1);
            auto** cell = static_cast<UIElement**>(lua::touserdata(L, argument));
            return *cell;
        }
    }
    // Raises and does not come back, so the null below never reaches a caller.
    lua::typerror(L, argument, "element");
    return nullptr;
}

} // namespace QN
