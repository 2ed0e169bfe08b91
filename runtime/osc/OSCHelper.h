#pragma once
// An instance's OSC endpoint. This form holds no server: Initialize only finishes the MIDI
// scripting start-up (it makes the Lua state last), and the task operations have nothing to run.
class QndlAuBase;

namespace QN {

class LuaMIDIHelper;

class OSCHelper {
public:
    OSCHelper(QndlAuBase* plugin, LuaMIDIHelper* luaHelper);
    ~OSCHelper();

    void Initialize();
    void CreateTask();
    void DestroyTask();

private:
    QndlAuBase* m_plugin;
    LuaMIDIHelper* m_luaHelper;
};

} // namespace QN
