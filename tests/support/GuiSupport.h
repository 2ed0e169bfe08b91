#pragma once
// Helpers of the interface toolkit tests: the DejaVu font, a bridge without GL that records what
// the Manager asks, a Manager whose render-thread steps a test can drive itself, and PNG files.
#include "QNgui/Manager.h"
#include "QNgui/ManagerPlatformBridge.h"
#include "QNgui/PngImage.h"

#include <png.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TLTest {

// DejaVu Sans from Debian's fonts-dejavu-core.
inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A bridge with no GL: InitGL fails, so the Manager draws nothing, but every frame attempt
// (MakeCurrent) is counted; sizes are kept as the editor view would.
class CountingBridge : public QN::ManagerPlatformBridge {
public:
    CountingBridge(int w, int h) : width(w), height(h) {}
    void RenderTaskHandleResize() override {}
    bool InitGL() override { return false; }
    void PostInitGL() override {}
    void InitGLOffscreen(int, int) override {}
    bool MakeCurrent() override {
        attempts.fetch_add(1);
        return false;
    }
    void MakeOffscreenCurrent() override {}
    void ShutdownGL() override {}
    void SwapBuffers() override {}
    void SetFocusToWindow() override {}
    void SetFrameSize(int w, int h) override {
        width = w;
        height = h;
    }
    int GetFrameHeight() const override { return height; }
    void CenterWindow(void*) override {}
    void RunPropertyTextFieldDialog(uint32_t, const std::string&, const std::string&) override {}
    void RunPropertyDialog(uint32_t, int) override {}
    void UpdateSizesForRetina(int&, int&) override {}

    std::atomic<int> attempts{0}; // render thread counts, test reads
    int width;
    int height;
};

// A Manager whose render-thread steps the test thread may run itself (with GL current).
class DrivenManager : public QN::Manager {
public:
    using QN::Manager::InitGL;
    using QN::Manager::Manager;
    using QN::Manager::RedrawLabels;
    using QN::Manager::ShutdownGL;
};

// Preferences and user folders in a temporary home for the whole test program.
class TempHome {
public:
    TempHome() {
        char pattern[] = "/tmp/tl-gui-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "/tmp";
        setenv("XDG_CONFIG_HOME", (m_path + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_path + "/data").c_str(), 1);
    }
    ~TempHome() {
        const int ignored = std::system(("rm -rf '" + m_path + "'").c_str());
        (void)ignored;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Writes a PNG of a colour type and depth, every sample the same byte value.
inline bool WriteFlatPng(const std::string& path, uint32_t w, uint32_t h, int colourType, int depth,
                         uint8_t value = 200) {
    int samples = 1;
    if (colourType == PNG_COLOR_TYPE_RGB)
        samples = 3;
    else if (colourType == PNG_COLOR_TYPE_RGB_ALPHA)
        samples = 4;
    else if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        samples = 2;
    const size_t rowBytes = (static_cast<size_t>(w) * samples * depth + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * h, colourType == PNG_COLOR_TYPE_PALETTE ? 1 : value);
    const std::vector<uint8_t> palette = {0, 0, 0, value, value, value};
    return QN::WritePng(path, w, h, colourType, depth, rows, palette);
}

} // namespace TLTest
