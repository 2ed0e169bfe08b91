/*
 * A ring of preallocated items that carries messages from one writer thread to one reader thread
 * without locks. The Write methods get a slot from BeginWrite, fill it and publish it with
 * EndWrite; Read hands out the next published slot and Peek shows it without taking it. The
 * release stores of the two indices pair with the acquire loads on the other side, so an item is
 * filled before it can be seen.
 */
#include "runtime/queue/MessageQueue.h"

#include <unistd.h>

namespace QN {

// Fewer than two slots would leave no room for an item, so two is the least and then one item can
// wait. m_slots is declared first, so the other members are built from the corrected size. The
// read index starts on the last slot, which makes slot 0 the first one read.
MessageQueue::MessageQueue(uint32_t slots, size_t sysExReserve)
: m_slots(slots < 2 ? 2 : slots), m_items(new MessageQueueItem*[m_slots]), m_readIndex(m_slots - 1), m_writeIndex(0) {
    for (uint32_t i = 0; i < m_slots; ++i) {
        m_items[i] = Factory();
        if (sysExReserve)
            m_items[i]->bytes.reserve(sysExReserve);
    }
}

MessageQueue::~MessageQueue() {
    for (uint32_t i = 0; i < m_slots; ++i)
        delete m_items[i];
}

MessageQueueItem* MessageQueue::Factory() { return new MessageQueueItem(); }

MessageQueueItem* MessageQueue::BeginWrite(const char* overflowText) {
    const uint32_t write = m_writeIndex.load(std::memory_order_relaxed);
    if (write == m_readIndex.load(std::memory_order_acquire)) {
        // write(2) rather than stdio: it neither allocates nor locks on the audio thread.
        ssize_t ignored = ::write(2, overflowText, __builtin_strlen(overflowText));
        (void)ignored;
        return nullptr;
    }
    // The slot stays invisible to the reader until EndWrite, so each successful call must be
    // followed by one.
    return m_items[write];
}

void MessageQueue::EndWrite() {
    m_writeIndex.store(Next(m_writeIndex.load(std::memory_order_relaxed)), std::memory_order_release);
}

bool MessageQueue::Write(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2, uint32_t sampleOffset) {
    MessageQueueItem* item = BeginWrite("MessageQueue::Write() overflow\n");
    if (!item)
        return false;
    item->type = kMessageTypeMIDI;
    item->status = status;
    item->channel = channel;
    item->data1 = data1;
    item->data2 = data2;
    item->bytes.clear();
    item->sampleOffset = sampleOffset;
    EndWrite();
    return true;
}

bool MessageQueue::WriteSysEx(const uint8_t* bytes, size_t length) {
    MessageQueueItem* item = BeginWrite("MessageQueue::WriteSysEx() overflow\n");
    if (!item)
        return false;
    item->type = kMessageTypeSysEx;
    item->status = item->channel = item->data1 = item->data2 = 0;
    // Null bytes give an empty message. A length within the constructor's reserve reuses that
    // storage; a longer one allocates here.
    item->bytes.resize(bytes ? length : 0);
    if (bytes && length)
        std::memcpy(item->bytes.data(), bytes, length);
    item->sampleOffset = 0;
    EndWrite();
    return true;
}

bool MessageQueue::Write(uint32_t word) {
    MessageQueueItem* item = BeginWrite("MessageQueue::Write() overflow\n");
    if (!item)
        return false;
    item->type = kMessageTypeCommand;
    item->SetCommandWord(word);
    item->bytes.clear();
    item->sampleOffset = 0;
    EndWrite();
    return true;
}

MessageQueueItem* MessageQueue::Read() {
    const uint32_t next = Next(m_readIndex.load(std::memory_order_relaxed));
    if (next == m_writeIndex.load(std::memory_order_acquire))
        return nullptr;
    // Moving the index onto the returned slot protects it from the writer and frees the slot read
    // before.
    m_readIndex.store(next, std::memory_order_release);
    return m_items[next];
}

MessageQueueItem* MessageQueue::Peek() const {
    const uint32_t next = Next(m_readIndex.load(std::memory_order_relaxed));
    if (next == m_writeIndex.load(std::memory_order_acquire))
        return nullptr;
    // The index does not move, so a following Read returns the same item.
    return m_items[next];
}

} // namespace QN
