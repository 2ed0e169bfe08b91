/*
 * Draws a parameter's value with immediate-mode OpenGL: an open arc for the travel and a radial
 * line for the current position. The arc and the pointer each compute 225 - 270 * v, so a change
 * to one mapping has to be made in the other too.
 */
#include "editors/DialKnob.h"

#include "QNgui/GL.h"
#include "QNgui/Manager.h"

#include <algorithm>
#include <cmath>

namespace QN {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kRingSegments = 48;

} // namespace

float DialKnob::PointerDegrees(float normalised) {
    // NaN and infinity count as 0 and so point at the minimum; 0.5 gives 225 - 135 = 90 degrees,
    // straight up.
    const float v = std::isfinite(normalised) ? std::clamp(normalised, 0.0f, 1.0f) : 0.0f;
    return 225.0f - 270.0f * v;
}

void DialKnob::Render() const {
    if (!IsVisible())
        return;
    const float cx = 0.5f * (m_box.minX + m_box.maxX);
    const float cy = 0.5f * (m_box.minY + m_box.maxY);
    const float radius = 0.42f * std::min(m_box.maxX - m_box.minX, m_box.maxY - m_box.minY);
    const bool editing = m_manager->GetEditingParam() == GetParameterId();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(2.0f);
    // The ring's travel, brighter while its parameter is being edited.
    glColor4f(0.55f, 0.6f, 0.68f, editing ? 1.0f : 0.8f);
    glBegin(GL_LINE_STRIP);
    // The bound is inclusive because 48 segments need 49 vertices; the last one lands on -45
    // degrees.
    for (int i = 0; i <= kRingSegments; ++i) {
        const float a = (225.0f - 270.0f * static_cast<float>(i) / kRingSegments) * kPi / 180.0f;
        glVertex2f(cx + radius * std::cos(a), cy + radius * std::sin(a));
    }
    glEnd();
    const float a = PointerDegrees(GetNormalised()) * kPi / 180.0f;
    glColor4f(0.45f, 0.75f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    glVertex2f(cx + 0.2f * radius * std::cos(a), cy + 0.2f * radius * std::sin(a));
    glVertex2f(cx + radius * std::cos(a), cy + radius * std::sin(a));
    glEnd();
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
}

} // namespace QN
