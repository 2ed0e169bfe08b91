#include "QNgui/TiLoButton.h"

#include "QNgui/BrimLook.h"

namespace QN {

TiLoButton::TiLoButton(Manager* manager, const std::string& caption, float x, float y, float w, float h,
                       int parameterIndex)
: Control(manager, parameterIndex), m_caption(caption), m_colour(BrimLook::kIdle), m_targetColour(&BrimLook::kIdle) {
    m_box = Bounds{x, y, 0.0f, x + w, y + h, 0.0f};
}

void TiLoButton::Update() {
    Control::Update();
    m_targetColour.store(GetNormalised() != 0.0f ? &BrimLook::kOn : &BrimLook::kIdle, std::memory_order_relaxed);
}

void TiLoButton::Render() const {
    BrimLook::Ease(m_colour, *m_targetColour.load(std::memory_order_relaxed), 0.5f);
    BrimLook::DrawRect(m_box, m_colour);
}

void TiLoButton::MouseDown(const CGPoint& point, unsigned modifiers, int clicks) {
    float n = NormalisedFromParam(m_param) == 0.0f ? 1.0f : 0.0f;
    m_normalised.store(n, std::memory_order_relaxed);
    // The gesture opens first: the host hears the new value inside it.
    Control::MouseDown(point, modifiers, clicks);
    SetParamFromNormalised(m_param, n);
}

void TiLoButton::FinalPosition() {
    m_captionIndex.store(BrimLook::PlaceCaption(m_manager, *this, m_caption), std::memory_order_release);
}

void TiLoButton::SetVisible(bool visible) {
    Control::SetVisible(visible);
    BrimLook::ShowCaption(m_manager, GetCaptionIndex(), visible);
}

} // namespace QN
