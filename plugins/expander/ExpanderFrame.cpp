/*
 * Converts between a frame's data bytes and its two 24-bit words. EditorBytes undoes PackFrame,
 * except for the sixth byte, which the Halvard layout does not carry.
 */
#include "plugins/expander/ExpanderFrame.h"

namespace QndlTidelockExpander {

FrameWords PackFrame(FrameLayout layout, const uint8_t b[kFrameBytes]) {
    FrameWords w;
    if (layout == FrameLayout::kCorvel) {
        w.left = b[0] << 16 | b[1] << 8 | b[2];
        w.right = b[3] << 16 | b[4] << 8 | b[5];
    } else {
        // The fifth byte is split: 0xA5 puts 0xA0 in the left low byte and 0x50 in the right,
        // leaving both low nibbles 0.
        w.left = b[0] << 16 | b[1] << 8 | (b[4] & 0xF0);
        w.right = b[2] << 16 | b[3] << 8 | (b[4] & 0x0F) << 4;
    }
    return w;
}

void EditorBytes(FrameLayout layout, FrameWords words, uint8_t out[kFrameBytes]) {
    const int32_t l = words.left;
    const int32_t r = words.right;
    if (layout == FrameLayout::kCorvel) {
        // The casts keep eight bits, so bits above the word do not matter.
        out[0] = static_cast<uint8_t>(l >> 16);
        out[1] = static_cast<uint8_t>(l >> 8);
        out[2] = static_cast<uint8_t>(l);
        out[3] = static_cast<uint8_t>(r >> 16);
        out[4] = static_cast<uint8_t>(r >> 8);
        out[5] = static_cast<uint8_t>(r);
    } else {
        out[0] = static_cast<uint8_t>(l >> 16);
        out[1] = static_cast<uint8_t>(l >> 8);
        out[2] = static_cast<uint8_t>(r >> 16);
        out[3] = static_cast<uint8_t>(r >> 8);
        out[4] = static_cast<uint8_t>((l & 0xF0) | ((r >> 4) & 0x0F));
    }
}

} // namespace QndlTidelockExpander
