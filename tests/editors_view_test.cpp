// The editor view in real X11 windows under an X server with Mesa: platform types, the size
// from the script, a broken script that still opens, the DC editor loaded from the built bundle
// and drawn (pixel probes, PNG kept), a drag on one of its knobs through XTest reaching the host
// as begin, perform and end edits, and the same after the view was detached and attached again.
#include "QNgui/Manager.h"
#include "editors/X11EditorView.h"
#include "editors/X11VST3Editor.h"
#include "host/EditorHost.h"
#include "host/Instance.h"
#include "host/Module.h"
#include "platform/GlxHiddenWindow.h"
#include "support/EditorSupport.h"
#include "support/GuiSupport.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines names (None, Bool) its headers use.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>

namespace {

using TLHost::EditRecord;
using TLTest::ErrorLines;

TLTest::TempHome g_home;

#define REQUIRE_DISPLAY()                                                                                              \
    if (!QN::DisplayAvailable())                                                                                       \
    GTEST_SKIP() << "no X server: scripts/test starts Xvfb"

struct Releaser {
    void operator()(QN::X11VST3Editor* p) const { p->release(); }
};

TEST(EditorView, OnlyTheX11PlatformType) {
    TLTest::OwnedScriptedPlugin plugin(TLTest::ScriptedPlugin::Make());
    TLTest::ScriptBundle bundle;
    std::unique_ptr<QN::X11VST3Editor, Releaser> editor(new QN::X11VST3Editor(plugin.get(), nullptr, bundle.Path()));
    const struct {
        const char* type;
        Steinberg::tresult answer;
    } kTypes[] = {{"X11EmbedWindowID", Steinberg::kResultTrue},
                  {"NSView", Steinberg::kResultFalse},
                  {"HWND", Steinberg::kResultFalse},
                  {"x11embedwindowid", Steinberg::kResultFalse},
                  {"", Steinberg::kResultFalse},
                  {nullptr, Steinberg::kResultFalse}};
    for (const auto& t : kTypes)
        EXPECT_EQ(editor->isPlatformTypeSupported(t.type), t.answer) << (t.type ? t.type : "none");
    // A type it does not take attaches nothing.
    EXPECT_EQ(editor->attached(reinterpret_cast<void*>(uintptr_t{1}), "HWND"), Steinberg::kResultFalse);
    EXPECT_EQ(editor->GetView(), nullptr);
}

TEST(EditorView, SizeFromTheScriptBeforeAttaching) {
    TLTest::OwnedScriptedPlugin plugin(TLTest::ScriptedPlugin::Make());
    TLTest::ScriptBundle bundle;
    bundle.Write("gui_script_test.lua", "function getWindowSize() return 800.9, 400.2 end\n");
    std::unique_ptr<QN::X11VST3Editor, Releaser> editor(new QN::X11VST3Editor(plugin.get(), nullptr, bundle.Path()));
    editor->PostConstructor();
    Steinberg::ViewRect size;
    ASSERT_EQ(editor->getSize(&size), Steinberg::kResultTrue);
    EXPECT_EQ(size.left, 0);
    EXPECT_EQ(size.top, 0);
    EXPECT_EQ(size.getWidth(), 800);
    EXPECT_EQ(size.getHeight(), 400);
    EXPECT_EQ(editor->canResize(), Steinberg::kResultFalse);
    // The host's content scale: two pixels per point from 1.5 up; nonsense keeps one.
    Steinberg::IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ(editor->queryInterface(Steinberg::IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)),
              Steinberg::kResultOk);
    const struct {
        float factor;
        int width, height;
    } kScales[] = {{2.0f, 1600, 800}, {1.0f, 800, 400}, {1.5f, 1600, 800}, {NAN, 800, 400}, {-3.0f, 800, 400}};
    for (const auto& s : kScales) {
        EXPECT_EQ(scaling->setContentScaleFactor(s.factor), Steinberg::kResultTrue);
        editor->getSize(&size);
        EXPECT_EQ(size.getWidth(), s.width) << s.factor;
        EXPECT_EQ(size.getHeight(), s.height) << s.factor;
    }
    scaling->release();
}

TEST(EditorView, TopLevelErrorPrintsOneLineAndTheEditorStillOpens) {
    REQUIRE_DISPLAY();
    TLTest::OwnedScriptedPlugin plugin(TLTest::ScriptedPlugin::Make());
    TLTest::ScriptBundle bundle;
    bundle.Write("gui.lua", "this is not Lua\n");
    bundle.Write("gui_script_test.lua",
                 "function getWindowSize() return 300, 200 end\n"
                 "function getLabelFont() return { { name = 'DejaVuSans.ttf', size = 10 } } end\n"
                 "function createUI() add(label('Still here', 150, 100)) end\n");
    std::unique_ptr<QN::X11VST3Editor, Releaser> editor(new QN::X11VST3Editor(plugin.get(), nullptr, bundle.Path()));
    testing::internal::CaptureStdout();
    editor->PostConstructor();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ErrorLines(output), 1) << output;
    TLHost::EditorHost host;
    host.open(editor.get(), "broken");
    EXPECT_EQ(host.width(), 300);
    EXPECT_EQ(host.height(), 200);
    ASSERT_NE(editor->GetView(), nullptr);
    QN::Manager* manager = editor->GetView()->GetManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetElements().size(), 2u); // the root group and the label
    // The run loop carries the editor's X connection and its timer.
    EXPECT_EQ(host.handlerCount(), 1u);
    EXPECT_EQ(host.timerCount(), 1u);
    for (int i = 0; i < 100 && manager->FrameCount() < 3; ++i)
        host.run(20);
    EXPECT_GE(manager->FrameCount(), 3u);
    host.close();
    EXPECT_EQ(editor->GetView(), nullptr);
    EXPECT_EQ(host.handlerCount(), 0u);
    EXPECT_EQ(host.timerCount(), 0u);
}

// The DC editor from the built bundle, in a window of the test host.
class DCEditor : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QN::DisplayAvailable())
            GTEST_SKIP() << "no X server: scripts/test starts Xvfb";
        module = TLHost::Module::load(TL_BUNDLE_PATH);
        instance = std::make_unique<TLHost::Instance>(module, "TL DC");
        view = Steinberg::owned(instance->controller()->createView(Steinberg::Vst::ViewType::kEditor));
        ASSERT_TRUE(view);
        host = std::make_unique<TLHost::EditorHost>();
        host->open(view, "DC");
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
    }
    void TearDown() override {
        if (display != nullptr)
            XCloseDisplay(display);
        host.reset();
        view = nullptr;
        instance.reset();
    }
    // Design units (origin bottom left) to the screen: the host's window sits at the root's corner.
    void MoveTo(double x, double y) {
        XTestFakeMotionEvent(display, -1, static_cast<int>(x), host->height() - static_cast<int>(y), CurrentTime);
        XFlush(display);
        host->run(30);
    }
    void Press(bool down) {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XFlush(display);
        host->run(30);
    }
    // A drag straight up by rise design units from (x, y), in steps.
    void DragUp(double x, double y, double rise) {
        MoveTo(x, y);
        Press(true);
        for (int step = 1; step <= 4; ++step)
            MoveTo(x, y + rise * step / 4);
        Press(false);
        host->run(50);
    }
    // The edits of one parameter, as begin / perform / end letters.
    std::string Gestures(Steinberg::Vst::ParamID id, double& lastValue) const {
        std::string letters;
        for (const EditRecord& r : instance->componentHandler().records()) {
            if (r.id != id)
                continue;
            switch (r.kind) {
            case EditRecord::Kind::BeginEdit: letters += 'b'; break;
            case EditRecord::Kind::PerformEdit:
                if (letters.empty() || letters.back() != 'p')
                    letters += 'p';
                lastValue = r.value;
                break;
            case EditRecord::Kind::EndEdit: letters += 'e'; break;
            default: break;
            }
        }
        return letters;
    }

    std::shared_ptr<TLHost::Module> module;
    std::unique_ptr<TLHost::Instance> instance;
    Steinberg::IPtr<Steinberg::IPlugView> view;
    std::unique_ptr<TLHost::EditorHost> host;
    Display* display = nullptr;
};

// Knob corners of the DC layout (gui_dc.lua): left channel from x 50, right from x 300, top row
// at y 168, knobs 48 wide.
constexpr double kKnobCentreY = 168 + 24;
constexpr double kLeftKnobCentreX = 50 + 24;
constexpr double kRightKnobCentreX = 300 + 24;

TEST_F(DCEditor, DrawsItsLayout) {
    EXPECT_EQ(host->width(), 520);
    EXPECT_EQ(host->height(), 280);
    host->run(1200);
    int w = 0, h = 0;
    const std::vector<uint8_t> rgba = host->capture(w, h);
    ASSERT_EQ(w, 520);
    ASSERT_EQ(h, 280);
    host->savePng("editors_dc.png");
    // (x, y) in design units from the bottom left.
    auto at = [&](int x, int y) {
        const uint8_t* p = &rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto bright = [&](int x0, int y0, int x1, int y1, int level) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const auto p = at(x, y);
                count += (p[0] + p[1] + p[2]) / 3 > level;
            }
        return count;
    };
    // The background colour of gui.lua: (0.11, 0.12, 0.14) of 255.
    const auto corner = at(5, 275);
    EXPECT_NEAR(corner[0], 28, 3);
    EXPECT_NEAR(corner[1], 31, 3);
    EXPECT_NEAR(corner[2], 36, 3);
    // Each group's frame: a lighter line down its left edge, none just outside it.
    EXPECT_GT(bright(38, 100, 43, 200, 60), 50);
    EXPECT_EQ(bright(10, 100, 30, 200, 60), 0);
    EXPECT_GT(bright(288, 100, 293, 200, 60), 50);
    // The first knob's ring, and its pointer at the minimum (lower left, 225 degrees).
    EXPECT_GT(bright(50, 168, 98, 216, 80), 30);
    EXPECT_GT(bright(60, 178, 68, 186, 80), 2);
    EXPECT_EQ(bright(78, 196, 84, 202, 80), 0);
    // The caption under the first knob ("Positive") and the banner text at the bottom.
    EXPECT_GT(bright(50, 148, 100, 166, 120), 20);
    EXPECT_GT(bright(40, 8, 220, 24, 120), 40);
}

TEST_F(DCEditor, KnobDragReachesTheHostAsOneGestureAlsoAfterReattaching) {
    host->run(300);
    instance->componentHandler().clear();
    DragUp(kLeftKnobCentreX, kKnobCentreY, 40);
    double last = -1;
    // Output Positive L (id 0) from 0 by 40 design units at 0.005 each.
    EXPECT_EQ(Gestures(0, last), "bpe");
    EXPECT_NEAR(last, 0.2, 0.03);
    EXPECT_NEAR(instance->getParamNormalized(0), 0.2, 0.03);

    // Detach and attach again: everything is made afresh and gestures still reach the host.
    host->close();
    host->open(view, "DC again");
    host->run(300);
    instance->componentHandler().clear();
    DragUp(kRightKnobCentreX, kKnobCentreY, 20);
    // Output Positive R (id 5).
    EXPECT_EQ(Gestures(5, last), "bpe");
    EXPECT_NEAR(last, 0.1, 0.03);
    EXPECT_EQ(Gestures(0, last), "");
}

TEST(EditorViews, OnlyPluginsWithALayoutScript) {
    auto module = TLHost::Module::load(TL_BUNDLE_PATH);
    TLHost::Instance dc(module, "TL DC");
    Steinberg::IPtr<Steinberg::IPlugView> view = Steinberg::owned(dc.controller()->createView("editor"));
    EXPECT_TRUE(view);
    EXPECT_FALSE(Steinberg::owned(dc.controller()->createView("other")));
    TLHost::Instance lfo(module, "TL LFO");
    EXPECT_FALSE(Steinberg::owned(lfo.controller()->createView("editor")));
}

} // namespace
