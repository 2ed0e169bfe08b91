/*
 * Steps the counter first, then derives a value that fills the whole frame, except in pattern 5.
 * The patterns share the counter, and the wrap in each case brings it back into range after a
 * change of signal.
 */
#include "plugins/expander/ExpanderTestPattern.h"

namespace QndlTidelockExpander {

FrameWords ExpanderTestPattern::Next(int signal, FrameLayout layout) {
    const bool halvard = layout == FrameLayout::kHalvard;
    int32_t& c = m_counter;
    int32_t v = 0;
    switch (signal) {
    case 2:
        c = (c + 1) % 6;
        v = c * 0x30;
        break;
    case 3:
        c = (c + 1) & 0xFF;
        v = c;
        break;
    case 4:
        c = (c + 1) & 0x1FFFF;
        // Each bit stays lit for 16384 frames, bit 0 through bit 7.
        v = 1 << (c >> 14);
        break;
    case 5:
        if (halvard) {
            c = (c + 1) & 0xFFFFF;
            FrameWords words;
            words.right = c << 4;
            return words;
        }
        [[fallthrough]];
    default:
        c = (c + 1) & 7;
        v = c == 0 ? 0xFF : 0;
        break;
    }
    const uint8_t b = static_cast<uint8_t>(v);
    const uint8_t bytes[kFrameBytes] = {b, b, b, b, b, b};
    return PackFrame(layout, bytes);
}

} // namespace QndlTidelockExpander
