#pragma once
// The test host's stand-in for a DAW's editor window: an X11 top-level window that acts as the
// plug-in view's frame (IPlugFrame: resizeView) and offers the host run loop
// (Linux::IRunLoop: file-descriptor handlers and timers), driven by poll() on the calling thread.
// One thread (the caller's) does everything; the plug-in's handlers run on it.
#include "pluginterfaces/gui/iplugview.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace TLHost {

class EditorHost : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop {
public:
    // Opens its own connection on $DISPLAY; Error when there is none.
    EditorHost();
    ~EditorHost();
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    // Asks the view's size, makes and shows the top-level window of that size, sets the frame and
    // attaches the view as "X11EmbedWindowID". Throws Error when the view refuses.
    void open(Steinberg::IPlugView* view, const std::string& title);
    // Removes the view and the frame, and closes the window.
    void close();
    // Runs the loop for ms milliseconds (or, with ms < 0, until the window is closed by the user).
    void run(int ms);
    // The window's contents (the plug-in's child window included), RGBA, top row first.
    std::vector<uint8_t> capture(int& width, int& height);
    bool savePng(const std::string& path);

    unsigned long window() const { return m_window; }
    Display* display() const { return m_display; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // resizeView calls so far.
    int resizeCount() const { return m_resizes; }

    // IPlugFrame
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
    // IRunLoop
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    size_t handlerCount() const { return m_handlers.size(); }
    size_t timerCount() const { return m_timers.size(); }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    // Not reference counted: the owner keeps it alive while a view uses it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Handler {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        uint64_t intervalMs;
        uint64_t nextMs;
    };
    bool handleOwnEvents(); // false once the window was closed

    Display* m_display = nullptr;
    unsigned long m_window = 0;
    unsigned long m_deleteAtom = 0;
    Steinberg::IPlugView* m_view = nullptr;
    int m_width = 0, m_height = 0;
    int m_resizes = 0;
    std::vector<Handler> m_handlers;
    std::vector<Timer> m_timers;
};

} // namespace TLHost
