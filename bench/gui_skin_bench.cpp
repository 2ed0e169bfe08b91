// The skinned controls under Xvfb with Mesa: one frame of 32 spinning knobs, 16 arc knobs and 16
// textured sliders (one renderer each, every control visible, so three sprite draw calls), with
// the values still and with every value moving each frame (every record's vertices rewritten).
#include "QNgui/ArcKnob.h"
#include "QNgui/ArcKnobRenderer.h"
#include "QNgui/BrimKnob.h"
#include "QNgui/GL.h"
#include "QNgui/GVmanager.h"
#include "QNgui/Group.h"
#include "QNgui/HeadlessPlatformBridge.h"
#include "QNgui/TexturedKnobRenderer.h"
#include "QNgui/TexturedSlider.h"
#include "QNgui/TexturedSliderRenderer.h"
#include "QNgui/Texture.h"
#include "platform/GlxHiddenWindow.h"
#include "tests/support/ControlsPlugin.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The using-declarations make InitGL and ShutdownGL callable from the benchmark, which sets up GL
// and draws its frames itself instead of starting a render task.
class BenchGV : public GVmanager {
public:
    using GVmanager::GVmanager;
    using GVmanager::InitGL;
    using GVmanager::ShutdownGL;
};

void BM_SkinnedFrame(benchmark::State& state) {
    // SkipWithError only marks the run as failed and does not leave the function, so the return is
    // needed to keep the GL setup from running without a display.
    if (!QN::DisplayAvailable()) {
        state.SkipWithError("no X server ($DISPLAY)");
        return;
    }
    const bool moving = state.range(0) != 0;
    // Declared before the manager, which gets its raw pointer, so it is destroyed after the
    // manager.
    std::unique_ptr<TLTest::ControlsPlugin, TLTest::ControlsPluginReleaser> plugin{TLTest::ControlsPlugin::Make()};
    BenchGV manager(plugin.get());
    manager.SetWindowSize(800, 400);
    auto* knobs =
        new QN::TexturedKnobRenderer(&manager, new QN::Texture(&manager, "knob.png", TL_BUNDLE_PATH), 0, 0, 128);
    auto* arcs =
        new QN::ArcKnobRenderer(&manager, new QN::Texture(&manager, "arc.png", TL_BUNDLE_PATH), 0, 0, 128, 128, 0);
    auto* sliders =
        new QN::TexturedSliderRenderer(&manager, new QN::Texture(&manager, "slider_thumb.png", TL_BUNDLE_PATH),
                                       new QN::Texture(&manager, "slider_thumb_normal.png", TL_BUNDLE_PATH));
    manager.AddEffect(knobs);
    manager.AddEffect(arcs);
    manager.AddEffect(sliders);
    // Two rows of 16: knob 17, for example, lands in column 1 of the second row, at x = 58, y =
    // 250.
    for (int i = 0; i < 32; ++i)
        manager.GetRoot()->AddChild(new QN::BrimKnob(&manager, knobs, TLTest::kCtlLevel, 10.0f + (i % 16) * 48.0f,
                                                     300.0f - (i / 16) * 50.0f, 40));
    for (int i = 0; i < 16; ++i)
        manager.GetRoot()->AddChild(new QN::ArcKnob(&manager, arcs, TLTest::kCtlGain, 10.0f + i * 48.0f, 200.0f, 40));
    for (int i = 0; i < 16; ++i)
        manager.GetRoot()->AddChild(new QN::TexturedSlider(&manager, sliders, 32, 32, 24, 8, TLTest::kCtlFine,
                                                           30.0f + i * 48.0f, 20.0f, 20, 150, QN::Slider::kVertical));
    manager.SetBridge(new QN::HeadlessPlatformBridge(800, 400));
    manager.CreateControl(0, 0);
    manager.InitGL();
    float value = 0.0f;
    for (auto _ : state) {
        if (moving) {
            // Steps by 0.1 from 0 to about 10, then restarts at 0. The other two values follow
            // from it: at 0 they are -1 and -100, at 5 both are 0, at 10 they are 1 and 100.
            value = value >= 10.0f ? 0.0f : value + 0.1f;
            plugin->SetParameter(TLTest::kCtlLevel, value);
            plugin->SetParameter(TLTest::kCtlGain, value / 5.0f - 1.0f);
            plugin->SetParameter(TLTest::kCtlFine, value * 20.0f - 100.0f);
        }
        manager.Update();
        manager.Draw();
        // Waits until GL has completed the frame; without it an iteration could time little more
        // than queuing the commands.
        glFinish();
    }
    manager.ShutdownGL();
}
BENCHMARK(BM_SkinnedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
