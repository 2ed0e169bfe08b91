/*
 * Connects an X11EditorView to the VST 3 host. PostConstructor finds the size the host can ask for
 * before attaching; attached then leads, through the base class, to attachedToParent, which builds
 * the view and registers with the host's run loop. From then on the descriptor handler and the
 * timer both drain X events, and HostResize carries size changes back to the host. Removal leaves
 * the run loop first and then drops the view.
 */
#include "editors/X11VST3Editor.h"

#include "editors/PluginLuaGui.h"
#include "editors/X11EditorView.h"
#include "runtime/au/QndlAuBase.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace Steinberg;

namespace QN {

X11VST3Editor::X11VST3Editor(QndlAuBase* plugin, ViewRect* rect, const std::string& bundlePath)
: EditorView(plugin, rect), m_plugin(plugin), m_bundlePath(bundlePath) {}

X11VST3Editor::~X11VST3Editor() {
    // The run loop holds this object and the connection's descriptor, so both are withdrawn before
    // the view can close the connection.
    UnregisterFromRunLoop();
    m_view.reset();
}

void X11VST3Editor::PostConstructor() {
    int width = 0, height = 0;
    {
        // Has neither a plug-in view nor a Manager behind it; the block ends its life as soon as
        // the size is read.
        PluginLuaGui sizeRun(m_plugin, nullptr, nullptr, m_bundlePath);
        sizeRun.LuaInit();
        sizeRun.LuaGetWindowSize(width, height);
    }
    m_width = width;
    m_height = height;
    // The host's rectangle is in pixels, while m_width and m_height stay in points.
    rect = ViewRect(0, 0, width * m_scale, height * m_scale);
}

tresult PLUGIN_API X11VST3Editor::isPlatformTypeSupported(FIDString type) {
    return type != nullptr && std::strcmp(type, kPlatformType) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API X11VST3Editor::attached(void* parent, FIDString type) {
    // A second attach is refused while a view exists; the host has to remove the first one.
    if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue || m_view != nullptr)
        return kResultFalse;
    // The base class stores parent in systemWindow and calls attachedToParent. That method returns
    // nothing, so success is read from the view afterwards.
    EditorView::attached(parent, type);
    if (m_view == nullptr || !m_view->IsAttached()) {
        // Without this reset the leftover view would make the test above refuse a later attempt.
        m_view.reset();
        systemWindow = nullptr;
        return kResultFalse;
    }
    return kResultOk;
}

void X11VST3Editor::attachedToParent() {
    m_view = std::make_unique<X11EditorView>(m_plugin, m_bundlePath);
    // The callbacks go in before Attach, because Attach builds the interface and hands them to the
    // Manager.
    m_view->SetEditCallbacks(BeginEditCallback, EndEditCallback, this);
    m_view->SetHostResize(HostResize, this);
    // The host passes the X window id in the pointer's value, not an address to read from.
    const auto parent = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(systemWindow));
    if (!m_view->Attach(parent, m_width * m_scale, m_height * m_scale, m_scale))
        return;
    // The real run may size the window otherwise than the size run did.
    if (m_view->Width() != m_width || m_view->Height() != m_height)
        HostResize(this, m_view->Width() * m_scale, m_view->Height() * m_scale);
    // Comes after Attach because ThreadDisplay is null until a view is attached.
    RegisterWithRunLoop();
}

void X11VST3Editor::removedFromParent() {
    UnregisterFromRunLoop();
    m_view.reset();
}

tresult PLUGIN_API X11VST3Editor::onSize(ViewRect* newSize) { return EditorView::onSize(newSize); }

tresult PLUGIN_API X11VST3Editor::setContentScaleFactor(ScaleFactor factor) {
    // Only scales 1 and 2 exist: 1.25 gives 1, while 1.5 and 3 give 2. A factor that is not finite
    // gives 1.
    const int scale = std::isfinite(factor) && factor >= 1.5f ? 2 : 1;
    if (scale == m_scale)
        return kResultTrue;
    m_scale = scale;
    // With no view yet, the new scale is just kept and applied to the size from PostConstructor;
    // attachedToParent uses it later.
    if (m_view != nullptr) {
        m_width = m_view->Width();
        m_height = m_view->Height();
        m_view->SetScale(scale);
    }
    HostResize(this, m_width * m_scale, m_height * m_scale);
    return kResultTrue;
}

// The arguments are pixels; the stored size is in points and is read from the view, so no division
// by the scale is needed.
void X11VST3Editor::HostResize(void* editor, int width, int height) {
    auto* self = static_cast<X11VST3Editor*>(editor);
    if (self->m_view != nullptr) {
        self->m_width = self->m_view->Width();
        self->m_height = self->m_view->Height();
    }
    ViewRect wanted(0, 0, width, height);
    // Set before resizeView, so a host that asks for the size during that call gets the new one.
    self->rect = wanted;
    if (self->plugFrame != nullptr)
        self->plugFrame->resizeView(self, &wanted);
}

void X11VST3Editor::RegisterWithRunLoop() {
    Display* display = X11EditorView::ThreadDisplay();
    if (plugFrame == nullptr || display == nullptr || m_runLoop != nullptr)
        return;
    Linux::IRunLoop* runLoop = nullptr;
    // The run loop is an interface of the host's frame. A successful query adds a reference, which
    // UnregisterFromRunLoop releases; a host without one leaves the editor unregistered.
    if (plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop)) != kResultOk ||
        runLoop == nullptr)
        return;
    m_runLoop = runLoop;
    m_runLoop->registerEventHandler(this, ConnectionNumber(display));
    m_runLoop->registerTimer(this, kEventTimerMs);
}

// Clearing m_runLoop makes a second call do nothing, as when the destructor follows
// removedFromParent, and lets a later attach register again.
void X11VST3Editor::UnregisterFromRunLoop() {
    if (m_runLoop == nullptr)
        return;
    m_runLoop->unregisterEventHandler(this);
    m_runLoop->unregisterTimer(this);
    m_runLoop->release();
    m_runLoop = nullptr;
}

// The descriptor is not needed: ProcessEvents reads the calling thread's connection and serves
// every editor on it, not just this one.
void PLUGIN_API X11VST3Editor::onFDIsSet(Linux::FileDescriptor) { X11EditorView::ProcessEvents(); }

void PLUGIN_API X11VST3Editor::onTimer() { X11EditorView::ProcessEvents(); }

// The editor pointer is the context that attachedToParent gave to SetEditCallbacks.
void X11VST3Editor::BeginEditCallback(int32_t parameterId, void* editor) {
    static_cast<X11VST3Editor*>(editor)->m_plugin->beginEdit(static_cast<Vst::ParamID>(parameterId));
}

void X11VST3Editor::EndEditCallback(int32_t parameterId, void* editor) {
    static_cast<X11VST3Editor*>(editor)->m_plugin->endEdit(static_cast<Vst::ParamID>(parameterId));
}

// Each macro line returns on a match with the pointer cast to that base, since the bases lie at
// different addresses within the object; other ids go to EditorView.
tresult PLUGIN_API X11VST3Editor::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, IPlugViewContentScaleSupport::iid, IPlugViewContentScaleSupport)
    QUERY_INTERFACE(iid, obj, Linux::IEventHandler::iid, Linux::IEventHandler)
    QUERY_INTERFACE(iid, obj, Linux::ITimerHandler::iid, Linux::ITimerHandler)
    return EditorView::queryInterface(iid, obj);
}

} // namespace QN
