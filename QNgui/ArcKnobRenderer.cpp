#include "QNgui/ArcKnobRenderer.h"

#include "QNgui/GL.h"
#include "QNgui/Manager.h"
#include "QNgui/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QN {

namespace {

constexpr float kQuarter = 0.7853982f;       // pi / 4
constexpr float kHalf = 1.5707964f;          // pi / 2
constexpr float kThreeQuarters = 2.3561945f; // 3 pi / 4
constexpr float kFiveQuarters = 3.9269907f;  // 5 pi / 4
constexpr float kPi = 3.1415927f;
constexpr float kTravel = 4.712389f; // 270 degrees
// The rest arc's end stands 0.15 rad off the value's position, its start 0.15 rad before the
// start of travel.
constexpr float kRestEndOffset = 0.9353982f;
constexpr float kRestSlopeOffset = 0.63539815f;
constexpr float kRestStartX = -0.73741513f;

// The colour program: the vertex colour with red, green and blue doubled, times the texel.
const char* const kColourVertex = R"(#version 110
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = vec4(gl_Color.rgb * 2.0, gl_Color.a);
}
)";

const char* const kColourFragment = R"(#version 110
uniform sampler2D tex;
void main() {
    gl_FragColor = gl_Color * texture2D(tex, gl_TexCoord[0].st);
}
)";

struct Point {
    float x, y;
};

// One interleaved vertex: texture, colour (left as it is), position.
void Put(float* v, float s, float t, float x, float y) {
    v[0] = s;
    v[1] = t;
    v[3] = x;
    v[4] = y;
    v[5] = 0.0f;
}

uint8_t ColourByte(float component, float scale) {
    const float v = component * scale;
    return std::isfinite(v) ? static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)) : 0;
}

} // namespace

ArcKnobRenderer::ArcKnobRenderer(Manager* manager, Texture* texture, float valueX, float valueY, float side,
                                 float restX, float restY)
: m_manager(manager), m_texture(texture), m_valueX(valueX), m_valueY(valueY), m_side(side), m_restX(restX),
  m_restY(restY) {}

bool ArcKnobRenderer::ProgramInUse() const {
    return m_program.Exists() && Manager::ms_enableEyeCandy.load(std::memory_order_relaxed);
}

void ArcKnobRenderer::SetColour(int index, const Vec4& colour) {
    if (m_vertices.empty() || !Valid(index))
        return;
    Vec4& stored = At(index).colour;
    if (colour.r == stored.r && colour.g == stored.g && colour.b == stored.b && colour.a == stored.a)
        return;
    stored = colour;
    WriteColour(index);
}

void ArcKnobRenderer::WriteColour(int index) {
    const Vec4& colour = At(index).colour;
    // The program doubles the colour, so that a tint up to 2 fits in a byte.
    const float scale = ProgramInUse() ? 127.5f : 255.0f;
    const uint8_t bytes[4] = {ColourByte(colour.r, scale), ColourByte(colour.g, scale), ColourByte(colour.b, scale),
                              ColourByte(colour.a, 255.0f)};
    float* v = VerticesOf(index, kFloatsPerRecord);
    for (int k = 0; k < kVerticesPerRecord; ++k)
        std::memcpy(v + 6 * k + 2, bytes, 4);
}

void ArcKnobRenderer::VertexColour(int index, int vertex, uint8_t rgba[4]) const {
    std::memset(rgba, 0, 4);
    if (m_vertices.empty() || !Valid(index) || vertex < 0 || vertex >= kVerticesPerRecord)
        return;
    std::memcpy(rgba, m_vertices.data() + static_cast<size_t>(index) * kFloatsPerRecord + 6 * vertex + 2, 4);
}

void ArcKnobRenderer::SetAngle(int index, float theta) {
    if (m_vertices.empty() || !Valid(index))
        return;
    ArcKnobRenderInfo& record = At(index);
    if (theta == record.angle)
        return;
    record.angle = theta;
    const float cx = record.centreX, cy = record.centreY, r = record.radius;
    float* v = VerticesOf(index, kFloatsPerRecord);

    // Value arc: built from angle 0 up to theta in unit space, then turned so that its end at
    // theta stands at the start of travel (225 degrees) and it reaches clockwise to the value.
    const float phi = -kThreeQuarters - theta;
    const float cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const float t = r > 0.0f ? -18.0f * m_hv / r : 0.0f;
    Point p[7];
    p[0] = {0.0f, 0.0f};
    p[5] = {1.0f, t};
    p[6] = {0.0f, t};
    if (theta <= kQuarter) {
        p[1] = p[2] = p[3] = p[4] = {1.0f, std::tan(theta)};
    } else if (theta <= kThreeQuarters) {
        p[1] = p[2] = p[3] = {std::tan(kHalf - theta), 1.0f};
        p[4] = {1.0f, 1.0f};
    } else if (theta <= kFiveQuarters) {
        p[1] = p[2] = {-1.0f, std::tan(kPi - theta)};
        p[3] = {-1.0f, 1.0f};
        p[4] = {1.0f, 1.0f};
    } else {
        p[1] = {-std::tan(kTravel - theta), -1.0f};
        p[2] = {-1.0f, -1.0f};
        p[3] = {-1.0f, 1.0f};
        p[4] = {1.0f, 1.0f};
    }
    auto putValue = [&](float* at, const Point& q) {
        Put(at, m_uc + q.x * m_hu, m_vc - q.y * m_hv, cx + r * (q.x * cosPhi - q.y * sinPhi),
            cy + r * (q.y * cosPhi + q.x * sinPhi));
    };
    for (int k = 0; k < 5; ++k) {
        putValue(v + 6 * (3 * k), p[0]);
        putValue(v + 6 * (3 * k + 1), p[k + 2]);
        putValue(v + 6 * (3 * k + 2), p[k + 1]);
    }

    // Rest arc, not turned: from just before the start of travel anticlockwise to just short of
    // the value's position.
    const float e = kTravel - theta - kRestEndOffset;
    const float m = std::tan(kTravel - theta + kRestSlopeOffset);
    Point q[5];
    q[0] = {kRestStartX, -1.0f};
    if (e <= -kQuarter) {
        q[1] = q[2] = q[3] = q[4] = {m, -1.0f};
    } else if (e <= kQuarter) {
        q[1] = {1.0f, -1.0f};
        q[2] = q[3] = q[4] = {1.0f, std::tan(e)};
    } else if (e <= kThreeQuarters) {
        q[1] = {1.0f, -1.0f};
        q[2] = {1.0f, 1.0f};
        q[3] = q[4] = {-m, 1.0f};
    } else {
        q[1] = {1.0f, -1.0f};
        q[2] = {1.0f, 1.0f};
        q[3] = {-1.0f, 1.0f};
        q[4] = {-1.0f, -std::tan(e)};
    }
    auto putRest = [&](float* at, const Point& u) {
        Put(at, m_ur + u.x * m_hu, m_vr - u.y * m_hv, cx + r * u.x, cy + r * u.y);
    };
    for (int k = 0; k < 4; ++k) {
        float* at = v + 6 * (15 + 3 * k);
        Put(at, m_ur, m_vr, cx, cy);
        putRest(at + 6, q[k]);
        putRest(at + 12, q[k + 1]);
    }
}

void ArcKnobRenderer::InitialiseRendering() {
    const float w = TextureWidth(m_texture), h = TextureHeight(m_texture);
    const float g = 0.5f * m_side;
    m_uc = (m_valueX + g) / w;
    m_vc = (m_valueY + g) / h;
    m_hu = g / w;
    m_hv = g / h;
    m_ur = (m_restX + g) / w;
    m_vr = (m_restY + g) / h;
    if (m_program.Build(kColourVertex, kColourFragment))
        m_texLocation = m_program.Location("tex");
    m_programWasInUse = ProgramInUse();
    m_vertices.assign(m_records.size() * kFloatsPerRecord, 0.0f);
    // Values no Update gives, so that the next one rewrites angle and colour.
    for (size_t i = 0; i < m_records.size(); ++i) {
        SetAngle(static_cast<int>(i), -1000.0f);
        SetColour(static_cast<int>(i), Vec4{0.0f, 0.0f, 0.0f, 0.0f});
    }
}

void ArcKnobRenderer::ShutdownRendering() {
    m_program.Release();
    m_vertices.clear();
    m_vertices.shrink_to_fit();
}

void ArcKnobRenderer::Render2d() {
    m_lastDrawCalls = 0;
    if (m_vertices.empty() || m_texture == nullptr || m_texture->GetGLName() == 0)
        return;
    const bool program = ProgramInUse();
    if (program != m_programWasInUse) {
        // The byte scale follows the program: repack every record's colour.
        m_programWasInUse = program;
        for (size_t i = 0; i < m_records.size(); ++i) {
            const Vec4 colour = m_records[i].colour;
            m_records[i].colour = Vec4{-1.0f, 0.0f, 0.0f, 0.0f};
            SetColour(static_cast<int>(i), colour);
        }
    }
    BeginSprites();
    UseSprites(m_program, program, *m_texture, m_texLocation);
    glInterleavedArrays(GL_T2F_C4UB_V3F, 0, m_vertices.data());
    m_lastDrawCalls = DrawRuns(GL_TRIANGLES, kVerticesPerRecord);
    EndSprites(program);
}

} // namespace QN
