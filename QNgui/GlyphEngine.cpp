/*
 * Rasterises a face's characters from kFirst to kLast into one alpha atlas and answers glyph
 * metrics in pixels. Open makes the engine, SetPixelSize renders and packs the glyphs in memory
 * without GL, and UploadTexture turns the atlas into a texture when it has changed. Find serves
 * the packed glyphs, while Kerning and Measure ask the face itself. No method here takes the font
 * lock, so the caller must hold it.
 */
#include "QNgui/GlyphEngine.h"

#include "QNgui/FontLock.h"
#include "QNgui/GL.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>

namespace QN {

namespace {

constexpr int kAtlasWidth = 512;
constexpr int kMaxAtlasHeight = 4096;
// One empty texel between glyphs keeps linear filtering from picking up a neighbour.
constexpr int kPadding = 1;

int NextPowerOfTwo(int v) {
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

} // namespace

std::unique_ptr<GlyphEngine> GlyphEngine::Open(const std::string& path) {
    FT_Library library = FontLibrary();
    FT_Face face = nullptr;
    if (library == nullptr || path.empty() || FT_New_Face(library, path.c_str(), 0, &face) != 0)
        return nullptr;
    // A face without a Unicode map may keep the map FreeType chose; one with no map at all is
    // closed here, as no engine owns it yet.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->charmap == nullptr) {
        FT_Done_Face(face);
        return nullptr;
    }
    return std::unique_ptr<GlyphEngine>(new GlyphEngine(face));
}

GlyphEngine::~GlyphEngine() {
    // Makes no GL call when no texture exists, so an engine that was never uploaded can go without
    // a context.
    DeleteTexture();
    FT_Done_Face(m_face);
}

bool GlyphEngine::SetPixelSize(int pixels) {
    pixels = std::clamp(pixels, 1, 512);
    // The size is in 64ths of a point, and at 72 dpi a point is a pixel: 24 pixels become 1536.
    if (FT_Set_Char_Size(m_face, 0, static_cast<FT_F26Dot6>(pixels) * 64, 72, 72) != 0)
        return false;
    m_lineHeight = static_cast<float>(m_face->size->metrics.height) / 64.0f;
    m_descender = static_cast<float>(m_face->size->metrics.descender) / 64.0f;

    // Shelf packing: glyphs left to right in rows as tall as the row's tallest glyph.
    struct Bitmap {
        int width, height;
        std::vector<uint8_t> alpha;
    };
    std::vector<Bitmap> bitmaps(kLast - kFirst + 1);
    int x = kPadding, y = kPadding, rowHeight = 0;
    for (int c = kFirst; c <= kLast; ++c) {
        Glyph& glyph = m_glyphs[c - kFirst];
        // Clears the glyph of the former size, so a character skipped below is absent.
        glyph = Glyph{};
        if (FT_Get_Char_Index(m_face, static_cast<FT_ULong>(c)) == 0 && c != ' ')
            continue;
        if (FT_Load_Char(m_face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot slot = m_face->glyph;
        const FT_Bitmap& source = slot->bitmap;
        // An empty bitmap, such as a space's, passes: the glyph still has an advance.
        if (source.pixel_mode != FT_PIXEL_MODE_GRAY && source.width != 0)
            continue;
        const int w = static_cast<int>(source.width), h = static_cast<int>(source.rows);
        if (w > kAtlasWidth - 2 * kPadding)
            continue;
        // With x 490 and w 25 the sum is 516, beyond 512, so the glyph starts a new row.
        if (x + w + kPadding > kAtlasWidth) {
            x = kPadding;
            y += rowHeight + kPadding;
            rowHeight = 0;
        }
        if (y + h + kPadding > kMaxAtlasHeight)
            continue;
        Bitmap& bitmap = bitmaps[c - kFirst];
        bitmap.width = w;
        bitmap.height = h;
        bitmap.alpha.resize(static_cast<size_t>(w) * h);
        // Copied because the next load overwrites the slot, and row by row because the pitch can
        // exceed the width.
        for (int row = 0; row < h; ++row)
            std::memcpy(bitmap.alpha.data() + static_cast<size_t>(row) * w, source.buffer + row * source.pitch,
                        static_cast<size_t>(w));
        glyph.present = true;
        glyph.advance = static_cast<float>(slot->advance.x) / 64.0f;
        glyph.left = static_cast<float>(slot->bitmap_left);
        glyph.top = static_cast<float>(slot->bitmap_top);
        glyph.width = static_cast<float>(w);
        glyph.height = static_cast<float>(h);
        glyph.s0 = static_cast<float>(x); // texel positions until the atlas height is known
        glyph.t0 = static_cast<float>(y);
        x += w + kPadding;
        rowHeight = std::max(rowHeight, h);
    }
    m_atlasWidth = kAtlasWidth;
    // A last row at y 60 with height 30 needs 91 texels, so the atlas gets 128.
    m_atlasHeight = NextPowerOfTwo(y + rowHeight + kPadding);
    m_atlas.assign(static_cast<size_t>(m_atlasWidth) * m_atlasHeight, 0);
    for (int c = kFirst; c <= kLast; ++c) {
        Glyph& glyph = m_glyphs[c - kFirst];
        if (!glyph.present)
            continue;
        const Bitmap& bitmap = bitmaps[c - kFirst];
        const int gx = static_cast<int>(glyph.s0), gy = static_cast<int>(glyph.t0);
        for (int row = 0; row < bitmap.height; ++row)
            std::memcpy(m_atlas.data() + static_cast<size_t>(gy + row) * m_atlasWidth + gx,
                        bitmap.alpha.data() + static_cast<size_t>(row) * bitmap.width,
                        static_cast<size_t>(bitmap.width));
        // gx and gy were read before this overwrites them; texel 64 of 512 becomes 0.125.
        glyph.s0 = static_cast<float>(gx) / m_atlasWidth;
        glyph.t0 = static_cast<float>(gy) / m_atlasHeight;
        glyph.s1 = static_cast<float>(gx + bitmap.width) / m_atlasWidth;
        glyph.t1 = static_cast<float>(gy + bitmap.height) / m_atlasHeight;
    }
    m_atlasChanged = true;
    return true;
}

void GlyphEngine::UploadTexture() {
    if (!m_atlasChanged)
        return;
    if (m_texture == 0)
        glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Only coverage is stored; the colour comes from the current GL colour.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, m_atlasWidth, m_atlasHeight, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 m_atlas.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
    m_atlasChanged = false;
}

void GlyphEngine::DeleteTexture() {
    if (m_texture != 0)
        glDeleteTextures(1, &m_texture);
    m_texture = 0;
    // The atlas stays in memory, so the next UploadTexture makes the texture again.
    m_atlasChanged = !m_atlas.empty();
}

const GlyphEngine::Glyph* GlyphEngine::Find(unsigned char c) const {
    if (c < kFirst || c > kLast || !m_glyphs[c - kFirst].present)
        return nullptr;
    return &m_glyphs[c - kFirst];
}

float GlyphEngine::Kerning(unsigned char left, unsigned char right) const {
    // right is 0 at the end of a string, where no pair exists.
    if (!FT_HAS_KERNING(m_face) || right == 0)
        return 0.0f;
    FT_Vector delta{};
    if (FT_Get_Kerning(m_face, FT_Get_Char_Index(m_face, left), FT_Get_Char_Index(m_face, right), FT_KERNING_DEFAULT,
                       &delta) != 0)
        return 0.0f;
    return static_cast<float>(delta.x) / 64.0f;
}

float GlyphEngine::Advance(const char* text) const {
    float advance = 0.0f;
    // The same sum moves the pen in Font::DrawIntoBuffer, so measured and drawn widths agree;
    // absent characters add nothing.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        if (const Glyph* glyph = Find(*p))
            advance += glyph->advance + Kerning(p[0], p[1]);
    return advance;
}

bool GlyphEngine::Measure(unsigned char c, float& advance, float& top) const {
    // Loads the outline without rendering it, so characters outside the atlas can be measured too.
    if (FT_Load_Char(m_face, c, FT_LOAD_DEFAULT) != 0)
        return false;
    FT_BBox box{};
    // The control box encloses the curve's control points and can reach slightly above the visible
    // shape.
    FT_Outline_Get_CBox(&m_face->glyph->outline, &box);
    advance = static_cast<float>(m_face->glyph->advance.x) / 64.0f;
    top = static_cast<float>(box.yMax) / 64.0f;
    return true;
}

} // namespace QN
