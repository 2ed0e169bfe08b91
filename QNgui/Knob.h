#pragma once
// A parameter knob: a vertical drag turns it (upwards increases), shift drags slowly, option
// snaps to whole plain values; command or a double click resets it and a click toggles a
// Boolean 0..1 parameter. Skinned subclasses draw it.
#include "QNgui/Control.h"

namespace QN {

class Knob : public Control {
public:
    // Normalised change per design unit of vertical drag.
    static constexpr float kDragSpeed = 0.005f;
    static constexpr float kShiftDragSpeed = 0.0005f;

    // A square box (x, y) to (x + size, y + size), design units.
    Knob(Manager* manager, int parameterIndex, float x, float y, float size);

    void MouseDown(const CGPoint& point, unsigned modifiers, int clicks) override;
    void MouseDrag(const CGPoint& point, unsigned modifiers) override;
    bool TakesScrollWheel() const override { return true; }

protected:
    CGPoint m_pressPoint{0.0, 0.0}; // main thread
    float m_pressValue = 0.0f;      // normalised; main thread
};

} // namespace QN
