// The interface toolkit under Xvfb with Mesa: the time of one frame of a 40-element tree (eight
// titled groups, each with three labels and a drawn box) including the GL finish, and the CPU an
// idle editor costs with constant redraw off (its render thread asleep until a request).
#include "QNgui/ControlBase.h"
#include "QNgui/DrawQuad.h"
#include "QNgui/Font.h"
#include "QNgui/GL.h"
#include "QNgui/Group.h"
#include "QNgui/HeadlessPlatformBridge.h"
#include "QNgui/Label.h"
#include "QNgui/Manager.h"
#include "QNgui/NamedGroup.h"
#include "platform/GlxHiddenWindow.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class Box : public QN::ControlBase {
public:
    Box(QN::Manager* m, float x, float y) : QN::ControlBase(m) { m_box = QN::Bounds{x, y, 0, x + 30, y + 30, 0}; }
    void Render() const override {
        glColor4f(0.2f, 0.6f, 0.9f, 1.0f);
        QN::DrawQuad(m_box.minX, m_box.minY, m_box.maxX, m_box.maxY);
    }
};

class BenchManager : public QN::Manager {
public:
    using QN::Manager::InitGL;
    using QN::Manager::Manager;
    using QN::Manager::ShutdownGL;
};

// 8 groups x (1 group + 3 labels + 1 box) = 40 elements besides the root.
void Fill(QN::Manager& manager, QN::HeadlessPlatformBridge* bridge) {
    manager.SetWindowSize(800, 400);
    manager.SetFonts(new QN::Font(kFont, 12), new QN::Font(kFont, 11), nullptr);
    manager.SetBannerY(375);
    const float margins[4] = {20, 8, 8, 8};
    for (int g = 0; g < 8; ++g) {
        const float x = 20.0f + (g % 4) * 190.0f, y = 40.0f + (g / 4) * 170.0f;
        auto* group = new QN::NamedGroup(&manager, "Group " + std::to_string(g + 1), margins);
        manager.GetRoot()->AddChild(group);
        for (int l = 0; l < 3; ++l)
            group->AddChild(
                new QN::Label(&manager, "Label " + std::to_string(l + 1), x, y + l * 35.0f, QN::Label::kLeft, 100, 25));
        group->AddChild(new Box(&manager, x + 120.0f, y + 40.0f));
    }
    manager.SetBridge(bridge);
    manager.CreateControl(0, 0);
}

void BM_Frame40Elements(benchmark::State& state) {
    if (!QN::DisplayAvailable()) {
        state.SkipWithError("no X server ($DISPLAY)");
        return;
    }
    BenchManager manager(nullptr);
    Fill(manager, new QN::HeadlessPlatformBridge(800, 400));
    manager.InitGL();
    for (auto _ : state) {
        manager.Update();
        manager.Draw();
        glFinish();
    }
    manager.ShutdownGL();
}
BENCHMARK(BM_Frame40Elements)->Unit(benchmark::kMillisecond);

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Process CPU while the main thread sleeps for 2 s and the render thread has nothing to do.
void BM_IdleCpuConstantRedrawOff(benchmark::State& state) {
    if (!QN::DisplayAvailable()) {
        state.SkipWithError("no X server ($DISPLAY)");
        return;
    }
    QN::Manager manager(nullptr);
    QN::Manager::ms_enableConstantRedraw.store(false); // after the constructor read the preference
    Fill(manager, new QN::HeadlessPlatformBridge(800, 400));
    manager.CreateRenderTask();
    while (manager.FrameCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double cpu = 0, wall = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        const uint64_t framesBefore = manager.FrameCount();
        const double before = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += CpuSeconds() - before;
        frames += manager.FrameCount() - framesBefore;
    }
    manager.DestroyRenderTask();
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_IdleCpuConstantRedrawOff)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
