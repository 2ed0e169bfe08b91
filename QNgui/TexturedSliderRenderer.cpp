/*
 * Draws slider thumbs as textured quads from one client-side array, through a lighting shader when
 * that could be built and eye candy is on. SetThumb must come before InitialiseRendering, which
 * turns the records' extents into texture coordinates; SetPosition then rewrites just the corners
 * of a thumb that moved. The records outlive the array's contents, so a new GL set-up rebuilds the
 * thumbs at their last positions.
 */
#include "QNgui/TexturedSliderRenderer.h"

#include "QNgui/DrawQuad.h"
#include "QNgui/GL.h"
#include "QNgui/Geometry.h"
#include "QNgui/Manager.h"
#include "QNgui/Slider.h"
#include "QNgui/Texture.h"

namespace QN {

namespace {

// Corners k = 0..3 of a thumb.
const float kCorners[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};

// Lit by GL light 1 (the pointer's light) through the normal map; the vertex normal turns the
// map's normals with the thumb.
const char* const kLightingVertex = R"(#version 110
varying vec2 uv;
varying vec4 lightDir;
varying vec3 hv;
varying mat3 normMat;
void main() {
    gl_Position = ftransform();
    uv = gl_MultiTexCoord0.st;
    vec3 n = gl_Normal;
    normMat = mat3(vec3(n.x, n.y, 0.0), vec3(-n.y, n.x, 0.0), vec3(0.0, 0.0, 1.0));
    vec3 lightVec = gl_LightSource[1].position.xyz - gl_Vertex.xyz;
    lightDir = vec4(normalize(lightVec), length(lightVec));
    hv = normalize(lightDir.xyz + vec3(0.0, 0.0, 1.0));
}
)";

// The light fades with distance: for a normal facing it, d is 1.4 at distance 0 and 300 / 600 +
// 0.4 = 0.9 at distance 300. The 0.4 keeps a thumb visible where it faces away from the light. A
// map value of 0.5 decodes to a normal component of 0.
const char* const kLightingFragment = R"(#version 110
uniform sampler2D tex;
uniform sampler2D normalMap;
varying vec2 uv;
varying vec4 lightDir;
varying vec3 hv;
varying mat3 normMat;
void main() {
    vec4 diffuse = texture2D(tex, uv);
    vec3 n = normMat * (2.0 * texture2D(normalMap, uv).xyz - 1.0);
    float ndl = max(0.0, dot(n, lightDir.xyz));
    float d = 300.0 * ndl / (300.0 + lightDir.w) + 0.4;
    float sp = 0.5 * pow(max(0.0, dot(n, hv)), 10.0);
    gl_FragColor = vec4(diffuse.rgb * d + vec3(0.6, 0.6, 0.8) * sp, diffuse.a);
}
)";

} // namespace

TexturedSliderRenderer::TexturedSliderRenderer(Manager* manager, Texture* thumb, Texture* normalMap)
: m_manager(manager), m_thumb(thumb), m_normalMap(normalMap) {}

void TexturedSliderRenderer::SetThumb(int index, float textureX, float textureY, float halfWidth, float halfHeight) {
    if (!Valid(index))
        return;
    SliderRenderInfo& record = At(index);
    record.textureX = textureX;
    record.textureY = textureY;
    record.halfWidth = halfWidth;
    record.halfHeight = halfHeight;
}

// While the array is empty the position is dropped, not stored, so the caller has to send it
// again; TexturedSlider does so in each Update.
void TexturedSliderRenderer::SetPosition(int index, float x, float y) {
    if (m_vertices.empty() || !Valid(index))
        return;
    SliderRenderInfo& record = At(index);
    if (x == record.x && y == record.y)
        return;
    record.x = x;
    record.y = y;
    WritePositions(index);
}

// Writes x, y and z and leaves the texture coordinates and normals in place. A centre at 48 with a
// half width of 24 gives edges at 24 and 72.
void TexturedSliderRenderer::WritePositions(int index) {
    const SliderRenderInfo& record = At(index);
    float* v = VerticesOf(index, kFloatsPerRecord);
    for (int k = 0; k < 4; ++k, v += 8) {
        v[5] = record.x + kCorners[k][0] * record.halfWidth;
        v[6] = record.y + kCorners[k][1] * record.halfHeight;
        v[7] = 0.0f;
    }
}

void TexturedSliderRenderer::InitialiseRendering() {
    // The program is built only where glActiveTexture exists, which is what lets Render2d call it
    // whenever it draws with the program.
    if (glActiveTexture != nullptr && m_program.Build(kLightingVertex, kLightingFragment)) {
        m_texLocation = m_program.Location("tex");
        m_normalMapLocation = m_program.Location("normalMap");
    }
    if (m_records.empty()) {
        m_vertices.clear();
        return;
    }
    const float w = TextureWidth(m_thumb), h = TextureHeight(m_thumb);
    m_vertices.assign(m_records.size() * kFloatsPerRecord, 0.0f);
    for (int i = 0; i < static_cast<int>(m_records.size()); ++i) {
        const SliderRenderInfo& record = At(i);
        float* v = VerticesOf(i, kFloatsPerRecord);
        for (int k = 0; k < 4; ++k, v += 8) {
            const float dx = kCorners[k][0], dy = kCorners[k][1];
            // A thumb centred at (32, 32) with half extents 24 x 8 in a 64 x 64 texture spans s
            // from 0.125 to 0.875 and t from 0.375 to 0.625.
            v[0] = (record.textureX + dx * record.halfWidth) / w;
            v[1] = (record.textureY + dy * record.halfHeight) / h;
            v[2] = dx;
            v[3] = -dy;
            v[4] = 0.0f;
        }
        WritePositions(i);
    }
}

void TexturedSliderRenderer::Render2d() {
    m_lastDrawCalls = 0;
    if (m_vertices.empty() || m_thumb == nullptr || m_thumb->GetGLName() == 0)
        return;
    BeginSprites();
    const bool program = m_program.Exists() && Manager::ms_enableEyeCandy.load(std::memory_order_relaxed);
    const bool normalMap = program && m_normalMap != nullptr && m_normalMap->GetGLName() != 0;
    // Unit 0 is selected first so that the thumb's texture is bound there, leaving unit 1 to the
    // normal map.
    if (program)
        glActiveTexture(GL_TEXTURE0);
    UseSprites(m_program, program, *m_thumb, m_texLocation);
    if (normalMap) {
        glActiveTexture(GL_TEXTURE1);
        m_normalMap->Bind();
        glEnable(GL_TEXTURE_2D);
        glUniform1i(m_normalMapLocation, 1);
    }
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, m_vertices.data());
    m_lastDrawCalls = DrawRuns(GL_QUADS, 4);
    // Unit 1 is still active here, so it is cleared before unit 0 is selected again for
    // EndSprites.
    if (normalMap) {
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    EndSprites(program);
}

// An orientation other than kVertical counts as horizontal. A vertical slider's box 20 units wide
// gets a groove 16 wide over its full height. Blending is left off afterwards.
void CommonDrawLabel(const Bounds& bounds, int orientation) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.1f, 0.4f);
    if (orientation == Slider::kVertical)
        DrawQuad(bounds.minX + 2.0f, bounds.minY, bounds.maxX - 2.0f, bounds.maxY);
    else
        DrawQuad(bounds.minX, bounds.minY + 2.0f, bounds.maxX, bounds.maxY - 2.0f);
    glDisable(GL_BLEND);
}

} // namespace QN
