#pragma once
// An OpenGL drawable that is never shown, on the X server named by $DISPLAY: an unmapped,
// double-buffered X window with a legacy (compatibility) GLX context, for headless drawing and
// reading back (Mesa's software pixel buffers fail on Xvfb's shared-memory path). One thread uses an
// object at a time (the render thread that creates it); all objects share one X connection.
#include <cstdint>
#include <vector>

namespace QN {

class GlxHiddenWindow {
public:
    GlxHiddenWindow() = default;
    ~GlxHiddenWindow();
    GlxHiddenWindow(const GlxHiddenWindow&) = delete;
    GlxHiddenWindow& operator=(const GlxHiddenWindow&) = delete;

    // Makes, on the display named by $DISPLAY, a width x height (pixels, clamped to 1..8192) RGBA8 window with
    // depth, and its context; false when there is no display or no such configuration.
    bool Create(int width, int height);
    // Binds the context to the calling thread; false when not created.
    bool MakeCurrent();
    // Unbinds the context from the calling thread.
    void Release();
    // Shows the back buffer (in the unmapped window).
    void Swap();
    // Frees the context and the window.
    void Destroy();
    bool IsCreated() const { return mContext != nullptr; }
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    // The back buffer's pixels as RGBA bytes, top row first; needs the context current.
    std::vector<uint8_t> ReadPixels() const;

private:
    void* mDisplay = nullptr;     // Display*, shared, never closed
    void* mContext = nullptr;     // GLXContext
    unsigned long mWindow = 0;    // Window
    unsigned long mGlxWindow = 0; // GLXWindow
    unsigned long mColormap = 0;  // Colormap
    int mWidth = 0;
    int mHeight = 0;
};

// True when $DISPLAY names an X server that answers.
bool DisplayAvailable();

} // namespace QN
