/*
 * Draws into a hidden window and copies finished frames out of it on request. A capture is a
 * handshake under one mutex: CaptureNextFrame raises a request and polls, and SwapBuffers on the
 * render thread fills the buffer and marks it done. Some thread must therefore keep swapping
 * frames while another waits, or the wait runs into its timeout.
 */
#include "QNgui/HeadlessPlatformBridge.h"

#include "QNgui/PngImage.h"
#include "QNgui/GL.h"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace QN {

namespace {

// The drawable is made once at the largest size a resize drag reaches, so resizing never
// remakes it; frames use its bottom-left corner.
constexpr int kSurfaceWidth = 1024;
constexpr int kSurfaceHeight = 512;

} // namespace

HeadlessPlatformBridge::HeadlessPlatformBridge(int w, int h, int scale)
: m_width(std::max(w, 1)), m_height(std::max(h, 1)), m_scale(std::clamp(scale, 1, 2)) {}

bool HeadlessPlatformBridge::InitGL() {
    const int scale = m_scale.load(std::memory_order_acquire);
    // The scale counts only when the window is made, so a new scale takes effect after ShutdownGL
    // has destroyed the old window and InitGL runs again.
    if (!m_window.IsCreated() && !m_window.Create(kSurfaceWidth * scale, kSurfaceHeight * scale))
        return false;
    return m_window.MakeCurrent();
}

bool HeadlessPlatformBridge::MakeCurrent() { return m_window.MakeCurrent(); }

void HeadlessPlatformBridge::ShutdownGL() { m_window.Destroy(); }

void HeadlessPlatformBridge::SwapBuffers() {
    {
        std::lock_guard<std::mutex> lock(m_captureMutex);
        if (m_captureWanted) {
            // Read before the swap, because the back buffer's contents are undefined after it.
            m_captured = ReadFrame(m_capturedWidth, m_capturedHeight);
            m_captureWanted = false;
            m_captureDone = true;
        }
    }
    m_window.Swap();
}

std::vector<uint8_t> HeadlessPlatformBridge::ReadFrame(int& width, int& height) const {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = std::clamp(viewport[2], 1, std::max(m_window.Width(), 1));
    height = std::clamp(viewport[3], 1, std::max(m_window.Height(), 1));
    const std::vector<uint8_t> whole = m_window.ReadPixels();
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4, 0);
    // A failed read still returns a frame of the reported size, filled with zeros.
    if (whole.empty())
        return frame;
    // The window's rows come top first and the frame sits in its bottom-left corner, so the rows
    // above it are skipped: a 300 high viewport in a 512 high window starts at row 212.
    const int top = m_window.Height() - height;
    for (int y = 0; y < height; ++y)
        std::copy_n(whole.data() + static_cast<size_t>(top + y) * m_window.Width() * 4, static_cast<size_t>(width) * 4,
                    frame.data() + static_cast<size_t>(y) * width * 4);
    return frame;
}

void HeadlessPlatformBridge::SetFrameSize(int w, int h) {
    m_width.store(std::max(w, 1), std::memory_order_release);
    m_height.store(std::max(h, 1), std::memory_order_release);
}

void HeadlessPlatformBridge::UpdateSizesForRetina(int& w, int& h) {
    const int scale = m_scale.load(std::memory_order_acquire);
    w *= scale;
    h *= scale;
}

bool HeadlessPlatformBridge::CaptureNextFrame(std::vector<uint8_t>& rgba, int& width, int& height, uint32_t timeoutMs) {
    {
        std::lock_guard<std::mutex> lock(m_captureMutex);
        m_captureWanted = true;
        // Lowered with the new request, so that an earlier capture is not taken for this one.
        m_captureDone = false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_captureMutex);
            if (m_captureDone) {
                rgba = m_captured;
                width = m_capturedWidth;
                height = m_capturedHeight;
                return true;
            }
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The lock is released before each sleep, which lets SwapBuffers get in to fill the
        // capture.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool HeadlessPlatformBridge::WriteNextFrame(const std::string& path, uint32_t timeoutMs) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    return CaptureNextFrame(rgba, w, h, timeoutMs) &&
           WritePng(path, static_cast<uint32_t>(w), static_cast<uint32_t>(h), PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba);
}

} // namespace QN
