#pragma once
// A knob drawn as a ring of an ArcKnobRenderer whose value arc grows with the value, brightening
// by a quarter while its parameter is being edited. Its own Render draws nothing.
#include "QNgui/Knob.h"

namespace QN {

class ArcKnobRenderer;

class ArcKnob : public Knob {
public:
    static constexpr float kTravel = 4.712389f; // 270 degrees of travel (radians)

    ArcKnob(Manager* manager, ArcKnobRenderer* renderer, int parameterIndex, float x, float y, float size);

    void Update() override;
    void Render() const override {}
    void FinalPosition() override;
    void DrawLabel(Font* labelFont) override {}
    void SetVisible(bool visible) override;

    float GetHighlight() const { return m_highlight; }
    int GetRecordIndex() const { return m_index; }

    Vec4 m_baseColour{1.0f, 1.0f, 1.0f, 1.0f}; // set by the layout before drawing starts

private:
    ArcKnobRenderer* m_renderer; // an effect the Manager owns
    int m_index = -1;
    float m_highlight = 0.0f; // 0..1; render thread
};

} // namespace QN
