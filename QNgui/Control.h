#pragma once
// An element bound to one plug-in parameter: it follows the parameter every frame and opens
// and closes the edit gesture around presses.
#include "QNgui/ControlBase.h"

#include "runtime/au/CAAUParameter.h"

namespace QN {

class Control : public ControlBase {
public:
    Control(Manager* manager, int parameterIndex);

    void Update() override;
    void MouseDown(const CGPoint& point, unsigned modifiers, int clicks) override;
    void MouseUp(const CGPoint& point, unsigned modifiers) override;
    void MouseEntered() override;
    void MouseExited() override;

    const CAAUParameter& GetDescriptor() const { return m_param; }
    int GetParameterId() const { return static_cast<int>(m_param.mParameterID); }
    float GetNormalised() const { return m_normalised.load(std::memory_order_relaxed); }

    // A plain value set by a press, a choice or a typed value (main thread): stored through
    // CAAUParameter::SetValue (limited to the range) and reported to the host with performEdit,
    // inside the open gesture on this parameter or one of its own.
    void EditPlainValue(float plain);

protected:
    CAAUParameter m_param;
    // Written by the render thread (Update) and by the main thread (drags), read by both.
    std::atomic<float> m_normalised{0.0f};
};

} // namespace QN
