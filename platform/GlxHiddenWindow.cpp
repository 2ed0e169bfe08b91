/*
 * Sets up off-screen drawing through GLX: one framebuffer configuration yields a window that is
 * never mapped, a GLX drawable over it and a context. A caller runs Create, then MakeCurrent on
 * the drawing thread, draws, and reads the back buffer with ReadPixels before Swap, which leaves
 * that buffer's contents undefined. The objects borrow one process-wide X connection, so Destroy
 * frees what an object made on it and leaves the connection open.
 */
#include "platform/GlxHiddenWindow.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>

namespace QN {

namespace {

// Each object has its own connection, but the render threads of several editors may use Xlib
// at once.
void InitXThreads() {
    static std::once_flag once;
    // Has to run before XOpenDisplay, since a connection gets its lock when it is opened.
    std::call_once(once, [] { XInitThreads(); });
}

// One connection for every hidden window of the process, opened on first use and kept until
// exit: Mesa remembers drawables by connection and window id, and a connection closed and opened
// again tends to come back at the same address with the same ids, which it then mistakes for the
// old ones. Xlib serialises its own use of the connection (XInitThreads).
Display* SharedDisplay() {
    InitXThreads();
    // A failed open is kept as well: null is then the answer until the process ends.
    static Display* const display = XOpenDisplay(nullptr);
    return display;
}

} // namespace

bool DisplayAvailable() { return SharedDisplay() != nullptr; }

GlxHiddenWindow::~GlxHiddenWindow() { Destroy(); }

bool GlxHiddenWindow::Create(int width, int height) {
    Destroy();
    mDisplay = SharedDisplay();
    Display* display = static_cast<Display*>(mDisplay);
    if (display == nullptr)
        return false;
    // Name and value pairs ended by None; the colour and depth sizes are minimums, so a deeper
    // buffer can match.
    const int attributes[] = {GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_DOUBLEBUFFER,
                              True,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              GLX_ALPHA_SIZE,
                              8,
                              GLX_DEPTH_SIZE,
                              24,
                              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    XVisualInfo* visual = configs != nullptr && count > 0 ? glXGetVisualFromFBConfig(display, configs[0]) : nullptr;
    if (visual == nullptr) {
        if (configs != nullptr)
            XFree(configs);
        return false;
    }
    mWidth = std::clamp(width, 1, 8192);
    mHeight = std::clamp(height, 1, 8192);
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes windowAttributes{};
    // The chosen visual may differ from the root's, and a window can't inherit a colormap or
    // border across visuals: without both attributes XCreateWindow raises BadMatch.
    windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    windowAttributes.border_pixel = 0;
    const Window window =
        XCreateWindow(display, root, 0, 0, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight), 0,
                      visual->depth, InputOutput, visual->visual, CWColormap | CWBorderPixel, &windowAttributes);
    const GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    const GLXWindow glxWindow = window != 0 ? glXCreateWindow(display, configs[0], window, nullptr) : 0;
    // Waits until the server has handled the requests above, so their errors arrive here and not
    // during later drawing.
    XSync(display, False);
    XFree(visual);
    XFree(configs);
    // Stored before the check so that Destroy can free whatever part was made.
    mWindow = window;
    mGlxWindow = glxWindow;
    mColormap = windowAttributes.colormap;
    mContext = context;
    if (window == 0 || glxWindow == 0 || context == nullptr) {
        Destroy();
        return false;
    }
    return true;
}

bool GlxHiddenWindow::MakeCurrent() {
    if (mContext == nullptr)
        return false;
    return glXMakeContextCurrent(static_cast<Display*>(mDisplay), mGlxWindow, mGlxWindow,
                                 static_cast<GLXContext>(mContext)) == True;
}

void GlxHiddenWindow::Release() {
    if (mDisplay != nullptr)
        glXMakeContextCurrent(static_cast<Display*>(mDisplay), None, None, nullptr);
}

void GlxHiddenWindow::Swap() {
    if (mContext != nullptr)
        glXSwapBuffers(static_cast<Display*>(mDisplay), mGlxWindow);
}

void GlxHiddenWindow::Destroy() {
    if (mDisplay == nullptr)
        return;
    Display* display = static_cast<Display*>(mDisplay);
    // Unbinds first, because GLX puts off freeing a context while it is current. This clears the
    // calling thread's binding even when it belongs to another object.
    glXMakeContextCurrent(display, None, None, nullptr);
    if (mContext != nullptr)
        glXDestroyContext(display, static_cast<GLXContext>(mContext));
    if (mGlxWindow != 0)
        glXDestroyWindow(display, mGlxWindow);
    if (mWindow != 0)
        XDestroyWindow(display, mWindow);
    if (mColormap != 0)
        XFreeColormap(display, mColormap);
    XSync(display, False);
    // Zeroed handles make a second call free nothing; mDisplay stays set.
    mContext = nullptr;
    mWindow = 0;
    mGlxWindow = 0;
    mColormap = 0;
}

std::vector<uint8_t> GlxHiddenWindow::ReadPixels() const {
    std::vector<uint8_t> bottomUp(static_cast<size_t>(mWidth) * mHeight * 4);
    if (mContext == nullptr)
        return {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> topDown(bottomUp.size());
    const size_t row = static_cast<size_t>(mWidth) * 4;
    // GL puts row 0 at the bottom, so rows are copied in reverse: with a height of 3, output row 0
    // comes from row 2.
    for (int y = 0; y < mHeight; ++y)
        std::copy_n(bottomUp.data() + (mHeight - 1 - y) * row, row, topDown.data() + y * row);
    return topDown;
}

} // namespace QN
