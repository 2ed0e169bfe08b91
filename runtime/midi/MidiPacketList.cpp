/*
 * Keeps packets in two rings that move together: mRecords tells where each packet starts and how
 * long it is, mBytes holds the bytes end to end. Push adds at the tail and GetPacket takes from
 * the head, both under mLock, so a record and the bytes it describes change as one.
 */
#include "runtime/midi/MidiPacketList.h"

#include <unistd.h>

#include <cstring>

namespace QN {

MidiPacketList::MidiPacketList() : mRecords(new Record[kMaxPackets]()), mBytes(new uint8_t[kMaxBytes]()) {}

bool MidiPacketList::Push(const uint8_t* bytes, size_t length) {
    if (bytes == nullptr)
        length = 0;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mCount < kMaxPackets && length <= kMaxBytes - mByteCount) {
            // A packet may wrap: with 262144 bytes in the ring, 100 bytes starting at 262100 put
            // 44 at the end and 56 at the front.
            const size_t start = (mByteStart + mByteCount) % kMaxBytes;
            const size_t first = length < kMaxBytes - start ? length : kMaxBytes - start;
            if (length) {
                std::memcpy(mBytes.get() + start, bytes, first);
                std::memcpy(mBytes.get(), bytes + first, length - first);
            }
            mRecords[(mFirst + mCount) % kMaxPackets] = {static_cast<uint32_t>(start), static_cast<uint32_t>(length)};
            ++mCount;
            mByteCount += length;
            mDropping = false;
            return true;
        }
    }
    // The lock is released by now, so writing the line does not hold up the audio thread.
    if (!mDropping) {
        mDropping = true;
        // write(2) rather than stdio: it neither allocates nor takes stdio's lock on the
        // service's (possibly real-time) thread.
        static const char kText[] = "midiDestination: packet list full, dropping packets\n";
        ssize_t ignored = ::write(2, kText, sizeof(kText) - 1);
        (void)ignored;
    }
    return false;
}

bool MidiPacketList::HasPacket() {
    std::lock_guard<std::mutex> lock(mLock);
    return mCount != 0;
}

void MidiPacketList::GetPacket(std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mLock);
    if (mCount == 0) {
        bytes.clear();
        return;
    }
    const Record record = mRecords[mFirst];
    bytes.resize(record.length);
    const size_t first = record.length < kMaxBytes - record.start ? record.length : kMaxBytes - record.start;
    if (record.length) {
        std::memcpy(bytes.data(), mBytes.get() + record.start, first);
        std::memcpy(bytes.data() + first, mBytes.get(), record.length - first);
    }
    mFirst = (mFirst + 1) % kMaxPackets;
    --mCount;
    mByteStart = (record.start + record.length) % kMaxBytes;
    mByteCount -= record.length;
    // An empty ring restarts at offset 0, so the next packet lies in one piece.
    if (mCount == 0)
        mByteStart = mByteCount = 0;
}

} // namespace QN
