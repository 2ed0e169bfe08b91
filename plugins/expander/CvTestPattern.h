#pragma once
// The "Test Signal" byte streams of the Dunnet and Fenrow producers: ramps over the codes of
// every channel, made from a counter alone, one byte per sample.
#include <cstdint>

namespace QndlTidelockExpander {

class DunnetTestPattern {
public:
    void Reset() { m_counter = 0; }
    // This sample's byte for "Test Signal" signal (not 0); values without a pattern read as 1.
    uint8_t Next(int signal);
    int32_t Counter() const { return m_counter; }

private:
    int32_t m_counter = 0; // kept across blocks; audio thread
};

class FenrowTestPattern {
public:
    void Reset() { m_counter = 0; }
    uint8_t Next(int signal);
    int32_t Counter() const { return m_counter; }

private:
    int32_t m_counter = 0; // kept across blocks; audio thread
};

} // namespace QndlTidelockExpander
