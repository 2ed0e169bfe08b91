#pragma once
// Turns the X events of an editor's child window into the Manager's input calls: points in
// window points with the origin at the bottom left, modifier bits (Ctrl as command 0x100, Shift
// 0x200, Alt as option 0x800), click counts from time and distance, wheel buttons 4 to 7, and
// typed characters as UTF-8 bytes or the text-editing key codes. Main thread.
#include "QNgui/Geometry.h"

#include <cstdint>

typedef union _XEvent XEvent;

namespace QN {

struct InputCall {
    enum Kind { kDown, kDrag, kUp, kMove, kWheel, kKey, kFocusLost };
    Kind kind = kMove;
    CGPoint point{0, 0}; // window points, origin bottom left
    unsigned modifiers = 0;
    int clicks = 0;        // kDown
    bool right = false;    // kDown: the right button
    float delta = 0.0f;    // kWheel: +1 up or left, -1 down or right
    unsigned char key = 0; // kKey
};

class X11InputTranslator {
public:
    // Most calls one event gives (a character of four UTF-8 bytes).
    static constexpr int kMaxCalls = 4;
    // Two presses make a double click within this time (ms) and distance (pixels, each axis).
    static constexpr unsigned long kDoubleClickMs = 400;
    static constexpr int kDoubleClickPixels = 4;

    // The Manager's modifier bits of an X modifier state.
    static unsigned Modifiers(unsigned state);

    // The calls of one event into out (kMaxCalls entries); their count. heightPoints: the
    // window's height in points; scale: pixels per point.
    int Translate(const XEvent& event, double heightPoints, int scale, InputCall* out);
    // The pointer was grabbed by a press inside the window and not yet released.
    bool Tracking() const { return m_tracking; }

private:
    bool m_tracking = false;
    unsigned m_lastButton = 0;
    unsigned long m_lastTime = 0;
    int m_lastX = 0, m_lastY = 0;
    int m_clicks = 0;
};

} // namespace QN
