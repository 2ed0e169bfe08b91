/*
 * Passes the toolkit's GL calls to one context on the child window, and its focus and size calls
 * to the view when there is one.
 */
#include "editors/ManagerX11Bridge.h"

#include "QNgui/Manager.h"
#include "editors/X11EditorView.h"

#include <algorithm>

namespace QN {

ManagerX11Bridge::ManagerX11Bridge(Manager* manager, X11EditorView* view, unsigned long window, int scale)
: m_manager(manager), m_view(view), m_window(window), m_scale(std::clamp(scale, 1, 2)) {}

bool ManagerX11Bridge::InitGL() { return m_context.Create(m_window) && m_context.MakeCurrent(); }

bool ManagerX11Bridge::MakeCurrent() { return m_context.MakeCurrent(); }

void ManagerX11Bridge::ShutdownGL() { m_context.Destroy(); }

void ManagerX11Bridge::SwapBuffers() { m_context.Swap(); }

void ManagerX11Bridge::SetFocusToWindow() {
    if (m_view != nullptr)
        m_view->FocusWindow();
}

void ManagerX11Bridge::SetFrameSize(int w, int h) {
    if (m_view != nullptr)
        m_view->SetFrameSize(w, h);
}

int ManagerX11Bridge::GetFrameHeight() const { return m_view != nullptr ? m_view->FrameHeight() : 0; }

// The scale is loaded once so that both sides get the same factor even if SetScale runs in
// between; at scale 2, 400 by 300 becomes 800 by 600.
void ManagerX11Bridge::UpdateSizesForRetina(int& w, int& h) {
    const int scale = m_scale.load(std::memory_order_acquire);
    w *= scale;
    h *= scale;
}

} // namespace QN
