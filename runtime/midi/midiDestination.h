#pragma once
// A virtual MIDI destination that other applications send MIDI to: one per Halvard or Corvel
// controller, named "<display name> N" and polled on the audio thread. Short messages arrive
// packet by packet, each SysEx message whole (MidiPacketAssembler).
//
// Threads: made and destroyed on the main thread; the MIDI service's thread runs the receive
// procedure; the audio thread calls HasPacket and GetPacket, which take the destination's own
// lock (the one lock the audio thread takes here) for at most one packet copy.
#include "platform/MidiVirtualInput.h"
#include "runtime/midi/MidiPacketAssembler.h"
#include "runtime/midi/MidiPacketList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class midiDestination {
public:
    // No packet GetPacket gives is longer (bytes).
    static constexpr size_t kMaxPacketBytes = QN::MidiPacketAssembler::kMaxPacketBytes;
    // The client every destination port belongs to.
    static constexpr const char* kClientName = "Tidelock";

    // Makes the port "<name> N" (N one more than the largest number among the destinations so
    // named) and gives the destination a fresh unique id. When the MIDI service does not answer
    // there is no port; the object still works and never has a packet.
    explicit midiDestination(const char* name);
    ~midiDestination();
    midiDestination(const midiDestination&) = delete;
    midiDestination& operator=(const midiDestination&) = delete;

    // Takes uid as this destination's unique id when no other destination of the process holds
    // it (restoring a saved id); otherwise the id stays as it is. Main thread.
    void SetUID(int uid);
    // The unique id (for the 'midd' chunk). Main thread.
    int32_t GetUID() const { return mUniqueId; }

    // Audio thread, under the destination's lock.
    bool HasPacket();
    // Moves the oldest packet into bytes; bytes is emptied when none waits. Never allocates
    // when bytes has kMaxPacketBytes of capacity (reserve it once, off the audio thread).
    void GetPacket(std::vector<uint8_t>& bytes);

    // "<name> N", also when no port could be made.
    const std::string& PortName() const { return mPortName; }
    bool HasPort() const { return mInput.IsOpen(); }

private:
    static void Receive(const uint8_t* bytes, size_t length, void* destination);

    QN::MidiPacketList mPackets;        // receive thread appends, audio thread takes (own lock)
    QN::MidiPacketAssembler mAssembler; // receive thread only
    int32_t mUniqueId;                  // main thread
    std::string mPortName;              // set at construction
    QN::MidiVirtualInput mInput;        // main thread; last, so it closes before the rest goes
};
