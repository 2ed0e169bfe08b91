/*
 * Fills a list from the plug-in's value strings, lays it out on a mouse press and turns the row
 * under the mouse into a parameter edit. The press stores the list's place and highlights the
 * current item, a drag moves the highlight, and the release edits the parameter from it and closes
 * the list. Drag and release test points against the geometry the press stored, so the press must
 * come first.
 */
#include "QNgui/DropDown.h"

#include "QNgui/Manager.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QN {

namespace {

// UTF-8 to ASCII: each character outside ASCII becomes one '?'; at most limit characters.
std::string Ascii(const char* text, size_t limit) {
    std::string ascii;
    if (text == nullptr)
        return ascii;
    for (const char* c = text; *c != '\0' && ascii.size() < limit; ++c) {
        // A continuation byte has the form 10xxxxxx and adds nothing, so the two bytes C3 A9 give
        // one '?'.
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x80)
            ascii += static_cast<char>(byte);
        else if ((byte & 0xC0) != 0x80)
            ascii += '?';
    }
    return ascii;
}

} // namespace

DropDown::DropDown(Manager* manager, int parameterIndex, float x, float y, float width, float height)
: Control(manager, parameterIndex) {
    m_box = Bounds{x, y, 0.0f, x + width, y + height, 0.0f};
    const ValueStrings* strings = nullptr;
    uint32_t size = sizeof(strings);
    if (AudioUnitGetProperty(m_param.mPlugin, kParameterValueStringsProperty, 0,
                             static_cast<uint32_t>(m_param.mParameterID), &strings, &size) == kAudioNoError &&
        strings != nullptr && strings->names != nullptr)
        for (uint32_t i = 0; i < strings->count; ++i)
            m_items.push_back(Ascii(strings->names[i], kMaxItemLength));
}

int DropDown::CurrentItem() const {
    const float plain = m_param.GetValue();
    // Values beyond the 32-bit range count as the most negative integer, NaN as 0.
    int item = 0;
    // Converting a float outside int's range is undefined, so the range is tested first.
    if (std::isfinite(plain) && plain < 2147483648.0f && plain >= -2147483648.0f)
        item = static_cast<int>(plain);
    else if (!std::isnan(plain))
        item = std::numeric_limits<int>::min();
    const int count = static_cast<int>(m_items.size());
    // The lower limit comes last: with no items count - 1 is -1, and the result is still 0.
    return std::max(std::min(item, count - 1), 0);
}

void DropDown::MouseDown(const CGPoint& point, unsigned modifiers, int clicks) {
    const int count = static_cast<int>(m_items.size());
    const int highlighted = CurrentItem();
    Bounds b;
    GetWorldBounds(b);
    ListGeometry list;
    list.rowHeight = b.maxY - b.minY;
    list.left = b.minX;
    list.width = b.maxX - b.minX;
    list.height = static_cast<float>(count) * list.rowHeight;
    // Rows below the current one push the list down by their height. With 5 items, item 1 current,
    // rows of 20 and the control's bottom at 100, below is 60 and the list starts at 40, which
    // puts row 1 at 100 to 120.
    const float below = static_cast<float>(count - 1 - highlighted) * list.rowHeight;
    list.bottom = b.minY - below;
    list.originX = m_box.minX;
    list.originY = m_box.minY - below;
    const float windowHeight = static_cast<float>(m_manager->GetDesignHeight());
    // Either correction shifts bottom and originY by the same amount, so hit testing and drawing
    // stay aligned.
    if (list.bottom < 0.0f) {
        list.bottom = 0.0f;
        list.originY = m_box.minY - b.minY;
    } else if (list.bottom + list.height > windowHeight) {
        const float excess = list.bottom + list.height - windowHeight;
        list.bottom -= excess;
        list.originY -= excess;
    }
    m_list = list;
    m_highlighted.store(highlighted, std::memory_order_release);
    Control::MouseDown(point, modifiers, clicks);
}

bool DropDown::InsideList(const CGPoint& point, bool edgesIncluded) const {
    const double dx = point.x - m_list.left, dy = point.y - m_list.bottom;
    if (edgesIncluded)
        return 0.0 <= dx && dx <= m_list.width && 0.0 <= dy && dy <= m_list.height;
    return 0.0 <= dx && dx < m_list.width && 0.0 <= dy && dy < m_list.height;
}

void DropDown::MouseDrag(const CGPoint& point, unsigned modifiers) {
    // No items or rows without height: there is nothing to point at.
    const int count = static_cast<int>(m_items.size());
    if (count == 0 || !(m_list.rowHeight > 0.0f) || m_highlighted.load(std::memory_order_relaxed) < 0 ||
        !InsideList(point, true))
        return;
    // Rows count from the top while y points up. With bottom 40, height 100 and rows of 20, y 110
    // gives 1.5, so item 1; the bottom edge gives count, which the clamp turns into the last item.
    const double row = (m_list.height - (point.y - m_list.bottom)) / m_list.rowHeight;
    const int item = std::clamp(static_cast<int>(std::clamp(row, 0.0, static_cast<double>(count))), 0, count - 1);
    m_highlighted.store(item, std::memory_order_release);
}

void DropDown::MouseUp(const CGPoint& point, unsigned modifiers) {
    const int highlighted = m_highlighted.load(std::memory_order_relaxed);
    // The last highlight is used, not a row worked out anew. A release outside, or exactly on the
    // right or top edge, makes no edit here.
    if (highlighted >= 0 && highlighted < static_cast<int>(m_items.size()) && InsideList(point, false))
        EditPlainValue(static_cast<float>(highlighted));
    m_highlighted.store(-1, std::memory_order_release);
    Control::MouseUp(point, modifiers);
}

} // namespace QN
