/*
 * Turns a parameter's normalised value into the rotation of one sprite record, which is claimed at
 * construction and left alone when there is no renderer.
 */
#include "QNgui/BrimKnob.h"

#include "QNgui/TexturedKnobRenderer.h"
#include "runtime/au/AudioUnitTypes.h"

namespace QN {

BrimKnob::BrimKnob(Manager* manager, TexturedKnobRenderer* renderer, int parameterIndex, float x, float y, float size)
: Knob(manager, parameterIndex, x, y, size), m_renderer(renderer) {
    // Control's own list of stepped units lacks this one; the flag makes SetParamFromNormalised
    // round to whole steps.
    if (m_param.mUnit == kAudioUnitParameterUnit_RelativeSemiTones)
        m_integerValued = true;
    if (m_renderer == nullptr)
        return;
    m_index = m_renderer->Add();
    m_renderer->SetAngle(m_index, 0.0f);
    m_renderer->SetVisible(m_index, true);
}

void BrimKnob::Update() {
    Knob::Update();
    // A value of 0.75 gives 0.75 * 4.712389 - 2.3561945, about 1.178 radians.
    if (m_renderer != nullptr)
        m_renderer->SetAngle(m_index, GetNormalised() * kTravel - kHalfTravel);
}

void BrimKnob::FinalPosition() {
    if (m_renderer != nullptr)
        m_renderer->SetPlace(m_index, *this);
}

void BrimKnob::SetVisible(bool visible) {
    Knob::SetVisible(visible);
    if (m_renderer != nullptr)
        m_renderer->SetVisible(m_index, visible);
}

} // namespace QN
