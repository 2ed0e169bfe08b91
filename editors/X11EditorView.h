#pragma once
// The editor's X11 child window and everything it carries: the interface Manager, the layout
// engine, the platform bridge and the render thread, made when the window is attached to the
// host's window and torn down (render thread stopped first) when it leaves it. It turns the
// window's X events into the Manager's input calls. Main thread only.
#include "QNgui/Manager.h"
#include "editors/X11InputTranslator.h"
#include "platform/GlxChildWindow.h"

#include <memory>
#include <string>

class QndlAuBase;

namespace QN {

class PluginLuaGui;
class ManagerX11Bridge;

class X11EditorView {
public:
    // Asks the host for a new size (pixels) after a resize drag.
    using HostResize = void (*)(void* context, int width, int height);

    // bundlePath: the bundle of the layout scripts; empty means this module's own.
    explicit X11EditorView(QndlAuBase* plugin, const std::string& bundlePath = {});
    ~X11EditorView();
    X11EditorView(const X11EditorView&) = delete;
    X11EditorView& operator=(const X11EditorView&) = delete;

    // Makes the child window in parent (w x h pixels) on the main thread's connection, then
    // the interface; false without an X server or a GL visual.
    bool Attach(unsigned long parent, int w, int h, int scale);
    // Tears the interface down, then the window.
    void Detach();
    bool IsAttached() const { return m_window.Window() != 0; }

    // The gesture callbacks the Manager gets, now and whenever the interface is made again.
    void SetEditCallbacks(Manager::EditCallback begin, Manager::EditCallback end, void* context);
    void SetHostResize(HostResize request, void* context);
    // Pixels per point (1 or 2).
    void SetScale(int scale);

    // Reads and handles every event waiting on the calling thread's connection, for every
    // editor window of this thread.
    static void ProcessEvents();
    // The connection of this thread's editors; none while no editor is attached.
    static Display* ThreadDisplay();
    void HandleEvent(const XEvent& event);

    // From the bridge (main thread): sizes in points.
    void SetFrameSize(int w, int h);
    int FrameHeight() const;
    void FocusWindow();

    Manager* GetManager() const { return m_manager.get(); }
    PluginLuaGui* GetLuaGui() const { return m_luaGui.get(); }
    unsigned long Window() const { return m_window.Window(); }
    // The window's size in points.
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    void CreateUI();
    void TearDownUI();

    QndlAuBase* m_plugin;
    std::string m_bundlePath;
    Display* m_display = nullptr; // the main thread's connection while attached
    unsigned long m_parent = 0;
    GlxChildWindow m_window;
    std::unique_ptr<PluginLuaGui> m_luaGui;
    std::unique_ptr<Manager> m_manager;   // owns the bridge; deleted after the Lua object
    ManagerX11Bridge* m_bridge = nullptr; // owned by the Manager
    X11InputTranslator m_input;
    int m_scale = 1;
    int m_width = 1, m_height = 1; // points
    Manager::EditCallback m_beginEdit = nullptr;
    Manager::EditCallback m_endEdit = nullptr;
    void* m_editContext = nullptr;
    HostResize m_hostResize = nullptr;
    void* m_resizeContext = nullptr;
};

} // namespace QN
