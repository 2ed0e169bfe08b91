#include "QNgui/BrimPropertyButton.h"

#include "QNgui/BrimLook.h"

namespace QN {

BrimPropertyButton::BrimPropertyButton(Manager* manager, const std::string& caption, uint32_t propertyId, float x,
                                       float y, float w, float h, int helpId, PropertyButton::Type type)
: PropertyButton(manager, caption, propertyId, x, y, w, h, helpId, type), m_colour(BrimLook::kIdle),
  m_targetColour(&BrimLook::kIdle) {}

void BrimPropertyButton::Update() {
    PropertyButton::Update();
    m_targetColour.store(GetValue() != 0 ? &BrimLook::kOn : &BrimLook::kIdle, std::memory_order_relaxed);
}

void BrimPropertyButton::Render() const {
    BrimLook::Ease(m_colour, *m_targetColour.load(std::memory_order_relaxed), 0.85f);
    BrimLook::DrawRect(m_box, m_colour);
}

void BrimPropertyButton::FinalPosition() {
    m_captionIndex.store(BrimLook::PlaceCaption(m_manager, *this, m_name), std::memory_order_release);
}

void BrimPropertyButton::SetVisible(bool visible) {
    PropertyButton::SetVisible(visible);
    BrimLook::ShowCaption(m_manager, GetCaptionIndex(), visible);
}

} // namespace QN
