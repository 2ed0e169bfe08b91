#pragma once
// The scales the instance's MIDI scripts added with addScale, in the order they came. Fixed
// storage, so adding never allocates (scripts may run on the audio thread): entries are written
// once, before the count that publishes them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace QndlTidelockQuantizer {

class ScaleList {
public:
    static constexpr int32_t kCapacity = 128;
    static constexpr size_t kNameCapacity = 64; // bytes, NUL included; longer names are cut

    // Appends a scale; false when the list is full. Script threads, one at a time (the instance's
    // Lua lock).
    bool Add(const char* name, int16_t mask) {
        const int32_t n = m_count.load(std::memory_order_relaxed);
        if (n >= kCapacity)
            return false;
        Scale& scale = m_scales[n];
        std::strncpy(scale.name, name ? name : "", kNameCapacity - 1);
        scale.name[kNameCapacity - 1] = 0;
        scale.mask = mask;
        m_count.store(n + 1, std::memory_order_release);
        return true;
    }
    // Any thread.
    int32_t Count() const { return m_count.load(std::memory_order_acquire); }
    // index < Count().
    const char* Name(int32_t index) const { return m_scales[index].name; }
    int16_t Mask(int32_t index) const { return m_scales[index].mask; }

private:
    struct Scale {
        char name[kNameCapacity];
        int16_t mask;
    };
    Scale m_scales[kCapacity];
    std::atomic<int32_t> m_count{0}; // script threads write, every thread reads
};

} // namespace QndlTidelockQuantizer
