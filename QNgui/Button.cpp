/*
 * Runs a stored procedure on release and reports hovering to the Manager under the button's help
 * id.
 */
#include "QNgui/Button.h"

#include "QNgui/Manager.h"

namespace QN {

Button::Button(Manager* manager, const std::string& name, ButtonProc proc, void* context, float x, float y, float width,
               float height, int helpId)
: ControlBase(manager), m_name(name), m_proc(proc), m_context(context), m_helpId(helpId) {
    m_box = Bounds{x, y, 0.0f, x + width, y + height, 0.0f};
}

void Button::CallProc() {
    if (m_proc != nullptr)
        m_proc(this, m_context);
}

void Button::MouseUp(const CGPoint& point, unsigned modifiers) { CallProc(); }

void Button::MouseEntered() { m_manager->SetMouseOverParam(m_helpId, this); }

void Button::MouseExited() {
    // Clears the hover only while it still carries this help id, so a different id set in the
    // meantime survives.
    if (m_manager->GetMouseOverParam() == m_helpId)
        m_manager->ClearMouseOverParam();
}

} // namespace QN
