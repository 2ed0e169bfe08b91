#pragma once
// A text batch: many positioned strings laid out into one vertex buffer, drawn one call each.
// Entries are added on the main thread before drawing starts and by FinalPosition on the render
// thread; edits from other threads (property listeners, visibility changes) are queued and
// applied by the render thread before it draws.
#include "QNgui/Effect.h"
#include "QNgui/Font.h"
#include "QNgui/Geometry.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace QN {

class Manager;

class StaticText : public Effect {
public:
    // labelFont: false draws with the Manager's main font, true with its label font.
    StaticText(Manager* manager, bool labelFont);

    // colour is owned by the caller and read at every draw. Answers the entry's index.
    int Add(const std::string& text, float x, float y, const Vec4* colour);
    // Any thread: queued for the render thread.
    void Modify(int index, const std::string& text);
    void Modify(int index, float x, float y);
    void SetVisible(int index, bool visible);

    void Render2d() override;
    void InitialiseRendering() override;
    void ShutdownRendering() override;

    size_t EntryCount() const { return m_entries.size(); }
    // Render thread (tests): the entry's text and visibility after pending edits.
    std::string GetText(int index);
    bool IsVisible(int index);
    // Applies queued edits now; render thread.
    void ApplyPending();

private:
    struct Entry {
        std::string text;
        const Vec4* colour;
        float x;
        float y;
        int firstVertex;
        int vertexCount;
        bool visible;
    };
    struct Edit {
        enum Kind { kText, kPlace, kVisible } kind;
        int index;
        std::string text;
        float x, y;
        bool visible;
    };
    Font* ChosenFont() const;
    void Queue(Edit edit);

    Manager* m_manager;
    bool m_labelFont;
    std::vector<Entry> m_entries; // render thread (main thread before drawing starts)
    bool m_dirty = true;          // render thread
    std::vector<FontVertex> m_vertices;
    std::mutex m_pendingMutex;             // guards m_pending: any thread queues, render applies
    std::vector<Edit> m_pending;           // under m_pendingMutex
    std::atomic<bool> m_hasPending{false}; // set by queuing threads, cleared by the render thread
};

} // namespace QN
