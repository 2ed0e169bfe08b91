#pragma once
// Draws every TexturedSlider's thumb of one skin from one texture, lit through a normal map by
// the light that follows the pointer when eye candy is on: one record per slider, one
// interleaved vertex array, one draw call per run of visible thumbs (render thread, except
// where noted).
#include "QNgui/Effect.h"
#include "QNgui/Geometry.h"
#include "QNgui/ShaderProgram.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace QN {

class Manager;
class Texture;

// One thumb: its centre in design units, its half extents (design units and texels) and its
// centre in the texture (texels).
struct SliderRenderInfo {
    float x = 1000000.0f; // until the first position arrives
    float y = 1000000.0f;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float textureX = 0.0f;
    float textureY = 0.0f;
    // Main writes (SetVisible), render reads.
    std::atomic<bool> visible{false};
    bool IsVisible() const { return visible.load(std::memory_order_relaxed); }
};

class TexturedSliderRenderer : public Effect {
public:
    static constexpr int kFloatsPerRecord = 32;

    // normalMap may be none: the thumbs are then lit without relief.
    TexturedSliderRenderer(Manager* manager, Texture* thumb, Texture* normalMap);

    // Main thread, while the layout runs: a new record, its index.
    int Add();
    void SetThumb(int index, float textureX, float textureY, float halfWidth, float halfHeight);
    // Nothing before the first GL set-up, nor when the position is unchanged.
    void SetPosition(int index, float x, float y);
    void SetVisible(int index, bool visible);

    void Render2d() override;
    void InitialiseRendering() override;
    void ShutdownRendering() override;

    size_t RecordCount() const { return m_records.size(); }
    const SliderRenderInfo& Record(int index) const { return m_records[static_cast<size_t>(index)]; }
    const std::vector<float>& Vertices() const { return m_vertices; }
    int LastDrawCalls() const { return m_lastDrawCalls; }
    bool HasProgram() const { return m_program.Exists(); }

private:
    bool Valid(int index) const { return index >= 0 && static_cast<size_t>(index) < m_records.size(); }
    void WritePositions(int index);

    Manager* m_manager;
    Texture* m_thumb;
    Texture* m_normalMap;
    std::deque<SliderRenderInfo> m_records; // grown by main before drawing starts
    std::vector<float> m_vertices;
    ShaderProgram m_program;
    int m_texLocation = -1;
    int m_normalMapLocation = -1;
    int m_lastDrawCalls = 0;
};

// A slider's groove in the labels texture: a dark translucent strip 2 units inside the box
// across the slider's axis (orientation: Slider::Orientation).
void CommonDrawLabel(const Bounds& bounds, int orientation);

} // namespace QN
