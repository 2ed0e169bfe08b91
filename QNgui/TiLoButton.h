#pragma once
// A parameter toggle: a press switches its parameter between the two ends of its range. Drawn
// as a translucent rectangle, lit while the parameter is not 0, with a centred caption.
#include "QNgui/BrimLook.h"
#include "QNgui/Control.h"

#include <string>

namespace QN {

class TiLoButton : public Control {
public:
    TiLoButton(Manager* manager, const std::string& caption, float x, float y, float w, float h, int parameterIndex);

    void Update() override;
    // Halfway to the target each frame.
    void Render() const override { m_skin.Render(m_box); }
    void MouseDown(const CGPoint& point, unsigned modifiers, int clicks) override;
    void FinalPosition() override { m_skin.PlaceCaption(m_manager, *this, m_caption); }
    void SetVisible(bool visible) override;

    const std::string& GetCaption() const { return m_caption; }
    int GetCaptionIndex() const { return m_skin.GetCaptionIndex(); }
    const Vec4& GetColour() const { return m_skin.GetColour(); }

protected:
    std::string m_caption;
    BrimSkin m_skin{0.5f};
};

} // namespace QN
