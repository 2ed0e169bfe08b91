/*
 * Turns a slider's value into a thumb position and leaves the drawing to a renderer in which it
 * holds one record. FinalPosition measures the box in window units, as the record's position has
 * no parent group, and has to run before the positions sent by Update mean anything.
 */
#include "QNgui/TexturedSlider.h"

#include "QNgui/TexturedSliderRenderer.h"

namespace QN {

TexturedSlider::TexturedSlider(Manager* manager, TexturedSliderRenderer* renderer, float thumbX, float thumbY,
                               float thumbHalfWidth, float thumbHalfHeight, int parameterIndex, float x, float y,
                               float w, float h, Orientation orientation)
: Slider(manager, parameterIndex, x, y, w, h, orientation), m_renderer(renderer),
  m_thumbOffset(0.5f * (orientation == kHorizontal ? thumbHalfWidth : thumbHalfHeight)) {
    if (m_renderer == nullptr)
        return;
    m_index = m_renderer->Add();
    m_renderer->SetThumb(m_index, thumbX, thumbY, thumbHalfWidth, thumbHalfHeight);
    m_renderer->SetVisible(m_index, true);
}

void TexturedSlider::Update() {
    Slider::Update();
    if (m_renderer == nullptr)
        return;
    // With the left edge at 10, a travel of 100, a thumb half width of 24 and a value of 0.5, the
    // thumb's centre goes to 10 + 50 - 12 = 48.
    const float v = GetNormalised();
    if (m_orientation == kHorizontal)
        m_renderer->SetPosition(m_index, m_originX + m_travel * v - m_thumbOffset, m_originY);
    else
        m_renderer->SetPosition(m_index, m_originX, m_originY + m_travel * v - m_thumbOffset);
}

void TexturedSlider::FinalPosition() {
    Bounds b;
    GetWorldBounds(b);
    m_originX = b.minX;
    m_originY = b.minY;
    m_travel = m_orientation == kHorizontal ? b.maxX - b.minX : b.maxY - b.minY;
    TexturedSlider::Update();
}

void TexturedSlider::DrawLabel(Font* labelFont) {
    Bounds b;
    GetWorldBounds(b);
    CommonDrawLabel(b, m_orientation);
}

void TexturedSlider::SetVisible(bool visible) {
    Slider::SetVisible(visible);
    // The thumb is drawn from the renderer's record, so the element's own flag would not hide it.
    if (m_renderer != nullptr)
        m_renderer->SetVisible(m_index, visible);
}

} // namespace QN
