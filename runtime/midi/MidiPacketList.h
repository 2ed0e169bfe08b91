#pragma once
// The packets a virtual MIDI destination has received and the audio thread has not yet taken:
// a first-in first-out list of byte strings in memory fixed at construction, guarded by the
// destination's own lock. The receive thread appends, the audio thread takes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace QN {

class MidiPacketList {
public:
    // At most this many packets wait; further packets are dropped.
    static constexpr size_t kMaxPackets = 4096;
    // Bytes of all waiting packets together; a packet that does not fit is dropped. Also the
    // largest packet the list takes.
    static constexpr size_t kMaxBytes = 256 * 1024;

    MidiPacketList();
    MidiPacketList(const MidiPacketList&) = delete;
    MidiPacketList& operator=(const MidiPacketList&) = delete;

    // Appends a copy of the bytes (length 0 is an empty packet). When the list is full the
    // packet is dropped, and the first drop after an accepted packet writes one line on
    // standard error. Receive thread; takes the lock for one copy, never allocates.
    bool Push(const uint8_t* bytes, size_t length);

    // Audio thread (any one reader), under the lock; neither allocates while bytes has the
    // capacity of the packet (reserve kMaxBytes, or the largest packet expected, once).
    bool HasPacket();
    // Moves the oldest packet into bytes and removes it; bytes is emptied when none waits.
    void GetPacket(std::vector<uint8_t>& bytes);

private:
    struct Record {
        uint32_t start;  // offset in mBytes
        uint32_t length; // bytes
    };

    std::mutex mLock;                   // the destination's lock: the receive thread and the audio thread
    std::unique_ptr<Record[]> mRecords; // kMaxPackets; under mLock
    std::unique_ptr<uint8_t[]> mBytes;  // kMaxBytes, a ring; under mLock
    size_t mFirst = 0;                  // under mLock: the oldest record
    size_t mCount = 0;                  // under mLock: records waiting
    size_t mByteStart = 0;              // under mLock: where the oldest packet's bytes start
    size_t mByteCount = 0;              // under mLock: bytes waiting
    bool mDropping = false;             // receive thread only: the overflow line was written for this run
};

} // namespace QN
