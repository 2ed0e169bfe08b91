#pragma once
// A button that calls a procedure when it is released; the base of the stateful, property and
// skinned buttons. Its caption is drawn by the skinned subclasses.
#include "QNgui/ControlBase.h"

#include <string>

namespace QN {

class Button;

// The click procedure: (the button, the context given at construction). Main thread.
using ButtonProc = void (*)(Button* button, void* context);

class Button : public ControlBase {
public:
    // x, y, width, height: design units; helpId: shown in the banner while hovered.
    Button(Manager* manager, const std::string& name, ButtonProc proc, void* context, float x, float y, float width,
           float height, int helpId);

    // A press followed by a release anywhere clicks.
    void MouseUp(const CGPoint& point, unsigned modifiers) override;
    void MouseEntered() override;
    void MouseExited() override;

    const std::string& GetName() const { return m_name; }
    int GetHelpId() const { return m_helpId; }

protected:
    void CallProc();

    std::string m_name;
    ButtonProc m_proc;
    void* m_context;
    int m_helpId;
};

} // namespace QN
