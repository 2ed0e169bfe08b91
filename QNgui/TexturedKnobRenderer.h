#pragma once
// Draws every BrimKnob of one skin as a sprite cut from one texture, turned with the knob's
// value: one record per knob, one interleaved vertex array, one draw call per run of visible
// knobs (render thread, except where noted).
#include "QNgui/RecordRenderer.h"

namespace QN {

class Manager;
class Texture;

// One knob's sprite: place and size in design units, angle in radians.
struct BrimKnobRenderInfo : RoundRecord {
    float angle = 1000000.0f; // until the first angle arrives
};

class TexturedKnobRenderer : public RecordRenderer<BrimKnobRenderInfo> {
public:
    // Floats per record: four vertices of {s, t, nx, ny, nz, x, y, z}.
    static constexpr int kFloatsPerRecord = 32;

    // The sprite's corner and side in texels of the texture (owned by the Manager).
    TexturedKnobRenderer(Manager* manager, Texture* texture, float spriteX, float spriteY, float spriteSide);

    // Nothing before the first GL set-up, nor when the angle is unchanged.
    void SetAngle(int index, float angle);

    void Render2d() override;
    void InitialiseRendering() override;
    void ShutdownRendering() override { m_program.Release(); }

private:
    void WriteVertices(int index);

    Manager* m_manager;
    Texture* m_texture;
    float m_spriteX, m_spriteY, m_spriteSide;
    float m_corners[4][4] = {}; // {dx, dy, s, t}
    int m_texLocation = -1;
};

} // namespace QN
