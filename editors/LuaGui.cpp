// The layout engine: the state's set-up, the script runs and the entry points.
#include "editors/LuaGui.h"

#include "QNgui/Font.h"
#include "QNgui/Manager.h"
#include "editors/LuaGuiApi.h"
#include "editors/SkinFolders.h"
#include "platform/BundlePath.h"
#include "platform/FileLoader.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/au/QndlAuBase.h"
#include "runtime/lua/LuaApi.h"
#include "runtime/lua/LuaCommonGlobals.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace QN {

const char* const LuaGui::kMetatableTagGroup = "QNgui.Group";
const char* const LuaGui::kMetatableTagUIElement = "QNgui.Element";
const char* const LuaGui::kMetatableTagTexture = "QNgui.Texture";
const char* const LuaGui::kMetatableTagFont = "QNgui.Font";
const char* const LuaGui::kMetatableTagLabel = "QNgui.Label";
const char* const LuaGui::kMetatableTagTextField = "QNgui.TextField";
const char* const LuaGui::kMetatableTagPropertyTextField = "QNgui.PropertyTextFied";

namespace {

// Registry keys: the addresses of these texts.
const char kViewRefconKey[] = "QNgui::kViewRefcon";
const char kParamLookupKey[] = "QNgui::kParamLookup";

// debug.sethook would switch the time limit off.
int RefuseSetHook(lua_State* L) { return lua::Error(L, "debug.sethook is not available to layout scripts"); }

// getWindowSize's answer, read inside a protected call.
struct WindowSize {
    bool called = false;
    lua_Number width = 0, height = 0;
};

// Runs as the body of a cpcall, so an error raised by the script's function comes back as a status
// and cannot leap over LuaGetWindowSize. The answer travels through the struct passed as the only
// argument.
int CallGetWindowSize(lua_State* L) {
    auto* size = static_cast<WindowSize*>(lua::touserdata(L, 1));
    // With the stack emptied first, the two results land at indexes 1 and 2; one the script leaves
    // out is nil and reads as 0.
    lua::settop(L, 0);
    lua::getglobal(L, "getWindowSize");
    if (!lua::isfunction(L, -1))
        return 0;
    lua::call(L, 0, 2);
    size->called = true;
    size->width = lua::tonumber(L, 1);
    size->height = lua::tonumber(L, 2);
    return 0;
}

int CallCreateUI(lua_State* L) {
    lua::settop(L, 0);
    lua::getglobal(L, "createUI");
    // A script set without createUI is accepted: nothing runs and the status stays 0.
    if (lua::isfunction(L, -1))
        lua::call(L, 0, 0);
    return 0;
}

// Walks a font spec array on top of the stack into specs, with raw reads only.
void ReadFontSpecs(lua_State* L, std::vector<Font::FontSpec>& specs) {
    const int table = lua::gettop(L);
    if (lua::type(L, table) != LUA_TTABLE)
        return;
    for (int i = 1;; ++i) {
        lua::rawgeti(L, table, i);
        // The first entry that is not a table ends the walk, and so does the nil after the last
        // one; {a, 5, b} yields only a.
        if (lua::type(L, -1) != LUA_TTABLE)
            break;
        const int entry = lua::gettop(L);
        lua::pushstring(L, "name");
        lua::rawget(L, entry);
        lua::pushstring(L, "size");
        lua::rawget(L, entry);
        // A font entry without a text name is skipped; a missing size is 0.
        if (lua::type(L, -2) == LUA_TSTRING) {
            size_t length = 0;
            const char* name = lua::tolstring(L, -2, &length);
            // The exception is caught here because it must not travel through Lua's C frames; the
            // specs read so far are kept.
            try {
                specs.push_back({std::string(name, length), lua::ToInt(lua::tonumber(L, -1))});
            } catch (const std::bad_alloc&) {
                break;
            }
        }
        lua::settop(L, entry - 1);
    }
}

struct FontCall {
    const char* name;
    std::vector<Font::FontSpec>* specs;
};

int CallFontEntry(lua_State* L) {
    auto* call = static_cast<FontCall*>(lua::touserdata(L, 1));
    lua::settop(L, 0);
    lua::getglobal(L, call->name);
    if (!lua::isfunction(L, -1))
        return 0;
    lua::call(L, 0, 1);
    ReadFontSpecs(L, *call->specs);
    return 0;
}

struct Publish {
    const void* key;
    void* value; // none: withdraw
};

// Stores or removes one registry pointer. It runs under cpcall because adding a key may need
// memory and raise; storing nil removes the key.
int PublishEntry(lua_State* L) {
    auto* publish = static_cast<Publish*>(lua::touserdata(L, 1));
    lua::settop(L, 0);
    lua::pushlightuserdata(L, const_cast<void*>(publish->key));
    if (publish->value != nullptr)
        lua::pushlightuserdata(L, publish->value);
    else
        lua::pushnil(L);
    lua::rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

} // namespace

LuaGui::LuaGui(QndlAuBase* plugIn, const std::string& bundlePath)
: m_AU(plugIn), m_bundlePath(bundlePath.empty() ? QN::GetBundlePath() : bundlePath) {
    GetPrefString(kPrefSkin, m_skinName);
    // m_skinBundle stays empty unless a skin is chosen and the plug-in names its product. While it
    // is empty, LoadAndRunGuiFile skips the skin passes.
    if (!m_skinName.empty() && m_AU != nullptr) {
        const char* product = nullptr;
        uint32_t size = sizeof(product);
        if (AudioUnitGetProperty(m_AU, kPrimaryAppSupportNameProperty, 0, 0, &product, &size) == kAudioNoError &&
            size == sizeof(product) && product != nullptr)
            m_skinBundle = LocateSkinBundle(m_skinName, product);
    }
}

// The state is closed here while the lookup table it points to and the limits it runs under still
// exist, since members are destroyed after this body.
LuaGui::~LuaGui() { LuaShutdown(); }

LuaGui* LuaGui::getRefCon(lua_State* L) { return static_cast<LuaGui*>(RegistryPointer(L, kViewRefconKey)); }

int LuaGui::getParam(lua_State* L, const char* name) { return ParameterIndexByName(L, kParamLookupKey, name); }

void LuaGui::LuaError(lua_State*, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    PrintScriptError(format, arguments);
    va_end(arguments);
}

Manager* LuaGui::needManager(lua_State* L, const char* function) {
    LuaGui* gui = getRefCon(L);
    // Error does not return, so a caller that gets past this function holds a real Manager.
    if (gui == nullptr || gui->m_pManager == nullptr)
        lua::Error(L, "%s() is not available while the window size is read", function);
    return gui->m_pManager;
}

// Fills a new state inside LuaInit's protected call. The libraries are opened first, because
// print, os, io and debug.sethook can only be replaced or removed once they exist, and the
// registry pointers are in place before a script runs.
int LuaGui::SetUpState(lua_State* L) {
    auto* gui = static_cast<LuaGui*>(lua::touserdata(L, 1));
    lua::settop(L, 0);
    gui->m_limits.Prepare(L);
    lua::A().openlibs(L);
    lua::pushcfunction(L, LuaPrint);
    lua::setglobal(L, "print");
    // Layout needs neither files nor the operating system.
    for (const char* library : {"os", "io"}) {
        lua::pushnil(L);
        lua::setglobal(L, library);
        // Clearing the global alone would not do: require answers from package.loaded, so the
        // entry there goes as well.
        lua::getglobal(L, "package");
        if (lua::type(L, -1) == LUA_TTABLE) {
            lua::getfield(L, -1, "loaded");
            if (lua::type(L, -1) == LUA_TTABLE) {
                lua::pushnil(L);
                lua::A().setfield(L, -2, library);
            }
        }
        lua::settop(L, 0);
    }
    lua::getglobal(L, "debug");
    if (lua::type(L, -1) == LUA_TTABLE) {
        lua::pushcfunction(L, RefuseSetHook);
        lua::A().setfield(L, -2, "sethook");
    }
    lua::settop(L, 0);

    LuaGuiApi::Register(L);
    // The base tags are assigned before the hook runs, because an assignment afterwards would drop
    // the tags a subclass added. getElement accepts only objects whose metatable is in this list.
    gui->m_elementTags = {kMetatableTagUIElement, kMetatableTagLabel, kMetatableTagTextField,
                          kMetatableTagPropertyTextField};
    gui->AddUIElementTags();

    SetRegistryPointer(L, kViewRefconKey, gui);
    SetRegistryPointer(L, kParamLookupKey, &gui->m_paramLookup);
    SetVersionGlobals(L);
    return 0;
}

// Builds the name lookup, creates and fills the state, then runs up to four scripts. They share
// one set of globals, so where a skin script and a bundle script both assign a name such as
// createUI, the bundle's value stands because it runs later. A script that fails is reported and
// does not stop the next one or make the result null.
lua_State* LuaGui::LuaInit() {
    if (m_luaState != nullptr)
        return m_luaState;
    // The parameter name table is ours (C++), made before any Lua code can raise.
    try {
        m_paramLookup.clear();
        const uint32_t count = m_AU != nullptr ? m_AU->ParameterCount() : 0;
        const QndlParamInfo* table = m_AU != nullptr ? m_AU->ParameterTable() : nullptr;
        for (uint32_t i = 0; table != nullptr && i < count; ++i) {
            const char* name = table[i].name != nullptr ? table[i].name : "";
            std::string ascii;
            for (size_t k = 0; name[k] != '\0' && ascii.size() < 99; ++k)
                ascii += static_cast<unsigned char>(name[k]) < 0x80 ? name[k] : '?';
            // Of two parameters with the same stored name, the one with the higher index is kept.
            m_paramLookup[ascii] = static_cast<int>(i);
        }
    } catch (const std::bad_alloc&) {
        m_paramLookup.clear();
        return nullptr;
    }
    lua_State* L = m_limits.NewState();
    if (L == nullptr)
        return nullptr;
    // Assigned before set-up so that LuaShutdown can close the state if set-up fails; a later
    // LuaInit then starts afresh.
    m_luaState = L;
    m_limits.Start(L, LuaLimits::kTask);
    const int status = lua::cpcall(L, SetUpState, this);
    m_limits.Stop();
    if (status != 0) {
        char number[32];
        LuaError(L, "failed to set up the layout script state: %s\n", lua::ErrorText(L, -1, number));
        LuaShutdown();
        return nullptr;
    }
    lua::settop(L, 0);

    const char* script = nullptr;
    uint32_t size = sizeof(script);
    if (m_AU == nullptr || AudioUnitGetProperty(m_AU, kGuiFilenameProperty, 0, 0, &script, &size) != kAudioNoError ||
        size != sizeof(script))
        script = nullptr;
    LoadAndRunGuiFile("gui.lua", true);
    if (script != nullptr)
        LoadAndRunGuiFile(script, true);
    LoadAndRunGuiFile("gui.lua", false);
    if (script != nullptr)
        LoadAndRunGuiFile(script, false);
    return m_luaState;
}

void LuaGui::LoadAndRunGuiFile(const char* fileName, bool fromSkin) {
    lua_State* L = m_luaState;
    if (L == nullptr || fileName == nullptr || (fromSkin && m_skinBundle.empty()))
        return;
    // FileLoader refuses names that would leave the resource folder.
    FileLoader file(fileName, fromSkin ? m_skinBundle.c_str() : m_bundlePath.c_str());
    if (file.Size() == 0)
        return;
    m_limits.Start(L, LuaLimits::kTask);
    int status = lua::loadbuffer(L, file.Chars(), file.Size(), fileName);
    if (status == 0)
        status = lua::pcall(L, 0, 0, 0);
    m_limits.Stop();
    if (status != 0) {
        char number[32];
        const char* reason = m_limits.Reason();
        LuaError(L, "failed to run buffer: %s\n", reason != nullptr ? reason : lua::ErrorText(L, -1, number));
    }
    lua::settop(L, 0);
}

void LuaGui::LuaGetWindowSize(int& width, int& height) {
    width = 0;
    height = 0;
    WindowSize size;
    if (m_luaState != nullptr) {
        m_limits.Start(m_luaState, LuaLimits::kTask);
        const int status = lua::cpcall(m_luaState, CallGetWindowSize, &size);
        m_limits.Stop();
        lua::settop(m_luaState, 0);
        if (status == 0 && size.called) {
            // A request for 10000 x 300 becomes 4096 x 300.
            width = std::min(lua::ToInt(size.width), kMaxWindowSize);
            height = std::min(lua::ToInt(size.height), kMaxWindowSize);
        }
    }
    // One unusable dimension replaces both: 600 x 0 becomes 400 x 200. A missing state, a script
    // error and an absent getWindowSize end here as well, since they leave 0 x 0.
    if (width <= 0 || height <= 0) {
        LuaError(m_luaState, "getWindowSize gave no usable window size; using %d x %d\n", kFallbackWidth,
                 kFallbackHeight);
        width = kFallbackWidth;
        height = kFallbackHeight;
    }
}

Font* LuaGetFont(lua_State* L, const char* functionName) {
    LuaGui* gui = LuaGui::getRefCon(L);
    if (gui == nullptr)
        return nullptr;
    // The list is shared, yet a getFont that itself calls font() works: the nested call fills and
    // clears it before the outer function returns, and the outer array is read only after that.
    std::vector<Font::FontSpec>& specs = gui->m_fontScratch;
    specs.clear();
    if (functionName != nullptr) {
        FontCall call{functionName, &specs};
        const int top = lua::gettop(L);
        // Only this branch starts the limits; the font() branch runs inside a script call for
        // which they were already started.
        gui->m_limits.Start(L, LuaLimits::kTask);
        const int status = lua::cpcall(L, CallFontEntry, &call);
        gui->m_limits.Stop();
        lua::settop(L, top);
        if (status != 0)
            specs.clear();
    } else {
        // Called from font() inside a protected call: the function is on top of the stack.
        const int top = lua::gettop(L);
        if (lua::pcall(L, 0, 1, 0) == 0)
            ReadFontSpecs(L, specs);
        // pcall has replaced the function with its result or an error message; top - 1 removes
        // that too, so a function at index 1 leaves an empty stack.
        lua::settop(L, top - 1);
    }
    Font* font = specs.empty() ? nullptr : Font::Create(specs);
    specs.clear();
    return font;
}

// Needs both LuaInit and a Manager. An entry point that is missing or fails gives a null Font,
// which is passed on as it is.
void LuaGui::LuaGetFonts() {
    if (m_luaState == nullptr || m_pManager == nullptr)
        return;
    Font* main = LuaGetFont(m_luaState, "getFont");
    Font* label = LuaGetFont(m_luaState, "getLabelFont");
    Font* textField = LuaGetFont(m_luaState, "getTextFieldFont");
    m_pManager->SetFonts(main, label, textField);
}

int LuaGui::LuaCreateUI(const NamedButtonTable* table) {
    int width = 0, height = 0;
    LuaGetWindowSize(width, height);
    if (m_pManager != nullptr)
        m_pManager->SetWindowSize(width, height);
    lua_State* L = m_luaState;
    if (L == nullptr)
        return LUA_ERRRUN;
    Publish publish{LuaGuiApi::ButtonLookupKey(), const_cast<NamedButtonTable*>(table)};
    lua::cpcall(L, PublishEntry, &publish);
    m_limits.Start(L, LuaLimits::kTask);
    const int status = lua::cpcall(L, CallCreateUI, nullptr);
    m_limits.Stop();
    lua::settop(L, 0);
    // The table is withdrawn even when createUI failed, so a click handler that calls button()
    // later gets the "no button lookup table" error and not a pointer the caller may have dropped.
    publish.value = nullptr;
    lua::cpcall(L, PublishEntry, &publish);
    lua::settop(L, 0);
    return status;
}

void LuaGui::LuaShutdown() {
    if (m_luaState == nullptr)
        return;
    // Closing a state runs the finalizers of its objects, so the limits are on for this step too.
    m_limits.Start(m_luaState, LuaLimits::kTask);
    lua::Close(m_luaState);
    m_limits.Stop();
    m_luaState = nullptr;
    m_paramLookup.clear();
    // The button records stay until destruction: buttons keep their addresses, and a Lua
    // button clicked now finds no state and does nothing.
}

void LuaGui::LuaButtonProc(Button*, void* record) {
    auto* button = static_cast<LuaButtonRecord*>(record);
    if (button == nullptr || button->gui == nullptr || button->gui->m_luaState == nullptr)
        return;
    LuaGui* gui = button->gui;
    lua_State* L = gui->m_luaState;
    const int top = lua::gettop(L);
    lua::rawgeti(L, LUA_REGISTRYINDEX, button->reference);
    gui->m_limits.Start(L, LuaLimits::kTask);
    lua::pcall(L, 0, 0, 0);
    gui->m_limits.Stop();
    lua::settop(L, top);
}

void LuaGui::PropertyButtonProc(Button*, void* record) {
    auto* button = static_cast<PropertyButtonRecord*>(record);
    if (button == nullptr || button->gui == nullptr || button->gui->m_AU == nullptr)
        return;
    const uint8_t one = 1;
    AudioUnitSetProperty(button->gui->m_AU, static_cast<uint32_t>(button->propertyId), 0, 0, &one, sizeof(one));
}

} // namespace QN
