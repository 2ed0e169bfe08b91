// The Manager's input (main thread): hover tracking, capture, the resize grip, the scroll
// wheel, keyboard focus, edit gestures and the last touched parameter.
#include "QNgui/Manager.h"

#include "QNgui/ControlBase.h"
#include "QNgui/Group.h"
#include "QNgui/ManagerPlatformBridge.h"
#include "QNgui/UIElement.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/au/QndlAuBase.h"
#include "runtime/registry/QndlInstanceTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace QN {

namespace {

// Truncates a size computed from outside values (pointer positions) into 1..limit.
int SizeFrom(double v, int limit) {
    // A NaN would pass through std::clamp unchanged, and casting it to int is undefined, so
    // non-finite values become 1 first. The cast drops the fraction: 640.9 gives 640, and -5 gives
    // 1.
    if (!std::isfinite(v))
        return 1;
    return static_cast<int>(std::clamp(v, 1.0, static_cast<double>(limit)));
}

} // namespace

// Scales each axis by its own ratio of design size to window size. With a design width of 800 in a
// window 1600 wide, x = 400 becomes 200. The std::max calls keep a zero window size from dividing
// by zero.
CGPoint Manager::ScaledMousePos(const CGPoint& point) const {
    const int ww = GetWindowWidth(), wh = GetWindowHeight();
    const int dw = GetDesignWidth(), dh = GetDesignHeight();
    if (ww == dw && wh == dh)
        return point;
    return {point.x * dw / std::max(ww, 1), point.y * dh / std::max(wh, 1)};
}

// m_hoverMap holds the entered elements, each with its world box from the moment of entry. The
// flag is cleared again at the end, so the hit tests of later presses and wheel turns run without
// it.
void Manager::HandleMouseMove(const CGPoint& point) {
    Group::ms_hitTestIncludesGroups = true;
    const CGPoint design = ScaledMousePos(point);
    UIElement* hit = m_root->HitTest(design);
    if (hit == m_root)
        hit = nullptr;
    // A null hit counts as new so that moving onto empty space stores null in m_hovered. An
    // element already in the map is not entered twice.
    const bool isNew = hit == nullptr || m_hoverMap.find(hit) == m_hoverMap.end();
    for (auto entry = m_hoverMap.begin(); entry != m_hoverMap.end();) {
        if (!entry->second.Contains(design.x, design.y)) {
            // The pointer is saved first because the erase invalidates the entry, and the element
            // leaves the map before its MouseExited runs. Exits are reported before the new
            // element's MouseEntered.
            UIElement* left = entry->first;
            entry = m_hoverMap.erase(entry);
            left->MouseExited();
        } else {
            ++entry;
        }
    }
    if (isNew) {
        if (hit != nullptr) {
            Bounds box;
            hit->GetWorldBounds(box);
            m_hoverMap[hit] = box;
            hit->MouseEntered();
        }
        m_hovered.store(hit, std::memory_order_release);
    }
    Group::ms_hitTestIncludesGroups = false;
}

// Starts a press for both real clicks and wheel turns; the point must already be in design units.
// The modifiers are kept so that a drag can notice when they change. Capture begins only when an
// element was hit.
void Manager::PressElement(const CGPoint& design, unsigned modifiers, int clicks) {
    m_captured = m_root->HitTest(design);
    m_captureModifiers = modifiers;
    if (m_captured == nullptr)
        return;
    m_captured->MouseDown(design, modifiers, clicks);
    if (m_beginCapture != nullptr)
        m_beginCapture(m_captureContext);
}

void Manager::HandleMouseNoLoopDown(const CGPoint& point, unsigned modifiers, int clicks, bool) {
    // The pointer is cleared before LostFocus runs, so a call from there to
    // SetKeyboardFocusElement cannot notify the same element twice.
    if (m_focusElement != nullptr) {
        UIElement* focus = m_focusElement;
        m_focusElement = nullptr;
        focus->LostFocus();
    }
    const int ww = GetWindowWidth(), wh = GetWindowHeight();
    // The grip is a triangle in the bottom right corner, tested in window units with y growing
    // upwards. In a window 800 wide the limit is 784: the point (795, 5) gives 790 and resizes,
    // while (790, 10) gives 780 and is an ordinary press.
    if (point.x - point.y > ww - 16) {
        m_resizing = true;
        m_resizeStartX = point.x;
        // The distance from the top edge is kept because y counts from the bottom, which moves as
        // the window grows.
        m_resizeStartFromTop = wh - point.y;
        m_resizeStartWidth = ww;
        m_resizeStartHeight = wh;
        if (m_beginCapture != nullptr)
            m_beginCapture(m_captureContext);
        return;
    }
    PressElement(ScaledMousePos(point), modifiers, clicks);
}

void Manager::HandleMouseNoLoopDragged(const CGPoint& point, unsigned modifiers) {
    if (m_resizing) {
        const double frameHeight = m_bridge != nullptr ? m_bridge->GetFrameHeight() : GetWindowHeight();
        const double dx = point.x - m_resizeStartX;
        const double dy = (frameHeight - point.y) - m_resizeStartFromTop;
        const double aspect = m_aspect > 0.0f ? m_aspect : 1.0;
        int width, height;
        // The axis that moved further leads and the other follows the aspect (width over height).
        // From 800 x 400 with aspect 2, a drag of dx = 100 and dy = 20 gives 900 x 450.
        if (std::fabs(dx) > std::fabs(dy)) {
            width = SizeFrom(m_resizeStartWidth + dx, kMaxWindowWidth);
            // The looser limit of 1 << 20 lets a height above kMaxWindowHeight reach the test
            // below, which then recomputes the width. Clamping to the window limit here would lose
            // the aspect.
            height = SizeFrom(width / aspect, 1 << 20);
            if (height > kMaxWindowHeight) {
                height = kMaxWindowHeight;
                width = SizeFrom(aspect * kMaxWindowHeight, 1 << 20);
            }
        } else {
            height = SizeFrom(m_resizeStartHeight + dy, kMaxWindowHeight);
            width = SizeFrom(height * aspect, 1 << 20);
            if (width > kMaxWindowWidth) {
                width = kMaxWindowWidth;
                height = SizeFrom(kMaxWindowWidth / aspect, 1 << 20);
            }
        }
        if (m_bridge != nullptr)
            m_bridge->SetFrameSize(width, height);
        SetWindowSize(width, height);
        // Raised after the new size is stored, so that handling the event finds that size.
        m_task.Set(kEventResized);
        return;
    }
    if (m_captured == nullptr)
        return;
    const CGPoint design = ScaledMousePos(point);
    // A modifier change in mid-drag splits the gesture: the element gets a release with the old
    // modifiers and a press with the new ones, then the drag goes on. The click count of 1 keeps
    // this from looking like a double click.
    if (modifiers != m_captureModifiers) {
        m_captured->MouseUp(design, m_captureModifiers);
        m_captured->MouseDown(design, modifiers, 1);
        m_captureModifiers = modifiers;
    }
    m_captured->MouseDrag(design, modifiers);
}

void Manager::HandleMouseNoLoopUp(const CGPoint& point, unsigned modifiers) {
    if (m_resizing) {
        m_resizing = false;
        if (m_endCapture != nullptr)
            m_endCapture(m_captureContext);
        return;
    }
    if (m_captured != nullptr) {
        const CGPoint design = ScaledMousePos(point);
        if (m_endCapture != nullptr)
            m_endCapture(m_captureContext);
        m_captured->MouseUp(design, modifiers);
        // Read after MouseUp, which may itself have closed the gesture. If one is still open it
        // ends here, so no edit outlives the press that held it.
        const int editing = GetEditingParam();
        if (editing >= 0) {
            if (m_endEdit != nullptr)
                m_endEdit(editing, m_editContext);
            m_editingParam.store(-1, std::memory_order_release);
        }
    }
    m_captured = nullptr;
}

void Manager::HandleMouseWheel(const CGPoint& point, float delta, unsigned modifiers) {
    // The wheel moves value controls only: never a button, never the resize grip.
    if (m_resizing || m_captured != nullptr || !std::isfinite(delta))
        return;
    const CGPoint design = ScaledMousePos(point);
    UIElement* hit = m_root->HitTest(design);
    if (hit == nullptr || !hit->TakesScrollWheel())
        return;
    // One wheel unit counts as a drag of 10 window units: a delta of 1.5 moves the pointer up by
    // 15. The clamp bounds the drag at 10000 either way.
    const double rise = 10.0 * std::clamp(static_cast<double>(delta), -1000.0, 1000.0);
    PressElement(design, modifiers, 1);
    // The drag and the release take the window point because they scale it themselves; only
    // PressElement wants design units. The unchanged modifiers avoid a split gesture.
    HandleMouseNoLoopDragged({point.x, point.y + rise}, modifiers);
    HandleMouseNoLoopUp({point.x, point.y + rise}, modifiers);
}

bool Manager::HandleKeypress(unsigned char character) {
    return m_focusElement != nullptr && m_focusElement->Keypress(character);
}

void Manager::HandleWindowFocusRelinquish() {
    UIElement* focus = m_focusElement;
    m_focusElement = nullptr;
    if (focus != nullptr)
        focus->LostFocus();
}

void Manager::SetKeyboardFocusElement(UIElement* element) {
    // Setting the element that already has the focus notifies nobody, and null just takes the
    // focus away.
    if (m_focusElement != nullptr && m_focusElement != element)
        m_focusElement->LostFocus();
    m_focusElement = element;
}

void Manager::SetFocusToWindow() {
    if (m_bridge != nullptr)
        m_bridge->SetFocusToWindow();
}

// ---------------------------------------------------------------------------------------------
// Edit gestures

void Manager::SetEditingParam(int id) {
    // At most one gesture is open, and -1 stands for none. Going from parameter 3 to 5 ends 3
    // before 5 begins, and setting 3 again does nothing.
    const int editing = GetEditingParam();
    if (id == editing)
        return;
    if (editing >= 0 && m_endEdit != nullptr)
        m_endEdit(editing, m_editContext);
    m_editingParam.store(id, std::memory_order_release);
    if (m_beginEdit != nullptr)
        m_beginEdit(id, m_editContext);
    QndlInstanceTracker::SetLastTouchedParameter(m_plugin, id);
}

void Manager::UnsetEditingParam(int id) {
    // Only the open gesture can be ended: with 5 open, a late call for 3 is ignored.
    if (id < 0 || GetEditingParam() != id)
        return;
    if (m_endEdit != nullptr)
        m_endEdit(id, m_editContext);
    m_editingParam.store(-1, std::memory_order_release);
}

void Manager::SetMouseOverParam(int helpId, UIElement* element) {
    m_mouseOverParam.store(helpId, std::memory_order_release);
    m_mouseOverElement.store(element, std::memory_order_release);
    if (!ms_enableConstantRedraw.load(std::memory_order_relaxed))
        m_task.Set(kEventNudge);
}

void Manager::EditFromNormalised(ControlBase* control, const CAAUParameter& descriptor, float& n) {
    if (control == nullptr)
        return;
    const int id = static_cast<int>(descriptor.mParameterID);
    // During a gesture on this parameter the value is written inside it, and the gesture stays
    // open. Otherwise the write gets a short gesture of its own, which first ends one open on
    // another parameter.
    if (GetEditingParam() == id) {
        control->SetParamFromNormalised(descriptor, n);
        return;
    }
    SetEditingParam(id);
    control->SetParamFromNormalised(descriptor, n);
    UnsetEditingParam(id);
}

// ---------------------------------------------------------------------------------------------
// The last touched parameter

bool Manager::GetLastTouchedParam(QndlAuBase*& plugin, int32_t& parameter) {
    return QndlInstanceTracker::GetLastTouchedParameter(plugin, parameter);
}

// With OSC name "synth", ids 2 and 7 and parameter 12 named "Cutoff", longPath is
// "/qndl/synth/2/Cutoff", compactPath "/qndl/synth/2/12" and shortPath "/qndl/7/12". With display
// name "Synth", display starts "Synth 2 (7) : Cutoff".
void Manager::GetLastTouchedParamStrings(std::string& display, std::string& longPath, std::string& compactPath,
                                         std::string& shortPath) {
    display.clear();
    longPath = "/qndl/";
    compactPath.clear();
    shortPath = "/qndl/";
    QndlAuBase* plugin = nullptr;
    int32_t parameter = -1;
    // On failure the strings keep their bare starting values. Once Lock succeeds, every path must
    // reach the Unlock at the end, so an early return below would leave the lock held.
    if (!GetLastTouchedParam(plugin, parameter) || QndlInstanceTracker::Lock(plugin) == nullptr)
        return;
    const char* displayName = nullptr;
    const char* oscName = nullptr;
    uint32_t size = sizeof(displayName);
    if (AudioUnitGetProperty(plugin, kSecondaryAppSupportNameProperty, 0, 0, &displayName, &size) != kAudioNoError)
        displayName = nullptr;
    size = sizeof(oscName);
    if (AudioUnitGetProperty(plugin, kOSCNameProperty, 0, 0, &oscName, &size) != kAudioNoError)
        oscName = nullptr;
    uint32_t luid = 0, guid = 0;
    QndlInstanceTracker::GetUIDs(plugin, luid, guid);
    char text[64];
    display += displayName != nullptr ? displayName : "";
    std::snprintf(text, sizeof(text), " %d (%d)", static_cast<int>(luid), static_cast<int>(guid));
    display += text;
    longPath += oscName != nullptr ? oscName : "";
    std::snprintf(text, sizeof(text), "/%d/", static_cast<int>(luid));
    longPath += text;
    // Copied before the parameter name is added, because this path ends in the number instead.
    compactPath = longPath;
    std::snprintf(text, sizeof(text), "%d/", static_cast<int>(guid));
    shortPath += text;

    int32_t count = 0;
    size = sizeof(count);
    const QndlParamInfo* table = nullptr;
    uint32_t tableSize = sizeof(table);
    // The order matters: the index is checked against the count, and the table against null,
    // before table[parameter] is read.
    if (AudioUnitGetProperty(plugin, kParameterCountProperty, 0, 0, &count, &size) == kAudioNoError && parameter >= 0 &&
        parameter < count &&
        AudioUnitGetProperty(plugin, kParameterTableProperty, 0, 0, &table, &tableSize) == kAudioNoError &&
        table != nullptr && table[parameter].name != nullptr) {
        // At most 99 bytes of UTF-8, cut before a character that would not fit whole.
        char name[100];
        std::snprintf(name, sizeof(name), "%s", table[parameter].name);
        size_t length = std::strlen(name);
        // Runs only when the name was cut. If the first byte left out is a continuation byte, the
        // cut fell inside a character: with a two-byte character at bytes 98 and 99, the length
        // drops from 99 to 98 and its lead byte goes too.
        if (std::strlen(table[parameter].name) > length)
            while (length > 0 && (static_cast<unsigned char>(table[parameter].name[length]) & 0xC0) == 0x80)
                name[--length] = '\0';
        display += " : ";
        display += name;
        const std::string controller = QndlInstanceTracker::ControllerAsString(plugin, parameter);
        if (!controller.empty())
            display += " <- " + controller;
        char stripped[100];
        QndlInstanceTracker::CopyStrippingSpaces(stripped, name);
        longPath += stripped;
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(parameter));
        compactPath += text;
        shortPath += text;
    }
    QndlInstanceTracker::Unlock(plugin);
}

} // namespace QN
