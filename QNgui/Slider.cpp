/*
 * Turns pointer positions along one axis into a normalised parameter value. MouseDown records the
 * press point and value, then hands over to MouseDrag, so a press and a drag share one
 * calculation.
 */
#include "QNgui/Slider.h"

#include <algorithm>
#include <cmath>

namespace QN {

Slider::Slider(Manager* manager, int parameterIndex, float x, float y, float width, float height,
               Orientation orientation)
: Control(manager, parameterIndex), m_orientation(orientation) {
    m_box = Bounds{x, y, 0.0f, x + width, y + height, 0.0f};
}

void Slider::MouseDown(const CGPoint& point, unsigned modifiers, int clicks) {
    Control::MouseDown(point, modifiers, clicks);
    if ((modifiers & kModifierCommand) != 0)
        EditPlainValue(m_param.mDefault);
    m_pressPoint = point;
    const float n = NormalisedFromParam(m_param);
    // Start of a relative shift drag; a value that is not finite counts as 0.
    m_pressValue = std::isfinite(n) ? std::clamp(n, 0.0f, 1.0f) : 0.0f;
    MouseDrag(point, modifiers);
}

void Slider::MouseDrag(const CGPoint& point, unsigned modifiers) {
    if ((modifiers & kModifierCommand) != 0)
        return;
    const bool horizontal = m_orientation == kHorizontal;
    const double coordinate = horizontal ? point.x : point.y;
    double n;
    if ((modifiers & kModifierShift) != 0) {
        // Measured from the press, not the last event, so rounding does not build up: 100 units
        // from a press at 0.5 give 0.5 + 100 * 0.0005 = 0.55.
        n = m_pressValue + (coordinate - (horizontal ? m_pressPoint.x : m_pressPoint.y)) * kShiftDragSpeed;
    } else {
        Bounds world;
        GetWorldBounds(world);
        const double low = horizontal ? world.minX : world.minY;
        const double extent = (horizontal ? world.maxX : world.maxY) - low;
        // A slider without length has no position to jump to: the value stays.
        if (!(extent > 0.0) || !std::isfinite(extent))
            return;
        // With low 20 and extent 100, a pointer at 45 gives 0.25; positions beyond the ends are
        // clamped below.
        n = (coordinate - low) / extent;
    }
    float value = std::isfinite(n) ? static_cast<float>(std::clamp(n, 0.0, 1.0)) : 0.0f;
    if ((modifiers & kModifierOption) != 0)
        GetNormalisedAsIntegerValued(m_param, value);
    m_normalised.store(value, std::memory_order_relaxed);
    SetParamFromNormalised(m_param, value);
}

} // namespace QN
