/*
 * Passes messages from the master to its voices through two rings of atomics. Queue() stores a
 * message, Announce() publishes a run of them by writing one entry, and Read() turns that entry's
 * number back into the messages. BeginBlock() has to open each block, as it renews the entry
 * allowance and moves the mark from which slots are protected.
 */
#include "plugins/VoiceController/PolyRing.h"

#include <cstdio>

namespace QndlTidelockVoiceController {

namespace {

// Packed into one word, a message is stored and loaded whole, so a reader never sees half of it.
uint64_t Pack(const PolyMessage& m) {
    return uint64_t{m.status} | uint64_t{m.channel} << 8 | uint64_t{m.data1} << 16 | uint64_t{m.data2} << 24 |
           uint64_t{m.voice} << 32;
}

PolyMessage Unpack(uint64_t word) {
    PolyMessage m;
    m.status = static_cast<uint8_t>(word);
    m.channel = static_cast<uint8_t>(word >> 8);
    m.data1 = static_cast<uint8_t>(word >> 16);
    m.data2 = static_cast<uint8_t>(word >> 24);
    m.voice = static_cast<uint8_t>(word >> 32);
    return m;
}

} // namespace

PolyRing::PolyRing() { Reset(); }

void PolyRing::Reset() {
    for (auto& slot : m_slots)
        slot.store(0, std::memory_order_relaxed);
    for (auto& entry : m_entries)
        entry.store(0, std::memory_order_relaxed);
    m_write = m_announced = m_blockStart = m_previousStart = 0;
    m_nextEntry = 0;
    m_entriesThisBlock = 0;
}

void PolyRing::BeginBlock() {
    // Taken before m_blockStart moves; otherwise both marks would coincide and the previous
    // block's slots could be reused too early.
    m_previousStart = m_blockStart;
    m_blockStart = m_announced;
    m_entriesThisBlock = 0;
}

bool PolyRing::Queue(const PolyMessage& message) {
    // Messages from m_previousStart on are announced in this or the previous block, or wait.
    if (m_write - m_previousStart >= kSlots) {
        std::fputs("PolyRing::Queue() overflow\n", stderr);
        return false;
    }
    m_slots[m_write & (kSlots - 1)].store(Pack(message), std::memory_order_relaxed);
    // Never masked: unsigned differences stay right past 2^32, and kSlots divides 2^32, so slot
    // numbers run on without a jump.
    ++m_write;
    return true;
}

int PolyRing::Announce() {
    if (!Waiting() || m_entriesThisBlock >= kEntriesPerBlock)
        return -1;
    const uint32_t waiting = m_write - m_announced;
    // 100 waiting messages go out as one entry of 63 and a second of 37.
    const uint32_t count = waiting < kEntryMessages ? waiting : kEntryMessages;
    const int entry = m_nextEntry;
    // Release: a voice that reads the entry sees its messages.
    m_entries[entry].store(uint64_t{m_announced} | uint64_t{count} << 32, std::memory_order_release);
    m_announced += count;
    m_nextEntry = (m_nextEntry + 1) % kPolyMarkerEntries;
    ++m_entriesThisBlock;
    return entry;
}

uint32_t PolyRing::Read(int entry, PolyMessage* out) const {
    if (entry < 0 || entry >= kPolyMarkerEntries)
        return 0;
    const uint64_t word = m_entries[entry].load(std::memory_order_acquire);
    const uint32_t first = static_cast<uint32_t>(word);
    uint32_t count = static_cast<uint32_t>(word >> 32);
    // Keeps the copy within the caller's array. An entry not written since Reset() has count 0 and
    // copies nothing.
    if (count > kEntryMessages)
        count = kEntryMessages;
    for (uint32_t k = 0; k < count; ++k)
        out[k] = Unpack(m_slots[(first + k) & (kSlots - 1)].load(std::memory_order_relaxed));
    return count;
}

} // namespace QndlTidelockVoiceController
