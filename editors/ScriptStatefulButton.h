#pragma once
// The stateful button the layout scripts make (luaButton, propertyTriggerButton): a
// QN::StatefulButton whose state a script may also set (element:setState).
#include "QNgui/StatefulButton.h"

namespace QN {

class ScriptStatefulButton : public StatefulButton {
public:
    using StatefulButton::StatefulButton;
    // Main thread.
    void SetState(bool state) { m_state.store(state, std::memory_order_relaxed); }
};

} // namespace QN
