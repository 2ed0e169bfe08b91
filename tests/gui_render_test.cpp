// The toolkit drawing under an X server with Mesa: a headless frame of a small tree checked by
// pixel probes (and kept as a PNG), the order of GL set-up, texture loading with and without the
// Retina variant, font metrics at scale 2, the tooltip's fade and a text batch after a restart.
#include "QNgui/Effect.h"
#include "QNgui/DrawQuad.h"
#include "QNgui/Font.h"
#include "QNgui/GL.h"
#include "QNgui/Group.h"
#include "QNgui/HeadlessPlatformBridge.h"
#include "QNgui/Label.h"
#include "QNgui/Manager.h"
#include "QNgui/NamedGroup.h"
#include "QNgui/StaticText.h"
#include "QNgui/Texture.h"
#include "platform/GlxHiddenWindow.h"
#include "support/GuiSupport.h"
#include "support/HeadlessFrame.h"
#include "support/ScriptedPlugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using QN::Bounds;
using QN::CGPoint;

TLTest::TempHome g_home;

struct Releaser {
    void operator()(QndlTidelockBase* p) const { p->release(); }
};
using Plugin = std::unique_ptr<TLTest::ScriptedPlugin, Releaser>;

using TLTest::Frame;
using TLTest::Pixel;

// A control that draws its box as a solid quad in the 2D pass.
class SolidBox : public QN::ControlBase {
public:
    SolidBox(QN::Manager* m, float x0, float y0, float x1, float y1, QN::Vec4 colour)
    : QN::ControlBase(m), m_colour(colour) {
        m_box = Bounds{x0, y0, 0, x1, y1, 0};
    }
    void Render() const override {
        glColor4f(m_colour.r, m_colour.g, m_colour.b, m_colour.a);
        QN::DrawQuad(m_box.minX, m_box.minY, m_box.maxX, m_box.maxY);
    }
    QN::Vec4 m_colour;
};

class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        QN::Manager::ms_enableTooltip.store(false);
        manager = std::make_unique<TLTest::DrivenManager>(plugin.get());
        manager->SetWindowSize(500, 250);
        manager->SetFonts(new QN::Font(TLTest::kDejaVuSans, 12), new QN::Font(TLTest::kDejaVuSans, 11), nullptr);
        manager->SetBannerY(225);
        bridge = new QN::HeadlessPlatformBridge(500, 250);
        manager->SetBridge(bridge);
        manager->CreateControl(0, 0);
    }
    void TearDown() override {
        if (started)
            manager->ShutdownGL();
        manager.reset();
    }
    // GL set-up and one frame on this thread.
    Frame DrawOnce() {
        if (!started)
            manager->InitGL();
        started = true;
        manager->Update();
        manager->Draw();
        int w = 0, h = 0;
        std::vector<uint8_t> rgba = bridge->ReadFrame(w, h);
        return Frame(std::move(rgba), w, h);
    }

    TLTest::ScriptFolder folder;
    Plugin plugin{TLTest::ScriptedPlugin::Make()};
    std::unique_ptr<TLTest::DrivenManager> manager;
    QN::HeadlessPlatformBridge* bridge = nullptr;
    bool started = false;
};

TEST_F(Headless, TreeWithLabelGroupTitleAndBanner) {
    REQUIRE_DISPLAY();
    const float margins[4] = {20, 10, 10, 10};
    auto* group = new QN::NamedGroup(manager.get(), "Outputs", margins);
    manager->GetRoot()->AddChild(group);
    auto* label = new QN::Label(manager.get(), "Level", 60, 60, QN::Label::kLeft, 100, 30);
    group->AddChild(label);
    auto* box = new SolidBox(manager.get(), 300, 50, 340, 90, {1, 0, 0, 1});
    group->AddChild(box);
    const Frame frame = DrawOnce();
    ASSERT_EQ(frame.Width(), 500);
    ASSERT_EQ(frame.Height(), 250);
    frame.WritePng("gui_headless_tree.png"); // kept beside the tests for a look

    // The label's white background (drawn into the labels texture), away from its text.
    const Pixel background = frame.At(62, 62);
    EXPECT_GT(background.r, 240);
    EXPECT_GT(background.b, 240);
    // Its dark text in the middle of the box.
    int dark = 0;
    for (int y = 60; y < 90; ++y)
        for (int x = 60; x < 160; ++x)
            dark += frame.At(x, y).r < 100;
    EXPECT_GT(dark, 20);
    // The red control drawn in the 2D pass.
    const Pixel red = frame.At(320, 70);
    EXPECT_GT(red.r, 240);
    EXPECT_LT(red.g, 20);
    // The group's frame: left edge at x 50 (children from 60, margin 10), grey at half alpha.
    Bounds world;
    group->GetWorldBounds(world);
    ASSERT_EQ(world.minX, 50);
    ASSERT_EQ(world.maxY, 110);
    const Pixel edge = frame.At(49, 80).r > frame.At(50, 80).r ? frame.At(49, 80) : frame.At(50, 80);
    EXPECT_GT(edge.r, 20);
    EXPECT_NEAR(edge.r, edge.b, 3);
    EXPECT_EQ(frame.At(55, 80).r, 0);
    // Below the top edge's gap: the title's grey glyphs; outside the frame: black.
    EXPECT_GT(frame.Bright(60, 100, 120, 118, 30), 10);
    EXPECT_EQ(frame.Bright(400, 130, 490, 200, 10), 0);
    // The banner strip (0.9 grey at alpha 0.1) and its text from x 60.
    const Bounds& banner = manager->GetBannerBounds();
    ASSERT_EQ(banner.maxX, 480);
    const Pixel strip = frame.At(470, static_cast<int>(banner.minY) + 1);
    EXPECT_GT(strip.r, 15);
    EXPECT_LT(strip.r, 35);
    EXPECT_GT(frame.Bright(60, static_cast<int>(banner.minY), 200, static_cast<int>(banner.maxY), 60), 20);
    EXPECT_EQ(manager->GetMainText()->GetText(0), "Outputs");
    EXPECT_EQ(manager->GetMainText()->GetText(1), "quendel : tidelock 2.7.2");
}

TEST_F(Headless, PngOfAFrameFromTheRenderThread) {
    REQUIRE_DISPLAY();
    auto* box = new SolidBox(manager.get(), 0, 0, 250, 250, {0, 1, 0, 1});
    manager->GetRoot()->AddChild(box);
    QN::Manager::ms_enableConstantRedraw.store(true);
    manager->CreateRenderTask();
    const std::string path = "gui_render_thread.png";
    ASSERT_TRUE(bridge->WriteNextFrame(path));
    manager->DestroyRenderTask();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(QN::ReadWholeFile(path, 1 << 24, bytes));
    EXPECT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[1], 'P');
    EXPECT_GT(manager->FrameCount(), 0u);
    EXPECT_EQ(manager->LabelsPassCount(), 1u);
}

// The order of GL set-up, seen from the bridge, elements, an effect and the Manager subclass.
std::vector<std::string> g_log;

class LoggingBridge : public QN::HeadlessPlatformBridge {
public:
    using QN::HeadlessPlatformBridge::HeadlessPlatformBridge;
    bool InitGL() override {
        g_log.push_back("bridge InitGL");
        return QN::HeadlessPlatformBridge::InitGL();
    }
    void RenderTaskHandleResize() override { g_log.push_back("bridge resize"); }
    void PostInitGL() override { g_log.push_back("bridge PostInitGL"); }
};

class LoggingElement : public QN::ControlBase {
public:
    LoggingElement(QN::Manager* m, std::string name, QN::Texture* texture)
    : QN::ControlBase(m), m_name(std::move(name)), m_texture(texture) {}
    void FinalPosition() override {
        g_log.push_back(m_name + " FinalPosition" + (m_texture->GetGLName() != 0 ? " (textures loaded)" : ""));
    }
    void InitialiseRendering() override { g_log.push_back(m_name + " InitialiseRendering"); }
    void DrawLabel(QN::Font*) override { g_log.push_back(m_name + " DrawLabel"); }
    std::string m_name;
    QN::Texture* m_texture;
};

class LoggingEffect : public QN::Effect {
public:
    void Render2d() override {}
    void InitialiseRendering() override { g_log.push_back("effect InitialiseRendering"); }
    void ShutdownRendering() override { g_log.push_back("effect ShutdownRendering"); }
};

class LoggingManager : public TLTest::DrivenManager {
public:
    using TLTest::DrivenManager::DrivenManager;
    void InitialiseRendering() override { g_log.push_back("manager InitialiseRendering"); }
    void RenderBackground() override { g_log.push_back("manager RenderBackground"); }
};

TEST(HeadlessSetup, Order) {
    REQUIRE_DISPLAY();
    TLTest::ScriptFolder folder;
    Plugin plugin{TLTest::ScriptedPlugin::Make()};
    const std::string skin = g_home.Path() + "/OrderSkin";
    ASSERT_EQ(std::system(("mkdir -p '" + skin + "/Contents/Resources'").c_str()), 0);
    ASSERT_TRUE(TLTest::WriteFlatPng(skin + "/Contents/Resources/t.png", 64, 32, PNG_COLOR_TYPE_RGB, 8));
    g_log.clear();
    {
        LoggingManager manager(plugin.get());
        manager.SetWindowSize(200, 100);
        manager.SetFonts(nullptr, new QN::Font(TLTest::kDejaVuSans, 11), nullptr);
        auto* texture = new QN::Texture(&manager, "t.png", skin);
        auto* a = new LoggingElement(&manager, "a", texture);
        auto* b = new LoggingElement(&manager, "b", texture);
        manager.GetRoot()->AddChild(b);
        manager.GetRoot()->AddChild(a);
        manager.AddEffect(new LoggingEffect);
        manager.SetBridge(new LoggingBridge(200, 100));
        manager.CreateControl(0, 0);
        manager.InitGL();
        manager.ShutdownGL();
    }
    const std::vector<std::string> expected{
        "bridge InitGL",
        "bridge resize",
        "a FinalPosition (textures loaded)", // registration order, not tree order
        "b FinalPosition (textures loaded)",
        "a InitialiseRendering",
        "b InitialiseRendering",
        "effect InitialiseRendering",
        "manager InitialiseRendering",
        "bridge PostInitGL",
        "manager RenderBackground",
        "a DrawLabel",
        "b DrawLabel",
        "effect ShutdownRendering",
    };
    EXPECT_EQ(g_log, expected);
}

// Textures need GL: a context of our own on this thread.
class GLContext : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QN::DisplayAvailable())
            GTEST_SKIP() << "no X server: scripts/test starts Xvfb";
        ASSERT_TRUE(window.Create(64, 64));
        ASSERT_TRUE(window.MakeCurrent());
        ASSERT_EQ(glewInit(), GLEW_OK);
    }
    QN::GlxHiddenWindow window;
};

TEST_F(GLContext, TextureAcceptanceAndRetinaVariant) {
    TLTest::ScriptFolder folder;
    Plugin plugin{TLTest::ScriptedPlugin::Make()};
    QN::Manager manager(plugin.get());
    const std::string skin = g_home.Path() + "/TextureSkin";
    const std::string resources = skin + "/Contents/Resources/";
    ASSERT_EQ(std::system(("mkdir -p '" + resources + "'").c_str()), 0);
    struct Case {
        const char* name;
        uint32_t w, h;
        int colourType, depth;
        bool loads;
    };
    const Case cases[] = {
        {"a.png", 100, 64, PNG_COLOR_TYPE_RGB, 8, false},     {"b.png", 64, 64, PNG_COLOR_TYPE_PALETTE, 8, false},
        {"c.png", 64, 64, PNG_COLOR_TYPE_RGB, 16, false},     {"d.png", 64, 32, PNG_COLOR_TYPE_RGB, 8, true},
        {"e.png", 32, 32, PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(TLTest::WriteFlatPng(resources + c.name, c.w, c.h, c.colourType, c.depth));
        QN::Texture* texture = new QN::Texture(&manager, c.name, skin);
        texture->Load(false);
        EXPECT_EQ(texture->GetGLName() != 0, c.loads) << c.name;
        EXPECT_TRUE(texture->IsLoaded());
        if (c.loads) {
            EXPECT_EQ(texture->GetWidth(), static_cast<int>(c.w));
            EXPECT_EQ(texture->GetHeight(), static_cast<int>(c.h));
        }
        texture->Unload();
        EXPECT_FALSE(texture->IsLoaded());
    }
    // With the "_hi" variant the Retina load reports half its pixel size; without, the normal one.
    ASSERT_TRUE(TLTest::WriteFlatPng(resources + "knob.png", 64, 32, PNG_COLOR_TYPE_RGB, 8));
    ASSERT_TRUE(TLTest::WriteFlatPng(resources + "knob_hi.png", 256, 128, PNG_COLOR_TYPE_RGB, 8));
    QN::Texture* knob = new QN::Texture(&manager, "knob.png", skin);
    knob->Load(true);
    EXPECT_NE(knob->GetGLName(), 0u);
    EXPECT_EQ(knob->GetWidth(), 128);
    EXPECT_EQ(knob->GetHeight(), 64);
    knob->Unload();
    QN::Texture* plain = new QN::Texture(&manager, "d.png", skin);
    plain->Load(true);
    EXPECT_EQ(plain->GetWidth(), 64);
    EXPECT_EQ(plain->GetHeight(), 32);
    plain->Unload();
}

TEST_F(GLContext, FontMetricsStayInDesignUnitsAtScaleTwo) {
    QN::Font font(TLTest::kDejaVuSans, 12);
    float w1 = 0, h1 = 0;
    font.StringSize("Frequency", w1, h1);
    const float width1 = font.GetStringWidth("Frequency");
    font.Preload(2);
    EXPECT_NE(font.TextureName(), 0u);
    EXPECT_EQ(font.GetInverseScale(), 0.5f);
    float w2 = 0, h2 = 0;
    font.StringSize("Frequency", w2, h2);
    // Hinting at twice the size moves each advance by a fraction of a unit, no more.
    EXPECT_NEAR(w2, w1, 0.05f * w1);
    EXPECT_NEAR(h2, h1, 1.0f);
    EXPECT_NEAR(font.GetStringWidth("Frequency"), width1, 0.05f * width1);
    font.Unload();
    EXPECT_FALSE(font.HasEngine());
    EXPECT_EQ(font.GetStringWidth("Frequency"), 0.0f);
}

// Over a control the tooltip fades in; after leaving, a fully opaque one is gone at the 48th frame.
TEST_F(Headless, TooltipFadesInAndOut) {
    REQUIRE_DISPLAY();
    QN::Manager::ms_enableTooltip.store(true);
    auto* box = new SolidBox(manager.get(), 460, 100, 499, 140, {0, 0, 1, 1});
    manager->GetRoot()->AddChild(box);
    manager->SetMouseOverParam(2, box);
    DrawOnce();
    EXPECT_FLOAT_EQ(manager->GetTooltipAlpha(), 0.16f);
    for (int i = 0; i < 200; ++i)
        DrawOnce();
    EXPECT_GT(manager->GetTooltipAlpha(), 0.9999f);
    // Near the right edge the tooltip's text stays 5 units inside the window.
    EXPECT_GT(manager->GetTooltipWidth(), 20.0f);
    EXPECT_FLOAT_EQ(manager->GetTooltipX() + manager->GetTooltipWidth(), 495.0f);
    manager->ClearMouseOverParam();
    int frames = 0;
    while (manager->GetTooltipAlpha() > 0.0f && frames < 100) {
        DrawOnce();
        ++frames;
    }
    EXPECT_EQ(frames, 48);
    QN::Manager::ms_enableTooltip.store(false);
}

// The banner's parameter texts: name ending at value x + 140, value from + 150, what follows
// from + 190; with value x -1 in content mode 2, value x is 25 (name ends at 165, value at 175).
class ParamTextManager : public TLTest::DrivenManager {
public:
    using TLTest::DrivenManager::DrivenManager;
    void ExtendParamValue(QN::Font*, int index, float x, float y, std::string* tooltip) override {
        extendedIndex = index;
        extendedX = x;
        extendedTooltip = tooltip != nullptr ? *tooltip : "(none)";
    }
    int extendedIndex = -1;
    float extendedX = 0;
    std::string extendedTooltip;
};

TEST_F(Headless, BannerParameterTextsInContentModeTwo) {
    REQUIRE_DISPLAY();
    manager.reset();
    auto* custom = new ParamTextManager(plugin.get());
    manager.reset(custom);
    manager->SetWindowSize(500, 250);
    manager->SetFonts(new QN::Font(TLTest::kDejaVuSans, 12), new QN::Font(TLTest::kDejaVuSans, 11), nullptr);
    manager->SetBannerY(225);
    manager->m_bannerContentMode = 2;
    bridge = new QN::HeadlessPlatformBridge(500, 250);
    manager->SetBridge(bridge);
    manager->CreateControl(0, 0);
    QN::Manager::ms_enableTooltip.store(true);
    auto* box = new SolidBox(manager.get(), 100, 100, 140, 140, {0, 0, 1, 1});
    manager->GetRoot()->AddChild(box);
    plugin->SetParameter(1, 2.5f); // "Level", no unit
    manager->SetMouseOverParam(1, box);
    const Frame frame = DrawOnce();
    EXPECT_EQ(custom->extendedIndex, 1);
    EXPECT_EQ(custom->extendedX, 25.0f + 190.0f);
    char value[kParameterTextSize] = {};
    plugin->getParameterDisplay(1, value, nullptr);
    EXPECT_EQ(custom->extendedTooltip, std::string("Level ") + value);
    EXPECT_EQ(manager->GetMainText()->EntryCount(), 0u); // no banner text in mode 2
    // The name's glyphs end left of 165, the value's begin right of 175.
    const Bounds& banner = manager->GetBannerBounds();
    const int y0 = static_cast<int>(banner.minY), y1 = static_cast<int>(banner.maxY);
    EXPECT_GT(frame.Bright(130, y0, 165, y1, 60), 5);
    EXPECT_EQ(frame.Bright(166, y0, 175, y1, 60), 0);
    EXPECT_GT(frame.Bright(175, y0, 200, y1, 60), 5);
    QN::Manager::ms_enableTooltip.store(false);
}

// A help id shows its text at the value x; instance numbers appear at the banner's right end
// while ms_drawUIDs is set; nothing shows for -1.
TEST_F(Headless, BannerHelpTextAndInstanceNumbers) {
    REQUIRE_DISPLAY();
    manager->m_bannerContentMode = 2;
    const char* const help[] = {"Resets every step", nullptr};
    manager->SetHelpStrings(help);
    auto* box = new SolidBox(manager.get(), 100, 100, 140, 140, {0, 0, 1, 1});
    manager->GetRoot()->AddChild(box);
    const Bounds& banner = manager->GetBannerBounds();
    const int y0 = static_cast<int>(banner.minY), y1 = static_cast<int>(banner.maxY);
    manager->SetMouseOverParam(-1, box);
    Frame frame = DrawOnce();
    EXPECT_EQ(frame.Bright(20, y0, 480, y1, 60), 0);
    manager->SetMouseOverParam(-2, box);
    frame = DrawOnce();
    EXPECT_GT(frame.Bright(25, y0, 140, y1, 60), 20);
    EXPECT_EQ(frame.Bright(20, y0, 24, y1, 60), 0);
    EXPECT_EQ(frame.Bright(400, y0, 480, y1, 60), 0);
    QN::Manager::ms_drawUIDs.store(true);
    frame = DrawOnce();
    QN::Manager::ms_drawUIDs.store(false);
    const int right = static_cast<int>(banner.maxX - manager->GetMainFont()->GetStringWidth("00 (00) "));
    EXPECT_GT(frame.Bright(right, y0, 480, y1, 60), 5);
    EXPECT_EQ(frame.Bright(300, y0, right - 1, y1, 60), 0);
}

// A change of backing scale rebuilds GL on the render thread: the labels texture at the Retina
// size and every texture again, with its "_hi" variant.
TEST_F(Headless, BackingScaleChangeReloadsWithTheRetinaVariant) {
    REQUIRE_DISPLAY();
    const std::string skin = g_home.Path() + "/RetinaSkin";
    const std::string resources = skin + "/Contents/Resources/";
    ASSERT_EQ(std::system(("mkdir -p '" + resources + "'").c_str()), 0);
    ASSERT_TRUE(TLTest::WriteFlatPng(resources + "knob.png", 64, 32, PNG_COLOR_TYPE_RGB, 8));
    ASSERT_TRUE(TLTest::WriteFlatPng(resources + "knob_hi.png", 256, 128, PNG_COLOR_TYPE_RGB, 8));
    auto* knob = new QN::Texture(manager.get(), "knob.png", skin);
    QN::Manager::ms_enableConstantRedraw.store(false);
    manager->CreateRenderTask();
    auto waitFor = [](const std::function<bool()>& condition) {
        for (int i = 0; i < 5000 && !condition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return condition();
    };
    ASSERT_TRUE(waitFor([&] { return manager->LabelsPassCount() == 1; }));
    EXPECT_FALSE(manager->IsRetina());
    manager->RefreshRetinaStatus(); // nothing changed: no restart
    bridge->SetScale(2);
    manager->RefreshRetinaStatus();
    ASSERT_TRUE(waitFor([&] { return manager->LabelsPassCount() == 2; }));
    manager->DestroyRenderTask();
    EXPECT_TRUE(manager->IsRetina());
    EXPECT_EQ(manager->GetBackingWidth(), 1000);
    EXPECT_EQ(knob->GetWidth(), 128);
    EXPECT_EQ(knob->GetHeight(), 64);
    QN::Manager::ms_enableConstantRedraw.store(true);
}

// After a GL restart a text batch holds only what the elements place again.
TEST_F(Headless, TextBatchIsRefilledAfterARestart) {
    REQUIRE_DISPLAY();
    const float margins[4] = {10, 10, 10, 10};
    auto* group = new QN::NamedGroup(manager.get(), "Env", margins);
    manager->GetRoot()->AddChild(group);
    group->AddChild(new SolidBox(manager.get(), 100, 100, 120, 120, {1, 1, 1, 1}));
    DrawOnce();
    EXPECT_EQ(manager->GetMainText()->EntryCount(), 2u); // the title and the banner text
    manager->ShutdownGL();
    EXPECT_EQ(manager->GetMainText()->EntryCount(), 0u);
    started = false;
    DrawOnce();
    EXPECT_EQ(manager->GetMainText()->EntryCount(), 2u);
    EXPECT_EQ(group->GetTitleIndex(), 0);
}

} // namespace
