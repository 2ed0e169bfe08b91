/*
 * Opens a face, measures strings and turns them into textured quads. Create picks a file; Preload
 * then sizes the face for the display scale and uploads the glyph texture, which drawing needs;
 * DrawIntoBuffer makes the vertices that DrawFromBuffer sends to GL. Vertices hold texture
 * positions of the present atlas, so a Preload at another scale calls for a new layout. Unload
 * drops the engine but keeps path and size, from which Preload can open it again.
 */
#include "QNgui/Font.h"

#include "QNgui/FontLock.h"
#include "QNgui/GL.h"
#include "platform/Alerts.h"
#include "platform/FontFiles.h"
#include "platform/SupportFolders.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace QN {

namespace {

bool IsReadable(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

} // namespace

Font::Font(const std::string& path, int size) : m_size(std::clamp(size, 1, 512)), m_path(path) {
    CriticalSectionGuard guard(FontLock());
    OpenEngine(true);
}

Font::~Font() {
    CriticalSectionGuard guard(FontLock());
    // Members are destroyed after the guard has released the lock, so the engine must go here,
    // while it is held.
    m_engine.reset();
}

void Font::OpenEngine(bool alertOnFailure) {
    m_engine = GlyphEngine::Open(m_path);
    if (m_engine != nullptr && !m_engine->SetPixelSize(m_size * m_scale))
        m_engine.reset();
    if (m_engine == nullptr && alertOnFailure)
        StandardAlert("Error", "Unable to load font");
}

Font* Font::Create(const std::vector<FontSpec>& specs) {
    for (const FontSpec& spec : specs) {
        if (spec.name.empty())
            continue;
        std::string path = spec.name;
        // The name is tried as a path before the folders are searched. A name found nowhere is
        // passed over silently; a file that fails to load shows the alert before the next
        // candidate is tried. The caller owns the result.
        if (!IsReadable(path))
            path = FindFileInFolders(GetFontFolders(), spec.name);
        if (path.empty())
            continue;
        Font* font = new Font(path, spec.size);
        if (font->HasEngine())
            return font;
        delete font;
    }
    return nullptr;
}

void Font::Preload(int scale) {
    CriticalSectionGuard guard(FontLock());
    if (m_engine == nullptr)
        OpenEngine(false);
    if (m_engine == nullptr)
        return;
    // For size 12 at scale 2 the face has 24 pixels, and an advance of 14 pixels measures 7 design
    // units.
    m_scale = std::clamp(scale, 1, 4);
    m_inverseScale = 1.0f / static_cast<float>(m_scale);
    if (!m_engine->SetPixelSize(m_size * m_scale))
        return;
    m_engine->UploadTexture();
}

void Font::Unload() {
    CriticalSectionGuard guard(FontLock());
    m_engine.reset();
}

float Font::GetStringWidth(const char* text) const {
    CriticalSectionGuard guard(FontLock());
    if (m_engine == nullptr || text == nullptr)
        return 0.0f;
    return m_engine->Advance(text) * m_inverseScale;
}

void Font::StringSize(const char* text, float& width, float& height) const {
    width = 0.0f;
    height = 0.0f;
    CriticalSectionGuard guard(FontLock());
    if (m_engine == nullptr || text == nullptr)
        return;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        float advance = 0.0f, top = 0.0f;
        // Each byte is measured as a character code of its own, without kerning, so the width can
        // differ from GetStringWidth.
        if (!m_engine->Measure(*p, advance, top))
            continue;
        width += advance;
        height = std::max(height, top);
    }
    width *= m_inverseScale;
    height *= m_inverseScale;
}

int Font::DrawIntoBuffer(FontVertex* vertices, const char* text, float x, float y, float* endX) const {
    CriticalSectionGuard guard(FontLock());
    float penX = x;
    int count = 0;
    if (m_engine != nullptr && text != nullptr && vertices != nullptr) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
            const GlyphEngine::Glyph* glyph = m_engine->Find(*p);
            if (glyph == nullptr)
                continue;
            const float kerning = m_engine->Kerning(p[0], p[1]);
            float cx = penX + glyph->left * m_inverseScale;
            float cy = y + glyph->top * m_inverseScale;
            // At scale 1 the quad moves to whole units to keep texels on pixels; penX stays
            // fractional, so rounding does not add up along the string.
            if (m_scale == 1) {
                cx = std::floor(cx);
                cy = std::floor(cy);
            }
            const float w = glyph->width * m_inverseScale, h = glyph->height * m_inverseScale;
            // Top left, bottom left, bottom right, top right; cy is the glyph's top edge and t0
            // its top row.
            vertices[count++] = {glyph->s0, glyph->t0, cx, cy, 0.0f};
            vertices[count++] = {glyph->s0, glyph->t1, cx, cy - h, 0.0f};
            vertices[count++] = {glyph->s1, glyph->t1, cx + w, cy - h, 0.0f};
            vertices[count++] = {glyph->s1, glyph->t0, cx + w, cy, 0.0f};
            penX += (glyph->advance + kerning) * m_inverseScale;
        }
    }
    if (endX != nullptr)
        *endX = penX;
    return count;
}

void Font::DrawFromBuffer(const FontVertex* vertices, int count) const {
    glBindTexture(GL_TEXTURE_2D, TextureName());
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // This enables the vertex and texture coordinate arrays, which is why both are disabled after
    // the draw.
    glInterleavedArrays(GL_T2F_V3F, 0, vertices);
    glDrawArrays(GL_QUADS, 0, count);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

float Font::LineHeight() const { return m_engine != nullptr ? m_engine->LineHeight() : 0.0f; }

float Font::Descender() const { return m_engine != nullptr ? m_engine->Descender() : 0.0f; }

unsigned Font::TextureName() const { return m_engine != nullptr ? m_engine->TextureName() : 0; }

} // namespace QN
