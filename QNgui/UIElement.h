#pragma once
// The base of everything an editor window shows or that reacts to the mouse. Elements are made
// on the main thread while the layout runs, owned by their Manager (which deletes them), hit
// tested on the main thread and updated and drawn on the Manager's render thread.
#include "QNgui/Geometry.h"

#include <atomic>

namespace QN {

class Manager;
class Group;
class Font;

// Modifier bits passed with every mouse and key event.
constexpr unsigned kModifierCommand = 0x100;
constexpr unsigned kModifierShift = 0x200;
constexpr unsigned kModifierOption = 0x800;

class UIElement {
public:
    explicit UIElement(Manager* manager);
    virtual ~UIElement() = default;
    UIElement(const UIElement&) = delete;
    UIElement& operator=(const UIElement&) = delete;

    // Once per frame on the render thread, before drawing.
    virtual void Update() {}
    // 2D pass, in the parent group's coordinates.
    virtual void Render() const {}
    // Second 2D pass after the effects, when the Manager's second-pass switch is on.
    virtual void RenderPass2() const {}
    // Grows box by the element's own box, in the parent's coordinates.
    virtual void ExtendBounds(Bounds& box) const {}
    // Points in design units of the whole window.
    virtual void MouseDown(const CGPoint& point, unsigned modifiers, int clicks) {}
    virtual void MouseDrag(const CGPoint& point, unsigned modifiers) {}
    virtual void MouseUp(const CGPoint& point, unsigned modifiers) {}
    virtual void MouseEntered() {}
    virtual void MouseExited() {}
    // The element under a point given in the parent group's coordinates, or none.
    virtual UIElement* HitTest(const CGPoint& point) { return nullptr; }
    // Render thread, once per GL set-up after the fonts are loaded: layout that needs metrics.
    virtual void FinalPosition() {}
    // Render thread, once per GL set-up after every FinalPosition.
    virtual void InitialiseRendering() {}
    // Draws the element's static parts into the labels texture, in window design units.
    virtual void DrawLabel(Font* labelFont) {}
    // A typed character for the element with the keyboard focus; true when used.
    virtual bool Keypress(unsigned char character) { return false; }
    virtual void LostFocus() {}
    virtual void SetVisible(bool visible) { m_visible.store(visible, std::memory_order_relaxed); }
    // True for value controls (knobs, sliders, drop-downs), the only ones the scroll wheel moves.
    virtual bool TakesScrollWheel() const { return false; }

    // The element's box in window design units: ExtendBounds, then the enclosing groups' offsets.
    void GetWorldBounds(Bounds& box) const;
    float GetWidth() const;
    float GetHeight() const;

    bool IsVisible() const { return m_visible.load(std::memory_order_relaxed); }
    Group* GetParent() const { return m_parent; }
    Manager* GetManager() const { return m_manager; }

protected:
    friend class Group;
    Manager* m_manager; // not owned
    Group* m_parent = nullptr;
    // Written by the main thread (layout, visibility changes), read by the render thread.
    std::atomic<bool> m_visible{true};
};

} // namespace QN
