#pragma once
// A plug-in on the real base for tests of the registry, MIDI learn and the MIDI scripts: a small
// table with every unit that learning treats specially, and records of what scripts and learning
// did to it. Its scripts are read from "$XDG_DATA_HOME/Quendel/Tidelock Script Test/Scripts".
#include "runtime/base/QndlTidelockBase.h"
#include "runtime/lua/LuaApi.h"
#include "runtime/queue/MessageQueueItem.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace TLTest {

inline const QndlParamInfo kScriptedTable[] = {
    {"Gain", kAudioUnitParameterUnit_Generic, -1, 1, 0},
    {"Level", kAudioUnitParameterUnit_Generic, 0, 10, 0},
    {"Mode", kAudioUnitParameterUnit_Indexed, 0, 3, 0},
    {"Switch", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
    {"Semis", kAudioUnitParameterUnit_RelativeSemiTones, -24, 24, 0},
};
constexpr int kScriptedParameterCount = 6;
constexpr int kScriptedOSCPortOffset = 4;

class ScriptedPlugin : public QndlTidelockBase {
public:
    ScriptedPlugin()
    : QndlTidelockBase(2, 2, false, kScriptedOSCPortOffset, 0, nullptr, kScriptedParameterCount, kScriptedTable,
                       -1) {
        initialize();
    }
    // Made through the factory path, so the instance is registered.
    static ScriptedPlugin* Make() {
        Steinberg::FUnknown* unknown = QndlTidelockBase::Create<ScriptedPlugin>();
        return static_cast<ScriptedPlugin*>(static_cast<Steinberg::Vst::IAudioProcessor*>(unknown));
    }

    using QndlTidelockBase::initialize;
    void SetParameter(int id, float plain) override {
        setOrder.push_back(id);
        QndlTidelockBase::SetParameter(id, plain);
    }
    void addScale(const char* name, int16_t mask) override { scales.push_back({name, mask}); }
    void HandleNoteOff(int, uint8_t note, uint8_t velocity) override { offs.push_back({note, velocity}); }
    uint32_t GetParameterInfoFlags(uint32_t) const override { return 0; }
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue&) override { return false; }
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Script Test"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_script_test.lua"; }

    QN::LuaMIDIHelper& Lua() { return m_luaMIDIHelper; }
    const QN::DataToGui& Gui() const { return m_dataToGui; }

    struct Scale {
        std::string name;
        int16_t mask;
    };
    std::vector<int> setOrder;
    std::vector<Scale> scales;
    std::vector<std::pair<int, int>> offs;
};

// A ScriptedPlugin released (not deleted) when the test lets go of it.
struct ScriptedPluginReleaser {
    void operator()(ScriptedPlugin* p) const { p->release(); }
};
using OwnedScriptedPlugin = std::unique_ptr<ScriptedPlugin, ScriptedPluginReleaser>;

// Hands one MIDI message to the plug-in's script helper as the audio road does.
inline void SendMidi(ScriptedPlugin& p, uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2) {
    QN::MessageQueueItem item;
    item.type = QN::kMessageTypeMIDI;
    item.status = status;
    item.channel = channel;
    item.data1 = data1;
    item.data2 = data2;
    p.Lua().HandleMessageQueueItem(&item);
}

// Runs a chunk in the plug-in's state under its Lua lock and time limit; the error message, or ""
// on success.
inline std::string RunLua(QN::LuaMIDIHelper& helper, const std::string& code) {
    namespace lua = QN::lua;
    QN::LuaMIDIHelper::ScriptEntry entry(helper, QN::LuaLimits::kTask);
    lua_State* L = helper.State();
    if (!L)
        return "no state";
    const int top = lua::gettop(L);
    std::string result;
    if (lua::loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua::pcall(L, 0, 0, 0) != 0) {
        const char* message = lua::tostring(L, -1);
        result = message ? message : "?";
    }
    lua::settop(L, top);
    return result;
}

// A temporary XDG_DATA_HOME holding the scripts folder of one plug-in type; removed at the end.
class ScriptFolder {
public:
    explicit ScriptFolder(const std::string& displayName = "Tidelock Script Test") {
        char pattern[] = "/tmp/tl-scripts-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_home = made ? made : "/tmp";
        m_scripts = m_home + "/Quendel/" + displayName + "/Scripts";
        mkdir((m_home + "/Quendel").c_str(), 0700);
        mkdir((m_home + "/Quendel/" + displayName).c_str(), 0700);
        mkdir(m_scripts.c_str(), 0700);
        setenv("XDG_DATA_HOME", m_home.c_str(), 1);
    }
    ~ScriptFolder() {
        const int ignored = std::system(("rm -rf '" + m_home + "'").c_str());
        (void)ignored;
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(m_scripts + "/" + name) << text;
    }
    const std::string& Home() const { return m_home; }

private:
    std::string m_home;
    std::string m_scripts;
};

} // namespace TLTest
