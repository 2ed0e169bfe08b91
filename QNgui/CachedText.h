#pragma once
// One string whose glyph quads are laid out again only when the string or its place changes.
// Render thread once drawing runs; the Manager flushes it at every GL tear-down.
#include "QNgui/Font.h"

#include <string>
#include <vector>

namespace QN {

class Manager;

class CachedText {
public:
    // Registers with the Manager (which flushes, never deletes, it).
    explicit CachedText(Manager* manager);
    CachedText(const CachedText&) = delete;
    CachedText& operator=(const CachedText&) = delete;

    // Lays the text out again when it or (x, y) changed; answers the x where it ends.
    float Update(Font* font, const std::string& text, float x, float y);
    void Draw(Font* font) const;
    // Forgets the text, so the next Update lays it out again (new glyph texture).
    void Flush();

    const std::string& GetText() const { return m_text; }
    size_t VertexCount() const { return m_vertices.size(); }
    // How often the quads were laid out; tests read it.
    unsigned LayoutCount() const { return m_layouts; }

private:
    std::string m_text;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_endX = 0.0f;
    bool m_valid = false;
    std::vector<FontVertex> m_vertices;
    unsigned m_layouts = 0;
};

} // namespace QN
