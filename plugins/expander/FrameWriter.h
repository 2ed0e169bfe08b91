#pragma once
// The last step of every frame writer: OR the thru words of the incoming pair into the frame's
// own words and convert both to samples.
#include "plugins/expander/ExpanderFrame.h"
#include "plugins/expander/ExpanderWord.h"

namespace QndlTidelockExpander {

// thruGain is 1 when thru is on, 0 when off; returns the words as written.
inline FrameWords WriteFrame(FrameWords own, float thruLeft, float thruRight, float thruGain, float scale,
                             float& outLeft, float& outRight) {
    own.left |= ThruWord(thruLeft * thruGain, scale);
    own.right |= ThruWord(thruRight * thruGain, scale);
    outLeft = WordToSample(own.left, scale);
    outRight = WordToSample(own.right, scale);
    return own;
}

} // namespace QndlTidelockExpander
