#pragma once
// Draws every TexturedSlider's thumb of one skin from one texture, lit through a normal map by
// the light that follows the pointer when eye candy is on: one record per slider, one
// interleaved vertex array, one draw call per run of visible thumbs (render thread, except
// where noted).
#include "QNgui/Geometry.h"
#include "QNgui/RecordRenderer.h"

namespace QN {

class Manager;
class Texture;

// One thumb: its centre in design units, its half extents (design units and texels) and its
// centre in the texture (texels).
struct SliderRenderInfo : SpriteRecord {
    float x = 1000000.0f; // until the first position arrives
    float y = 1000000.0f;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float textureX = 0.0f;
    float textureY = 0.0f;
};

class TexturedSliderRenderer : public RecordRenderer<SliderRenderInfo> {
public:
    static constexpr int kFloatsPerRecord = 32;

    // normalMap may be none: the thumbs are then lit without relief.
    TexturedSliderRenderer(Manager* manager, Texture* thumb, Texture* normalMap);

    // Main thread, while the layout runs.
    void SetThumb(int index, float textureX, float textureY, float halfWidth, float halfHeight);
    // Nothing before the first GL set-up, nor when the position is unchanged.
    void SetPosition(int index, float x, float y);

    void Render2d() override;
    void InitialiseRendering() override;
    void ShutdownRendering() override { m_program.Release(); }

private:
    void WritePositions(int index);

    Manager* m_manager;
    Texture* m_thumb;
    Texture* m_normalMap;
    int m_texLocation = -1;
    int m_normalMapLocation = -1;
};

// A slider's groove in the labels texture: a dark translucent strip 2 units inside the box
// across the slider's axis (orientation: Slider::Orientation).
void CommonDrawLabel(const Bounds& bounds, int orientation);

} // namespace QN
