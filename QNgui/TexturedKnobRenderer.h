#pragma once
// Draws every BrimKnob of one skin as a sprite cut from one texture, turned with the knob's
// value: one record per knob, one interleaved vertex array, one draw call per run of visible
// knobs (render thread, except where noted).
#include "QNgui/Effect.h"
#include "QNgui/ShaderProgram.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace QN {

class Manager;
class Texture;

// One knob's sprite: place and size in design units, angle in radians.
struct BrimKnobRenderInfo {
    float centreX = 0.0f;
    float centreY = 0.0f;
    float radius = 0.0f;
    float angle = 1000000.0f; // until the first angle arrives
    // Main writes (SetVisible), render reads.
    std::atomic<bool> visible{false};
    bool IsVisible() const { return visible.load(std::memory_order_relaxed); }
};

class TexturedKnobRenderer : public Effect {
public:
    // Floats per record: four vertices of {s, t, nx, ny, nz, x, y, z}.
    static constexpr int kFloatsPerRecord = 32;

    // The sprite's corner and side in texels of the texture (owned by the Manager).
    TexturedKnobRenderer(Manager* manager, Texture* texture, float spriteX, float spriteY, float spriteSide);

    // Main thread, while the layout runs: a new record, its index.
    int Add();
    // Nothing before the first GL set-up, nor when the angle is unchanged.
    void SetAngle(int index, float angle);
    void SetPlace(int index, float centreX, float centreY, float radius);
    void SetVisible(int index, bool visible);

    void Render2d() override;
    void InitialiseRendering() override;
    void ShutdownRendering() override;

    size_t RecordCount() const { return m_records.size(); }
    const BrimKnobRenderInfo& Record(int index) const { return m_records[static_cast<size_t>(index)]; }
    // The vertex array (empty before the first GL set-up) and the draw calls of the last frame.
    const std::vector<float>& Vertices() const { return m_vertices; }
    int LastDrawCalls() const { return m_lastDrawCalls; }
    bool HasProgram() const { return m_program.Exists(); }

private:
    bool Valid(int index) const { return index >= 0 && static_cast<size_t>(index) < m_records.size(); }
    void WriteVertices(int index);

    Manager* m_manager;
    Texture* m_texture;
    float m_spriteX, m_spriteY, m_spriteSide;
    std::deque<BrimKnobRenderInfo> m_records; // grown by main before drawing starts
    float m_corners[4][4] = {};               // {dx, dy, s, t}
    std::vector<float> m_vertices;
    ShaderProgram m_program;
    int m_texLocation = -1;
    int m_lastDrawCalls = 0;
};

} // namespace QN
