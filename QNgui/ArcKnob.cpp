/*
 * Keeps one ring record of the shared renderer in step with a parameter: construction obtains the
 * record, and every frame the new value becomes an angle and the edit highlight a tint. With a
 * null renderer the index stays -1 and the renderer calls are skipped.
 */
#include "QNgui/ArcKnob.h"

#include "QNgui/ArcKnobRenderer.h"
#include "QNgui/Manager.h"

#include <cmath>

namespace QN {

ArcKnob::ArcKnob(Manager* manager, ArcKnobRenderer* renderer, int parameterIndex, float x, float y, float size)
: Knob(manager, parameterIndex, x, y, size), m_renderer(renderer) {
    if (m_renderer == nullptr)
        return;
    m_index = m_renderer->Add();
    m_renderer->SetVisible(m_index, true);
}

void ArcKnob::Update() {
    Knob::Update();
    if (m_renderer == nullptr)
        return;
    m_renderer->SetAngle(m_index, GetNormalised() * kTravel);
    // Fades towards 1 while this knob's parameter is being edited, 0.3 of the distance a frame.
    const float target = m_manager->GetEditingParam() == GetParameterId() ? 1.0f : 0.0f;
    // From 0 towards 1 the frames give 0.3, 0.51, 0.657. The snap below ends an approach that
    // would otherwise creep on, and once it settles SetColour finds an equal colour and leaves the
    // vertices alone.
    m_highlight += 0.3f * (target - m_highlight);
    if (std::fabs(m_highlight - target) < 0.003921569f)
        m_highlight = target;
    const float gain = 1.0f + 0.25f * m_highlight;
    m_renderer->SetColour(m_index,
                          Vec4{m_baseColour.r * gain, m_baseColour.g * gain, m_baseColour.b * gain, m_baseColour.a});
}

void ArcKnob::FinalPosition() {
    if (m_renderer != nullptr)
        m_renderer->SetPlace(m_index, *this);
}

void ArcKnob::SetVisible(bool visible) {
    Knob::SetVisible(visible);
    if (m_renderer != nullptr)
        m_renderer->SetVisible(m_index, visible);
}

} // namespace QN
