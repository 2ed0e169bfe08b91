/*
 * Keeps a textured quad per knob in one client-side vertex array and turns it by rewriting its
 * corners on the CPU. InitialiseRendering works out the corner offsets and texture coordinates and
 * fills the array from the records. From then on SetAngle rewrites a knob's vertices when its
 * angle changes, and Render2d draws the array as it stands. While the array is empty, both of them
 * return early.
 */
#include "QNgui/TexturedKnobRenderer.h"

#include "QNgui/GL.h"
#include "QNgui/Manager.h"
#include "QNgui/Texture.h"

#include <cmath>

namespace QN {

TexturedKnobRenderer::TexturedKnobRenderer(Manager* manager, Texture* texture, float spriteX, float spriteY,
                                           float spriteSide)
: m_manager(manager), m_texture(texture), m_spriteX(spriteX), m_spriteY(spriteY), m_spriteSide(spriteSide) {}

void TexturedKnobRenderer::SetAngle(int index, float angle) {
    if (m_vertices.empty() || !Valid(index) || angle == At(index).angle)
        return;
    At(index).angle = angle;
    WriteVertices(index);
}

// Rotates the corners clockwise, with y up: at angle pi/2 the corner (1, 1) lands at (centreX + r,
// centreY - r). The normal's x and y take the cosine and sine; s and t stay as InitialiseRendering
// wrote them.
void TexturedKnobRenderer::WriteVertices(int index) {
    const BrimKnobRenderInfo& record = At(index);
    const float c = std::cos(record.angle), s = std::sin(record.angle), r = record.radius;
    float* v = VerticesOf(index, kFloatsPerRecord);
    for (int k = 0; k < 4; ++k, v += 8) {
        const float dx = m_corners[k][0], dy = m_corners[k][1];
        v[2] = c;
        v[3] = s;
        v[4] = 0.0f;
        v[5] = record.centreX + r * dx * c + r * dy * s;
        v[6] = record.centreY - r * dx * s + r * dy * c;
        v[7] = 0.0f;
    }
}

void TexturedKnobRenderer::InitialiseRendering() {
    const float w = TextureWidth(m_texture), h = TextureHeight(m_texture);
    const float offsets[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int k = 0; k < 4; ++k) {
        const float dx = offsets[k][0], dy = offsets[k][1];
        m_corners[k][0] = dx;
        m_corners[k][1] = dy;
        // The top edge of the screen quad takes the sprite's first texel row.
        m_corners[k][2] = (m_spriteX + (1.0f + dx) * 0.5f * m_spriteSide) / w;
        // For a sprite at (128, 0) with side 64 in a 256 x 256 texture, s runs from 0.5 to 0.75
        // and t from 0 at the top to 0.25 at the bottom.
        m_corners[k][3] = (m_spriteY + (1.0f - dy) * 0.5f * m_spriteSide) / h;
    }
    if (m_program.BuildPassThrough())
        m_texLocation = m_program.Location("tex");
    m_vertices.assign(m_records.size() * kFloatsPerRecord, 0.0f);
    for (int i = 0; i < static_cast<int>(m_records.size()); ++i) {
        const BrimKnobRenderInfo& record = At(i);
        float* v = VerticesOf(i, kFloatsPerRecord);
        for (int k = 0; k < 4; ++k, v += 8) {
            v[0] = m_corners[k][2];
            v[1] = m_corners[k][3];
            v[5] = record.centreX + m_corners[k][0] * record.radius;
            v[6] = record.centreY + m_corners[k][1] * record.radius;
        }
        WriteVertices(i);
    }
}

void TexturedKnobRenderer::Render2d() {
    m_lastDrawCalls = 0;
    // Nothing to draw with before the GL set-up, or without a loaded texture.
    if (m_vertices.empty() || m_texture == nullptr || m_texture->GetGLName() == 0)
        return;
    BeginSprites();
    const bool program = m_program.Exists() && Manager::ms_enableEyeCandy.load(std::memory_order_relaxed);
    UseSprites(m_program, program, *m_texture, m_texLocation);
    // Stride 0 means tightly packed vertices, here 8 floats each, which is why the loops above
    // step v by 8.
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, m_vertices.data());
    m_lastDrawCalls = DrawRuns(GL_QUADS, 4);
    EndSprites(program);
}

} // namespace QN
