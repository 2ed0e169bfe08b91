#pragma once
// The editors' procedure button: a translucent rectangle that glows while hovered, with a
// centred caption in the main text batch.
#include "QNgui/BrimLook.h"
#include "QNgui/Button.h"

namespace QN {

class BrimButton : public Button {
public:
    BrimButton(Manager* manager, const std::string& caption, ButtonProc proc, void* context, float x, float y, float w,
               float h, int helpId);

    void Render() const override { m_skin.Render(m_box); }
    void MouseEntered() override;
    void MouseExited() override;
    void FinalPosition() override { m_skin.PlaceCaption(m_manager, *this, m_name); }
    void SetVisible(bool visible) override;

    int GetCaptionIndex() const { return m_skin.GetCaptionIndex(); }
    const Vec4& GetColour() const { return m_skin.GetColour(); }

protected:
    BrimSkin m_skin{0.85f};
};

} // namespace QN
