/*
 * Makes a child X window with a visual GLX can draw to, and a GL context for such a window. Both
 * choose from the same attribute list, and the context takes the configuration whose visual is the
 * window's, so the window must exist first. In both classes a non-null m_display marks something
 * to tear down, and Create starts with Destroy. The window uses its caller's display, while the
 * context acquires a connection and releases it.
 */
#include "platform/GlxChildWindow.h"

#include "platform/X11Connection.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace QN {

namespace {

const int kAttributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True,
                           GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, None};

constexpr long kEventMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                            EnterWindowMask | LeaveWindowMask | FocusChangeMask | ExposureMask | StructureNotifyMask;

} // namespace

bool GlxChildWindow::Create(Display* display, unsigned long parent, int w, int h) {
    Destroy();
    if (display == nullptr || parent == 0)
        return false;
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), kAttributes, &count);
    XVisualInfo* visual = configs != nullptr && count > 0 ? glXGetVisualFromFBConfig(display, configs[0]) : nullptr;
    // The visual is an allocation of its own, so the list can go before the visual is used.
    if (configs != nullptr)
        XFree(configs);
    if (visual == nullptr)
        return false;
    XSetWindowAttributes attributes{};
    // The visual may differ from the parent's; the window then needs a colormap of that visual and
    // an explicit border pixel, or the server answers BadMatch.
    attributes.colormap = XCreateColormap(display, parent, visual->visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    attributes.event_mask = kEventMask;
    // X refuses a zero width or height, so 0 and negative sizes become 1.
    m_window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(std::clamp(w, 1, 8192)),
                             static_cast<unsigned>(std::clamp(h, 1, 8192)), 0, visual->depth, InputOutput,
                             visual->visual, CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
    // Stored before the window is checked, because Destroy needs both to free the colormap on
    // failure.
    m_colormap = attributes.colormap;
    m_display = display;
    XFree(visual);
    if (m_window == 0) {
        Destroy();
        return false;
    }
    XMapWindow(display, m_window);
    // Waits until the server has handled the creation, so another connection can then look the
    // window up by its id.
    XSync(display, False);
    return true;
}

void GlxChildWindow::Resize(int w, int h) {
    if (m_window == 0)
        return;
    XResizeWindow(m_display, m_window, static_cast<unsigned>(std::clamp(w, 1, 8192)),
                  static_cast<unsigned>(std::clamp(h, 1, 8192)));
    XFlush(m_display);
}

void GlxChildWindow::Destroy() {
    if (m_display == nullptr)
        return;
    if (m_window != 0)
        XDestroyWindow(m_display, m_window);
    if (m_colormap != 0)
        XFreeColormap(m_display, m_colormap);
    XSync(m_display, False);
    m_window = 0;
    m_colormap = 0;
    m_display = nullptr;
}

bool GlxWindowContext::Create(unsigned long window) {
    Destroy();
    m_display = X11Connection::Acquire();
    if (m_display == nullptr)
        return false;
    XWindowAttributes attributes{};
    int count = 0;
    GLXFBConfig* configs = nullptr;
    // If the attributes cannot be read, count stays 0, the loop is skipped and Create fails
    // further down.
    if (window != 0 && XGetWindowAttributes(m_display, window, &attributes) != 0)
        configs = glXChooseFBConfig(m_display, DefaultScreen(m_display), kAttributes, &count);
    GLXFBConfig chosen = nullptr;
    // The configuration of the window's own visual, so the context can draw into it.
    for (int i = 0; i < count && chosen == nullptr; ++i) {
        int id = 0;
        if (glXGetFBConfigAttrib(m_display, configs[i], GLX_VISUAL_ID, &id) == Success &&
            static_cast<VisualID>(id) == XVisualIDFromVisual(attributes.visual))
            chosen = configs[i];
    }
    if (chosen != nullptr)
        m_context = glXCreateNewContext(m_display, chosen, GLX_RGBA_TYPE, nullptr, True);
    if (configs != nullptr)
        XFree(configs);
    // An unreadable window, no matching configuration and a refused context all end here with a
    // null context; Destroy then gives the connection back.
    if (m_context == nullptr) {
        Destroy();
        return false;
    }
    m_window = window;
    return true;
}

bool GlxWindowContext::MakeCurrent() {
    return m_context != nullptr &&
           glXMakeCurrent(m_display, m_window, static_cast<GLXContext>(m_context)) == True;
}

void GlxWindowContext::Swap() {
    if (m_context != nullptr)
        glXSwapBuffers(m_display, m_window);
}

void GlxWindowContext::Destroy() {
    if (m_display == nullptr)
        return;
    if (m_context != nullptr) {
        // GLX puts off destroying a context while it is current, so this thread's binding is
        // dropped first. A binding in another thread is not touched.
        glXMakeCurrent(m_display, None, nullptr);
        glXDestroyContext(m_display, static_cast<GLXContext>(m_context));
    }
    XSync(m_display, False);
    m_context = nullptr;
    m_window = 0;
    m_display = nullptr;
    // Comes after the last use of the display. The null m_display keeps a second Destroy from
    // releasing the connection again.
    X11Connection::Release();
}

} // namespace QN
