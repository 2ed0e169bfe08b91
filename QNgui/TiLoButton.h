#pragma once
// A parameter toggle: a press switches its parameter between the two ends of its range. Drawn
// as a translucent rectangle, lit while the parameter is not 0, with a centred caption.
#include "QNgui/Control.h"

#include <atomic>
#include <string>

namespace QN {

class TiLoButton : public Control {
public:
    TiLoButton(Manager* manager, const std::string& caption, float x, float y, float w, float h, int parameterIndex);

    void Update() override;
    void Render() const override;
    void MouseDown(const CGPoint& point, unsigned modifiers, int clicks) override;
    void FinalPosition() override;
    void SetVisible(bool visible) override;

    const std::string& GetCaption() const { return m_caption; }
    int GetCaptionIndex() const { return m_captionIndex.load(std::memory_order_acquire); }
    const Vec4& GetColour() const { return m_colour; }

protected:
    std::string m_caption;
    std::atomic<int> m_captionIndex{-1};     // render writes, main reads
    mutable Vec4 m_colour;                   // render thread
    std::atomic<const Vec4*> m_targetColour; // render writes (Update), render reads
};

} // namespace QN
