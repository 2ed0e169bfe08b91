/*
 * Passes updates, drawing, hit tests and visibility down to a list of children, in the order they
 * were added. Drawing applies the group's offset through the matrix stack, while hit tests
 * subtract it from the point, so children work in coordinates relative to the group. Bounds travel
 * upwards instead: the children's union is moved by the offset before it joins the caller's box.
 */
#include "QNgui/Group.h"

#include "QNgui/GL.h"

namespace QN {

bool Group::ms_hitTestIncludesGroups = false;

void Group::AddChild(UIElement* e) {
    if (e == nullptr)
        return;
    m_children.push_back(e);
    e->m_parent = this;
    e->SetVisible(IsVisible());
}

void Group::Update() {
    for (UIElement* child : m_children)
        child->Update();
}

void Group::Render() const {
    glPushMatrix();
    glTranslatef(m_offset.x, m_offset.y, m_offset.z);
    for (const UIElement* child : m_children)
        child->Render();
    glPopMatrix();
}

void Group::RenderPass2() const {
    glPushMatrix();
    glTranslatef(m_offset.x, m_offset.y, m_offset.z);
    for (const UIElement* child : m_children)
        child->RenderPass2();
    glPopMatrix();
}

Bounds Group::ChildrenBounds() const {
    Bounds children;
    for (const UIElement* child : m_children)
        child->ExtendBounds(children);
    return children;
}

void Group::ExtendBounds(Bounds& box) const {
    Bounds children = ChildrenBounds();
    children.Move(m_offset.x, m_offset.y, m_offset.z);
    box.Expand(children);
}

UIElement* Group::HitTest(const CGPoint& point) {
    if (!IsVisible())
        return nullptr;
    // With an offset of 10, x = 25 becomes 15 for the children, but m_box is tested against the
    // original 25, so it must be given in the parent's coordinates.
    const CGPoint inner{point.x - m_offset.x, point.y - m_offset.y};
    for (UIElement* child : m_children)
        if (UIElement* hit = child->HitTest(inner))
            return hit;
    if (ms_hitTestIncludesGroups && m_box.Contains(point.x, point.y))
        return this;
    return nullptr;
}

void Group::SetVisible(bool visible) {
    m_visible.store(visible, std::memory_order_relaxed);
    for (UIElement* child : m_children)
        child->SetVisible(visible);
}

void Group::TransformBounds(Bounds& box) const {
    for (const Group* group = this; group != nullptr; group = group->GetParent())
        box.Move(group->m_offset.x, group->m_offset.y, group->m_offset.z);
}

} // namespace QN
