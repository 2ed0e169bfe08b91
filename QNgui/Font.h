#pragma once
// A texture font of one point size, found by name in the font folders. Made on the main thread
// by the layout, preloaded and unloaded on the Manager's render thread. Measures are in design
// units: pixels of the scaled face times the inverse Retina scale.
#include "QNgui/GlyphEngine.h"

#include <memory>
#include <string>
#include <vector>

namespace QN {

// One glyph corner: texture s, t, then position x, y, z (interleaved T2F_V3F); four per glyph.
struct FontVertex {
    float s, t;
    float x, y, z;
};

class Font {
public:
    struct FontSpec {
        std::string name; // a path, or a file name looked up in the font folders
        int size;         // points
    };

    // Takes the font lock. When FreeType cannot read the file, the alert "Unable to load font"
    // is shown and the font has no glyph engine.
    Font(const std::string& path, int size);
    // Takes the font lock. The glyph texture must already be unloaded (render thread).
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The first candidate that loads, or none.
    static Font* Create(const std::vector<FontSpec>& specs);

    // Render thread, GL current: sizes the face for the scale and rasterises ASCII in advance.
    void Preload(int scale);
    // Render thread, GL current: drops the glyph engine and its texture.
    void Unload();

    float GetStringWidth(const char* text) const;
    // Width (advances) and height (tallest ascent above the baseline) of a string.
    void StringSize(const char* text, float& width, float& height) const;
    // Lays out glyph quads from (x, y), room for four vertices per byte; answers the count.
    int DrawIntoBuffer(FontVertex* vertices, const char* text, float x, float y, float* endX = nullptr) const;
    // Draws quads in the current colour with the glyph texture.
    void DrawFromBuffer(const FontVertex* vertices, int count) const;

    bool HasEngine() const { return m_engine != nullptr; }
    // Of the scaled face, pixels (0 without engine); callers scale by GetInverseScale.
    float LineHeight() const;
    float Descender() const;
    int GetSize() const { return m_size; }
    int GetScale() const { return m_scale; }
    float GetInverseScale() const { return m_inverseScale; }
    const std::string& GetPath() const { return m_path; }
    unsigned TextureName() const;

private:
    // Caller holds the font lock.
    void OpenEngine(bool alertOnFailure);

    std::unique_ptr<GlyphEngine> m_engine; // main thread until drawing starts, then render
    int m_size;
    int m_scale = 1;
    float m_inverseScale = 1.0f;
    std::string m_path;
};

} // namespace QN
