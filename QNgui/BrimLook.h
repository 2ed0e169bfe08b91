#pragma once
// The look the skinned buttons share: a filled translucent rectangle whose colour glides per
// drawn frame towards a target, and a caption placed once per GL set-up in the Manager's main
// text batch, centred in the button.
#include "QNgui/Geometry.h"

#include <atomic>
#include <string>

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

} // namespace QN
