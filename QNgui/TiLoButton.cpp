/*
 * Flips a parameter when pressed and, in Update, sets the skin's target look from the value.
 */
#include "QNgui/TiLoButton.h"

namespace QN {

TiLoButton::TiLoButton(Manager* manager, const std::string& caption, float x, float y, float w, float h,
                       int parameterIndex)
: Control(manager, parameterIndex), m_caption(caption) {
    m_box = Bounds{x, y, 0.0f, x + w, y + h, 0.0f};
}

void TiLoButton::Update() {
    Control::Update();
    m_skin.SetTarget(GetNormalised() != 0.0f ? BrimLook::kOn : BrimLook::kIdle);
}

void TiLoButton::MouseDown(const CGPoint& point, unsigned modifiers, int clicks) {
    // The parameter itself decides, not the control's stored copy: exactly 0 goes to 1, and
    // another value such as 0.3 goes to 0.
    float n = NormalisedFromParam(m_param) == 0.0f ? 1.0f : 0.0f;
    m_normalised.store(n, std::memory_order_relaxed);
    // The gesture opens first: the host hears the new value inside it.
    Control::MouseDown(point, modifiers, clicks);
    SetParamFromNormalised(m_param, n);
}

void TiLoButton::SetVisible(bool visible) {
    Control::SetVisible(visible);
    // The caption is shown and hidden through the Manager, apart from the control's own flag.
    m_skin.ShowCaption(m_manager, visible);
}

} // namespace QN
