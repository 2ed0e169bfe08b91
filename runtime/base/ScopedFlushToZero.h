#pragma once
// Flush-to-zero and denormals-are-zero for the lifetime of one object: a decaying smoother or
// filter state then reaches 0 instead of crawling through subnormal numbers, which cost many
// times a normal operation. The caller's floating-point mode comes back when the object ends.
// Made on the audio thread around each process call.
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace QN {

class ScopedFlushToZero {
public:
#if defined(__SSE__) || defined(__x86_64__)
    ScopedFlushToZero() : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | kFlushToZero | kDenormalsAreZero); }
    ~ScopedFlushToZero() { _mm_setcsr(m_saved); }
#elif defined(__aarch64__)
    ScopedFlushToZero() {
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(m_saved));
        const uint64_t mode = m_saved | kFlushToZeroA64;
        __asm__ __volatile__("msr fpcr, %0" : : "r"(mode));
    }
    ~ScopedFlushToZero() { __asm__ __volatile__("msr fpcr, %0" : : "r"(m_saved)); }
#else
    ScopedFlushToZero() = default;
#endif
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
#if defined(__SSE__) || defined(__x86_64__)
    static constexpr unsigned kFlushToZero = 0x8000;      // MXCSR FZ
    static constexpr unsigned kDenormalsAreZero = 0x0040; // MXCSR DAZ
    unsigned m_saved;
#elif defined(__aarch64__)
    static constexpr uint64_t kFlushToZeroA64 = uint64_t{1} << 24; // FPCR FZ (inputs and results)
    uint64_t m_saved = 0;
#endif
};

} // namespace QN
