/*
 * Registers an element with its Manager and measures its box, in window units or in its parent's.
 */
#include "QNgui/UIElement.h"

#include "QNgui/Group.h"
#include "QNgui/Manager.h"

namespace QN {

UIElement::UIElement(Manager* manager) : m_manager(manager) {
    if (m_manager != nullptr)
        m_manager->AddElement(this);
}

// The box is extended, not reset, and the group's transform then applies to all of it, so callers
// pass a fresh one.
void UIElement::GetWorldBounds(Bounds& box) const {
    ExtendBounds(box);
    if (m_parent != nullptr)
        m_parent->TransformBounds(box);
}

float UIElement::GetWidth() const {
    Bounds box;
    ExtendBounds(box);
    return box.maxX - box.minX;
}

float UIElement::GetHeight() const {
    Bounds box;
    ExtendBounds(box);
    return box.maxY - box.minY;
}

} // namespace QN
