/*
 * Turns presses and vertical drags into parameter edits. A press records the pointer position and
 * the normalised value, and each drag computes its result from that pair instead of from the
 * previous drag, so rounding does not build up. Values are limited to 0..1 on the way.
 */
#include "QNgui/Knob.h"

#include <algorithm>
#include <cmath>

namespace QN {

namespace {

// A normalised value from pointer arithmetic, in 0..1 and never NaN.
float Limited(double n) { return std::isfinite(n) ? static_cast<float>(std::clamp(n, 0.0, 1.0)) : 0.0f; }

} // namespace

Knob::Knob(Manager* manager, int parameterIndex, float x, float y, float size) : Control(manager, parameterIndex) {
    m_box = Bounds{x, y, 0.0f, x + size, y + size, 0.0f};
}

void Knob::MouseDown(const CGPoint& point, unsigned modifiers, int clicks) {
    // The gesture opens first, so that a reset or toggle reaches the host inside it.
    Control::MouseDown(point, modifiers, clicks);
    const bool command = (modifiers & kModifierCommand) != 0;
    if (command && clicks == 2)
        EditPlainValue(0.0f);
    else if (command || clicks == 2)
        EditPlainValue(m_param.mDefault);
    else if (m_integerValued && m_param.mMin == 0.0f && m_param.mMax == 1.0f)
        EditPlainValue(1.0f - m_param.GetValue());
    m_pressPoint = point;
    // Read after any reset or toggle above, so that a drag continues from the edited value.
    m_pressValue = Limited(NormalisedFromParam(m_param));
    m_normalised.store(m_pressValue, std::memory_order_relaxed);
}

void Knob::MouseDrag(const CGPoint& point, unsigned modifiers) {
    const double speed = (modifiers & kModifierShift) != 0 ? kShiftDragSpeed : kDragSpeed;
    // From 0.5, a drag of 40 units upwards gives 0.5 + 40 * 0.005 = 0.7, or 0.52 with shift.
    float n = Limited(m_pressValue + (point.y - m_pressPoint.y) * speed);
    if ((modifiers & kModifierOption) != 0)
        GetNormalisedAsIntegerValued(m_param, n);
    m_normalised.store(n, std::memory_order_relaxed);
    SetParamFromNormalised(m_param, n);
}

} // namespace QN
