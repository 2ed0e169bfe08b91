#include "QNgui/BrimButton.h"

#include "QNgui/BrimLook.h"

namespace QN {

BrimButton::BrimButton(Manager* manager, const std::string& caption, ButtonProc proc, void* context, float x, float y,
                       float w, float h, int helpId)
: Button(manager, caption, proc, context, x, y, w, h, helpId), m_colour(BrimLook::kIdle),
  m_targetColour(&BrimLook::kIdle) {}

void BrimButton::Render() const {
    BrimLook::Ease(m_colour, *m_targetColour.load(std::memory_order_relaxed), 0.85f);
    BrimLook::DrawRect(m_box, m_colour);
}

void BrimButton::MouseEntered() {
    m_targetColour.store(&BrimLook::kHover, std::memory_order_relaxed);
    Button::MouseEntered();
}

void BrimButton::MouseExited() {
    m_targetColour.store(&BrimLook::kIdle, std::memory_order_relaxed);
    Button::MouseExited();
}

void BrimButton::FinalPosition() {
    m_captionIndex.store(BrimLook::PlaceCaption(m_manager, *this, m_name), std::memory_order_release);
}

void BrimButton::SetVisible(bool visible) {
    Button::SetVisible(visible);
    BrimLook::ShowCaption(m_manager, GetCaptionIndex(), visible);
}

} // namespace QN
