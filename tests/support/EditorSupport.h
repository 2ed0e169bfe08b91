#pragma once
// Helpers of the editor tests: a plug-in bundle folder of layout scripts made for one test, a
// skin folder, a plug-in with properties of known sizes, and running code in a layout state.
#include "editors/PluginLuaGui.h"
#include "runtime/lua/LuaApi.h"
#include "support/ScriptedPlugin.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace TLTest {

// mkdir -p.
inline void MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0755);
        if (slash == std::string::npos)
            break;
    }
}

// A bundle-shaped folder ("<path>/Contents/Resources/") of layout scripts; removed at the end.
class ScriptBundle {
public:
    explicit ScriptBundle(const std::string& pattern = "/tmp/tl-editor-XXXXXX") {
        std::string name = pattern;
        const char* made = mkdtemp(name.data());
        m_path = made ? made : "/tmp/tl-editor";
        MakeFolders(m_path + "/Contents/Resources");
    }
    ~ScriptBundle() {
        const int ignored = std::system(("rm -rf '" + m_path + "'").c_str());
        (void)ignored;
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(m_path + "/Contents/Resources/" + name) << text;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The test plug-in with properties of known sizes for the property functions of the layout API.
class PropertyPlugin : public ScriptedPlugin {
public:
    static constexpr uint32_t kFourBytes = 70000; // reads 0x01010101
    static constexpr uint32_t kOneByteOn = 70001; // reads 1
    static constexpr uint32_t kWritable = 70002;  // records writes
    static constexpr uint32_t kReadOnly = 70003;  // refuses nothing, but is not writable

    static PropertyPlugin* Make() {
        Steinberg::FUnknown* unknown = QndlTidelockBase::Create<PropertyPlugin>();
        return static_cast<PropertyPlugin*>(static_cast<Steinberg::Vst::IAudioProcessor*>(unknown));
    }

    OSStatus GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size,
                             uint8_t& writable) override {
        switch (id) {
        case kFourBytes: size = 4, writable = 0; return kAudioNoError;
        case kOneByteOn: size = 1, writable = 0; return kAudioNoError;
        case kWritable: size = 1, writable = 1; return kAudioNoError;
        case kReadOnly: size = 1, writable = 0; return kAudioNoError;
        default: return ScriptedPlugin::GetPropertyInfo(id, scope, element, size, writable);
        }
    }
    OSStatus GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) override {
        switch (id) {
        case kFourBytes: std::memset(data, 1, 4); return kAudioNoError;
        case kOneByteOn:
        case kWritable:
        case kReadOnly: *static_cast<uint8_t*>(data) = 1; return kAudioNoError;
        default: return ScriptedPlugin::GetProperty(id, scope, element, data);
        }
    }
    OSStatus SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) override {
        if (id == kWritable || id == kReadOnly) {
            written.push_back({id, std::string(static_cast<const char*>(data), size)});
            return kAudioNoError;
        }
        return ScriptedPlugin::SetProperty(id, scope, element, data, size);
    }

    std::vector<std::pair<uint32_t, std::string>> written;
};

struct PropertyPluginReleaser {
    void operator()(PropertyPlugin* p) const { p->release(); }
};
using OwnedPropertyPlugin = std::unique_ptr<PropertyPlugin, PropertyPluginReleaser>;

// A layout engine the test builds into a Manager itself, with a named-button table of its own.
class TestLuaGui : public QN::PluginLuaGui {
public:
    TestLuaGui(QndlAuBase* plugin, const std::string& bundle) : QN::PluginLuaGui(plugin, nullptr, nullptr, bundle) {}
    int Build(QN::Manager* manager, const QN::NamedButtonTable* buttons) {
        m_pManager = manager;
        if (LuaInit() == nullptr)
            return -1;
        LuaGetFonts();
        return LuaCreateUI(buttons);
    }
};

// Runs code in a layout state; the error message, or "" on success.
inline std::string RunIn(lua_State* L, const std::string& code) {
    namespace lua = QN::lua;
    const int top = lua::gettop(L);
    std::string result;
    if (lua::loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua::pcall(L, 0, 0, 0) != 0) {
        const char* message = lua::tostring(L, -1);
        result = message ? message : "?";
    }
    lua::settop(L, top);
    return result;
}

// The text of a global (tostring of any value).
inline std::string GlobalText(lua_State* L, const char* name) {
    namespace lua = QN::lua;
    const int top = lua::gettop(L);
    lua::getglobal(L, "tostring");
    lua::getglobal(L, name);
    std::string text;
    if (lua::pcall(L, 1, 1, 0) == 0 && lua::tostring(L, -1) != nullptr)
        text = lua::tostring(L, -1);
    lua::settop(L, top);
    return text;
}

// Lines of captured output that begin with "@@@ ".
inline int ErrorLines(const std::string& output) {
    int lines = 0;
    for (size_t at = output.find("@@@ "); at != std::string::npos; at = output.find("@@@ ", at + 4))
        ++lines;
    return lines;
}

} // namespace TLTest
