/*
 * Draws the fading rectangle behind the skinned buttons and manages their captions in the shared
 * text batch. Input and update code only stores a pointer to a target colour; Render does the
 * blending, so the fade advances per drawn frame. PlaceCaption must run before ShowCaption can
 * have any effect, because the batch index links the two.
 */
#include "QNgui/BrimLook.h"

#include "QNgui/DrawQuad.h"
#include "QNgui/Font.h"
#include "QNgui/GL.h"
#include "QNgui/Manager.h"
#include "QNgui/StaticText.h"
#include "QNgui/UIElement.h"

namespace QN {

namespace BrimLook {
const Vec4 kIdle{0.3f, 0.3f, 0.3f, 0.4f};
const Vec4 kHover{0.8f, 0.4f, 0.1f, 0.3f};
const Vec4 kOn{1.0f, 0.5f, 0.5f, 0.9f};
const Vec4 kCaption{0.8f, 0.8f, 0.8f, 1.0f};
} // namespace BrimLook

void BrimSkin::Render(const Bounds& box) const {
    // Loaded once, so that all four channels move towards the same colour even if another thread
    // changes the target meanwhile.
    const Vec4& target = *m_targetColour.load(std::memory_order_relaxed);
    const float move = 1.0f - m_keep;
    // With keep at 0.85, red going from idle 0.3 to hover 0.8 reads 0.375 after one frame and
    // 0.439 after two.
    m_colour.r = m_keep * m_colour.r + move * target.r;
    m_colour.g = m_keep * m_colour.g + move * target.g;
    m_colour.b = m_keep * m_colour.b + move * target.b;
    m_colour.a = m_keep * m_colour.a + move * target.a;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(m_colour.r, m_colour.g, m_colour.b, m_colour.a);
    DrawQuad(box.minX, box.minY, box.maxX, box.maxY);
    glDisable(GL_BLEND);
}

void BrimSkin::PlaceCaption(Manager* manager, const UIElement& element, const std::string& caption) {
    Font* font = manager->GetMainFont();
    if (font == nullptr) {
        // A negative index makes ShowCaption do nothing.
        m_captionIndex.store(-1, std::memory_order_release);
        return;
    }
    Bounds b;
    element.GetWorldBounds(b);
    const float w = font->GetStringWidth(caption.c_str());
    const float inverse = font->HasEngine() ? font->GetInverseScale() : 0.0f;
    const float lineHeight = font->LineHeight() * inverse;
    const float descender = font->Descender() * inverse;
    StaticText* batch = manager->GetMainText();
    // For a box from x 100 to 200 and a caption 40 wide, the text starts at 0.5 * (300 - 40) =
    // 130.
    const int index = batch->Add(caption, 0.5f * (b.minX + b.maxX - w),
                                 0.5f * (b.minY + b.maxY - lineHeight) - descender, &BrimLook::kCaption);
    batch->SetVisible(index, element.IsVisible());
    m_captionIndex.store(index, std::memory_order_release);
}

void BrimSkin::ShowCaption(Manager* manager, bool visible) const {
    const int index = GetCaptionIndex();
    if (index >= 0 && manager->GetMainFont() != nullptr)
        manager->GetMainText()->SetVisible(index, visible);
}

} // namespace QN
