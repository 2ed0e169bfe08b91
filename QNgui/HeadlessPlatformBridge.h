#pragma once
// A platform bridge that draws into an unmapped X window (Xvfb with Mesa in the tests) and reads
// frames back: the headless stand-in for the editor's child window. Its GL calls run on the
// render thread; the main-thread operations only record what they were asked.
#include "QNgui/ManagerPlatformBridge.h"
#include "platform/GlxHiddenWindow.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace QN {

class HeadlessPlatformBridge : public ManagerPlatformBridge {
public:
    // w, h: the view's size in points; scale: backing pixels per point (1, or 2 for Retina).
    HeadlessPlatformBridge(int w, int h, int scale = 1);

    void RenderTaskHandleResize() override {}
    bool InitGL() override;
    void PostInitGL() override {}
    void InitGLOffscreen(int w, int h) override {}
    bool MakeCurrent() override;
    void MakeOffscreenCurrent() override {}
    void ShutdownGL() override;
    void SwapBuffers() override;
    void SetFocusToWindow() override {}
    void SetFrameSize(int w, int h) override;
    int GetFrameHeight() const override { return m_height.load(std::memory_order_acquire); }
    void CenterWindow(void*) override {}
    void RunPropertyTextFieldDialog(uint32_t, const std::string&, const std::string&) override {}
    void RunPropertyDialog(uint32_t, int) override {}
    void UpdateSizesForRetina(int& w, int& h) override;

    // Asks the render thread to keep the next drawn frame; waits up to timeoutMs (ms) for it.
    // The frame is the drawn width x height pixels, RGBA, top row first. Main thread.
    bool CaptureNextFrame(std::vector<uint8_t>& rgba, int& width, int& height, uint32_t timeoutMs = 5000);
    // On the render thread after drawing (or a thread that drives frames itself): the drawn
    // viewport's pixels, RGBA, top row first.
    std::vector<uint8_t> ReadFrame(int& width, int& height) const;
    // Captures the next frame into a PNG file.
    bool WriteNextFrame(const std::string& path, uint32_t timeoutMs = 5000);
    void SetScale(int scale) { m_scale.store(scale, std::memory_order_release); }

private:
    GlxHiddenWindow m_window; // render thread
    std::atomic<int> m_width; // points; main writes (resize), render reads
    std::atomic<int> m_height;
    std::atomic<int> m_scale;
    std::mutex m_captureMutex;       // guards the capture fields: main asks, render fills
    bool m_captureWanted = false;    // under m_captureMutex
    bool m_captureDone = false;      // under m_captureMutex
    std::vector<uint8_t> m_captured; // under m_captureMutex
    int m_capturedWidth = 0;         // under m_captureMutex
    int m_capturedHeight = 0;        // under m_captureMutex
};

} // namespace QN
