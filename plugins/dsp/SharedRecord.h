#pragma once
// A plain record shared between threads without a lock: a sequence lock over relaxed atomic
// words. Writers take turns through the sequence number (odd while a write is in progress);
// readers copy the words and keep the copy only when the sequence did not move meanwhile.
// Neither side allocates or blocks, so both may run on the audio thread.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

namespace QndlTidelockGlobals {

template <class T>
class SharedRecord {
    static_assert(std::is_trivially_copyable<T>::value, "records are copied as bytes");
    static constexpr size_t kWords = (sizeof(T) + 7) / 8;

public:
    SharedRecord() {
        for (auto& word : m_words)
            word.store(0, std::memory_order_relaxed);
    }

    // False, with nothing written, while another write is in progress.
    bool TryWrite(const T& value) {
        uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
        if ((sequence & 1u) != 0 || !m_sequence.compare_exchange_strong(
                                        sequence, sequence + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        std::atomic_thread_fence(std::memory_order_release);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (size_t w = 0; w < kWords; ++w) {
            uint64_t word = 0;
            const size_t take = sizeof(T) - w * 8 < 8 ? sizeof(T) - w * 8 : 8;
            std::memcpy(&word, bytes + w * 8, take);
            m_words[w].store(word, std::memory_order_relaxed);
        }
        m_sequence.store(sequence + 2, std::memory_order_release);
        return true;
    }

    // Waits its turn; for threads that may wait (never the audio thread).
    void Write(const T& value) {
        while (!TryWrite(value))
            std::this_thread::yield();
    }

    // False when a write overlapped the copy; out is then unspecified.
    bool TryRead(T& out) const {
        const uint32_t before = m_sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            return false;
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&out);
        for (size_t w = 0; w < kWords; ++w) {
            const uint64_t word = m_words[w].load(std::memory_order_relaxed);
            const size_t take = sizeof(T) - w * 8 < 8 ? sizeof(T) - w * 8 : 8;
            std::memcpy(bytes + w * 8, &word, take);
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        return m_sequence.load(std::memory_order_relaxed) == before;
    }

    // Waits for a whole copy; for threads that may wait.
    T Read() const {
        T value;
        while (!TryRead(value))
            std::this_thread::yield();
        return value;
    }

    // Moves by 2 with every completed write.
    uint32_t Sequence() const { return m_sequence.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> m_sequence{0};
    std::atomic<uint64_t> m_words[kWords];
};

} // namespace QndlTidelockGlobals
