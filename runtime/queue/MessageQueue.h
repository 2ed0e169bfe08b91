#pragma once
// A fixed ring of preallocated items through which messages reach the audio thread without locks.
// One writer thread and one reader thread. The slot returned by the last Read is never
// overwritten, so a ring of N slots holds at most N - 1 waiting items.
#include "runtime/queue/MessageQueueItem.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace QN {

class MessageQueue {
public:
    static constexpr uint32_t kDefaultSlots = 64;

    // slots: ring size; sysExReserve: bytes reserved in every item so that SysEx messages up to
    // that size are queued without allocating.
    explicit MessageQueue(uint32_t slots = kDefaultSlots, size_t sysExReserve = 0);
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    static MessageQueueItem* Factory();

    bool Write(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2, uint32_t sampleOffset);
    bool WriteSysEx(const uint8_t* bytes, size_t length);
    bool Write(uint32_t word);

    // The next item, or none; it stays valid until the next Read. Reader thread only.
    MessageQueueItem* Read();
    MessageQueueItem* Peek() const;

    uint32_t Slots() const { return m_slots; }

private:
    uint32_t Next(uint32_t slot) const { return slot + 1 < m_slots ? slot + 1 : 0; }
    // The slot to fill, or none when the ring is full (then the overflow line is printed).
    MessageQueueItem* BeginWrite(const char* overflowText);
    void EndWrite();

    uint32_t m_slots;
    std::unique_ptr<MessageQueueItem*[]> m_items;
    std::atomic<uint32_t> m_readIndex;  // written by the reader, read by the writer
    std::atomic<uint32_t> m_writeIndex; // written by the writer, read by the reader
};

} // namespace QN
