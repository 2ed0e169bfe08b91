/*
 * Draws a group as a line frame with its title set into the top edge. FinalPosition measures the
 * box, adds the title to the Manager's main text batch and stores the points that Render later
 * joins into the frame. The mouse handlers only flip an atomic flag, and Render fades the colour
 * towards the one that the flag selects.
 */
#include "QNgui/NamedGroup.h"

#include "QNgui/Font.h"
#include "QNgui/GL.h"
#include "QNgui/Manager.h"
#include "QNgui/StaticText.h"

namespace QN {

Vec4 NamedGroup::ms_activeTargetColour{0.5f, 0.8f, 1.0f, 0.6f};
Vec4 NamedGroup::ms_inactiveTargetColour{0.5f, 0.5f, 0.5f, 0.5f};

NamedGroup::NamedGroup(Manager* manager, const std::string& title, const float margins[4])
: Group(manager), m_title(title), m_margins{margins[0], margins[1], margins[2], margins[3]},
  m_colour(ms_inactiveTargetColour) {}

void NamedGroup::ExtendBounds(Bounds& box) const {
    // The margins are added in the group's own space and the offset after them: children from 0 to
    // 100 in x, margins of 8 left and 4 right and an offset of 50 give 42 to 154.
    Bounds framed = ChildrenBounds();
    framed.minX -= m_margins[2];
    framed.minY -= m_margins[1];
    framed.maxX += m_margins[3];
    framed.maxY += m_margins[0];
    framed.Move(m_offset.x, m_offset.y, m_offset.z);
    box.Expand(framed);
}

void NamedGroup::FinalPosition() {
    Bounds w;
    GetWorldBounds(w);
    const float titleX = w.minX + 10.0f;
    float titleWidth = 0.0f;
    Font* font = m_manager->GetMainFont();
    if (font != nullptr) {
        // The title line is centred on the top edge (metrics are 0 without a glyph engine).
        const float inverse = font->HasEngine() ? font->GetInverseScale() : 0.0f;
        const float titleY = w.maxY - (0.5f * font->LineHeight() + font->Descender()) * inverse;
        StaticText* batch = m_manager->GetMainText();
        const int index = batch->Add(m_title, titleX, titleY, &m_colour);
        m_titleIndex.store(index, std::memory_order_release);
        batch->SetVisible(index, IsVisible());
        titleWidth = font->GetStringWidth(m_title.c_str());
    }
    // The line starts at the title's left end, goes round the box and stops at the title's right
    // end, which leaves a gap for the text. Without a font the width is 0 and the frame closes.
    const float points[12] = {
        titleX, w.maxY, w.minX, w.maxY, w.minX, w.minY, w.maxX, w.minY, w.maxX, w.maxY, titleX + titleWidth, w.maxY};
    for (int i = 0; i < 12; ++i)
        m_frame[i] = points[i];
    m_box = w;
}

void NamedGroup::Render() const {
    if (!IsVisible())
        return;
    Group::Render();
    const Vec4& target = m_hovered.load(std::memory_order_relaxed) ? ms_activeTargetColour : ms_inactiveTargetColour;
    FadeToward(m_colour, target);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(m_colour.r, m_colour.g, m_colour.b, m_colour.a);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < 6; ++i)
        glVertex2f(m_frame[2 * i], m_frame[2 * i + 1]);
    glEnd();
    glDisable(GL_BLEND);
}

void NamedGroup::MouseEntered() { m_hovered.store(true, std::memory_order_relaxed); }

void NamedGroup::MouseExited() { m_hovered.store(false, std::memory_order_relaxed); }

void NamedGroup::SetVisible(bool visible) {
    Group::SetVisible(visible);
    const int index = GetTitleIndex();
    // The index is -1 until FinalPosition has added the title, which then takes its visibility
    // from IsVisible.
    if (m_manager->GetMainFont() != nullptr && index >= 0)
        m_manager->GetMainText()->SetVisible(index, visible);
}

} // namespace QN
