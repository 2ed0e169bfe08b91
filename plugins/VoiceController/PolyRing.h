#pragma once
// The poly master's messages for its voices: a ring of short MIDI messages, each addressed to one
// voice or to all, and a ring of 64 marker entries, each naming a run of messages. The master
// queues messages as it handles its MIDI and announces them in marker entries, one per marker
// sample; the voices copy an entry's messages when its marker reaches their input. Written on
// the master's audio thread, read on the voices' audio threads, without a lock.
//
// Nothing a voice may still read is overwritten: an entry names at most 63 messages (more wait
// for the following markers), a block announces at most half the marker entries (the rest wait
// for the next block), and the message ring holds every message of this block and the previous
// one besides those still waiting, so voices that run a block behind still read whole entries.
#include "plugins/VoiceController/PolyMarker.h"

#include <atomic>
#include <cstdint>

namespace QndlTidelockVoiceController {

// One message for the voices: MIDI status (without channel), channel, data bytes, and the voice
// it is for (1..16, or 0 for every voice).
struct PolyMessage {
    uint8_t status = 0;
    uint8_t channel = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t voice = 0;
};

class PolyRing {
public:
    static constexpr uint32_t kSlots = 8192; // a power of two
    static constexpr uint32_t kEntryMessages = 63;
    static constexpr int kEntriesPerBlock = kPolyMarkerEntries / 2;

    PolyRing();
    // Empty, entry 0 next. Owner's audio thread (or before processing).
    void Reset();

    // Owner's audio thread, at the start of every block.
    void BeginBlock();
    // False, with one line on standard error, when the ring has no slot that no voice may still
    // read (more than a block's worth of messages waiting); the message is then dropped.
    bool Queue(const PolyMessage& message);
    bool Waiting() const { return m_write != m_announced; }
    // The entry announcing the next waiting messages (at most kEntryMessages), or -1 when none
    // wait or the block has announced its share. Owner's audio thread.
    int Announce();

    // Copies the messages of entry (0..63) into out (room for kEntryMessages) and answers their
    // count. Any thread.
    uint32_t Read(int entry, PolyMessage* out) const;

private:
    std::atomic<uint64_t> m_slots[kSlots];               // owner writes; voices read
    std::atomic<uint64_t> m_entries[kPolyMarkerEntries]; // owner writes; voices read: first | count << 32
    uint32_t m_write = 0;                                // owner: messages queued, ever
    uint32_t m_announced = 0;                            // owner: messages announced, ever
    uint32_t m_blockStart = 0;                           // owner: m_announced at the start of this block
    uint32_t m_previousStart = 0;                        // owner: m_announced at the start of the previous block
    int m_nextEntry = 0;                                 // owner
    int m_entriesThisBlock = 0;                          // owner
};

} // namespace QndlTidelockVoiceController
