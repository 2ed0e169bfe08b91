/*
 * Keeps the laid-out quads of one string, so that Draw can repeat them cheaply between changes.
 * Update must come before Draw, and again after a Flush.
 */
#include "QNgui/CachedText.h"

#include "QNgui/Manager.h"

namespace QN {

CachedText::CachedText(Manager* manager) {
    if (manager != nullptr)
        manager->AddCachedText(this);
}

float CachedText::Update(Font* font, const std::string& text, float x, float y) {
    if (font == nullptr)
        return m_endX;
    if (m_valid && text == m_text && x == m_x && y == m_y)
        return m_endX;
    m_valid = true;
    m_text = text;
    m_x = x;
    m_y = y;
    // Reserves four vertices per byte of text; the resize below trims this to the count the font
    // really wrote.
    m_vertices.assign(text.size() * 4, FontVertex{});
    int count = 0;
    if (!text.empty()) {
        count = font->DrawIntoBuffer(m_vertices.data(), text.c_str(), x, y, &m_endX);
        ++m_layouts;
    }
    m_vertices.resize(static_cast<size_t>(count));
    return m_endX;
}

void CachedText::Draw(Font* font) const {
    if (font != nullptr && !m_vertices.empty())
        font->DrawFromBuffer(m_vertices.data(), static_cast<int>(m_vertices.size()));
}

void CachedText::Flush() {
    m_valid = false;
    m_text.clear();
    m_vertices.clear();
}

} // namespace QN
