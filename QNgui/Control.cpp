/*
 * Links an element to a parameter: Update copies the parameter's value into a normalised atomic,
 * while presses and direct edits open and close the edit gesture at the Manager.
 */
#include "QNgui/Control.h"

#include "QNgui/Manager.h"
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/au/QndlAuBase.h"

#include <algorithm>
#include <cmath>

namespace QN {

Control::Control(Manager* manager, int parameterIndex)
: ControlBase(manager), m_param(manager->GetDescriptor(parameterIndex)) {
    // Units listed here take whole values only, which SetParamFromNormalised honours by rounding.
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

void Control::EditPlainValue(float plain) {
    if (!std::isfinite(plain))
        plain = 0.0f;
    const int id = GetParameterId();
    // During a press on this parameter the gesture is already open; it is then left for MouseUp to
    // close, so the host sees one gesture and not two.
    const bool opened = m_manager->GetEditingParam() != id;
    if (opened)
        m_manager->SetEditingParam(id);
    CAAUParameter descriptor = m_param;
    descriptor.SetValue(nullptr, nullptr, plain);
    // Read back from the parameter instead of computed from plain, so the host receives the value
    // after SetValue has limited it to the range.
    float n = NormalisedFromParam(m_param);
    n = std::isfinite(n) ? std::clamp(n, 0.0f, 1.0f) : 0.0f;
    m_normalised.store(n, std::memory_order_relaxed);
    if (m_param.mPlugin != nullptr)
        m_param.mPlugin->performEdit(static_cast<Steinberg::Vst::ParamID>(m_param.mParameterID), n);
    if (opened)
        m_manager->UnsetEditingParam(id);
}

void Control::MouseEntered() { m_manager->SetMouseOverParam(GetParameterId(), this); }

void Control::MouseExited() {
    if (m_manager->GetMouseOverParam() == GetParameterId())
        m_manager->ClearMouseOverParam();
}

} // namespace QN
