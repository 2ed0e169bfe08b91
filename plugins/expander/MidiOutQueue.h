#pragma once
// The bytes waiting on one MIDI-out stream: a ring of fixed capacity, so the byte sent leaves in
// constant time and the audio thread never resizes it. The storage is reserved once, outside
// the audio thread; its pages are only touched as bytes arrive.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace QndlTidelockExpander {

class MidiOutQueue {
public:
    static constexpr size_t kLimit = 1048576; // most bytes one stream holds

    MidiOutQueue() : m_bytes(new uint8_t[kLimit]) {}

    void Clear() {
        m_head = 0;
        m_count = 0;
    }
    // True when n more bytes fit under the limit.
    bool Fits(size_t n) const { return n <= kLimit - m_count; }
    // Caller checks Fits first.
    void Push(uint8_t byte) {
        m_bytes[(m_head + m_count) & (kLimit - 1)] = byte;
        ++m_count;
    }
    uint8_t Front() const { return m_bytes[m_head]; }
    // The queued byte i places behind the front (i < Count()).
    uint8_t At(size_t i) const { return m_bytes[(m_head + i) & (kLimit - 1)]; }
    void PopFront() {
        if (m_count == 0)
            return;
        m_head = (m_head + 1) & (kLimit - 1);
        --m_count;
    }
    int32_t Count() const { return static_cast<int32_t>(m_count); }
    bool Empty() const { return m_count == 0; }

private:
    static_assert((kLimit & (kLimit - 1)) == 0, "ring index wraps by mask");
    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_head = 0;  // index of the byte being sent
    size_t m_count = 0; // queued bytes, the one being sent included
};

} // namespace QndlTidelockExpander
