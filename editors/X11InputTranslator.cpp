/*
 * Translates one X event at a time into input calls, written to the caller's array and counted by
 * the return value. The small helpers convert coordinates, key symbols and UTF-8 without any
 * state; Translate itself remembers the last press, for click counts, and whether a button is
 * held. That flag decides whether motion is a drag or a move, whether a release counts and whether
 * wheel steps pass, so events must be given in the order they arrive.
 */
#include "editors/X11InputTranslator.h"

#include "QNgui/UIElement.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>

namespace QN {

namespace {

// X counts y downwards from the top, so it is flipped against the height. At scale 2 in a window
// 300 points high, pixel (100, 50) becomes point (50, 275). A scale below 1 counts as 1, which
// rules out a division by zero.
CGPoint ToPoint(int x, int y, double heightPoints, int scale) {
    const double s = std::max(scale, 1);
    return {x / s, heightPoints - y / s};
}

// The text-editing key codes the Manager takes, 0 for other keys.
unsigned char EditingCode(KeySym key) {
    switch (key) {
    case XK_BackSpace: return 8;
    case XK_Return:
    case XK_KP_Enter: return 3;
    case XK_Left: return 28;
    case XK_Right: return 29;
    case XK_Up: return 30;
    case XK_Down: return 31;
    default: return 0;
    }
}

// The character of a key symbol (Latin-1 and the Unicode key symbols), 0 for none.
uint32_t Character(KeySym key) {
    // In these two ranges the key symbol equals the character code; the control codes 0x7F to 0x9F
    // between them are left out.
    if ((key >= 0x20 && key <= 0x7E) || (key >= 0xA0 && key <= 0xFF))
        return static_cast<uint32_t>(key);
    // Unicode key symbols are the code point plus 0x01000000, so 0x010020AC gives 0x20AC, the euro
    // sign. Surrogates and values above 0x10FFFF are no characters and give 0.
    if ((key & 0xFF000000UL) == 0x01000000UL) {
        const uint32_t code = static_cast<uint32_t>(key & 0x00FFFFFFUL);
        return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) ? code : 0;
    }
    return 0;
}

// Writes one to four bytes and returns how many, so out needs room for four. 0xE9 becomes C3 A9
// and 0x20AC becomes E2 82 AC. Range checks are left to Character.
int Utf8(uint32_t c, unsigned char* out) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

} // namespace

// Other state bits, such as Caps Lock or held buttons, are dropped. Ctrl with Shift gives 0x300.
unsigned X11InputTranslator::Modifiers(unsigned state) {
    unsigned bits = 0;
    if (state & ControlMask)
        bits |= kModifierCommand;
    if (state & ShiftMask)
        bits |= kModifierShift;
    if (state & Mod1Mask)
        bits |= kModifierOption;
    return bits;
}

int X11InputTranslator::Translate(const XEvent& event, double heightPoints, int scale, InputCall* out) {
    InputCall call;
    switch (event.type) {
    case ButtonPress: {
        const XButtonEvent& b = event.xbutton;
        call.point = ToPoint(b.x, b.y, heightPoints, scale);
        call.modifiers = Modifiers(b.state);
        // X reports wheel steps as button presses. They return before the click fields are
        // touched, so scrolling does not disturb a click count.
        if (b.button >= 4 && b.button <= 7) {
            // Wheel steps are ignored during a drag.
            if (m_tracking)
                return 0;
            call.kind = InputCall::kWheel;
            call.delta = b.button == 4 || b.button == 6 ? 1.0f : -1.0f;
            break;
        }
        if (b.button != Button1 && b.button != Button3)
            return 0;
        // Each press is compared with the one before it, not with the first of the series: presses
        // in place at 1000, 1300 and 1650 ms count 1, 2, 3. The initial m_lastButton of 0 matches
        // no button, so the very first press counts 1.
        const bool repeat = b.button == m_lastButton && b.time - m_lastTime <= kDoubleClickMs &&
                            std::abs(b.x - m_lastX) <= kDoubleClickPixels &&
                            std::abs(b.y - m_lastY) <= kDoubleClickPixels;
        m_clicks = repeat ? m_clicks + 1 : 1;
        m_lastButton = b.button;
        m_lastTime = b.time;
        m_lastX = b.x;
        m_lastY = b.y;
        call.kind = InputCall::kDown;
        call.clicks = m_clicks;
        call.right = b.button == Button3;
        m_tracking = true;
        break;
    }
    case ButtonRelease: {
        const XButtonEvent& b = event.xbutton;
        if (b.button != Button1 && b.button != Button3)
            return 0;
        // A release whose press was not seen here gives no call, so the Manager gets no up without
        // a down.
        const bool tracking = m_tracking;
        m_tracking = false;
        if (!tracking)
            return 0;
        call.kind = InputCall::kUp;
        call.point = ToPoint(b.x, b.y, heightPoints, scale);
        call.modifiers = Modifiers(b.state);
        break;
    }
    case MotionNotify: {
        const XMotionEvent& m = event.xmotion;
        call.point = ToPoint(m.x, m.y, heightPoints, scale);
        call.modifiers = Modifiers(m.state);
        call.kind = m_tracking ? InputCall::kDrag : InputCall::kMove;
        break;
    }
    case KeyPress: {
        // XLookupString takes a non-const event, hence the copy. Its text output is discarded; the
        // key symbol, with Shift already applied, is what gets used.
        XKeyEvent key = event.xkey;
        char ignored[8];
        KeySym symbol = NoSymbol;
        XLookupString(&key, ignored, sizeof(ignored), &symbol, nullptr);
        const unsigned char code = EditingCode(symbol);
        if (code != 0) {
            out[0].kind = InputCall::kKey;
            out[0].key = code;
            out[0].modifiers = Modifiers(key.state);
            return 1;
        }
        const uint32_t c = Character(symbol);
        if (c == 0)
            return 0;
        unsigned char bytes[4];
        const int count = Utf8(c, bytes);
        // One call per byte, in order, so a character such as é arrives as two key calls with the
        // same modifiers.
        for (int i = 0; i < count; ++i) {
            out[i] = InputCall{};
            out[i].kind = InputCall::kKey;
            out[i].key = bytes[i];
            out[i].modifiers = Modifiers(key.state);
        }
        return count;
    }
    case FocusOut: call.kind = InputCall::kFocusLost; break;
    default: return 0;
    }
    out[0] = call;
    return 1;
}

} // namespace QN
