#pragma once
// The editors' procedure button: a translucent rectangle that glows while hovered, with a
// centred caption in the main text batch.
#include "QNgui/BrimLook.h"
#include "QNgui/Button.h"

namespace QN {

class BrimButton : public BrimSkinned<Button, true> {
public:
    BrimButton(Manager* manager, const std::string& caption, ButtonProc proc, void* context, float x, float y, float w,
               float h, int helpId)
    : BrimSkinned(manager, caption, proc, context, x, y, w, h, helpId) {}
};

} // namespace QN
