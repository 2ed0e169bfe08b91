#pragma once
// The toolkit's platform bridge for an editor on X11: the render thread's GL context on the
// editor's child window, buffer swaps, and the view's size, focus and content scale.
#include "QNgui/ManagerPlatformBridge.h"
#include "platform/GlxChildWindow.h"

#include <atomic>

namespace QN {

class Manager;
class X11EditorView;

class ManagerX11Bridge : public ManagerPlatformBridge {
public:
    // window: the editor's child window; scale: backing pixels per point (1 or 2).
    ManagerX11Bridge(Manager* manager, X11EditorView* view, unsigned long window, int scale);

    void RenderTaskHandleResize() override {}
    bool InitGL() override;
    void PostInitGL() override {}
    // Framebuffer objects are always there with the GL drivers we run on; without them the
    // labels stay empty.
    void InitGLOffscreen(int w, int h) override {}
    bool MakeCurrent() override;
    void MakeOffscreenCurrent() override {}
    void ShutdownGL() override;
    void SwapBuffers() override;
    void SetFocusToWindow() override;
    void SetFrameSize(int w, int h) override;
    int GetFrameHeight() const override;
    void CenterWindow(void*) override {}
    // The property dialogs come with the preferences window.
    void RunPropertyTextFieldDialog(uint32_t, const std::string&, const std::string&) override {}
    void RunPropertyDialog(uint32_t, int) override {}
    void UpdateSizesForRetina(int& w, int& h) override;

    void SetScale(int scale) { m_scale.store(scale, std::memory_order_release); }

private:
    Manager* m_manager;         // not owned
    X11EditorView* m_view;      // not owned; main thread only
    unsigned long m_window;     // the child window; fixed for the bridge's life
    GlxWindowContext m_context; // render thread
    std::atomic<int> m_scale;   // main writes (content scale), render and main read
};

} // namespace QN
