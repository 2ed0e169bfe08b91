/*
 * Picks the skin's target colour as the pointer enters or leaves, then lets Button update the help
 * shown; the visible colour follows only as later frames are drawn.
 */
#include "QNgui/BrimButton.h"

namespace QN {

BrimButton::BrimButton(Manager* manager, const std::string& caption, ButtonProc proc, void* context, float x, float y,
                       float w, float h, int helpId)
: Button(manager, caption, proc, context, x, y, w, h, helpId) {}

void BrimButton::MouseEntered() {
    m_skin.SetTarget(BrimLook::kHover);
    Button::MouseEntered();
}

void BrimButton::MouseExited() {
    m_skin.SetTarget(BrimLook::kIdle);
    Button::MouseExited();
}

void BrimButton::SetVisible(bool visible) {
    Button::SetVisible(visible);
    m_skin.ShowCaption(m_manager, visible);
}

} // namespace QN
