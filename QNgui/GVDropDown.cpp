/*
 * Draws the drop-down in three stages: the box as a label, the current item's name in the normal
 * pass, and the open list in the second pass. The label uses world bounds, while the other two
 * draw in the element's own coordinates. Text goes through cached objects that are made here when
 * first needed.
 */
#include "QNgui/GVDropDown.h"

#include "QNgui/DrawQuad.h"
#include "QNgui/Font.h"
#include "QNgui/GL.h"
#include "QNgui/Manager.h"

GVDropDown::GVDropDown(QN::Manager* manager, int parameterIndex, float x, float y, float w, float h)
: QN::DropDown(manager, parameterIndex, x, y, w, h) {
    manager->m_secondPass = true;
}

void GVDropDown::DrawLabel(QN::Font* labelFont) {
    QN::Bounds b;
    GetWorldBounds(b);
    glColor4f(0.8f, 0.8f, 0.85f, 1.0f);
    QN::DrawQuad(b.minX, b.minY, b.maxX, b.maxY);
}

void GVDropDown::Render() const {
    QN::Font* font = m_manager->GetTextFieldFont();
    // CurrentItem answers 0 even without items, so an empty list must leave before the index is
    // used.
    if (!IsVisible() || font == nullptr || m_items.empty())
        return;
    const std::string& text = m_items[static_cast<size_t>(CurrentItem())];
    if (m_selectedText == nullptr)
        m_selectedText = std::make_unique<QN::CachedText>(m_manager);
    const float width = font->GetStringWidth(text.c_str());
    glColor4f(0.1f, 0.1f, 0.1f, 1.0f);
    // Centred: in a box 100 wide, a text of 40 starts 30 from the left.
    m_selectedText->Update(font, text, m_box.minX + 0.5f * (m_box.maxX - m_box.minX - width), m_box.minY + 2.0f);
    m_selectedText->Draw(font);
}

void GVDropDown::RenderPass2() const {
    // Read once, so the whole frame shows one highlight even when the mouse moves meanwhile.
    const int highlighted = GetHighlighted();
    if (!IsVisible() || highlighted < 0)
        return;
    const ListGeometry& list = m_list;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.6f, 0.6f, 0.6f, 0.95f);
    QN::DrawQuad(list.originX, list.originY, list.originX + list.width, list.originY + list.height);
    glDisable(GL_BLEND);
    QN::Font* font = m_manager->GetTextFieldFont();
    if (font == nullptr)
        return;
    const int count = static_cast<int>(m_items.size());
    while (static_cast<int>(m_itemTexts.size()) < count)
        m_itemTexts.push_back(std::make_unique<QN::CachedText>(m_manager));
    for (int i = 0; i < count; ++i) {
        const std::string& text = m_items[static_cast<size_t>(i)];
        const float width = font->GetStringWidth(text.c_str());
        if (i == highlighted)
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        else
            glColor4f(0.1f, 0.1f, 0.1f, 1.0f);
        QN::CachedText& cached = *m_itemTexts[static_cast<size_t>(i)];
        // Item 0 is the top row, as in MouseDrag: of 5 items it lies four rows above originY.
        cached.Update(font, text, list.originX + 0.5f * (list.width - width),
                      list.originY + 1.0f + static_cast<float>(count - 1 - i) * list.rowHeight);
        cached.Draw(font);
    }
}
