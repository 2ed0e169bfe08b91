#include "runtime/osc/OSCHelper.h"

namespace QN {

OSCHelper::OSCHelper(QndlAuBase* plugin, LuaMIDIHelper* luaHelper) : m_plugin(plugin), m_luaHelper(luaHelper) {}
OSCHelper::~OSCHelper() = default;
void OSCHelper::Initialize() {}
void OSCHelper::CreateTask() {}
void OSCHelper::DestroyTask() {}

} // namespace QN
