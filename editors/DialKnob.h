#pragma once
// The knob the layout scripts get until the suite's knob renderers are offered to them: the
// toolkit's parameter knob drawn as a ring with a pointer, which turns through 270 degrees
// from lower left (minimum) to lower right (maximum).
#include "QNgui/Knob.h"

namespace QN {

class DialKnob : public Knob {
public:
    using Knob::Knob;
    // 2D pass, render thread.
    void Render() const override;

    // The pointer's angle for a normalised value, degrees counter-clockwise from the +x axis.
    static float PointerDegrees(float normalised);
};

} // namespace QN
