// The skinned controls drawn under an X server with Mesa: knob sprites turned to their value,
// the renderers' batches, every control kind in one frame checked by pixel probes (and kept as
// a PNG), colour fades per frame, arc-knob colour bytes, the background's tiling, the text of
// text fields and drop-downs, and GL set-up repeated.
#include "QNgui/ArcKnob.h"
#include "QNgui/ArcKnobRenderer.h"
#include "QNgui/BrimButton.h"
#include "QNgui/BrimKnob.h"
#include "QNgui/BrimPropertyButton.h"
#include "QNgui/BrimStatefulButton.h"
#include "QNgui/Font.h"
#include "QNgui/GVDropDown.h"
#include "QNgui/GVmanager.h"
#include "QNgui/Group.h"
#include "QNgui/HeadlessPlatformBridge.h"
#include "QNgui/Label.h"
#include "QNgui/PropertyTextField.h"
#include "QNgui/StaticText.h"
#include "QNgui/TextField.h"
#include "QNgui/Texture.h"
#include "QNgui/TexturedKnobRenderer.h"
#include "QNgui/TexturedSlider.h"
#include "QNgui/TexturedSliderRenderer.h"
#include "QNgui/TiLoButton.h"
#include "support/ControlsPlugin.h"
#include "support/GuiSupport.h"
#include "support/HeadlessFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace TLTest;
using QN::Bounds;

TLTest::TempHome g_home;

// A GVmanager whose render-thread steps the test thread runs itself.
class DrivenGV : public GVmanager {
public:
    using GVmanager::GVmanager;
    using GVmanager::InitGL;
    using GVmanager::ShutdownGL;
};

template <typename M>
class Drawn : public ::testing::Test {
protected:
    void SetUp() override {
        manager = std::make_unique<M>(plugin.get());
        QN::Manager::ms_enableEyeCandy.store(true);
        QN::Manager::ms_enableTooltip.store(false);
        manager->SetWindowSize(500, 250);
        manager->SetFonts(new QN::Font(kDejaVuSans, 12), new QN::Font(kDejaVuSans, 11), new QN::Font(kDejaVuSans, 11));
        manager->SetBannerY(235);
        manager->m_bannerContentMode = 2;
        bridge = new QN::HeadlessPlatformBridge(500, 250);
        manager->SetBridge(bridge);
        manager->CreateControl(0, 0);
        // As the render task's creation does.
        manager->CreateRenderingShutdowner();
    }
    void TearDown() override {
        if (started)
            manager->ShutdownGL();
        manager.reset();
        QN::Manager::ms_enableEyeCandy.store(true);
    }
    template <typename T>
    T* Add(T* element) {
        manager->GetRoot()->AddChild(element);
        return element;
    }
    QN::Texture* Skin(const char* name) { return new QN::Texture(manager.get(), name, TL_BUNDLE_PATH); }
    // One frame on this thread (the GL set-up first).
    Frame DrawOnce(bool update = true) {
        if (!started)
            manager->InitGL();
        started = true;
        if (update)
            manager->Update();
        manager->Draw();
        int w = 0, h = 0;
        std::vector<uint8_t> rgba = bridge->ReadFrame(w, h);
        return Frame(std::move(rgba), w, h);
    }
    void RepeatGLSetUp() {
        manager->ShutdownGL();
        manager->InitGL();
    }

    std::unique_ptr<ControlsPlugin, ControlsPluginReleaser> plugin{ControlsPlugin::Make()};
    std::unique_ptr<M> manager;
    QN::HeadlessPlatformBridge* bridge = nullptr;
    bool started = false;
};

using Skinned = Drawn<DrivenGV>;
using PlainDrawn = Drawn<DrivenManager>;

int Brightness(const Pixel& p) { return (p.r + p.g + p.b) / 3; }

// A point at a fraction of the radius in a direction (degrees, anticlockwise from east).
Pixel Towards(const Frame& frame, double cx, double cy, double radius, double degrees) {
    const double a = degrees * M_PI / 180.0;
    return frame.At(static_cast<int>(std::lround(cx + radius * std::cos(a))),
                    static_cast<int>(std::lround(cy + radius * std::sin(a))));
}

TEST_F(Skinned, KnobMarkerFollowsTheValue) {
    REQUIRE_DISPLAY();
    auto* renderer = new QN::TexturedKnobRenderer(manager.get(), Skin("knob.png"), 0, 0, 128);
    manager->AddEffect(renderer);
    // Three knobs 60 units wide at the three ends of the travel: the marker at 225, 90 and -45
    // degrees (the sprite is drawn pointing up at the middle of the range).
    struct Case {
        int parameter;
        float plain;
        double cx;
        double degrees;
    };
    const Case cases[] = {{kCtlLevel, 0, 50, 225}, {kCtlGain, 0, 130, 90}, {kCtlFine, 100, 210, -45}};
    for (const Case& c : cases) {
        Add(new QN::BrimKnob(manager.get(), renderer, c.parameter, static_cast<float>(c.cx - 30), 150, 60));
        plugin->SetParameter(c.parameter, c.plain);
    }
    for (bool eyeCandy : {true, false}) {
        SCOPED_TRACE(eyeCandy);
        QN::Manager::ms_enableEyeCandy.store(eyeCandy);
        const Frame frame = DrawOnce();
        if (eyeCandy)
            frame.WritePng("gui_knobs.png");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.degrees);
            EXPECT_GT(Brightness(Towards(frame, c.cx, 180, 15, c.degrees)), 180);
            EXPECT_LT(Brightness(Towards(frame, c.cx, 180, 15, c.degrees + 180)), 110);
            EXPECT_LT(Brightness(Towards(frame, c.cx, 180, 15, c.degrees + 90)), 110);
        }
        EXPECT_EQ(renderer->LastDrawCalls(), 1);
    }
    EXPECT_TRUE(renderer->HasProgram());
}

TEST_F(Skinned, HiddenKnobsSplitTheBatch) {
    REQUIRE_DISPLAY();
    auto* renderer = new QN::TexturedKnobRenderer(manager.get(), Skin("knob.png"), 0, 0, 128);
    manager->AddEffect(renderer);
    QN::BrimKnob* knobs[3];
    for (int i = 0; i < 3; ++i)
        knobs[i] = Add(new QN::BrimKnob(manager.get(), renderer, kCtlLevel, 20.0f + 80 * i, 100, 60));
    struct Case {
        bool visible[3];
        int calls;
    };
    const Case cases[] = {{{true, true, true}, 1},
                          {{true, false, true}, 2},
                          {{false, true, true}, 1},
                          {{true, true, false}, 1},
                          {{false, false, false}, 0}};
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i)
            knobs[i]->SetVisible(c.visible[i]);
        const Frame frame = DrawOnce();
        EXPECT_EQ(renderer->LastDrawCalls(), c.calls);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(frame.Bright(20 + 80 * i, 100, 80 + 80 * i, 160, 30) > 100, c.visible[i]) << i;
    }
}

TEST_F(Skinned, RenderersWithoutTextureOrRecordsDrawNothing) {
    REQUIRE_DISPLAY();
    auto* missing = new QN::TexturedKnobRenderer(manager.get(), Skin("no-such-knob.png"), 0, 0, 128);
    manager->AddEffect(missing);
    Add(new QN::BrimKnob(manager.get(), missing, kCtlLevel, 20, 100, 60));
    auto* arcMissing = new QN::ArcKnobRenderer(manager.get(), nullptr, 0, 0, 128, 128, 0);
    manager->AddEffect(arcMissing);
    Add(new QN::ArcKnob(manager.get(), arcMissing, kCtlLevel, 120, 100, 60));
    auto* empty = new QN::TexturedSliderRenderer(manager.get(), Skin("slider_thumb.png"), nullptr);
    manager->AddEffect(empty);
    const Frame frame = DrawOnce();
    EXPECT_EQ(missing->LastDrawCalls(), 0);
    EXPECT_EQ(arcMissing->LastDrawCalls(), 0);
    EXPECT_EQ(empty->LastDrawCalls(), 0);
    EXPECT_TRUE(empty->Vertices().empty());
    EXPECT_EQ(frame.Bright(0, 0, 500, 225, 5), 0);
}

// Probes of every control kind in one frame.
TEST_F(Skinned, EveryControlKind) {
    REQUIRE_DISPLAY();
    auto* knobs = new QN::TexturedKnobRenderer(manager.get(), Skin("knob.png"), 0, 0, 128);
    manager->AddEffect(knobs);
    auto* arcs = new QN::ArcKnobRenderer(manager.get(), Skin("arc.png"), 0, 0, 128, 128, 0);
    manager->AddEffect(arcs);
    auto* sliders =
        new QN::TexturedSliderRenderer(manager.get(), Skin("slider_thumb.png"), Skin("slider_thumb_normal.png"));
    manager->AddEffect(sliders);

    auto* button = Add(new QN::BrimButton(manager.get(), "Save", nullptr, nullptr, 20, 20, 80, 30, -2));
    auto* lit = Add(new QN::BrimPropertyButton(manager.get(), "Run", kByteProperty, 20, 60, 80, 30, -3,
                                               QN::PropertyButton::kToggle));
    auto* toggle = Add(new QN::TiLoButton(manager.get(), "Hold", 20, 100, 80, 30, kCtlSwitch));
    auto* stateful = Add(new QN::BrimStatefulButton(manager.get(), "Loop", nullptr, nullptr, 20, 140, 80, 30, -4,
                                                    QN::StatefulButton::kToggle));
    Add(new QN::BrimKnob(manager.get(), knobs, kCtlGain, 120, 150, 60));
    Add(new QN::ArcKnob(manager.get(), arcs, kCtlLevel, 200, 150, 60));
    Add(new QN::TexturedSlider(manager.get(), sliders, 32, 32, 24, 8, kCtlLevel, 300, 40, 20, 150,
                               QN::Slider::kVertical));
    Add(new GVDropDown(manager.get(), kCtlMode, 120, 20, 80, 20));
    auto* field = Add(new QN::TextField(manager.get(), kCtlFine, 120, 60, 80, 20, "%.1f"));
    auto* text = Add(new QN::PropertyTextField(manager.get(), kStringProperty, "Name", 350, 20, 120, 20));
    plugin->byte = 1;
    plugin->SetParameter(kCtlSwitch, 1);
    plugin->SetParameter(kCtlLevel, 5);
    plugin->SetParameter(kCtlMode, 2);
    plugin->SetParameter(kCtlFine, 12.5f);
    plugin->SetParameter(kCtlGain, 0);
    manager->HandleMouseMove({60, 35});
    Frame frame = DrawOnce();
    for (int i = 0; i < 40; ++i)
        frame = DrawOnce();
    frame.WritePng("gui_every_control.png");

    // Buttons: their rectangles glide to hover (orange), on (pink) and on again, away from the
    // captions (blended over black).
    const Pixel hover = frame.At(24, 24), on = frame.At(24, 64), tilo = frame.At(24, 104);
    EXPECT_NEAR(hover.r, 0.8 * 0.3 * 255, 4);
    EXPECT_NEAR(hover.g, 0.4 * 0.3 * 255, 4);
    EXPECT_NEAR(on.r, 0.9 * 255, 4);
    EXPECT_NEAR(on.g, 0.5 * 0.9 * 255, 4);
    EXPECT_NEAR(tilo.r, on.r, 2);
    EXPECT_NEAR(frame.At(24, 144).r, 0.3 * 0.4 * 255, 3); // idle
    EXPECT_NEAR(frame.At(24, 144).b, 0.3 * 0.4 * 255, 3);
    EXPECT_EQ(manager->GetMainText()->GetText(stateful->GetCaptionIndex()), "Loop");
    // Hiding a button hides its caption; showing it shows the caption again.
    QN::StaticText* batch = manager->GetMainText();
    button->SetVisible(false);
    EXPECT_FALSE(batch->IsVisible(button->GetCaptionIndex()));
    button->SetVisible(true);
    EXPECT_TRUE(batch->IsVisible(button->GetCaptionIndex()));
    EXPECT_EQ(manager->GetMainText()->GetText(button->GetCaptionIndex()), "Save");
    EXPECT_EQ(manager->GetMainText()->GetText(lit->GetCaptionIndex()), "Run");
    EXPECT_EQ(manager->GetMainText()->GetText(toggle->GetCaptionIndex()), "Hold");
    EXPECT_GT(frame.Bright(40, 25, 80, 45, 150), 5); // the caption's light glyphs
    // The spinning knob at the middle of its range: marker up.
    EXPECT_GT(Brightness(Towards(frame, 150, 180, 15, 90)), 180);
    EXPECT_LT(Brightness(Towards(frame, 150, 180, 15, 270)), 110);
    // The arc knob at half: the value arc (light blue) from 225 degrees clockwise to 90, the
    // rest arc (dim grey) over the remainder.
    for (double degrees : {200.0, 180.0, 135.0, 110.0}) {
        const Pixel p = Towards(frame, 230, 180, 24, degrees);
        EXPECT_GT(p.b, 180) << degrees;
        EXPECT_GT(p.b, p.r + 60) << degrees;
    }
    for (double degrees : {60.0, 0.0, -45.0, 270.0}) {
        const Pixel p = Towards(frame, 230, 180, 24, degrees);
        EXPECT_GT(p.r, 40) << degrees;
        EXPECT_LT(std::abs(p.b - p.r), 30) << degrees;
    }
    // The slider's thumb: centred on the box's left edge at half its travel.
    EXPECT_GT(Brightness(frame.At(300, 111 + 5)), 80);
    EXPECT_EQ(Brightness(frame.At(300, 111 + 20)), Brightness(frame.At(300, 60)));
    // The drop-down's light box with the current item's dark name.
    EXPECT_GT(frame.At(122, 22).r, 190);
    int dark = 0;
    for (int x = 130; x < 190; ++x)
        for (int y = 22; y < 38; ++y)
            dark += Brightness(frame.At(x, y)) < 100;
    EXPECT_GT(dark, 10);
    // The text field's background and its formatted value.
    EXPECT_EQ(field->GetText(), "12.5");
    EXPECT_GT(frame.At(122, 62).r, 190);
    // The property text field: a dark blended box and light text.
    EXPECT_EQ(text->GetText(), "Init");
    EXPECT_GT(frame.Bright(350, 20, 470, 40, 150), 5);
}

TEST_F(Skinned, GLSetUpRepeatedKeepsSpritesInPlace) {
    REQUIRE_DISPLAY();
    auto* knobs = new QN::TexturedKnobRenderer(manager.get(), Skin("knob.png"), 0, 0, 128);
    manager->AddEffect(knobs);
    auto* sliders = new QN::TexturedSliderRenderer(manager.get(), Skin("slider_thumb.png"), nullptr);
    manager->AddEffect(sliders);
    Add(new QN::BrimKnob(manager.get(), knobs, kCtlLevel, 20, 150, 60));
    Add(new QN::TexturedSlider(manager.get(), sliders, 32, 32, 24, 8, kCtlGain, 100, 100, 150, 20,
                               QN::Slider::kHorizontal));
    plugin->SetParameter(kCtlLevel, 10);
    plugin->SetParameter(kCtlGain, 0.5f);
    const Frame before = DrawOnce();
    RepeatGLSetUp();
    const Frame after = DrawOnce(false);
    EXPECT_GT(Brightness(Towards(after, 50, 180, 15, -45)), 180);
    // Horizontal thumb: x = 100 + 150 x 0.75 - 12, on the bottom edge y = 100 (lit by the
    // moving pointer light, so only its presence is compared).
    EXPECT_GT(Brightness(after.At(100 + 112 - 12, 102)), 50);
    EXPECT_GT(Brightness(before.At(100 + 112 - 12, 102)), 50);
    for (int y = 150; y < 210; ++y)
        for (int x = 20; x < 80; ++x)
            ASSERT_EQ(Brightness(before.At(x, y)), Brightness(after.At(x, y))) << x << ", " << y;
}

TEST_F(Skinned, Fades) {
    REQUIRE_DISPLAY();
    auto* brim = Add(new QN::BrimButton(manager.get(), "A", nullptr, nullptr, 20, 20, 80, 30, -2));
    auto* tilo = Add(new QN::TiLoButton(manager.get(), "B", 120, 20, 80, 30, kCtlSwitch));
    auto* text = Add(new QN::PropertyTextField(manager.get(), kStringProperty, "Name", 220, 20, 80, 30));
    auto* toggle = Add(new QN::BrimStatefulButton(manager.get(), "C", nullptr, nullptr, 320, 20, 80, 30, -3,
                                                  QN::StatefulButton::kToggle));
    plugin->SetParameter(kCtlSwitch, 1);
    DrawOnce(false);                    // the set-up; the first frame draws before any target is set
    toggle->MouseDown({330, 30}, 0, 1); // on: its state does not change its colour
    toggle->MouseUp({330, 30}, 0);
    ASSERT_TRUE(toggle->GetState());
    brim->MouseEntered();
    text->MouseEntered();
    const QN::Vec4 idle{0.3f, 0.3f, 0.3f, 0.4f}, hover{0.8f, 0.4f, 0.1f, 0.3f}, onColour{1.0f, 0.5f, 0.5f, 0.9f};
    const QN::Vec4 brimStart = brim->GetColour(), tiloStart = tilo->GetColour();
    EXPECT_FLOAT_EQ(tiloStart.r, idle.r);
    for (int frame = 1; frame <= 20; ++frame) {
        DrawOnce();
        const double brimKeep = std::pow(0.85, frame), tiloKeep = std::pow(0.5, frame);
        EXPECT_NEAR(brim->GetColour().r, hover.r + (brimStart.r - hover.r) * brimKeep, 1e-4) << frame;
        EXPECT_NEAR(brim->GetColour().a, hover.a + (brimStart.a - hover.a) * brimKeep, 1e-4) << frame;
        EXPECT_NEAR(tilo->GetColour().g, onColour.g + (tiloStart.g - onColour.g) * tiloKeep, 1e-4) << frame;
        // The property text field: from (1, 1, 1, 0) towards (1, 0.9, 0.9, 0.2).
        EXPECT_NEAR(text->GetColour().a, 0.2 * (1.0 - std::pow(0.85, frame)), 1e-4) << frame;
        EXPECT_NEAR(text->GetColour().g, 0.9 + 0.1 * std::pow(0.85, frame), 1e-4) << frame;
        EXPECT_FLOAT_EQ(toggle->GetColour().r, idle.r) << frame;
        EXPECT_FLOAT_EQ(toggle->GetColour().a, idle.a) << frame;
    }
}

TEST_F(Skinned, ArcKnobColourBytes) {
    REQUIRE_DISPLAY();
    auto* arcs = new QN::ArcKnobRenderer(manager.get(), Skin("arc.png"), 0, 0, 128, 128, 0);
    manager->AddEffect(arcs);
    Add(new QN::ArcKnob(manager.get(), arcs, kCtlLevel, 200, 150, 60));
    DrawOnce();
    ASSERT_TRUE(arcs->HasProgram()) << "Mesa offers GLSL";
    auto bytes = [&]() {
        uint8_t rgba[4];
        arcs->VertexColour(0, 3, rgba);
        return std::vector<int>{rgba[0], rgba[1], rgba[2], rgba[3]};
    };
    // The program doubles the colour: white is packed at half scale.
    EXPECT_EQ(bytes(), (std::vector<int>{127, 127, 127, 255}));
    manager->SetEditingParam(kCtlLevel);
    for (int i = 0; i < 30; ++i)
        DrawOnce();
    EXPECT_EQ(bytes(), (std::vector<int>{159, 159, 159, 255})); // 1.25 x 127.5
    // Eye candy off: full scale on the next frame, so an edited knob is not brighter.
    QN::Manager::ms_enableEyeCandy.store(false);
    DrawOnce();
    EXPECT_EQ(bytes(), (std::vector<int>{255, 255, 255, 255}));
    manager->UnsetEditingParam(kCtlLevel);
    for (int i = 0; i < 30; ++i)
        DrawOnce();
    EXPECT_EQ(bytes(), (std::vector<int>{255, 255, 255, 255}));
    QN::Manager::ms_enableEyeCandy.store(true);
    DrawOnce();
    EXPECT_EQ(bytes(), (std::vector<int>{127, 127, 127, 255}));
}

// A 64 x 64 tile whose first row is red, first column green and the rest blue, in a skin
// folder of its own.
std::string WriteTile(const std::string& home) {
    const std::string bundle = home + "/tile.skin";
    mkdir(bundle.c_str(), 0700);
    mkdir((bundle + "/Contents").c_str(), 0700);
    mkdir((bundle + "/Contents/Resources").c_str(), 0700);
    std::vector<uint8_t> rows(64 * 64 * 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = rows.data() + (y * 64 + x) * 3;
            p[0] = y == 0 ? 255 : 0;
            p[1] = y != 0 && x == 0 ? 255 : 0;
            p[2] = y != 0 && x != 0 ? 255 : 0;
        }
    QN::WritePng(bundle + "/Contents/Resources/tile.png", 64, 64, PNG_COLOR_TYPE_RGB, 8, rows);
    return bundle;
}

char Dominant(const Pixel& p) {
    if (p.r > 200 && p.g < 60 && p.b < 60)
        return 'r';
    if (p.g > 200 && p.r < 60 && p.b < 60)
        return 'g';
    if (p.b > 200 && p.r < 60 && p.g < 60)
        return 'b';
    if (p.r < 20 && p.g < 20 && p.b < 20)
        return '0';
    return '?';
}

TEST_F(Skinned, BackgroundTiling) {
    REQUIRE_DISPLAY();
    auto* tile = new QN::Texture(manager.get(), "tile.png", WriteTile(g_home.Path()));
    struct Probe {
        int x, y;
        char colour;
    };
    struct Case {
        GVmanager::Tiling tiling;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // Once, at its own size from the lower-left corner, its first row at the top.
        {GVmanager::kOnce, {{10, 63, 'r'}, {10, 30, 'b'}, {0, 30, 'g'}, {10, 0, 'b'}, {100, 30, '0'}, {10, 70, '0'}}},
        // Repeated over the window, its first row at the window's top (250 high: rows at
        // 249, 185, 121, 57).
        {GVmanager::kTile,
         {{10, 249, 'r'},
          {10, 185, 'r'},
          {10, 121, 'r'},
          {10, 57, 'r'},
          {10, 200, 'b'},
          {0, 200, 'g'},
          {64, 200, 'g'},
          {128, 30, 'g'},
          {499, 30, 'b'},
          {10, 0, 'b'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tiling));
        manager->SetBackgroundTexture(tile, c.tiling);
        if (started)
            RepeatGLSetUp();
        const Frame frame = DrawOnce();
        for (const Probe& p : c.probes)
            EXPECT_EQ(Dominant(frame.At(p.x, p.y)), p.colour) << p.x << ", " << p.y;
    }
    EXPECT_TRUE(tile->m_excluded);
    EXPECT_TRUE(manager->HasProgram());
    manager->ShutdownGL();
    started = false;
    EXPECT_FALSE(manager->HasProgram());
}

// Without a background the GVmanager draws exactly what the Manager draws.
std::vector<uint8_t> LabelFrame(QN::Manager* manager, QN::HeadlessPlatformBridge* bridge,
                                const std::function<void()>& init, const std::function<void()>& shutdown) {
    auto* label = new QN::Label(manager, "Level", 60, 60, QN::Label::kLeft, 100, 30);
    manager->GetRoot()->AddChild(label);
    init();
    manager->Update();
    manager->Draw();
    int w = 0, h = 0;
    std::vector<uint8_t> rgba = bridge->ReadFrame(w, h);
    shutdown();
    return rgba;
}

TEST_F(Skinned, WithoutBackgroundDrawsAsTheManager) {
    REQUIRE_DISPLAY();
    const std::vector<uint8_t> suite = LabelFrame(
        manager.get(), bridge, [&] { manager->InitGL(); }, [&] { manager->ShutdownGL(); });
    auto plain = std::make_unique<DrivenManager>(plugin.get());
    plain->SetWindowSize(500, 250);
    plain->SetFonts(new QN::Font(kDejaVuSans, 12), new QN::Font(kDejaVuSans, 11), new QN::Font(kDejaVuSans, 11));
    plain->SetBannerY(235);
    plain->m_bannerContentMode = 2;
    auto* plainBridge = new QN::HeadlessPlatformBridge(500, 250);
    plain->SetBridge(plainBridge);
    plain->CreateControl(0, 0);
    const std::vector<uint8_t> base = LabelFrame(
        plain.get(), plainBridge, [&] { plain->InitGL(); }, [&] { plain->ShutdownGL(); });
    EXPECT_EQ(suite, base);
}

TEST_F(Skinned, TextFieldTexts) {
    REQUIRE_DISPLAY();
    struct Case {
        int parameter;
        float plain;
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        {kCtlFine, 12.5f, "%.1f", "12.5"}, {kCtlFine, 0, "%.1f", "Off"}, {kCtlFine, 12.5f, nullptr, "12.50"},
        {kCtlFine, -3, "%+.2f", "-3.00"},  {kCtlMode, 2, "%.0f", "Saw"}, {kCtlLevel, 5, "%05.1f", "005.0"},
        {kCtlLevel, 5, "%n", ""}, // not a format for a value: nothing printed
    };
    std::vector<QN::TextField*> fields;
    float y = 10;
    for (const Case& c : cases) {
        fields.push_back(Add(new QN::TextField(manager.get(), c.parameter, 100, y, 80, 20, c.format)));
        y += 25;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        const Case& c = cases[i];
        plugin->SetParameter(c.parameter, c.plain);
        DrawOnce();
        EXPECT_EQ(fields[i]->GetText(), c.text) << i;
    }
}

TEST_F(Skinned, ArrowsStepANamedValueByOne) {
    REQUIRE_DISPLAY();
    auto* field = Add(new QN::TextField(manager.get(), kCtlFine, 100, 100, 80, 20, "%.2f"));
    struct Case {
        float plain;
        unsigned char key;
        const char* shown;
        float expected;
    };
    const Case cases[] = {
        {0, 30, "Off", 1},            // a text beginning with a letter steps by 1
        {12.5f, 30, "12.50", 12.51f}, // two digits after the point: 0.01
        {12.5f, 31, "12.50", 12.49f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        plugin->SetParameter(kCtlFine, c.plain);
        DrawOnce();
        EXPECT_EQ(field->GetText(), c.shown);
        manager->HandleMouseNoLoopDown({140, 110}, 0, 1);
        manager->HandleMouseNoLoopUp({140, 110}, 0);
        EXPECT_TRUE(manager->HandleKeypress(c.key));
        EXPECT_NEAR(plugin->GetParameter(kCtlFine), c.expected, 1e-4);
    }
}

TEST_F(Skinned, TextFieldFocusColours) {
    REQUIRE_DISPLAY();
    auto* field = Add(new QN::TextField(manager.get(), kCtlLevel, 100, 100, 80, 20));
    const Frame idle = DrawOnce();
    EXPECT_NEAR(idle.At(103, 103).g, 0.8 * 255, 2);
    EXPECT_NEAR(idle.At(103, 103).b, 0.85 * 255, 2);
    manager->HandleMouseNoLoopDown({140, 110}, 0, 1);
    manager->HandleMouseNoLoopUp({140, 110}, 0);
    const Frame focused = DrawOnce();
    EXPECT_NEAR(focused.At(103, 103).g, 255, 2); // (0.8, 1.0, 0.8) inside the outline
    EXPECT_NEAR(focused.At(100, 100).b, 0.85 * 255, 2);
    manager->HandleKeypress('4');
    const Frame editing = DrawOnce();
    EXPECT_NEAR(editing.At(103, 103).r, 255, 2); // (1.0, 0.8, 0.8)
    EXPECT_NEAR(editing.At(103, 103).g, 0.8 * 255, 2);
    EXPECT_EQ(field->GetText(), "4");
}

TEST_F(Skinned, DropDownList) {
    REQUIRE_DISPLAY();
    auto* dropDown = Add(new GVDropDown(manager.get(), kCtlMode, 100, 100, 80, 20));
    auto* empty = Add(new GVDropDown(manager.get(), kCtlLevel, 300, 100, 80, 20));
    plugin->SetParameter(kCtlMode, 9); // above the last item: shows the last
    Frame closed = DrawOnce();
    EXPECT_GT(closed.At(102, 102).r, 190);
    EXPECT_EQ(closed.Bright(0, 121, 500, 225, 20), 0); // no list while closed
    // The empty drop-down's box has no text.
    int darkEmpty = 0;
    for (int x = 302; x < 378; ++x)
        for (int y = 102; y < 118; ++y)
            darkEmpty += Brightness(closed.At(x, y)) < 100;
    EXPECT_EQ(darkEmpty, 0);
    (void)empty;

    plugin->SetParameter(kCtlMode, 2);
    manager->HandleMouseNoLoopDown({140, 110}, 0, 1);
    manager->HandleMouseNoLoopDragged({140, 155}, 0); // the top row: "Sine"
    ASSERT_EQ(dropDown->GetHighlighted(), 0);
    const Frame open = DrawOnce();
    open.WritePng("gui_drop_down.png");
    // The grey list from y 60 to 160 over the control and the window's black.
    const Pixel grey = open.At(102, 62);
    EXPECT_NEAR(grey.r, 0.6 * 0.95 * 255, 6);
    EXPECT_NEAR(grey.g, grey.b, 2);
    // White text in the highlighted top row only, dark text in the others.
    EXPECT_GT(open.Bright(100, 141, 180, 160, 230), 5);
    EXPECT_EQ(open.Bright(100, 60, 180, 139, 230), 0);
    int darkText = 0;
    for (int x = 100; x < 180; ++x)
        for (int y = 61; y < 139; ++y)
            darkText += Brightness(open.At(x, y)) < 60;
    EXPECT_GT(darkText, 20);
    manager->HandleMouseNoLoopUp({140, 155}, 0);
    EXPECT_FLOAT_EQ(plugin->GetParameter(kCtlMode), 0);
}

// The horizontal centre of the bright pixels in a box.
double BrightCentre(const Frame& frame, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (Brightness(frame.At(x, y)) > 120) {
                sum += x;
                ++count;
            }
    return count > 0 ? sum / count : -1;
}

TEST_F(Skinned, PropertyTextFieldCentresAChangedText) {
    REQUIRE_DISPLAY();
    Add(new QN::PropertyTextField(manager.get(), kStringProperty, "Name", 100, 100, 200, 24));
    Frame frame = DrawOnce();
    EXPECT_NEAR(BrightCentre(frame, 100, 100, 300, 124), 200, 3);
    EXPECT_EQ(frame.Bright(150, 100, 170, 124, 120), 0);
    const std::string longer = "A much longer name";
    ASSERT_EQ(AudioUnitSetProperty(plugin.get(), kStringProperty, 0, 0, longer.c_str(),
                                   static_cast<uint32_t>(longer.size() + 1)),
              0);
    frame = DrawOnce();
    EXPECT_EQ(manager->GetMainText()->GetText(0), longer);
    EXPECT_NEAR(BrightCentre(frame, 100, 100, 300, 124), 200, 3);
    EXPECT_GT(frame.Bright(150, 100, 170, 124, 120), 3); // the longer text reaches further left
}

TEST_F(Skinned, SkinTexturesShipInTheBundle) {
    REQUIRE_DISPLAY();
    DrawOnce();
    struct Case {
        const char* name;
        int width, height; // points
        bool retina;
    };
    const Case cases[] = {
        {"knob.png", 256, 256, false},
        {"knob.png", 256, 256, true}, // the "_hi" variant, halved
        {"arc.png", 256, 128, false},
        {"slider_thumb.png", 64, 64, false},
        {"slider_thumb_normal.png", 64, 64, false},
        {"background.png", 128, 128, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QN::Texture texture(nullptr, c.name, TL_BUNDLE_PATH);
        texture.Load(c.retina);
        EXPECT_NE(texture.GetGLName(), 0u);
        EXPECT_EQ(texture.GetWidth(), c.width);
        EXPECT_EQ(texture.GetHeight(), c.height);
        texture.Unload();
    }
    std::vector<uint8_t> bytes;
    QN::PngImage image;
    ASSERT_TRUE(QN::ReadWholeFile(std::string(TL_BUNDLE_PATH) + "/Contents/Resources/knob_hi.png", 1 << 24, bytes));
    ASSERT_TRUE(QN::DecodeTexturePng(bytes.data(), bytes.size(), image));
    EXPECT_EQ(image.width, 512u);
    EXPECT_EQ(image.channels, 4);
}

// Sees, at the render thread's last step, whether the manager is still a whole GVmanager.
class WatchingBridge : public QN::HeadlessPlatformBridge {
public:
    WatchingBridge(int w, int h, const QN::Manager** manager, std::atomic<int>* whole)
    : QN::HeadlessPlatformBridge(w, h), m_manager(manager), m_whole(whole) {}
    void ShutdownGL() override {
        m_whole->store(dynamic_cast<const GVmanager*>(*m_manager) != nullptr ? 1 : 0);
        QN::HeadlessPlatformBridge::ShutdownGL();
    }

private:
    const QN::Manager** m_manager;
    std::atomic<int>* m_whole;
};

TEST(SuiteManager, RenderThreadEndsBeforeItsPartIsGone) {
    REQUIRE_DISPLAY();
    std::unique_ptr<ControlsPlugin, ControlsPluginReleaser> plugin{ControlsPlugin::Make()};
    const QN::Manager* watched = nullptr;
    std::atomic<int> whole{-1};
    auto* manager = new GVmanager(plugin.get());
    watched = manager;
    manager->SetWindowSize(200, 100);
    manager->SetBridge(new WatchingBridge(200, 100, &watched, &whole));
    manager->CreateControl(0, 0);
    QN::Manager::ms_enableConstantRedraw.store(true);
    manager->CreateRenderTask();
    for (int i = 0; i < 500 && manager->FrameCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(manager->FrameCount(), 0u);
    delete manager;
    // The tear-down ran (the shutdowner releasing the program) while the GVmanager was whole.
    EXPECT_EQ(whole.load(), 1);
}

} // namespace
