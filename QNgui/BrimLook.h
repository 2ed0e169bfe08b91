#pragma once
// The look the skinned buttons share: a filled translucent rectangle whose colour glides per
// drawn frame towards a target, and a caption placed once per GL set-up in the Manager's main
// text batch, centred in the button.
#include "QNgui/Geometry.h"

#include <atomic>
#include <string>
#include <utility>

namespace QN {

class Manager;
class UIElement;

namespace BrimLook {
extern const Vec4 kIdle;    // not hovered, or off
extern const Vec4 kHover;   // the pointer is over a procedure button
extern const Vec4 kOn;      // the property byte or the parameter is non-zero
extern const Vec4 kCaption; // the caption's text
} // namespace BrimLook

// One skinned button's look. keep: the share of the old colour kept each frame.
class BrimSkin {
public:
    explicit BrimSkin(float keep) : m_keep(keep) {}

    // Render thread, once per drawn frame: the colour moves towards the target, then the
    // rectangle over box (source alpha, one minus source alpha).
    void Render(const Bounds& box) const;
    // Any thread: one of the BrimLook colours.
    void SetTarget(const Vec4& target) { m_targetColour.store(&target, std::memory_order_relaxed); }
    // Render thread, FinalPosition: the caption centred in the element's world bounds, with the
    // element's visibility; never shown without a main font.
    void PlaceCaption(Manager* manager, const UIElement& element, const std::string& caption);
    // The caption's visibility, once it has been placed (main thread).
    void ShowCaption(Manager* manager, bool visible) const;

    int GetCaptionIndex() const { return m_captionIndex.load(std::memory_order_acquire); }
    const Vec4& GetColour() const { return m_colour; }

private:
    float m_keep;
    // In the main text batch, -1 until placed: render writes (FinalPosition), main reads.
    std::atomic<int> m_captionIndex{-1};
    mutable Vec4 m_colour{BrimLook::kIdle}; // render thread
    // Main (hover) or render (Update) writes, render reads.
    std::atomic<const Vec4*> m_targetColour{&BrimLook::kIdle};
};

// A button class drawn with the look: the rectangle each frame, the caption (the button's name)
// placed at each GL set-up and hidden with the button; with hover, the rectangle glows while
// the pointer is over it.
template <class Base, bool kGlowsOnHover>
class BrimSkinned : public Base {
public:
    template <typename... Args>
    explicit BrimSkinned(Args&&... args) : Base(std::forward<Args>(args)...) {}

    void Render() const override { m_skin.Render(this->m_box); }
    void MouseEntered() override {
        if (kGlowsOnHover)
            m_skin.SetTarget(BrimLook::kHover);
        Base::MouseEntered();
    }
    void MouseExited() override {
        if (kGlowsOnHover)
            m_skin.SetTarget(BrimLook::kIdle);
        Base::MouseExited();
    }
    void FinalPosition() override { m_skin.PlaceCaption(this->m_manager, *this, this->m_name); }
    void SetVisible(bool visible) override {
        Base::SetVisible(visible);
        m_skin.ShowCaption(this->m_manager, visible);
    }

    int GetCaptionIndex() const { return m_skin.GetCaptionIndex(); }
    const Vec4& GetColour() const { return m_skin.GetColour(); }

protected:
    BrimSkin m_skin{0.85f};
};

} // namespace QN
