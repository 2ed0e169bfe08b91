#pragma once
// The glyph engine of a font: a FreeType face at one pixel size, with the printable ASCII range
// (32..126) rasterised into one alpha texture of our own. Every call expects the font lock held
// (FontLock.h); the GL texture is made and deleted on the render thread with GL current.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QN {

class GlyphEngine {
public:
    struct Glyph {
        bool present = false; // the face has the character and it rasterised
        float advance = 0;    // pixels
        float left = 0;       // bitmap corner relative to the pen, pixels, y up
        float top = 0;
        float width = 0; // bitmap size, pixels
        float height = 0;
        float s0 = 0, t0 = 0, s1 = 0, t1 = 0; // in the texture; t0 is the bitmap's top row
    };
    static constexpr int kFirst = 32;
    static constexpr int kLast = 126;

    // None when the file is not a font FreeType can read.
    static std::unique_ptr<GlyphEngine> Open(const std::string& path);
    ~GlyphEngine();
    GlyphEngine(const GlyphEngine&) = delete;
    GlyphEngine& operator=(const GlyphEngine&) = delete;

    // Sizes the face (pixels at 72 dpi, 1..512) and rasterises the glyph range into memory;
    // a GL texture of an earlier size is dropped at the next UploadTexture.
    bool SetPixelSize(int pixels);
    // Render thread with GL current: makes (or remakes) the glyph texture.
    void UploadTexture();
    // Render thread with GL current: deletes the glyph texture.
    void DeleteTexture();

    // The glyph of a byte, or none outside the range or when the face lacks it.
    const Glyph* Find(unsigned char c) const;
    // Horizontal kerning between two bytes, pixels.
    float Kerning(unsigned char left, unsigned char right) const;
    // The advance of a whole string with kerning, pixels.
    float Advance(const char* text) const;
    // Loads one byte's outline: its advance and the top of its control box, pixels.
    bool Measure(unsigned char c, float& advance, float& top) const;

    float LineHeight() const { return m_lineHeight; }
    float Descender() const { return m_descender; } // negative below the baseline
    unsigned TextureName() const { return m_texture; }
    int AtlasWidth() const { return m_atlasWidth; }
    int AtlasHeight() const { return m_atlasHeight; }

private:
    explicit GlyphEngine(FT_Face face) : m_face(face) {}

    FT_Face m_face;
    Glyph m_glyphs[kLast - kFirst + 1];
    float m_lineHeight = 0;
    float m_descender = 0;
    int m_atlasWidth = 0;
    int m_atlasHeight = 0;
    std::vector<uint8_t> m_atlas; // alpha, rows top first; emptied once uploaded
    bool m_atlasChanged = false;
    unsigned m_texture = 0;
};

} // namespace QN
