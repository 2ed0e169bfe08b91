#include "QNgui/BrimStatefulButton.h"

#include "QNgui/BrimLook.h"

namespace QN {

BrimStatefulButton::BrimStatefulButton(Manager* manager, const std::string& caption, ButtonProc proc, void* context,
                                       float x, float y, float w, float h, int helpId, StatefulButton::Type type)
: StatefulButton(manager, caption, proc, context, x, y, w, h, helpId, type), m_colour(BrimLook::kIdle),
  m_targetColour(&BrimLook::kIdle) {}

void BrimStatefulButton::Render() const {
    BrimLook::Ease(m_colour, *m_targetColour.load(std::memory_order_relaxed), 0.85f);
    BrimLook::DrawRect(m_box, m_colour);
}

void BrimStatefulButton::MouseEntered() {
    m_targetColour.store(&BrimLook::kHover, std::memory_order_relaxed);
    Button::MouseEntered();
}

void BrimStatefulButton::MouseExited() {
    m_targetColour.store(&BrimLook::kIdle, std::memory_order_relaxed);
    Button::MouseExited();
}

void BrimStatefulButton::FinalPosition() {
    m_captionIndex.store(BrimLook::PlaceCaption(m_manager, *this, m_name), std::memory_order_release);
}

void BrimStatefulButton::SetVisible(bool visible) {
    StatefulButton::SetVisible(visible);
    BrimLook::ShowCaption(m_manager, GetCaptionIndex(), visible);
}

} // namespace QN
