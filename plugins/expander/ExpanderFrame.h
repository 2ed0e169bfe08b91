#pragma once
// The two module layouts of an expander frame: data bytes 1..6 packed into the left and right
// words, gate bits, and the editor's copy of a frame's bytes.
#include <cstdint>

namespace QndlTidelockExpander {

// "Target Hardware" values.
enum class FrameLayout : int {
    kHalvard = 0, // five bytes; the fifth split over the low bytes' high nibbles
    kCorvel = 1,  // six bytes, three per word
};

constexpr int kFrameBytes = 6;
constexpr int kHalvardGates = 40;
constexpr int kCorvelGates = 48;

struct FrameWords {
    int32_t left = 0;
    int32_t right = 0;
};

inline FrameLayout LayoutFromIndex(int index) { return index == 1 ? FrameLayout::kCorvel : FrameLayout::kHalvard; }
inline int GateCount(FrameLayout layout) { return layout == FrameLayout::kCorvel ? kCorvelGates : kHalvardGates; }

// Words of bytes b1..b6 (bytes[0..5]); the Halvard layout drops the sixth.
FrameWords PackFrame(FrameLayout layout, const uint8_t bytes[kFrameBytes]);

// Gate g is bit (g & 7) of byte (g >> 3); g must lie below the layout's gate count.
inline void SetGate(uint8_t bytes[kFrameBytes], int gate) {
    bytes[gate >> 3] = static_cast<uint8_t>(bytes[gate >> 3] | (1u << (gate & 7)));
}

// The editor's six bytes of a frame as written (thru bits included); the Halvard layout leaves
// out[5] as it was.
void EditorBytes(FrameLayout layout, FrameWords words, uint8_t out[kFrameBytes]);

} // namespace QndlTidelockExpander
