/*
 * Shows a plug-in view in an X11 window and serves as its frame and run loop. open() makes the
 * window and attaches the view, which may then register descriptors and timers; run() polls the X
 * connection together with those descriptors and calls the handlers on the caller's thread.
 * m_width and m_height hold the clamped window size that open() and resizeView() set and capture()
 * reads. savePng() is capture() followed by a conversion to cairo's pixel format.
 */
#include "host/EditorHost.h"

#include "host/Error.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstring>

using namespace Steinberg;

namespace TLHost {

namespace {

// Uses the monotonic clock, so deadlines do not jump when the wall clock is changed.
uint64_t nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

} // namespace

EditorHost::EditorHost() {
    // Comes before the other Xlib calls, as Xlib requires when several threads may use it.
    XInitThreads();
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr)
        throw Error("no X server (set DISPLAY)");
}

EditorHost::~EditorHost() {
    close();
    XCloseDisplay(m_display);
}

void EditorHost::open(IPlugView* view, const std::string& title) {
    close();
    if (view == nullptr)
        throw Error("the plug-in gives no editor view");
    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue)
        throw Error("the editor view does not take an X11 window");
    ViewRect size;
    view->getSize(&size);
    // X refuses a window with a zero side, so a view that reports 0 x 0 still gets 1 x 1.
    m_width = std::clamp(size.getWidth(), 1, 8192);
    m_height = std::clamp(size.getHeight(), 1, 8192);
    const int screen = DefaultScreen(m_display);
    m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, static_cast<unsigned>(m_width),
                                   static_cast<unsigned>(m_height), 0, BlackPixel(m_display, screen),
                                   BlackPixel(m_display, screen));
    XStoreName(m_display, m_window, title.c_str());
    Atom deleteAtom = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
    m_deleteAtom = deleteAtom;
    // Makes the window manager send a ClientMessage on a close request instead of cutting the
    // connection; handleOwnEvents() looks for this atom.
    XSetWMProtocols(m_display, m_window, &deleteAtom, 1);
    XSelectInput(m_display, m_window, StructureNotifyMask);
    XMapWindow(m_display, m_window);
    // The window must exist on the server before the view gets its id, because a plug-in may use
    // that id over a connection of its own.
    XSync(m_display, False);
    m_view = view;
    // Set before attached(), so the view can already reach the run loop and ask for a resize while
    // it attaches.
    view->setFrame(this);
    if (view->attached(reinterpret_cast<void*>(m_window), kPlatformTypeX11EmbedWindowID) != kResultOk) {
        close();
        throw Error("the editor view refused the window");
    }
}

void EditorHost::close() {
    // The view is removed while its parent window still exists. Clearing m_view and m_window makes
    // a second call do nothing.
    if (m_view != nullptr) {
        m_view->removed();
        m_view->setFrame(nullptr);
        m_view = nullptr;
    }
    if (m_window != 0) {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
        m_window = 0;
    }
}

bool EditorHost::handleOwnEvents() {
    // Drains the queue without blocking and drops events other than the close request. That
    // request only ends the loop; the window stays until close().
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == ClientMessage && static_cast<unsigned long>(event.xclient.data.l[0]) == m_deleteAtom)
            return false;
    }
    return true;
}

void EditorHost::run(int ms) {
    // A negative ms gives a deadline that is never reached, leaving the close request as the only
    // way out.
    const uint64_t end = ms >= 0 ? nowMs() + static_cast<uint64_t>(ms) : UINT64_MAX;
    for (;;) {
        const uint64_t now = nowMs();
        if (now >= end || !handleOwnEvents())
            return;
        uint64_t wake = end;
        for (const Timer& t : m_timers)
            wake = std::min(wake, t.nextMs);
        std::vector<pollfd> fds;
        fds.push_back({ConnectionNumber(m_display), POLLIN, 0});
        for (const Handler& h : m_handlers)
            fds.push_back({h.fd, POLLIN, 0});
        // Sleeps until the nearest timer or the end, but at most 1000 ms, which also keeps an
        // endless wait within int. At now = 5000 a timer due at 5016 gives 16, and an overdue one
        // gives 0.
        const int timeout = static_cast<int>(std::min<uint64_t>(wake > now ? wake - now : 0, 1000));
        poll(fds.data(), fds.size(), timeout);
        // Handlers may unregister themselves (or others) while they run: work on copies.
        const std::vector<Handler> handlers = m_handlers;
        // Entry 0 of fds is the X connection, so handler i belongs to fds[i + 1].
        for (size_t i = 0; i < handlers.size(); ++i)
            if (fds[i + 1].revents & POLLIN)
                handlers[i].handler->onFDIsSet(handlers[i].fd);
        const uint64_t after = nowMs();
        const std::vector<Timer> timers = m_timers;
        for (const Timer& t : timers) {
            if (t.nextMs > after)
                continue;
            // The live entry is rescheduled before onTimer() runs and counts from the present, so
            // a late timer does not fire in a burst. A 30 ms timer due at 100 but noticed at 145
            // runs once and is next due at 175.
            for (Timer& live : m_timers)
                if (live.handler == t.handler)
                    live.nextMs = after + t.intervalMs;
            t.handler->onTimer();
        }
    }
}

std::vector<uint8_t> EditorHost::capture(int& width, int& height) {
    width = m_width;
    height = m_height;
    // Starts as all zeros, which is what the caller gets when there is no window or the image
    // cannot be read.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
    if (m_window == 0)
        return rgba;
    XSync(m_display, False);
    XImage* image = XGetImage(m_display, m_window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Reads the pixel as 0xRRGGBB, so 0x204060 yields the bytes 0x20, 0x40, 0x60 and then
            // full alpha.
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            out[0] = static_cast<uint8_t>((p >> 16) & 0xFF);
            out[1] = static_cast<uint8_t>((p >> 8) & 0xFF);
            out[2] = static_cast<uint8_t>(p & 0xFF);
            out[3] = 0xFF;
        }
    XDestroyImage(image);
    return rgba;
}

bool EditorHost::savePng(const std::string& path) {
    int w = 0, h = 0;
    const std::vector<uint8_t> rgba = capture(w, h);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    cairo_surface_flush(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* in = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            // Cairo's RGB24 is a native-endian 32-bit word with red in bits 16 to 23, so the bytes
            // are packed into an integer first and its memory is copied.
            uint32_t pixel = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
            std::memcpy(data + static_cast<size_t>(y) * stride + x * 4, &pixel, 4);
        }
    // Cairo must be told of pixels written behind its back before it uses the surface again.
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

tresult PLUGIN_API EditorHost::resizeView(IPlugView* view, ViewRect* newSize) {
    if (view == nullptr || newSize == nullptr || m_window == 0)
        return kInvalidArgument;
    ++m_resizes;
    m_width = std::clamp(newSize->getWidth(), 1, 8192);
    m_height = std::clamp(newSize->getHeight(), 1, 8192);
    XResizeWindow(m_display, m_window, static_cast<unsigned>(m_width), static_cast<unsigned>(m_height));
    XSync(m_display, False);
    // The view hears the size it was really given: a request for 10000 wide arrives as 8192.
    ViewRect given(0, 0, m_width, m_height);
    view->onSize(&given);
    return kResultTrue;
}

tresult PLUGIN_API EditorHost::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    m_handlers.push_back({handler, fd});
    return kResultTrue;
}

tresult PLUGIN_API EditorHost::unregisterEventHandler(Linux::IEventHandler* handler) {
    // Drops every registration of this handler, whatever its descriptor.
    const auto end = std::remove_if(m_handlers.begin(), m_handlers.end(),
                                    [handler](const Handler& h) { return h.handler == handler; });
    const bool found = end != m_handlers.end();
    m_handlers.erase(end, m_handlers.end());
    return found ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API EditorHost::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
    // A zero interval would be due on each pass and keep poll() from ever waiting.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    m_timers.push_back({handler, milliseconds, nowMs() + milliseconds});
    return kResultTrue;
}

tresult PLUGIN_API EditorHost::unregisterTimer(Linux::ITimerHandler* handler) {
    const auto end =
        std::remove_if(m_timers.begin(), m_timers.end(), [handler](const Timer& t) { return t.handler == handler; });
    const bool found = end != m_timers.end();
    m_timers.erase(end, m_timers.end());
    return found ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API EditorHost::queryInterface(const TUID iid, void** obj) {
    // The macro returns from the function on a match. Plug-ins find the run loop by querying the
    // frame for IRunLoop.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugFrame)
    QUERY_INTERFACE(iid, obj, IPlugFrame::iid, IPlugFrame)
    QUERY_INTERFACE(iid, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace TLHost
