/*
 * Ties the skin's colour to hovering and the caption's visibility to the button's. The pointer
 * handlers call Button directly, passing over StatefulButton, whereas SetVisible does go through
 * StatefulButton.
 */
#include "QNgui/BrimStatefulButton.h"

namespace QN {

BrimStatefulButton::BrimStatefulButton(Manager* manager, const std::string& caption, ButtonProc proc, void* context,
                                       float x, float y, float w, float h, int helpId, StatefulButton::Type type)
: StatefulButton(manager, caption, proc, context, x, y, w, h, helpId, type) {}

void BrimStatefulButton::MouseEntered() {
    m_skin.SetTarget(BrimLook::kHover);
    Button::MouseEntered();
}

void BrimStatefulButton::MouseExited() {
    m_skin.SetTarget(BrimLook::kIdle);
    Button::MouseExited();
}

void BrimStatefulButton::SetVisible(bool visible) {
    StatefulButton::SetVisible(visible);
    m_skin.ShowCaption(m_manager, visible);
}

} // namespace QN
