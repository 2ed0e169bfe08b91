#pragma once
// What the knob, slider and arc renderers share: one record per control in creation order, one
// interleaved vertex array for them all, consecutive visible records drawn as one call, the GL
// state around the sprites, and an optional program (render thread, except where noted).
#include "QNgui/Effect.h"
#include "QNgui/GL.h"
#include "QNgui/ShaderProgram.h"
#include "QNgui/UIElement.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <vector>

namespace QN {

class Texture;

// The part of every record that the main thread writes.
struct SpriteRecord {
    std::atomic<bool> visible{false}; // main writes (SetVisible), render reads
    bool IsVisible() const { return visible.load(std::memory_order_relaxed); }
};

// A record of a round control: centre and radius in design units.
struct RoundRecord : SpriteRecord {
    float centreX = 0.0f;
    float centreY = 0.0f;
    float radius = 0.0f;
};

// The side of a texture in texels of its standard variant; 1 for a texture that is missing.
float TextureWidth(const Texture* texture);
float TextureHeight(const Texture* texture);
// Alpha test passing alpha > 0, source-alpha blending, opaque white.
void BeginSprites();
// Binds the texture to the current unit for 2D texturing, through the program (sampler
// location set to that unit 0) when use is set.
void UseSprites(const ShaderProgram& program, bool use, const Texture& texture, int location);
// Undoes BeginSprites and the texture, arrays and program of the draw.
void EndSprites(bool program);

template <typename Info>
class RecordRenderer : public Effect {
public:
    // Main thread, while the layout runs: a new record, its index (records are never removed).
    int Add() {
        m_records.emplace_back();
        return static_cast<int>(m_records.size()) - 1;
    }
    void SetVisible(int index, bool visible) {
        if (Valid(index))
            m_records[static_cast<size_t>(index)].visible.store(visible, std::memory_order_relaxed);
    }
    // Records of round controls: the place from the control's world bounds (FinalPosition).
    void SetPlace(int index, const UIElement& control) {
        if (!Valid(index))
            return;
        Bounds b;
        control.GetWorldBounds(b);
        Info& record = At(index);
        record.centreX = 0.5f * (b.minX + b.maxX);
        record.centreY = 0.5f * (b.minY + b.maxY);
        record.radius = b.maxX - record.centreX;
    }

    size_t RecordCount() const { return m_records.size(); }
    const Info& Record(int index) const { return m_records[static_cast<size_t>(index)]; }
    // Empty before the first GL set-up.
    const std::vector<float>& Vertices() const { return m_vertices; }
    int LastDrawCalls() const { return m_lastDrawCalls; }
    bool HasProgram() const { return m_program.Exists(); }

protected:
    bool Valid(int index) const { return index >= 0 && static_cast<size_t>(index) < m_records.size(); }
    Info& At(int index) { return m_records[static_cast<size_t>(index)]; }
    float* VerticesOf(int index, int floatsPerRecord) {
        return m_vertices.data() + static_cast<size_t>(index) * static_cast<size_t>(floatsPerRecord);
    }
    // Draws the runs of consecutive visible records as mode; answers the number of calls.
    int DrawRuns(GLenum mode, int verticesPerRecord) const {
        int calls = 0, runStart = -1, index = 0;
        auto flush = [&](int end) {
            if (runStart < 0)
                return;
            glDrawArrays(mode, runStart * verticesPerRecord, (end - runStart) * verticesPerRecord);
            ++calls;
            runStart = -1;
        };
        for (const Info& record : m_records) {
            if (record.IsVisible()) {
                if (runStart < 0)
                    runStart = index;
            } else {
                flush(index);
            }
            ++index;
        }
        flush(index);
        return calls;
    }

    std::deque<Info> m_records; // grown by main before drawing starts
    std::vector<float> m_vertices;
    ShaderProgram m_program;
    int m_lastDrawCalls = 0;
};

} // namespace QN
