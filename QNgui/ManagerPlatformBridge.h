#pragma once
// What the Manager needs of the platform: GL contexts and buffer swaps, the off-screen labels
// context, the editor's size and focus, and dialogs. The X11 child-window bridge and the
// headless bridge of the tests implement it; the Manager owns its bridge.
#include <cstdint>
#include <string>
#include <vector>

namespace QN {

class ManagerPlatformBridge {
public:
    virtual ~ManagerPlatformBridge() = default;

    // Render thread, after a resize and once during GL set-up: adapt the context to the view.
    virtual void RenderTaskHandleResize() = 0;
    // Render thread, first step of GL set-up: create and bind the on-screen context.
    virtual bool InitGL() = 0;
    // Render thread, after the assets are set up.
    virtual void PostInitGL() = 0;
    // Render thread, when framebuffer objects are missing: an off-screen context whose pixels
    // end in m_offscreenPixels (w, h: pixels).
    virtual void InitGLOffscreen(int w, int h) = 0;
    // Render thread: bind the on-screen context; false skips the frame.
    virtual bool MakeCurrent() = 0;
    virtual void MakeOffscreenCurrent() = 0;
    // Render thread, last step of tear-down.
    virtual void ShutdownGL() = 0;
    // Render thread, end of each frame.
    virtual void SwapBuffers() = 0;
    // Main thread.
    virtual void SetFocusToWindow() = 0;
    virtual void SetFrameSize(int w, int h) = 0;
    virtual int GetFrameHeight() const = 0;
    virtual void CenterWindow(void* window) = 0;
    virtual void RunPropertyTextFieldDialog(uint32_t propertyId, const std::string& prompt,
                                            const std::string& text) = 0;
    virtual void RunPropertyDialog(uint32_t propertyId, int which) = 0;
    // Points to backing pixels, in place; render and main threads.
    virtual void UpdateSizesForRetina(int& w, int& h) = 0;

    // After an off-screen labels pass: the labels texture's pixels, BGRA, rows of texture width.
    std::vector<uint8_t> m_offscreenPixels;
};

} // namespace QN
