#pragma once
// A parameter control that opens the list of the parameter's value strings while the mouse is
// held and picks the item under the release point. The list is placed so that the current
// item's row lies over the control, inside the window. GVDropDown draws it.
#include "QNgui/CachedText.h"
#include "QNgui/Control.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace QN {

class DropDown : public Control {
public:
    // Longest item kept (ASCII characters).
    static constexpr size_t kMaxItemLength = 127;

    DropDown(Manager* manager, int parameterIndex, float x, float y, float width, float height);

    void MouseDown(const CGPoint& point, unsigned modifiers, int clicks) override;
    void MouseDrag(const CGPoint& point, unsigned modifiers) override;
    void MouseUp(const CGPoint& point, unsigned modifiers) override;
    bool TakesScrollWheel() const override { return true; }

    const std::vector<std::string>& GetItems() const { return m_items; }
    // -1 while the list is closed.
    int GetHighlighted() const { return m_highlighted.load(std::memory_order_acquire); }
    // The item the parameter's plain value shows: truncated, limited to the items (0 without).
    int CurrentItem() const;

    // The open list in window design units, and its origin in the element's own coordinates.
    struct ListGeometry {
        float left = 0.0f;
        float bottom = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        float rowHeight = 0.0f;
        float originX = 0.0f;
        float originY = 0.0f;
    };
    const ListGeometry& GetList() const { return m_list; }

protected:
    // The row under a point, or -1 outside the open list; last: the bottom edge counts.
    bool InsideList(const CGPoint& point, bool edgesIncluded) const;

    std::vector<std::string> m_items; // made at construction, then read only
    // Written by main (press, drag, release), read by the render thread; the list geometry is
    // written before the highlight opens the list (release) and read after it (acquire).
    std::atomic<int> m_highlighted{-1};
    ListGeometry m_list;
    // Made by the drawing code when first needed (render thread); owned here.
    mutable std::unique_ptr<CachedText> m_selectedText;
    mutable std::vector<std::unique_ptr<CachedText>> m_itemTexts;
};

} // namespace QN
