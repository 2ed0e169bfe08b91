#pragma once
// Runs an instance's MIDI scripts and hands every MIDI message to them. This form only dispatches
// messages to the handlers; the scripting engine stands behind the same operations.
#include <cstdint>

class QndlAuBase;
struct QndlParamInfo;

namespace QN {

class MessageQueue;
class MessageQueueItem;
class OSCHelper;

class LuaMIDIHelper {
public:
    LuaMIDIHelper(QndlAuBase* plugin, MessageQueue& midiQueue, OSCHelper* oscHelper);
    virtual ~LuaMIDIHelper();

    // The script callbacks of each kind; subclasses first call their plug-in's handlers.
    virtual void HandleNoteOn(int channel, uint8_t note, uint8_t velocity);
    virtual void HandleNoteOff(int channel, uint8_t note, uint8_t velocity);
    virtual void HandleControlChange(int channel, uint8_t controller, uint8_t value);
    virtual void HandlePitchWheel(int channel, uint8_t lsb, uint8_t msb);
    // One MIDI queue item, on the audio thread at the item's sample offset.
    virtual void HandleMessageQueueItem(const MessageQueueItem* item);
    virtual void RegisterFunctions() {}

    // Reads the plug-in's parameter count and table.
    void Initialize();

protected:
    QndlAuBase* m_plugin;
    MessageQueue& m_midiQueue;
    OSCHelper* m_oscHelper;
    uint32_t m_parameterCount = 0;
    const QndlParamInfo* m_parameterTable = nullptr;
};

} // namespace QN
