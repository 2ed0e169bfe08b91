#pragma once
// Where the controllers' virtual MIDI destination hands its packets to the MIDI-out engine: the
// engine polls it once per block on the audio thread. Kept behind this small interface so the
// engine runs (and is tested) with or without a MIDI service.
#include <cstdint>
#include <memory>
#include <vector>

namespace QndlTidelockExpanderController {

class MidiPacketSource {
public:
    virtual ~MidiPacketSource() = default;
    // Audio thread.
    virtual bool HasPacket() = 0;
    // Moves the oldest packet into bytes (emptied when none waits); never allocates once bytes
    // has MaxPacketBytes() of capacity.
    virtual void GetPacket(std::vector<uint8_t>& bytes) = 0;
    virtual size_t MaxPacketBytes() const = 0;
    // The unique id saved in the 'midd' chunk, and its restore. Main thread.
    virtual int32_t UniqueId() const = 0;
    virtual void SetUniqueId(int32_t id) = 0;
};

// The controller's virtual MIDI destination named name ("Tidelock Halvard Controller"), or none
// when this build has no MIDI service. Main thread.
std::unique_ptr<MidiPacketSource> MakeVirtualDestination(const char* name);

} // namespace QndlTidelockExpanderController
