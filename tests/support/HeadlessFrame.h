#pragma once
// A frame read back from a headless drawing, probed by pixel, and the skip for tests that need
// an X server.
#include "QNgui/PngImage.h"
#include "platform/GlxHiddenWindow.h"

#include <png.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#define REQUIRE_DISPLAY()                                                                                              \
    if (!QN::DisplayAvailable())                                                                                       \
    GTEST_SKIP() << "no X server: scripts/test starts Xvfb"

namespace TLTest {

struct Pixel {
    int r, g, b;
};

class Frame {
public:
    Frame(std::vector<uint8_t> rgba, int w, int h) : m_rgba(std::move(rgba)), m_w(w), m_h(h) {}
    // (x, y) in pixels from the bottom left, as design units at scale 1.
    Pixel At(int x, int y) const {
        const size_t i = (static_cast<size_t>(m_h - 1 - y) * m_w + x) * 4;
        return {m_rgba[i], m_rgba[i + 1], m_rgba[i + 2]};
    }
    // Pixels in a box brighter than a level.
    int Bright(int x0, int y0, int x1, int y1, int level) const {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Pixel p = At(x, y);
                count += (p.r + p.g + p.b) / 3 > level;
            }
        return count;
    }
    bool WritePng(const std::string& path) const {
        return QN::WritePng(path, m_w, m_h, PNG_COLOR_TYPE_RGB_ALPHA, 8, m_rgba);
    }
    int Width() const { return m_w; }
    int Height() const { return m_h; }
    const std::vector<uint8_t>& Rgba() const { return m_rgba; }

private:
    std::vector<uint8_t> m_rgba;
    int m_w, m_h;
};

} // namespace TLTest
