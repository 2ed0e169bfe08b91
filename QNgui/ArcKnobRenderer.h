#pragma once
// Draws every ArcKnob of one skin as a 270-degree ring from two regions of one texture: a value
// arc that grows from the start of travel to the value, and a rest arc over the remainder,
// tinted per knob. One record per knob, one interleaved vertex array, one draw call per run of
// visible knobs (render thread, except where noted).
#include "QNgui/Geometry.h"
#include "QNgui/RecordRenderer.h"

#include <cstdint>

namespace QN {

class Manager;
class Texture;

struct ArcKnobRenderInfo : RoundRecord {
    Vec4 colour{1000000.0f, 1000000.0f, 1000000.0f, 1000000.0f}; // until the first colour arrives
    float angle = 1000000.0f; // radians from the start of travel; until the first angle arrives
};

class ArcKnobRenderer : public RecordRenderer<ArcKnobRenderInfo> {
public:
    // Vertices per record ({s, t, colour bytes, x, y, z}, six floats each): five triangles of
    // the value arc, four of the rest arc and six vertices that stay zero.
    static constexpr int kVerticesPerRecord = 33;
    static constexpr int kFloatsPerRecord = 6 * kVerticesPerRecord;

    // Region corners and their shared side in texels of the texture (owned by the Manager).
    ArcKnobRenderer(Manager* manager, Texture* texture, float valueX, float valueY, float side, float restX,
                    float restY);

    // angle: 0 at the start of travel to 4.712389 at its end (radians).
    void SetAngle(int index, float angle);
    void SetColour(int index, const Vec4& colour);

    void Render2d() override;
    void InitialiseRendering() override;
    void ShutdownRendering() override;

    // The colour bytes of one vertex (red, green, blue, alpha).
    void VertexColour(int index, int vertex, uint8_t rgba[4]) const;

private:
    bool ProgramInUse() const;
    void WriteColour(int index);

    Manager* m_manager;
    Texture* m_texture;
    float m_valueX, m_valueY, m_side, m_restX, m_restY;
    // Texture coordinates of the regions' centres and half extents (InitialiseRendering).
    float m_uc = 0.0f, m_vc = 0.0f, m_hu = 0.0f, m_hv = 0.0f, m_ur = 0.0f, m_vr = 0.0f;
    int m_texLocation = -1;
    bool m_programWasInUse = true;
};

} // namespace QN
