#include "runtime/lua/LuaMIDIHelper.h"
#include "runtime/au/QndlAuBase.h"
#include "runtime/queue/MessageQueueItem.h"

namespace QN {

LuaMIDIHelper::LuaMIDIHelper(QndlAuBase* plugin, MessageQueue& midiQueue, OSCHelper* oscHelper)
: m_plugin(plugin), m_midiQueue(midiQueue), m_oscHelper(oscHelper) {}

LuaMIDIHelper::~LuaMIDIHelper() = default;

void LuaMIDIHelper::Initialize() {
    m_parameterCount = m_plugin->ParameterCount();
    m_parameterTable = m_plugin->ParameterTable();
}

void LuaMIDIHelper::HandleNoteOn(int, uint8_t, uint8_t) {}
void LuaMIDIHelper::HandleNoteOff(int, uint8_t, uint8_t) {}
void LuaMIDIHelper::HandleControlChange(int, uint8_t, uint8_t) {}
void LuaMIDIHelper::HandlePitchWheel(int, uint8_t, uint8_t) {}

void LuaMIDIHelper::HandleMessageQueueItem(const MessageQueueItem* item) {
    if (!item || item->type != kMessageTypeMIDI)
        return;
    const int channel = item->channel;
    switch (item->status) {
    case 0x90:
        if (item->data2 != 0)
            HandleNoteOn(channel, item->data1, item->data2);
        else
            HandleNoteOff(channel, item->data1, item->data2);
        break;
    case 0x80: HandleNoteOff(channel, item->data1, item->data2); break;
    case 0xB0: HandleControlChange(channel, item->data1, item->data2); break;
    case 0xE0: HandlePitchWheel(channel, item->data1, item->data2); break;
    default: break;
    }
}

} // namespace QN
