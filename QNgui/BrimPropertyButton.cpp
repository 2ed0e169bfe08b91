/*
 * Chooses the skin's target colour from the value PropertyButton has just read.
 */
#include "QNgui/BrimPropertyButton.h"

namespace QN {

void BrimPropertyButton::Update() {
    PropertyButton::Update();
    m_skin.SetTarget(GetValue() != 0 ? BrimLook::kOn : BrimLook::kIdle);
}

} // namespace QN
