#pragma once
// A piece of static text in a box, drawn into the labels texture only.
#include "QNgui/CachedText.h"
#include "QNgui/ControlBase.h"

#include <string>

namespace QN {

class Label : public ControlBase {
public:
    // 1: x is the box's left edge; 2: its right edge; otherwise its centre.
    enum Justification { kLeft = 1, kRight = 2, kCentre = 3 };

    // A width or height of 0 sizes the box to the text (measured with the Manager's label font;
    // without one the box stays empty). With a height, y is the bottom edge; without, the top.
    Label(Manager* manager, const std::string& text, float x, float y, int justification, float width, float height);

    void DrawLabel(Font* labelFont) override;

    // Set by the layout (main thread) before drawing starts.
    Vec4 m_backgroundColour{1.0f, 1.0f, 1.0f, 1.0f};
    Vec4 m_textColour{0.0f, 0.0f, 0.0f, 1.0f};

    const std::string& GetText() const { return m_text; }
    float GetTextOffsetX() const { return m_textX; }
    float GetTextOffsetY() const { return m_textY; }

private:
    std::string m_text;
    float m_textX = 0.0f;
    float m_textY = 0.0f;
    CachedText m_cached;
};

} // namespace QN
