#pragma once
// The editors' procedure button: a translucent rectangle that glows while hovered, with a
// centred caption in the main text batch.
#include "QNgui/Button.h"

#include <atomic>

namespace QN {

class BrimButton : public Button {
public:
    BrimButton(Manager* manager, const std::string& caption, ButtonProc proc, void* context, float x, float y, float w,
               float h, int helpId);

    void Render() const override;
    void MouseEntered() override;
    void MouseExited() override;
    void FinalPosition() override;
    void SetVisible(bool visible) override;

    int GetCaptionIndex() const { return m_captionIndex.load(std::memory_order_acquire); }
    const Vec4& GetColour() const { return m_colour; }

protected:
    // In the main text batch: render writes (FinalPosition), main reads (SetVisible).
    std::atomic<int> m_captionIndex{-1};
    mutable Vec4 m_colour; // render thread
    // One of the look's colours: main writes (hover), render reads.
    std::atomic<const Vec4*> m_targetColour;
};

} // namespace QN
