#pragma once
// The editor's drawable: an X child window of the host's window, made with a visual that GLX
// can draw into (main thread, on the main thread's connection), and the GL context a render
// thread binds to it on a connection of its own.
#include <atomic>
#include <cstdint>

typedef struct _XDisplay Display;

namespace QN {

class GlxChildWindow {
public:
    GlxChildWindow() = default;
    ~GlxChildWindow() { Destroy(); }
    GlxChildWindow(const GlxChildWindow&) = delete;
    GlxChildWindow& operator=(const GlxChildWindow&) = delete;

    // A mapped child of parent, w x h pixels (clamped to 1..8192), taking mouse, key, focus
    // and exposure events; false when the display has no double-buffered RGBA visual.
    bool Create(Display* display, unsigned long parent, int w, int h);
    void Resize(int w, int h);
    void Destroy();
    unsigned long Window() const { return m_window; }
    Display* GetDisplay() const { return m_display; }

private:
    Display* m_display = nullptr; // the main thread's connection, not owned
    unsigned long m_window = 0;
    unsigned long m_colormap = 0;
};

// Render thread: a GL context for a window, on the render thread's own connection.
class GlxWindowContext {
public:
    GlxWindowContext() = default;
    ~GlxWindowContext() { Destroy(); }
    GlxWindowContext(const GlxWindowContext&) = delete;
    GlxWindowContext& operator=(const GlxWindowContext&) = delete;

    // A legacy (compatibility) context of the window's own visual; false without one.
    bool Create(unsigned long window);
    bool MakeCurrent();
    void Swap();
    // Unbinds and frees the context and lets go of the connection; harmless twice.
    void Destroy();

private:
    Display* m_display = nullptr;
    void* m_context = nullptr; // GLXContext
    unsigned long m_window = 0;
};

} // namespace QN
