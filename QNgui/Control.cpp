#include "QNgui/Control.h"

#include "QNgui/Manager.h"
#include "runtime/au/AudioUnitTypes.h"

namespace QN {

Control::Control(Manager* manager, int parameterIndex)
: ControlBase(manager), m_param(manager->GetDescriptor(parameterIndex)) {
    switch (m_param.mUnit) {
    case kAudioUnitParameterUnit_Indexed:
    case kAudioUnitParameterUnit_Boolean:
    case kAudioUnitParameterUnit_MIDINoteNumber:
    case kAudioUnitParameterUnit_Beats: m_integerValued = true; break;
    default: break;
    }
}

void Control::Update() { m_normalised.store(NormalisedFromParam(m_param), std::memory_order_relaxed); }

void Control::MouseDown(const CGPoint& point, unsigned modifiers, int clicks) {
    m_manager->SetEditingParam(GetParameterId());
}

void Control::MouseUp(const CGPoint& point, unsigned modifiers) { m_manager->UnsetEditingParam(GetParameterId()); }

void Control::MouseEntered() { m_manager->SetMouseOverParam(GetParameterId(), this); }

void Control::MouseExited() {
    if (m_manager->GetMouseOverParam() == GetParameterId())
        m_manager->ClearMouseOverParam();
}

} // namespace QN
