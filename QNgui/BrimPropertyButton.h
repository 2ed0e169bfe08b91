#pragma once
// The editors' property button, drawn like BrimButton: lit while its property byte is non-zero.
#include "QNgui/BrimLook.h"
#include "QNgui/PropertyButton.h"

namespace QN {

class BrimPropertyButton : public PropertyButton {
public:
    BrimPropertyButton(Manager* manager, const std::string& caption, uint32_t propertyId, float x, float y, float w,
                       float h, int helpId, PropertyButton::Type type);

    void Update() override;
    void Render() const override { m_skin.Render(m_box); }
    void FinalPosition() override { m_skin.PlaceCaption(m_manager, *this, m_name); }
    void SetVisible(bool visible) override;

    int GetCaptionIndex() const { return m_skin.GetCaptionIndex(); }
    const Vec4& GetColour() const { return m_skin.GetColour(); }

protected:
    BrimSkin m_skin{0.85f};
};

} // namespace QN
