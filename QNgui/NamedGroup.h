#pragma once
// A group drawn as a titled frame whose colour fades towards the hover state.
#include "QNgui/Group.h"

#include <string>

namespace QN {

class NamedGroup : public Group {
public:
    // margins: 0 above the children, 1 below, 2 on the left, 3 on the right (design units).
    NamedGroup(Manager* manager, const std::string& title, const float margins[4]);

    void ExtendBounds(Bounds& box) const override;
    void FinalPosition() override;
    void Render() const override;
    void MouseEntered() override;
    void MouseExited() override;
    void SetVisible(bool visible) override;

    const std::string& GetTitle() const { return m_title; }
    int GetTitleIndex() const { return m_titleIndex.load(std::memory_order_acquire); }
    const Vec4& GetColour() const { return m_colour; }

    // Shared by every named group; changed by the layout (main thread) before drawing starts,
    // read by render threads.
    static Vec4 ms_activeTargetColour;
    static Vec4 ms_inactiveTargetColour;

private:
    std::string m_title;
    float m_margins[4];
    // Faded by the render thread towards the target colour of the hover state.
    mutable Vec4 m_colour;
    // The target is the active colour while set; written by main (hover), read by render.
    std::atomic<bool> m_hovered{false};
    // In the Manager's main text batch: written by render (FinalPosition), read by main (SetVisible).
    std::atomic<int> m_titleIndex{-1};
    float m_frame[12] = {};
};

} // namespace QN
