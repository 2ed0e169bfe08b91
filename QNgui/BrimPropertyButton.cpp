#include "QNgui/BrimPropertyButton.h"

namespace QN {

BrimPropertyButton::BrimPropertyButton(Manager* manager, const std::string& caption, uint32_t propertyId, float x,
                                       float y, float w, float h, int helpId, PropertyButton::Type type)
: PropertyButton(manager, caption, propertyId, x, y, w, h, helpId, type) {}

void BrimPropertyButton::Update() {
    PropertyButton::Update();
    m_skin.SetTarget(GetValue() != 0 ? BrimLook::kOn : BrimLook::kIdle);
}

void BrimPropertyButton::SetVisible(bool visible) {
    PropertyButton::SetVisible(visible);
    m_skin.ShowCaption(m_manager, visible);
}

} // namespace QN
