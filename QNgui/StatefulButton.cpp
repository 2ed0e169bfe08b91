/*
 * Keeps a button's on/off state in an atomic and calls the procedure on the press, once the new
 * state is stored; MouseUp changes the state without calling it.
 */
#include "QNgui/StatefulButton.h"

namespace QN {

// A momentary button starts true, its released state, and a toggle starts false.
StatefulButton::StatefulButton(Manager* manager, const std::string& name, ButtonProc proc, void* context, float x,
                               float y, float width, float height, int helpId, Type type)
: Button(manager, name, proc, context, x, y, width, height, helpId), m_state(type == kMomentary), m_type(type) {}

void StatefulButton::MouseDown(const CGPoint& point, unsigned modifiers, int clicks) {
    m_state.store(IsToggle() ? !GetState() : false, std::memory_order_relaxed);
    CallProc();
}

void StatefulButton::MouseUp(const CGPoint& point, unsigned modifiers) {
    if (!IsToggle())
        m_state.store(true, std::memory_order_relaxed);
}

} // namespace QN
