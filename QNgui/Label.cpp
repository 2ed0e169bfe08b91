/*
 * Fixes a label's box and text offsets once, in the constructor, from sizes measured in the label
 * font. Drawing then moves the box by the offsets of the groups above it, fills it and places the
 * text relative to its bottom-left corner. The Manager's label font must therefore be set before
 * labels are made.
 */
#include "QNgui/Label.h"

#include "QNgui/DrawQuad.h"
#include "QNgui/Font.h"
#include "QNgui/GL.h"
#include "QNgui/Group.h"
#include "QNgui/Manager.h"

#include <cmath>

namespace QN {

Label::Label(Manager* manager, const std::string& text, float x, float y, int justification, float width, float height)
: ControlBase(manager), m_text(text), m_cached(manager) {
    Font* font = manager->GetLabelFont();
    if (font == nullptr)
        return;
    float textWidth = 0.0f, textHeight = 0.0f, mWidth = 0.0f, mHeight = 0.0f;
    font->StringSize(m_text.c_str(), textWidth, textHeight);
    // The height of an M stands in for the string's own, so boxes do not vary with the letters
    // they hold.
    font->StringSize("M", mWidth, mHeight);

    if (width != 0.0f) {
        m_box.minX = std::floor(x);
        m_box.maxX = std::floor(x + width);
        m_textX = std::floor((width - textWidth) * 0.5f);
    } else {
        // Three units of margin on each side: a text 40.7 wide gives 40 + 6 = 46, and centred on x
        // = 100 the box runs from 77 to 123.
        const float boxWidth = std::floor(textWidth) + 6.0f;
        float left = x - 0.5f * boxWidth;
        if (justification == kLeft)
            left = x;
        else if (justification == kRight)
            left = x - boxWidth;
        m_box.minX = std::floor(left);
        m_box.maxX = m_box.minX + boxWidth;
        m_textX = 3.0f;
    }
    if (height != 0.0f) {
        m_box.minY = std::floor(y);
        m_box.maxY = std::floor(y + height);
        m_textY = std::floor((height - mHeight) * 0.5f);
    } else {
        const float boxHeight = std::floor(mHeight) + 6.0f;
        m_box.maxY = y;
        m_box.minY = y - boxHeight;
        m_textY = 3.0f;
    }
    m_box.minZ = m_box.maxZ = 0.0f;
}

void Label::DrawLabel(Font* labelFont) {
    if (m_text.empty())
        return;
    // A copy is moved, because m_box must stay relative to the parent for the next pass.
    Bounds box = m_box;
    if (m_parent != nullptr)
        m_parent->TransformBounds(box);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(m_backgroundColour.r, m_backgroundColour.g, m_backgroundColour.b, m_backgroundColour.a);
    DrawQuad(box.minX, box.minY, box.maxX, box.maxY);
    glDisable(GL_BLEND);
    glColor4f(m_textColour.r, m_textColour.g, m_textColour.b, m_textColour.a);
    m_cached.Update(labelFont, m_text, box.minX + m_textX, box.minY + m_textY);
    m_cached.Draw(labelFont);
}

} // namespace QN
