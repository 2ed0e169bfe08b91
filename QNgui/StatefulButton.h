#pragma once
// A procedure button with a state: momentary (false while held) or toggle (flips on each press).
// The procedure runs on the press, after the state has changed.
#include "QNgui/Button.h"

#include <atomic>

namespace QN {

class StatefulButton : public Button {
public:
    // 0 momentary; any other value toggle.
    enum Type : int { kMomentary = 0, kToggle = 1 };

    StatefulButton(Manager* manager, const std::string& name, ButtonProc proc, void* context, float x, float y,
                   float width, float height, int helpId, Type type);

    void MouseDown(const CGPoint& point, unsigned modifiers, int clicks) override;
    void MouseUp(const CGPoint& point, unsigned modifiers) override;

    bool GetState() const { return m_state.load(std::memory_order_relaxed); }
    bool IsToggle() const { return m_type != kMomentary; }

protected:
    // Written by main (presses), read by the render thread (skins) and procedures.
    std::atomic<bool> m_state;
    Type m_type;
};

} // namespace QN
