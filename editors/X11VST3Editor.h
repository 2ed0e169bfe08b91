#pragma once
// A plug-in's VST 3 editor view on Linux: an X11 child window of the host's window (platform
// type "X11EmbedWindowID") with a GLX context, sized by the layout script before it is attached,
// its events read through the host's run loop (a handler for the X connection's file
// descriptor and a timer for events Xlib has already queued). Detaching tears the interface
// down; attaching again builds it afresh. Host's main thread only.
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <memory>
#include <string>

class QndlAuBase;

namespace Steinberg {
namespace Linux {
class IRunLoop;
}
} // namespace Steinberg

namespace QN {

class X11EditorView;

class X11VST3Editor : public Steinberg::Vst::EditorView,
                      public Steinberg::IPlugViewContentScaleSupport,
                      public Steinberg::Linux::IEventHandler,
                      public Steinberg::Linux::ITimerHandler {
public:
    static constexpr const char* kPlatformType = "X11EmbedWindowID";
    // How often the timer reads events Xlib has queued (ms).
    static constexpr Steinberg::Linux::TimerInterval kEventTimerMs = 20;

    // bundlePath: the bundle of the layout scripts; empty means this module's own.
    X11VST3Editor(QndlAuBase* plugin, Steinberg::ViewRect* rect, const std::string& bundlePath = {});
    ~X11VST3Editor() override;

    // The size run: the layout scripts once in a throw-away state, for getWindowSize.
    void PostConstructor();

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;
    void attachedToParent() override;
    void removedFromParent() override;

    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override;
    void PLUGIN_API onTimer() override;

    // The manager's gesture callbacks: the plug-in's beginEdit and endEdit.
    static void BeginEditCallback(int32_t parameterId, void* editor);
    static void EndEditCallback(int32_t parameterId, void* editor);

    X11EditorView* GetView() const { return m_view.get(); }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return EditorView::addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return EditorView::release(); }

private:
    static void HostResize(void* editor, int width, int height);
    void RegisterWithRunLoop();
    void UnregisterFromRunLoop();

    QndlAuBase* m_plugin;
    std::string m_bundlePath;
    std::unique_ptr<X11EditorView> m_view;           // from attached until removed
    Steinberg::Linux::IRunLoop* m_runLoop = nullptr; // referenced while registered
    int m_scale = 1;                                 // pixels per point
    int m_width = 0, m_height = 0;                   // the script's size (points)
    bool m_attaching = false;
};

} // namespace QN
