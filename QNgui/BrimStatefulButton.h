#pragma once
// The editors' momentary or toggle procedure button, drawn like BrimButton: hover alone
// changes its colour, whatever its state.
#include "QNgui/BrimLook.h"
#include "QNgui/StatefulButton.h"

namespace QN {

class BrimStatefulButton : public BrimSkinned<StatefulButton, true> {
public:
    BrimStatefulButton(Manager* manager, const std::string& caption, ButtonProc proc, void* context, float x, float y,
                       float w, float h, int helpId, StatefulButton::Type type)
    : BrimSkinned(manager, caption, proc, context, x, y, w, h, helpId, type) {}
};

} // namespace QN
