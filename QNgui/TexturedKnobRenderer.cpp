#include "QNgui/TexturedKnobRenderer.h"

#include "QNgui/GL.h"
#include "QNgui/Manager.h"
#include "QNgui/RecordRuns.h"
#include "QNgui/Texture.h"

#include <algorithm>
#include <cmath>

namespace QN {

TexturedKnobRenderer::TexturedKnobRenderer(Manager* manager, Texture* texture, float spriteX, float spriteY,
                                           float spriteSide)
: m_manager(manager), m_texture(texture), m_spriteX(spriteX), m_spriteY(spriteY), m_spriteSide(spriteSide) {}

int TexturedKnobRenderer::Add() {
    m_records.emplace_back();
    return static_cast<int>(m_records.size()) - 1;
}

void TexturedKnobRenderer::SetPlace(int index, float centreX, float centreY, float radius) {
    if (!Valid(index))
        return;
    BrimKnobRenderInfo& record = m_records[static_cast<size_t>(index)];
    record.centreX = centreX;
    record.centreY = centreY;
    record.radius = radius;
}

void TexturedKnobRenderer::SetVisible(int index, bool visible) {
    if (Valid(index))
        m_records[static_cast<size_t>(index)].visible.store(visible, std::memory_order_relaxed);
}

void TexturedKnobRenderer::SetAngle(int index, float angle) {
    if (m_vertices.empty() || !Valid(index))
        return;
    BrimKnobRenderInfo& record = m_records[static_cast<size_t>(index)];
    if (angle == record.angle)
        return;
    record.angle = angle;
    WriteVertices(index);
}

void TexturedKnobRenderer::WriteVertices(int index) {
    const BrimKnobRenderInfo& record = m_records[static_cast<size_t>(index)];
    const float c = std::cos(record.angle), s = std::sin(record.angle), r = record.radius;
    float* v = m_vertices.data() + static_cast<size_t>(index) * kFloatsPerRecord;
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
    // Texture size in texels of the standard variant; 1 stands in for a missing texture.
    const float w = static_cast<float>(std::max(m_texture != nullptr ? m_texture->GetWidth() : 0, 1));
    const float h = static_cast<float>(std::max(m_texture != nullptr ? m_texture->GetHeight() : 0, 1));
    const float offsets[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int k = 0; k < 4; ++k) {
        const float dx = offsets[k][0], dy = offsets[k][1];
        m_corners[k][0] = dx;
        m_corners[k][1] = dy;
        m_corners[k][2] = (m_spriteX + (1.0f + dx) * 0.5f * m_spriteSide) / w;
        m_corners[k][3] = (m_spriteY + (1.0f - dy) * 0.5f * m_spriteSide) / h;
    }
    if (m_program.BuildPassThrough())
        m_texLocation = m_program.Location("tex");
    m_vertices.assign(m_records.size() * kFloatsPerRecord, 0.0f);
    for (size_t i = 0; i < m_records.size(); ++i) {
        const BrimKnobRenderInfo& record = m_records[i];
        float* v = m_vertices.data() + i * kFloatsPerRecord;
        for (int k = 0; k < 4; ++k, v += 8) {
            v[0] = m_corners[k][2];
            v[1] = m_corners[k][3];
            v[5] = record.centreX + m_corners[k][0] * record.radius;
            v[6] = record.centreY + m_corners[k][1] * record.radius;
        }
        WriteVertices(static_cast<int>(i));
    }
}

void TexturedKnobRenderer::ShutdownRendering() { m_program.Release(); }

void TexturedKnobRenderer::Render2d() {
    m_lastDrawCalls = 0;
    // Nothing to draw with before the GL set-up, or without a loaded texture.
    if (m_vertices.empty() || m_texture == nullptr || m_texture->GetGLName() == 0)
        return;
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    const bool program = m_program.Exists() && Manager::ms_enableEyeCandy.load(std::memory_order_relaxed);
    if (program)
        m_program.Use();
    m_texture->Bind();
    glEnable(GL_TEXTURE_2D);
    if (program)
        glUniform1i(m_texLocation, 0);
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, m_vertices.data());
    m_lastDrawCalls = DrawVisibleRuns(m_records, GL_QUADS, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (program)
        ShaderProgram::Stop();
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
}

} // namespace QN
