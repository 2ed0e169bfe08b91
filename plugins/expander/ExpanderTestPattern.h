#pragma once
// The controllers' "Test Signal" frames, made from a counter alone; one frame per sample.
#include "plugins/expander/ExpanderFrame.h"

#include <cstdint>

namespace QndlTidelockExpander {

class ExpanderTestPattern {
public:
    void Reset() { m_counter = 0; }
    // Advances the counter and gives this sample's words for "Test Signal" signal (not 0).
    // Pattern 5 exists only in the Halvard layout; other values read as pattern 1.
    FrameWords Next(int signal, FrameLayout layout);
    int32_t Counter() const { return m_counter; }

private:
    int32_t m_counter = 0; // kept across blocks; audio thread
};

} // namespace QndlTidelockExpander
