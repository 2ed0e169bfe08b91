#pragma once
// A knob drawn as a sprite of a TexturedKnobRenderer, turned 135 degrees either way from the
// sprite as drawn (the middle of the range). Its own Render draws nothing.
#include "QNgui/Knob.h"

namespace QN {

class TexturedKnobRenderer;

class BrimKnob : public Knob {
public:
    // Travel: 270 degrees, from -135 at the minimum to +135 at the maximum (radians).
    static constexpr float kTravel = 4.712389f;
    static constexpr float kHalfTravel = 2.3561945f;

    BrimKnob(Manager* manager, TexturedKnobRenderer* renderer, int parameterIndex, float x, float y, float size);

    void Update() override;
    void Render() const override {}
    void FinalPosition() override;
    void SetVisible(bool visible) override;

    int GetRecordIndex() const { return m_index; }

private:
    TexturedKnobRenderer* m_renderer; // an effect the Manager owns
    int m_index = -1;
};

} // namespace QN
