#pragma once
// An element with a box of its own, and the conversions between a parameter's normalised value
// and its plain value that every parameter control uses.
#include "QNgui/UIElement.h"

class CAAUParameter;

namespace QN {

class ControlBase : public UIElement {
public:
    explicit ControlBase(Manager* manager) : UIElement(manager) {}

    void ExtendBounds(Bounds& box) const override { box.Expand(m_box); }
    // Itself when the point lies in the box, edges included.
    UIElement* HitTest(const CGPoint& point) override;

    // Snaps n (0..1) to the nearest integer plain value of the descriptor's range.
    static void GetNormalisedAsIntegerValued(const CAAUParameter& descriptor, float& n);
    // Sets the plug-in's parameter from n (snapped first for integer-valued controls) and reports
    // the normalised value to the host with performEdit. Main thread, inside an edit gesture.
    void SetParamFromNormalised(const CAAUParameter& descriptor, float& n);
    static float NormalisedFromParam(const CAAUParameter& descriptor);

    const Bounds& GetBox() const { return m_box; }
    void SetBox(const Bounds& box) { m_box = box; }
    bool IsIntegerValued() const { return m_integerValued; }

protected:
    Bounds m_box;
    bool m_integerValued = false;
};

} // namespace QN
