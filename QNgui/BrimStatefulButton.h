#pragma once
// The editors' momentary or toggle procedure button, drawn like BrimButton: hover alone
// changes its colour, whatever its state.
#include "QNgui/StatefulButton.h"

#include <atomic>

namespace QN {

class BrimStatefulButton : public StatefulButton {
public:
    BrimStatefulButton(Manager* manager, const std::string& caption, ButtonProc proc, void* context, float x, float y,
                       float w, float h, int helpId, StatefulButton::Type type);

    void Render() const override;
    void MouseEntered() override;
    void MouseExited() override;
    void FinalPosition() override;
    void SetVisible(bool visible) override;

    int GetCaptionIndex() const { return m_captionIndex.load(std::memory_order_acquire); }
    const Vec4& GetColour() const { return m_colour; }

protected:
    std::atomic<int> m_captionIndex{-1};     // render writes, main reads
    mutable Vec4 m_colour;                   // render thread
    std::atomic<const Vec4*> m_targetColour; // main writes (hover), render reads
};

} // namespace QN
