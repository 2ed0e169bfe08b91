#pragma once
// The editors' momentary or toggle procedure button, drawn like BrimButton: hover alone
// changes its colour, whatever its state.
#include "QNgui/BrimLook.h"
#include "QNgui/StatefulButton.h"

namespace QN {

class BrimStatefulButton : public StatefulButton {
public:
    BrimStatefulButton(Manager* manager, const std::string& caption, ButtonProc proc, void* context, float x, float y,
                       float w, float h, int helpId, StatefulButton::Type type);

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
