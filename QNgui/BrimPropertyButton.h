#pragma once
// The editors' property button, drawn like BrimButton: lit while its property byte is non-zero;
// hovering shows its help text only.
#include "QNgui/BrimLook.h"
#include "QNgui/PropertyButton.h"

namespace QN {

class BrimPropertyButton : public BrimSkinned<PropertyButton, false> {
public:
    BrimPropertyButton(Manager* manager, const std::string& caption, uint32_t propertyId, float x, float y, float w,
                       float h, int helpId, PropertyButton::Type type)
    : BrimSkinned(manager, caption, propertyId, x, y, w, h, helpId, type) {}

    // Reads the property, then aims at the on colour while its byte is non-zero.
    void Update() override;
};

} // namespace QN
