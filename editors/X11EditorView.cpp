/*
 * Runs one editor inside a host window: Attach takes the shared X connection, makes the child
 * window, enters it in a per-thread map and builds the interface, and Detach undoes this with the
 * interface going first. ProcessEvents drains the thread's connection, finds the view by window id
 * and passes the event to HandleEvent, which has it translated into input calls for the Manager.
 * Sizes are kept in points and multiplied by m_scale wherever the window or the host needs pixels.
 */
#include "editors/X11EditorView.h"

#include "editors/ManagerX11Bridge.h"
#include "editors/PluginLuaGui.h"
#include "platform/X11Connection.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <map>

namespace QN {

namespace {

// The attached editor windows of the calling thread, by window id.
std::map<unsigned long, X11EditorView*>& ThreadViews() {
    // Holds plain pointers, so a view has to leave the map before it dies; the destructor sees to
    // that through Detach.
    thread_local std::map<unsigned long, X11EditorView*> views;
    return views;
}

thread_local Display* t_display = nullptr; // the views' connection while any is attached

} // namespace

X11EditorView::X11EditorView(QndlAuBase* plugin, const std::string& bundlePath)
: m_plugin(plugin), m_bundlePath(bundlePath) {}

X11EditorView::~X11EditorView() { Detach(); }

// The w and h given here last only until CreateUI, which resizes the window to what the layout
// script asks for.
bool X11EditorView::Attach(unsigned long parent, int w, int h, int scale) {
    // A view that is still attached gives up its old window and connection reference first.
    Detach();
    m_display = X11Connection::Acquire();
    if (m_display == nullptr)
        return false;
    m_scale = std::clamp(scale, 1, 2);
    if (!m_window.Create(m_display, parent, w, h)) {
        // Detach returns early while m_display is null, so the reference taken above has to be
        // given back here.
        X11Connection::Release();
        m_display = nullptr;
        return false;
    }
    m_parent = parent;
    t_display = m_display;
    ThreadViews()[m_window.Window()] = this;
    CreateUI();
    return true;
}

// The interface goes while its window and connection still exist, since the bridge and the render
// thread work on them. A call on a detached view ends at the null test, so the connection is
// released once per Attach.
void X11EditorView::Detach() {
    TearDownUI();
    if (m_display == nullptr)
        return;
    // The entry is looked up by window id, so it is erased before the window is destroyed.
    ThreadViews().erase(m_window.Window());
    m_window.Destroy();
    // ProcessEvents compares t_display with the connection it started on; clearing it here is what
    // ends that loop after the last editor closes.
    if (ThreadViews().empty())
        t_display = nullptr;
    X11Connection::Release();
    m_display = nullptr;
    m_parent = 0;
}

// The order matters: the script fills the Manager, which then knows its size; the window takes
// that size before the bridge is made for it; the render task starts last, when the bridge and
// callbacks are in place.
void X11EditorView::CreateUI() {
    m_luaGui = std::make_unique<PluginLuaGui>(m_plugin, nullptr, this, m_bundlePath);
    m_manager = std::make_unique<Manager>(m_plugin);
    m_luaGui->CreateUI(m_manager.get());
    // FinaliseUI: the view takes the script's size, then the bridge, callbacks and thread.
    m_manager->CreateControl(0.0f, 0.0f);
    m_width = m_manager->GetWindowWidth();
    m_height = m_manager->GetWindowHeight();
    // A script size of 400 x 300 points at scale 2 makes a window of 800 x 600 pixels.
    m_window.Resize(m_width * m_scale, m_height * m_scale);
    m_bridge = new ManagerX11Bridge(m_manager.get(), this, m_window.Window(), m_scale);
    m_manager->SetBridge(m_bridge);
    if (m_beginEdit != nullptr)
        m_manager->SetEditCallbacks(m_beginEdit, m_endEdit, m_editContext);
    m_manager->CreateRenderTask();
}

void X11EditorView::TearDownUI() {
    // The Lua object first, then the Manager, whose destruction stops the render thread.
    m_luaGui.reset();
    m_manager.reset();
    // The Manager deleted the bridge with itself; SetScale tests this pointer, so it must not be
    // left dangling.
    m_bridge = nullptr;
}

// The callbacks are stored as well as passed on, so a call before Attach still takes effect when
// CreateUI makes the Manager.
void X11EditorView::SetEditCallbacks(Manager::EditCallback begin, Manager::EditCallback end, void* context) {
    m_beginEdit = begin;
    m_endEdit = end;
    m_editContext = context;
    if (m_manager != nullptr)
        m_manager->SetEditCallbacks(begin, end, context);
}

void X11EditorView::SetHostResize(HostResize request, void* context) {
    m_hostResize = request;
    m_resizeContext = context;
}

// The size in points stays as it is and only the pixels change: 400 points go from 400 to 800
// pixels when the scale goes from 1 to 2. A later Attach replaces this scale with its own
// argument.
void X11EditorView::SetScale(int scale) {
    m_scale = std::clamp(scale, 1, 2);
    if (m_bridge != nullptr)
        m_bridge->SetScale(m_scale);
    m_window.Resize(m_width * m_scale, m_height * m_scale);
    if (m_manager != nullptr)
        m_manager->RefreshRetinaStatus();
}

Display* X11EditorView::ThreadDisplay() { return t_display; }

void X11EditorView::ProcessEvents() {
    Display* display = t_display;
    if (display == nullptr)
        return;
    // XNextEvent blocks on an empty queue, so it is called only after XPending has reported an
    // event.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // Events can still arrive for a window whose view has been detached; they find no entry
        // and are dropped.
        const auto found = ThreadViews().find(event.xany.window);
        if (found != ThreadViews().end())
            found->second->HandleEvent(event);
        // The handler may have closed the last editor and with it the connection.
        if (t_display != display)
            return;
    }
}

void X11EditorView::HandleEvent(const XEvent& event) {
    Manager* manager = m_manager.get();
    if (manager == nullptr)
        return;
    // A click does not by itself give a child window the keyboard focus, so it is asked for here.
    // Wheel steps come as buttons 4 and up and leave the focus alone.
    if (event.type == ButtonPress && event.xbutton.button <= 3)
        XSetInputFocus(m_display, m_window.Window(), RevertToParent, event.xbutton.time);
    if (event.type == Expose) {
        manager->NudgeGUI();
        return;
    }
    InputCall calls[X11InputTranslator::kMaxCalls];
    const int count = m_input.Translate(event, m_height, m_scale, calls);
    bool keyUsed = false;
    for (int i = 0; i < count; ++i) {
        const InputCall& c = calls[i];
        switch (c.kind) {
        case InputCall::kDown: manager->HandleMouseNoLoopDown(c.point, c.modifiers, c.clicks, c.right); break;
        case InputCall::kDrag: manager->HandleMouseNoLoopDragged(c.point, c.modifiers); break;
        case InputCall::kUp: manager->HandleMouseNoLoopUp(c.point, c.modifiers); break;
        case InputCall::kMove: manager->HandleMouseMove(c.point); break;
        case InputCall::kWheel: manager->HandleMouseWheel(c.point, c.delta, c.modifiers); break;
        // HandleKeypress stands before the "||" so that it runs for each byte of a character, even
        // when an earlier byte was already used.
        case InputCall::kKey: keyUsed = manager->HandleKeypress(c.key) || keyUsed; break;
        case InputCall::kFocusLost: manager->HandleWindowFocusRelinquish(); break;
        }
    }
    // A key the interface does not use goes on to the host's window.
    if (event.type == KeyPress && !keyUsed && m_parent != 0) {
        // The copy is readdressed to the host's window. This also covers keys that Translate gives
        // no call for, such as function keys, because keyUsed then stays false.
        XEvent forwarded = event;
        forwarded.xkey.window = m_parent;
        XSendEvent(m_display, m_parent, True, KeyPressMask, &forwarded);
        XFlush(m_display);
    }
}

// Takes points, at least 1 each way, and reports pixels to the host: 500 x 350 at scale 2 is
// reported as 1000 x 700.
void X11EditorView::SetFrameSize(int w, int h) {
    m_width = std::max(w, 1);
    m_height = std::max(h, 1);
    m_window.Resize(m_width * m_scale, m_height * m_scale);
    if (m_hostResize != nullptr)
        m_hostResize(m_resizeContext, m_width * m_scale, m_height * m_scale);
}

int X11EditorView::FrameHeight() const { return m_display != nullptr ? m_height : 0; }

void X11EditorView::FocusWindow() {
    if (m_display != nullptr && m_window.Window() != 0) {
        // No event is at hand to supply a timestamp, hence CurrentTime; the flush sends the
        // request without waiting for the next read of the connection.
        XSetInputFocus(m_display, m_window.Window(), RevertToParent, CurrentTime);
        XFlush(m_display);
    }
}

} // namespace QN
