#pragma once
// A slider whose thumb is a sprite of a TexturedSliderRenderer, running along the box's left
// edge (vertical) or bottom edge (horizontal); its groove is drawn into the labels texture.
#include "QNgui/Slider.h"

namespace QN {

class TexturedSliderRenderer;

class TexturedSlider : public Slider {
public:
    // The thumb's centre and half extents in texels of the renderer's thumb texture.
    TexturedSlider(Manager* manager, TexturedSliderRenderer* renderer, float thumbX, float thumbY, float thumbHalfWidth,
                   float thumbHalfHeight, int parameterIndex, float x, float y, float w, float h,
                   Orientation orientation);

    void Update() override;
    void Render() const override {}
    void FinalPosition() override;
    void DrawLabel(Font* labelFont) override;
    void SetVisible(bool visible) override;

    int GetRecordIndex() const { return m_index; }

private:
    TexturedSliderRenderer* m_renderer; // an effect the Manager owns
    int m_index = -1;
    // Render thread (FinalPosition, Update).
    float m_originX = 0.0f;
    float m_originY = 0.0f;
    float m_travel = 0.0f;
    float m_thumbOffset;
};

} // namespace QN
