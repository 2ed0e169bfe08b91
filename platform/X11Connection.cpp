/*
 * Shares one counted X connection among the users on a thread. Each successful Acquire needs one
 * Release on the same thread, as the count is thread-local.
 */
#include "platform/X11Connection.h"

#include <X11/Xlib.h>

#include <mutex>

namespace QN {

namespace {

// The calling thread's connection and its users; only that thread touches it.
struct ThreadConnection {
    Display* display = nullptr;
    int users = 0;
};

thread_local ThreadConnection t_connection;

void InitXThreads() {
    static std::once_flag once;
    std::call_once(once, [] { XInitThreads(); });
}

} // namespace

Display* X11Connection::Acquire() {
    if (t_connection.display == nullptr) {
        // XInitThreads has to run before other Xlib calls, hence before the first XOpenDisplay
        // here.
        InitXThreads();
        t_connection.display = XOpenDisplay(nullptr);
        if (t_connection.display == nullptr)
            return nullptr;
    }
    ++t_connection.users;
    return t_connection.display;
}

void X11Connection::Release() {
    // A Release with no user left does nothing.
    if (t_connection.users <= 0 || --t_connection.users > 0)
        return;
    XCloseDisplay(t_connection.display);
    t_connection.display = nullptr;
}

} // namespace QN
