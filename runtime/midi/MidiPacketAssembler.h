#pragma once
// The receive procedure of a virtual MIDI destination: turns the packets the MIDI service
// delivers into the packets the audio thread takes, each SysEx message whole from 0xF0 to 0xF7
// however it was split, every other message in the packet it came in. Receive thread only.
//
// Rules, per packet:
// - outside a SysEx, the bytes up to the next 0xF0 (all of them when there is none) are queued as
//   one packet, also when the packet is empty; an 0xF0 starts a SysEx;
// - inside a SysEx, data bytes are collected; 0xF7 ends it and queues it whole; real-time bytes
//   (0xF8-0xFF) are queued on their own at once; any other status byte abandons the unfinished
//   SysEx and is read as outside a SysEx (so are the bytes after an 0xF7 in the same packet);
// - a SysEx, or a run of other bytes, longer than kMaxPacketBytes is dropped whole, with one line
//   on standard error; so no queued packet is longer.
#include "runtime/midi/MidiPacketList.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QN {

class MidiPacketAssembler {
public:
    // The longest packet queued, a SysEx message's 0xF0 and 0xF7 included (bytes).
    static constexpr size_t kMaxPacketBytes = 64 * 1024;

    explicit MidiPacketAssembler(MidiPacketList& packets);
    MidiPacketAssembler(const MidiPacketAssembler&) = delete;
    MidiPacketAssembler& operator=(const MidiPacketAssembler&) = delete;

    // Reads one packet from the MIDI service; never allocates.
    void Receive(const uint8_t* bytes, size_t length);

private:
    void QueueSysEx();
    void QueueRun(const uint8_t* bytes, size_t length);

    MidiPacketList& mPackets;
    std::vector<uint8_t> mSysEx; // receive thread: the SysEx being collected (kMaxPacketBytes reserved)
    bool mInSysEx = false;       // receive thread
    bool mSysExTooLong = false;  // receive thread: the current SysEx outgrew the buffer
};

} // namespace QN
