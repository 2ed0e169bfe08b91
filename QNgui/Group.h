#pragma once
// An ordered list of child elements moved by an offset; the Manager's root is a plain group.
#include "QNgui/UIElement.h"

#include <vector>

namespace QN {

class Group : public UIElement {
public:
    explicit Group(Manager* manager) : UIElement(manager) {}

    void Update() override;
    void Render() const override;
    void RenderPass2() const override;
    void ExtendBounds(Bounds& box) const override;
    UIElement* HitTest(const CGPoint& point) override;
    void SetVisible(bool visible) override;

    // Appends e, makes this its parent and hands it this group's visibility.
    void AddChild(UIElement* e);
    // Adds the offsets of this group and of every group above it to both corners.
    void TransformBounds(Bounds& box) const;

    const std::vector<UIElement*>& Children() const { return m_children; }
    const Bounds& GetBox() const { return m_box; }
    // Set by the layout's group positioning (main thread, before the render thread runs).
    void SetOffset(float x, float y) { m_offset.x = x, m_offset.y = y; }
    const Vec3& GetOffset() const { return m_offset; }

    // Makes group hit tests answer groups too; set by the Manager's hover tracking only
    // (main thread).
    static bool ms_hitTestIncludesGroups;

protected:
    // The children's union from the empty box, before the offset.
    Bounds ChildrenBounds() const;

    Bounds m_box;                       // hover hit testing only; set by subclasses
    std::vector<UIElement*> m_children; // not owned
    Vec3 m_offset;
};

} // namespace QN
