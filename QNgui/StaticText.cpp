/*
 * Lays many strings out as quads in one client-side vertex array and draws the visible ones with
 * the font's texture. Modify and SetVisible put edits in a mutex-guarded queue, which ApplyPending
 * moves into the entries on the render thread. Edits of text or place mark the layout dirty, and
 * Render2d then rebuilds the whole array before drawing.
 */
#include "QNgui/StaticText.h"

#include "QNgui/GL.h"
#include "QNgui/Manager.h"

namespace QN {

StaticText::StaticText(Manager* manager, bool labelFont) : m_manager(manager), m_labelFont(labelFont) {}

Font* StaticText::ChosenFont() const { return m_labelFont ? m_manager->GetLabelFont() : m_manager->GetMainFont(); }

int StaticText::Add(const std::string& text, float x, float y, const Vec4* colour) {
    ApplyPending();
    // Four vertices, one quad, are reserved per byte of text.
    m_entries.push_back({text, colour, x, y, 0, static_cast<int>(text.size() * 4), true});
    m_dirty = true;
    return static_cast<int>(m_entries.size()) - 1;
}

void StaticText::Queue(Edit edit) {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pending.push_back(std::move(edit));
    // Set while the lock is held, after the push, so a raised flag has its edit already in the
    // queue.
    m_hasPending.store(true, std::memory_order_release);
}

void StaticText::Modify(int index, const std::string& text) { Queue({Edit::kText, index, text, 0.0f, 0.0f, false}); }

void StaticText::Modify(int index, float x, float y) { Queue({Edit::kPlace, index, {}, x, y, false}); }

void StaticText::SetVisible(int index, bool visible) { Queue({Edit::kVisible, index, {}, 0.0f, 0.0f, visible}); }

void StaticText::ApplyPending() {
    // The flag is cleared before the queue is taken. An edit queued in between is either swapped
    // out now or raises the flag again for the next call; clearing it afterwards could strand that
    // edit.
    if (!m_hasPending.exchange(false, std::memory_order_acq_rel))
        return;
    std::vector<Edit> edits;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        // Swapping keeps the lock short, so queuing threads do not wait while entries are changed.
        edits.swap(m_pending);
    }
    for (Edit& edit : edits) {
        if (edit.index < 0 || static_cast<size_t>(edit.index) >= m_entries.size())
            continue;
        Entry& entry = m_entries[static_cast<size_t>(edit.index)];
        switch (edit.kind) {
        case Edit::kText:
            entry.text = std::move(edit.text);
            entry.vertexCount = static_cast<int>(entry.text.size() * 4);
            m_dirty = true;
            break;
        case Edit::kPlace:
            entry.x = edit.x;
            entry.y = edit.y;
            m_dirty = true;
            break;
        // Visibility is tested at draw time, so the vertices stay valid and no new layout is
        // needed.
        case Edit::kVisible: entry.visible = edit.visible; break;
        }
    }
}

std::string StaticText::GetText(int index) {
    ApplyPending();
    return index >= 0 && static_cast<size_t>(index) < m_entries.size() ? m_entries[static_cast<size_t>(index)].text
                                                                       : std::string();
}

bool StaticText::IsVisible(int index) {
    ApplyPending();
    return index >= 0 && static_cast<size_t>(index) < m_entries.size() && m_entries[static_cast<size_t>(index)].visible;
}

void StaticText::InitialiseRendering() {
    ApplyPending();
    m_dirty = false;
    Font* font = ChosenFont();
    if (font == nullptr)
        return;
    int total = 0;
    for (Entry& entry : m_entries) {
        // Entries lie back to back: texts of 3 and 2 bytes take 12 and 8 vertices, starting at 0
        // and 12.
        entry.firstVertex = total;
        total += entry.vertexCount;
    }
    m_vertices.assign(static_cast<size_t>(total), FontVertex{});
    for (const Entry& entry : m_entries)
        if (entry.vertexCount > 0)
            font->DrawIntoBuffer(m_vertices.data() + entry.firstVertex, entry.text.c_str(), entry.x, entry.y);
}

void StaticText::Render2d() {
    ApplyPending();
    Font* font = ChosenFont();
    if (m_entries.empty() || font == nullptr)
        return;
    if (m_dirty)
        InitialiseRendering();
    glBindTexture(GL_TEXTURE_2D, font->TextureName());
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // GL reads straight from m_vertices during the draws below, so the vector must not change
    // until they are done. The format requires FontVertex to be two texture floats followed by
    // three position floats, tightly packed.
    glInterleavedArrays(GL_T2F_V3F, 0, m_vertices.data());
    for (const Entry& entry : m_entries) {
        if (!entry.visible || entry.vertexCount == 0)
            continue;
        // The colour is read through the pointer, so a change shows without an edit, and the
        // pointed-to value must outlive the entry. Null means opaque white.
        const Vec4 colour = entry.colour != nullptr ? *entry.colour : Vec4{1.0f, 1.0f, 1.0f, 1.0f};
        glColor4f(colour.r, colour.g, colour.b, colour.a);
        glDrawArrays(GL_QUADS, entry.firstVertex, entry.vertexCount);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void StaticText::ShutdownRendering() {
    // Emptying the queue before the entries go keeps old edits from reaching new entries that
    // reuse the same indices.
    ApplyPending();
    m_entries.clear();
    m_vertices.clear();
    m_dirty = true;
}

} // namespace QN
