// The controllers' virtual MIDI destination behind the engine's packet source.
#include "plugins/ExpanderController/MidiPacketSource.h"

#include "runtime/midi/midiDestination.h"

namespace QndlTidelockExpanderController {

namespace {

// Adapter that passes each call straight to the one midiDestination it holds by value, so the
// destination exists exactly as long as the packet source does.
class VirtualDestination : public MidiPacketSource {
public:
    explicit VirtualDestination(const char* name) : m_destination(name) {}
    bool HasPacket() override { return m_destination.HasPacket(); }
    void GetPacket(std::vector<uint8_t>& bytes) override { m_destination.GetPacket(bytes); }
    size_t MaxPacketBytes() const override { return midiDestination::kMaxPacketBytes; }
    int32_t UniqueId() const override { return m_destination.GetUID(); }
    void SetUniqueId(int32_t id) override { m_destination.SetUID(id); }

private:
    midiDestination m_destination;
};

} // namespace

std::unique_ptr<MidiPacketSource> MakeVirtualDestination(const char* name) {
    // An exception while allocating or constructing the destination becomes a null result, so
    // callers must test the pointer before using it.
    try {
        // A null name falls back to "Tidelock".
        return std::make_unique<VirtualDestination>(name ? name : "Tidelock");
    } catch (...) {
        return nullptr;
    }
}

} // namespace QndlTidelockExpanderController
