#pragma once
// The Lua layout engine of one editor: one Lua 5.1 state that runs "gui.lua" and the plug-in's
// own layout script (each from the chosen skin, then from the plug-in bundle), offers the layout
// API, and calls the scripts' entry points for the window size, the three fonts and the element
// tree. Two objects are made per editor: a throw-away one that only learns the window size
// before the view exists (no Manager), and the real one that builds the elements in the
// editor's Manager. Abstract: the element factories belong to the suite's subclass.
//
// Main thread only; the render thread never touches the state. Lua errors unwind with longjmp,
// so the API functions keep no C++ object with a destructor alive across a raising call.
#include "QNgui/Button.h"
#include "QNgui/Font.h"
#include "runtime/lua/LuaCommonGlobals.h"
#include "runtime/lua/LuaLimits.h"

#include <cstddef>
#include <list>
#include <map>
#include <string>
#include <vector>

class QndlAuBase;
struct lua_State;

namespace QN {

class Manager;
class UIElement;
class Group;
class Label;
class Button;

using ClickProcedure = ButtonProc;

// The buttons a layout script may name in button(): click procedure and help id by name.
struct NamedButton {
    const char* name;
    ClickProcedure procedure;
    int helpId;
};
struct NamedButtonTable {
    const NamedButton* buttons;
    size_t count;
};

class LuaGui {
public:
    // Metatable names of the objects handed to scripts.
    static const char* const kMetatableTagGroup;
    static const char* const kMetatableTagUIElement;
    static const char* const kMetatableTagTexture;
    static const char* const kMetatableTagFont;
    static const char* const kMetatableTagLabel;
    static const char* const kMetatableTagTextField;
    static const char* const kMetatableTagPropertyTextField;

    // Window size used when the script gives none, or a non-positive one (design units).
    static constexpr int kFallbackWidth = 400;
    static constexpr int kFallbackHeight = 200;
    // Largest window size a script may ask for (design units).
    static constexpr int kMaxWindowSize = 4096;

    // Reads the "Skin" preference and opens that skin for the plug-in's product. bundlePath: the
    // plug-in bundle the scripts and textures come from; empty means this module's own bundle.
    explicit LuaGui(QndlAuBase* plugIn, const std::string& bundlePath = {});
    virtual ~LuaGui();
    LuaGui(const LuaGui&) = delete;
    LuaGui& operator=(const LuaGui&) = delete;

    // The editor's build step: state, fonts, elements in the Manager.
    virtual void CreateUI(Manager* manager) = 0;
    // Element factories; they may raise Lua errors. argumentCount: arguments of the Lua call.
    virtual UIElement* CreateKnob(lua_State* L, int parameter, float x, float y, float size) = 0;
    virtual UIElement* CreateSlider(lua_State* L, int argumentCount, int parameter, float x, float y, float w, float h,
                                    int orientation) = 0;
    virtual UIElement* CreateButton(lua_State* L, int argumentCount, const char* caption, ClickProcedure procedure,
                                    void* context, float x, float y, float w, float h, int helpId) = 0;
    virtual UIElement* CreateLuaButton(lua_State* L, int argumentCount, const char* caption, ClickProcedure procedure,
                                       void* context, float x, float y, float w, float h, int helpId, int type) = 0;
    virtual UIElement* CreatePropertyTriggerButton(lua_State* L, int argumentCount, const char* caption,
                                                   ClickProcedure procedure, void* context, float x, float y, float w,
                                                   float h, int helpId) = 0;
    virtual UIElement* CreatePropertyButton(lua_State* L, int argumentCount, const char* caption, int propertyId,
                                            float x, float y, float w, float h, int helpId, int type) = 0;
    virtual UIElement* CreateDropDown(lua_State* L, int parameter, float x, float y, float w, float h) = 0;
    // Parameter-bound text fields and property text fields (toolkit controls).
    virtual UIElement* CreateTextField(lua_State* L, int parameter, float x, float y, float w, float h,
                                       const char* format) = 0;
    virtual UIElement* CreatePropertyTextField(lua_State* L, int propertyId, const char* prompt, float x, float y,
                                               float w, float h) = 0;
    // Extends the element tag list; called once by LuaInit.
    virtual void AddUIElementTags() {}

    // Makes the state, registers the API and runs the scripts; later calls only answer the
    // state. None when Lua is not available.
    lua_State* LuaInit();
    // Loads and runs one script from the skin (fromSkin) or the plug-in bundle; a missing file
    // runs nothing; a failure prints "@@@ failed to run buffer: <message>".
    void LoadAndRunGuiFile(const char* fileName, bool fromSkin);
    // The script's getWindowSize, in whole design units; without a usable answer the fallback
    // size and one "@@@ " line.
    void LuaGetWindowSize(int& width, int& height);
    // The three fonts to the Manager.
    void LuaGetFonts();
    // Window size to the Manager, then createUI with the named-button table published (only
    // for that call); the Lua status of that call.
    int LuaCreateUI(const NamedButtonTable* table);
    void LuaShutdown();

    lua_State* State() const { return m_luaState; }
    Manager* GetManager() const { return m_pManager; }
    QndlAuBase* GetPlugin() const { return m_AU; }
    const std::string& GetSkinName() const { return m_skinName; }
    // The opened skin's folder; empty when there is none.
    const std::string& GetSkinBundle() const { return m_skinBundle; }
    const std::string& GetBundlePath() const { return m_bundlePath; }
    const std::vector<std::string>& ElementTags() const { return m_elementTags; }

    static LuaGui* getRefCon(lua_State* L);
    // The index of a parameter name; raises "parameter not found: '%s'".
    static int getParam(lua_State* L, const char* name);
    // "@@@ " and the formatted text on standard output.
    static void LuaError(lua_State* L, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Argument checks; each raises the interpreter's argument error on a wrong kind.
    static Group* getGroup(lua_State* L, int argument);
    static UIElement* getElement(lua_State* L, int argument);
    static Label* getLabel(lua_State* L, int argument);
    static UIElement* getTextField(lua_State* L, int argument);
    // The Manager of the real run; raises an error naming the function during the size run.
    static Manager* needManager(lua_State* L, const char* function);

    // Click procedures of luaButton and propertyTriggerButton; context: the button's record.
    static void LuaButtonProc(Button* button, void* record);
    static void PropertyButtonProc(Button* button, void* record);

    struct LuaButtonRecord {
        LuaGui* gui;
        int reference;
    };
    struct PropertyButtonRecord {
        LuaGui* gui;
        int propertyId;
    };

    // A new record that stays where it is while the object lives (buttons keep its address).
    LuaButtonRecord* AddLuaButtonRecord(int reference) {
        m_luaButtonRefs.push_back({this, reference});
        return &m_luaButtonRefs.back();
    }
    PropertyButtonRecord* AddPropertyButtonRecord(int propertyId) {
        m_propertyButtons.push_back({this, propertyId});
        return &m_propertyButtons.back();
    }

protected:
    friend struct LuaGuiApi;
    friend Font* LuaGetFont(lua_State* L, const char* functionName);

    Manager* m_pManager = nullptr;
    std::string m_skinName;
    std::string m_skinBundle;
    lua_State* m_luaState = nullptr;
    std::vector<std::string> m_elementTags;
    std::list<LuaButtonRecord> m_luaButtonRefs; // records never move: buttons keep their addresses
    std::list<PropertyButtonRecord> m_propertyButtons;
    QndlAuBase* m_AU;
    std::string m_bundlePath;
    QN::ParameterLookup m_paramLookup;
    LuaLimits m_limits;
    // Font specs being read from a script (kept here, not on a stack a Lua error unwinds).
    std::vector<Font::FontSpec> m_fontScratch;

private:
    static int SetUpState(lua_State* L);
};

// Calls a font entry point (or, with functionName none, the function on top of the stack, which
// is then inside a protected call) and makes the first font of the array it returns that loads;
// none on any failure. Entries without a text name are skipped.
Font* LuaGetFont(lua_State* L, const char* functionName);

} // namespace QN
