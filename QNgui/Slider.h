#pragma once
// A parameter slider: a click jumps to the pointer and a drag follows it along the slider's
// axis; shift drags relatively and slowly, option snaps to whole plain values, command resets
// to the default. Skinned subclasses draw it.
#include "QNgui/Control.h"

namespace QN {

class Slider : public Control {
public:
    enum Orientation : int { kVertical = 0, kHorizontal = 1 };
    // Normalised change per design unit of a shift drag.
    static constexpr float kShiftDragSpeed = 0.0005f;

    Slider(Manager* manager, int parameterIndex, float x, float y, float width, float height, Orientation orientation);

    void MouseDown(const CGPoint& point, unsigned modifiers, int clicks) override;
    void MouseDrag(const CGPoint& point, unsigned modifiers) override;
    bool TakesScrollWheel() const override { return true; }

    Orientation GetOrientation() const { return m_orientation; }

protected:
    Orientation m_orientation;
    CGPoint m_pressPoint{0.0, 0.0}; // main thread
    float m_pressValue = 0.0f;      // normalised; main thread
};

} // namespace QN
