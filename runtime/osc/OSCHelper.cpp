#include "runtime/osc/OSCHelper.h"
#include "runtime/lua/LuaMIDIHelper.h"

namespace QN {

OSCHelper::OSCHelper(QndlAuBase* plugin, LuaMIDIHelper* luaHelper) : m_plugin(plugin), m_luaHelper(luaHelper) {}
OSCHelper::~OSCHelper() = default;
void OSCHelper::Initialize() {
    // Last step: the scripts run once the instance's names and table are known.
    if (m_luaHelper)
        m_luaHelper->LuaInit();
}
void OSCHelper::CreateTask() {}
void OSCHelper::DestroyTask() {}

} // namespace QN
