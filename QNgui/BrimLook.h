#pragma once
// The look the skinned buttons share: a filled translucent rectangle whose colour glides per
// drawn frame towards a target, and a caption placed once per GL set-up in the Manager's main
// text batch, centred in the button.
#include "QNgui/Geometry.h"

#include <string>

namespace QN {

class Manager;
class UIElement;

namespace BrimLook {

extern const Vec4 kIdle;    // not hovered, or off
extern const Vec4 kHover;   // the pointer is over a procedure button
extern const Vec4 kOn;      // the property byte or the parameter is non-zero
extern const Vec4 kCaption; // the caption's text

// colour := keep x colour + (1 - keep) x target, per component.
void Ease(Vec4& colour, const Vec4& target, float keep);
// The rectangle over box in colour, blended (source alpha, one minus source alpha).
void DrawRect(const Bounds& box, const Vec4& colour);
// Render thread, FinalPosition: adds the caption centred in the element's world bounds to the
// main text batch with the element's visibility; its index, or -1 without a main font.
int PlaceCaption(Manager* manager, const UIElement& element, const std::string& caption);
// The caption entry's visibility, when it has been placed and there is a main font.
void ShowCaption(Manager* manager, int index, bool visible);

} // namespace BrimLook
} // namespace QN
