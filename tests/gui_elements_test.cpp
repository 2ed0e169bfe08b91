// The interface toolkit without a display: boxes, hit testing, visibility and offsets of the
// element tree, parameter snapping reported to the host, label boxes, font metrics against
// FreeType, font lookup, cached and static text, text-field formats and PNG acceptance.
#include "QNgui/CachedText.h"
#include "QNgui/Control.h"
#include "QNgui/Font.h"
#include "QNgui/Group.h"
#include "QNgui/Label.h"
#include "QNgui/Manager.h"
#include "QNgui/NamedGroup.h"
#include "QNgui/PngImage.h"
#include "QNgui/StaticText.h"
#include "QNgui/Texture.h"
#include "QNgui/ValueFormat.h"
#include "host/ComponentHandler.h"
#include "platform/Alerts.h"
#include "support/GuiSupport.h"
#include "support/ScriptedPlugin.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <fstream>
#include <memory>
#include <atomic>
#include <thread>

namespace {

using QN::Bounds;
using QN::CGPoint;
using QN::UIElement;

// The font, PNG and texture tests all write below this one folder, so the names they use there
// (data/fonts, the image names, Skin) have to stay distinct.
TLTest::TempHome g_home;

// Makes unique_ptr end its hold through release() instead of delete.
struct Releaser {
    void operator()(QndlTidelockBase* p) const { p->release(); }
};
using Plugin = std::unique_ptr<TLTest::ScriptedPlugin, Releaser>;

// A control with a box, as the concrete controls have.
class BoxControl : public QN::Control {
public:
    // The base constructor takes no box, so it is set afterwards, flat in z. The index picks the
    // plug-in parameter the control is tied to: the tests below rely on 1 being continuous over 0
    // to 10 and 2 being indexed over 0 to 3.
    BoxControl(QN::Manager* m, int index, float x0, float y0, float x1, float y1) : QN::Control(m, index) {
        m_box = Bounds{x0, y0, 0, x1, y1, 0};
    }
    using QN::ControlBase::SetParamFromNormalised;
};

// Members are built in the order written and destroyed in reverse. The manager keeps company with
// a raw plug-in pointer, so it has to stay declared after the plug-in and thereby go first.
class ElementTree : public ::testing::Test {
protected:
    TLTest::ScriptFolder folder;
    Plugin plugin{TLTest::ScriptedPlugin::Make()};
    std::unique_ptr<QN::Manager> manager = std::make_unique<QN::Manager>(plugin.get());
};

// A default Bounds is inverted, its minimum far above its maximum, so taking the smaller minimum
// and the larger maximum leaves the other box as it was. This lets callers start from Bounds{} and
// expand it step by step.
TEST(Bounds, ExpandingByAnEmptyBoxChangesNothing) {
    Bounds box{1, 2, 0, 3, 4, 0};
    box.Expand(Bounds{});
    EXPECT_EQ(box.minX, 1);
    EXPECT_EQ(box.minY, 2);
    EXPECT_EQ(box.maxX, 3);
    EXPECT_EQ(box.maxY, 4);
    // A real box gives the union per axis: minX is min(1, -1) = -1, maxY is max(4, 9) = 9, and the
    // flat z of 0 to 0 opens to -2 to 1.
    box.Expand(Bounds{-1, 3, -2, 2, 9, 1});
    EXPECT_EQ(box.minX, -1);
    EXPECT_EQ(box.maxY, 9);
    EXPECT_EQ(box.minZ, -2);
    EXPECT_EQ(box.maxZ, 1);
}

TEST_F(ElementTree, AnElementWithAnEmptyBoxIsMinus2e10Wide) {
    auto* empty = new BoxControl(manager.get(), 0, 0, 0, 0, 0);
    // The constructor's zeros make a box of width 0, which is not an empty one, so the inverted
    // default has to be set explicitly. Width is maximum minus minimum, -1e10 - 1e10.
    empty->SetBox(Bounds{});
    EXPECT_FLOAT_EQ(empty->GetWidth(), -2e10f);
    EXPECT_FLOAT_EQ(empty->GetHeight(), -2e10f);
}

// The tree has two branches below the root: an unshifted group with two overlapping controls, and
// a group offset by (100, 200) with one control. Points are given in the root's coordinates, and
// each group's offset is taken off on the way down.
TEST_F(ElementTree, HitTesting) {
    QN::Group* root = manager->GetRoot();
    // Zero margins keep the named group's extent equal to that of its children.
    const float margins[4] = {0, 0, 0, 0};
    auto* group = new QN::NamedGroup(manager.get(), "Group", margins);
    root->AddChild(group);
    auto* first = new BoxControl(manager.get(), 0, 10, 10, 50, 30);
    auto* second = new BoxControl(manager.get(), 1, 40, 20, 80, 40); // overlaps first
    group->AddChild(first);
    group->AddChild(second);
    auto* moved = new QN::Group(manager.get());
    moved->SetOffset(100, 200);
    root->AddChild(moved);
    auto* inMoved = new BoxControl(manager.get(), 2, 0, 0, 10, 10);
    moved->AddChild(inMoved);

    // A null expectation means the point meets no element. For (105, 205) the offset is subtracted
    // first, giving (5, 5), which lies within the 0 to 10 box of inMoved.
    struct Case {
        double x, y;
        UIElement* expected;
    };
    const Case cases[] = {
        {10, 10, first},     // the corner, edges included
        {50, 30, first},     // the opposite corner
        {45, 25, first},     // in both: the one added first
        {60, 35, second},    // only the second
        {9.99, 20, nullptr}, // just outside
        {105, 205, inMoved}, // through the group's offset
        {5, 5, nullptr},     // the child's own box without the offset
    };
    for (const Case& c : cases)
        EXPECT_EQ(root->HitTest({c.x, c.y}), c.expected) << c.x << ", " << c.y;

    // World bounds go the other way from hit testing: the offset is added to the control's own
    // box, so 0 to 10 becomes 100 to 110 in x and 200 to 210 in y.
    Bounds world;
    inMoved->GetWorldBounds(world);
    EXPECT_EQ(world.minX, 100);
    EXPECT_EQ(world.minY, 200);
    EXPECT_EQ(world.maxX, 110);
    EXPECT_EQ(world.maxY, 210);
    // ExtendBounds widens the box it is given, so the start must be an inverted default; a zero
    // box would pull the minimum down to 0.
    Bounds movedBox;
    moved->ExtendBounds(movedBox);
    EXPECT_EQ(movedBox.minX, 100);
    EXPECT_EQ(movedBox.maxY, 210);

    // A control hidden by itself in a visible group still answers; a hidden group does not.
    first->SetVisible(false);
    // (15, 15) lies in first alone, so an answer from the overlapping neighbour cannot pass for
    // it.
    EXPECT_EQ(root->HitTest({15, 15}), first);
    // Hiding the group reaches down to its children, which is why second reports itself hidden
    // though it was not touched. The same point (60, 35) found it above.
    group->SetVisible(false);
    EXPECT_FALSE(second->IsVisible());
    EXPECT_EQ(root->HitTest({60, 35}), nullptr);
    // Added to a hidden group, a child takes its visibility.
    auto* late = new BoxControl(manager.get(), 0, 0, 0, 1, 1);
    group->AddChild(late);
    EXPECT_FALSE(late->IsVisible());
}

TEST_F(ElementTree, NamedGroupMarginsAndEmptyGroup) {
    // y grows upwards, so the margin above is added to maxY and the one below is taken from minY.
    // For the control at 10, 10 to 50, 30: minX 10 - 3 = 7, minY 10 - 5 = 5, maxX 50 + 4 = 54,
    // maxY 30 + 20 = 50.
    const float margins[4] = {20, 5, 3, 4}; // above, below, left, right
    auto* group = new QN::NamedGroup(manager.get(), "Out", margins);
    manager->GetRoot()->AddChild(group);
    group->AddChild(new BoxControl(manager.get(), 0, 10, 10, 50, 30));
    Bounds box;
    group->ExtendBounds(box);
    EXPECT_EQ(box.minX, 7);
    EXPECT_EQ(box.minY, 5);
    EXPECT_EQ(box.maxX, 54);
    EXPECT_EQ(box.maxY, 50);

    auto* empty = new QN::NamedGroup(manager.get(), "Empty", margins);
    manager->GetRoot()->AddChild(empty);
    empty->FinalPosition(); // no main font: the frame is placed from the (inverted) box
    EXPECT_GT(empty->GetBox().minX, empty->GetBox().maxX);
    // With groups included, the empty one could answer for itself, but no point lies within an
    // inverted box.
    QN::Group::ms_hitTestIncludesGroups = true;
    EXPECT_EQ(empty->HitTest({0, 0}), nullptr);
    // The flag is static and outlives this test, so it has to go back or later hit tests would
    // return groups.
    QN::Group::ms_hitTestIncludesGroups = false;
}

// Indexed 0..3 dragged to 0.6 snaps to plain 2, reported as 2/3 inside the gesture.
TEST_F(ElementTree, IntegerValuedControlSnapsAndReportsToTheHost) {
    TLHost::ComponentHandler handler;
    plugin->setComponentHandler(&handler);
    auto* mode = new BoxControl(manager.get(), 2, 0, 0, 10, 10);
    ASSERT_TRUE(mode->IsIntegerValued());
    // The value is passed by reference and written back snapped: 0.6 * 3 = 1.8 rounds to index 2,
    // which is 2 / 3 normalised. The plug-in stores the plain 2, while the host is told the
    // normalised value.
    float n = 0.6f;
    mode->SetParamFromNormalised(mode->GetDescriptor(), n);
    EXPECT_FLOAT_EQ(n, 2.0f / 3.0f);
    EXPECT_EQ(plugin->GetParameter(2), 2.0f);
    // One drag step must yield exactly one edit. The size is asserted because the next lines index
    // the list.
    const auto edits = handler.records(TLHost::EditRecord::Kind::PerformEdit);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].id, 2u);
    EXPECT_NEAR(edits[0].value, 2.0 / 3.0, 1e-6);
    // Update() brings the control's own normalised value in line with the plug-in's parameter.
    mode->Update();
    EXPECT_NEAR(mode->GetNormalised(), 2.0f / 3.0f, 1e-6f);
    // A generic parameter is not snapped.
    auto* level = new BoxControl(manager.get(), 1, 0, 0, 10, 10);
    EXPECT_FALSE(level->IsIntegerValued());
    // Plain range 0 to 10, so 0.61 is stored as 6.1, with no rounding to a step.
    n = 0.61f;
    level->SetParamFromNormalised(level->GetDescriptor(), n);
    EXPECT_FLOAT_EQ(n, 0.61f);
    EXPECT_NEAR(plugin->GetParameter(1), 6.1f, 1e-5f);
    // Values from beyond the range, or none at all, reach the host as 0..1.
    handler.clear();
    // Finite values are clamped to the nearer end, but NaN and infinity both become 0; infinity
    // does not count as the maximum.
    const float wild[] = {1.5f, -0.5f, NAN, INFINITY};
    const float kept[] = {1.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        n = wild[i];
        level->SetParamFromNormalised(level->GetDescriptor(), n);
        EXPECT_EQ(n, kept[i]) << i;
        EXPECT_EQ(plugin->GetParameter(1), 10.0f * kept[i]) << i;
    }
    // Written as two comparisons joined by &&, the check also fails for NaN.
    for (const TLHost::EditRecord& r : handler.records(TLHost::EditRecord::Kind::PerformEdit))
        EXPECT_TRUE(r.value >= 0.0 && r.value <= 1.0);
    // The handler is local to this body while the plug-in belongs to the fixture, so it is
    // detached before it goes out of scope.
    plugin->setComponentHandler(nullptr);
}

// Independent metrics of DejaVu Sans through FreeType itself.
struct FreeTypeReference {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit FreeTypeReference(int pixels) {
        FT_Init_FreeType(&library);
        FT_New_Face(library, TLTest::kDejaVuSans, 0, &face);
        // Sizes are in 64ths of a point, and at 72 dpi a point is a pixel: 12 becomes 768, or 12
        // pixels. A width of 0 means the same as the height.
        FT_Set_Char_Size(face, 0, pixels * 64, 72, 72);
    }
    ~FreeTypeReference() {
        // FT_Done_FreeType also destroys the faces still open in the library, so the face has to
        // be released first.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    // The cast keeps characters above 127 from turning into negative codes. Advances are in 64ths
    // of a pixel, so 448 would give 7.
    float Advance(char c) {
        FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_DEFAULT);
        return face->glyph->advance.x / 64.0f;
    }
    // Height of the outline's control box above the baseline, converted from 64ths.
    float Top(char c) {
        FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_DEFAULT);
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        return box.yMax / 64.0f;
    }
};

TEST(Fonts, MetricsAreFreeTypesInDesignUnits) {
    QN::Font font(TLTest::kDejaVuSans, 12);
    ASSERT_TRUE(font.HasEngine());
    FreeTypeReference reference(12);
    float w = 0, h = 0;
    font.StringSize("Mg", w, h);
    EXPECT_FLOAT_EQ(w, reference.Advance('M') + reference.Advance('g'));
    // The height of a string is its highest top above the baseline. The part of the g below the
    // baseline does not count, and neither does the line height.
    EXPECT_FLOAT_EQ(h, std::max(reference.Top('M'), reference.Top('g')));
    // DejaVu's 'kern' table is empty to FreeType's legacy kerning, so advances simply add up.
    EXPECT_FLOAT_EQ(font.GetStringWidth("Hello"), reference.Advance('H') + reference.Advance('e') +
                                                      2 * reference.Advance('l') + reference.Advance('o'));
    EXPECT_FLOAT_EQ(font.LineHeight(), reference.face->size->metrics.height / 64.0f);
    EXPECT_LT(font.Descender(), 0.0f);

    // Glyph quads: four corners per glyph from the pen, pixel-aligned at scale 1.
    QN::FontVertex quads[8];
    float endX = 0;
    EXPECT_EQ(font.DrawIntoBuffer(quads, "AB", 10.5f, 20.0f, &endX), 8);
    EXPECT_FLOAT_EQ(endX, 10.5f + reference.Advance('A') + reference.Advance('B'));
    // Although the pen starts at 10.5, the quad's left edge falls on a whole pixel, while endX
    // keeps the fraction. The corners run from upper left to lower left and then to the right,
    // with y upwards.
    EXPECT_EQ(quads[0].x, std::floor(quads[0].x));
    EXPECT_EQ(quads[0].x, quads[1].x);
    EXPECT_GT(quads[0].y, quads[1].y);
    EXPECT_GT(quads[2].x, quads[1].x);
    // Characters without a glyph are skipped.
    EXPECT_EQ(font.DrawIntoBuffer(quads, "\x01\x02", 0, 0, &endX), 0);
    // With nothing drawn, the end is the pen's starting x.
    EXPECT_EQ(endX, 0.0f);
}

std::vector<std::string> g_alerts;
// Collects alerts as "title: message" in a global, since a plain function has no captures to hold
// them.
bool RecordAlert(QN::AlertKind, const char* title, const char* message) {
    g_alerts.push_back(std::string(title) + ": " + message);
    return false;
}

TEST(Fonts, CreateTriesCandidatesInOrder) {
    // Points the user's data folder into the temporary home, so it has to be set before Create
    // looks for fonts.
    setenv("XDG_DATA_HOME", (g_home.Path() + "/data").c_str(), 1);
    const std::string fonts = g_home.Path() + "/data/fonts";
    // The good font sits one folder deeper to show that subfolders are searched. The broken one
    // can be found by name but holds plain text, so loading it fails.
    ASSERT_EQ(std::system(("mkdir -p '" + fonts + "/sub' && cp " + TLTest::kDejaVuSans + " '" + fonts +
                           "/sub/UserSans.ttf' && echo broken > '" + fonts + "/Broken.ttf'")
                              .c_str()),
              0);
    QN::SetAlertPresenter(RecordAlert);
    g_alerts.clear();
    // The empty name is passed over silently, Broken.ttf is found but raises the single alert, and
    // UserSans.ttf is taken with the size from its own entry, 11.
    std::unique_ptr<QN::Font> font(QN::Font::Create({{"", 10}, {"Broken.ttf", 10}, {"UserSans.ttf", 11}}));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetPath(), fonts + "/sub/UserSans.ttf");
    EXPECT_EQ(font->GetSize(), 11);
    ASSERT_EQ(g_alerts.size(), 1u);
    EXPECT_EQ(g_alerts[0], "Error: Unable to load font");
    EXPECT_EQ(QN::Font::Create({{"NoSuchFont.ttf", 10}}), nullptr);
    // DejaVu is found by name in the system folder's subfolders.
    std::unique_ptr<QN::Font> dejavu(QN::Font::Create({{"DejaVuSans.ttf", 10}}));
    ASSERT_NE(dejavu, nullptr);
    // Takes the recorder off again so that it does not stay installed for later tests.
    QN::SetAlertPresenter(nullptr);
}

// Editors on several threads make, measure, lay out and drop fonts of the one FreeType library.
TEST(Fonts, ConstructionMeasuringAndUnloadingOnManyThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // The thread number is captured by value because the loop changes it while threads run. Sizes
    // run from 10 to 15 and overlap between threads, so the same face and size are in use on
    // several at once.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 10; ++i) {
                QN::Font font(TLTest::kDejaVuSans, 10 + t + i % 3);
                float w = 0, h = 0;
                font.StringSize("Threads", w, h);
                // Seven letters at four vertices each, hence the 28 expected below.
                QN::FontVertex quads[4 * 7];
                // Failures are counted in an atomic and checked once after the joins. The form !(w
                // > 0) catches NaN as well.
                if (!(w > 0) || font.DrawIntoBuffer(quads, "Threads", 0, 0) != 28 ||
                    !(font.GetStringWidth("Threads") > 0))
                    ++failures;
                // An explicit Unload is followed by the destructor at the end of the same pass, so
                // unloading first must leave the font destructible.
                font.Unload();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(Fonts, AFontWithoutEngineMeasuresNothing) {
    QN::SetAlertPresenter(RecordAlert);
    QN::Font font("/nonexistent/font.ttf", 12);
    QN::SetAlertPresenter(nullptr);
    EXPECT_FALSE(font.HasEngine());
    // Starting from 1 shows that StringSize writes zeros instead of leaving its outputs alone.
    float w = 1, h = 1;
    font.StringSize("abc", w, h);
    EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(font.GetStringWidth("abc"), 0.0f);
}

TEST_F(ElementTree, LabelBoxes) {
    // The second font is the one GetLabelFont returns. It has to be set before the labels are
    // made, because their boxes are measured with it on construction.
    manager->SetFonts(nullptr, new QN::Font(TLTest::kDejaVuSans, 12), nullptr);
    QN::Font* font = manager->GetLabelFont();
    float tw = 0, th = 0, mw = 0, mh = 0;
    font->StringSize("Level", tw, th);
    font->StringSize("M", mw, mh);

    struct Case {
        float x, y;
        int justification;
        float width, height;
        float minX, maxX, minY, maxY, textX, textY;
    };
    // An automatic box leaves 3 pixels on each side of the text, hence the + 6 and the text offset
    // of 3. Its height comes from "M" and not from the label's own text, so labels in one font are
    // equally tall.
    const float boxW = std::floor(tw) + 6, boxH = std::floor(mh) + 6;
    // With a given size, y is the bottom edge (50 to 70) and x is floored, 100.5 to 100. Without
    // one, y is the top edge. For centred labels the left edge is floored and the whole width
    // added: a width of 35 would give 82.5, so 82 to 117.
    const Case cases[] = {
        // With a width the text is centred whatever the justification.
        {100.5f, 50, QN::Label::kRight, 40, 20, 100, 140, 50, 70, std::floor((40 - tw) * 0.5f),
         std::floor((20 - mh) * 0.5f)},
        // Without a width: x is the left edge, the right edge or the centre.
        {100, 50, QN::Label::kLeft, 0, 0, 100, 100 + boxW, 50 - boxH, 50, 3, 3},
        {100, 50, QN::Label::kRight, 0, 0, 100 - boxW, 100, 50 - boxH, 50, 3, 3},
        {100, 50, QN::Label::kCentre, 0, 0, std::floor(100 - 0.5f * boxW), std::floor(100 - 0.5f * boxW) + boxW,
         50 - boxH, 50, 3, 3},
    };
    for (const Case& c : cases) {
        auto& label = *new QN::Label(manager.get(), "Level", c.x, c.y, c.justification, c.width, c.height);
        const Bounds& box = label.GetBox();
        EXPECT_EQ(box.minX, c.minX) << c.justification << " " << c.width;
        EXPECT_EQ(box.maxX, c.maxX) << c.justification << " " << c.width;
        EXPECT_EQ(box.minY, c.minY) << c.justification << " " << c.width;
        EXPECT_EQ(box.maxY, c.maxY) << c.justification << " " << c.width;
        EXPECT_EQ(label.GetTextOffsetX(), c.textX);
        EXPECT_EQ(label.GetTextOffsetY(), c.textY);
    }
}

TEST_F(ElementTree, CachedTextLaysOutOnlyOnChange) {
    QN::Font font(TLTest::kDejaVuSans, 12);
    QN::CachedText text(manager.get());
    const float end = text.Update(&font, "Gain", 10, 10);
    EXPECT_GT(end, 10.0f);
    // Four letters at four vertices each.
    EXPECT_EQ(text.VertexCount(), 16u);
    // The same font, text and position reuse the stored layout, so the count stays at 1. Moving x
    // by one pixel lays the text out again and shifts the end by one.
    EXPECT_EQ(text.Update(&font, "Gain", 10, 10), end);
    EXPECT_EQ(text.LayoutCount(), 1u);
    EXPECT_EQ(text.Update(&font, "Gain", 11, 10), end + 1);
    EXPECT_EQ(text.LayoutCount(), 2u);
    // Flush drops the stored layout, so even unchanged arguments cost a new one.
    text.Flush();
    text.Update(&font, "Gain", 11, 10);
    EXPECT_EQ(text.LayoutCount(), 3u);
    // An empty text draws nothing and keeps the last end.
    EXPECT_EQ(text.Update(&font, "", 0, 0), end + 1);
    EXPECT_EQ(text.VertexCount(), 0u);
}

// Edits from other threads wait for the render thread, which applies them before drawing.
TEST_F(ElementTree, StaticTextEditsFromOtherThreadsAreQueued) {
    QN::StaticText* batch = manager->GetMainText();
    const QN::Vec4 colour{1, 1, 1, 1};
    const int index = batch->Add("Off", 0, 0, &colour);
    std::thread listener([&] {
        // The last pass has i = 99, which is odd, so the text ends as "On". Later edits to an
        // index win over earlier ones.
        for (int i = 0; i < 100; ++i)
            batch->Modify(index, i % 2 ? "On" : "Off");
        batch->SetVisible(index, false);
    });
    listener.join();
    // Read before ApplyPending, so the getters already reflect edits that are still queued.
    EXPECT_EQ(batch->GetText(index), "On");
    EXPECT_FALSE(batch->IsVisible(index));
    batch->Modify(42, "nowhere"); // an index without entry is ignored
    batch->ApplyPending();
    EXPECT_EQ(batch->EntryCount(), 1u);
    // Shutting down rendering drops the entries too, so indices handed out earlier no longer refer
    // to anything.
    batch->ShutdownRendering();
    EXPECT_EQ(batch->EntryCount(), 0u);
}

// A valid format has one e, f or g conversion with bounded width and precision, and %% counts as
// literal text. A second conversion or %*f would read arguments that are not passed, and length
// modifiers are refused.
TEST(ValueFormat, OnlyOneBoundedFloatingConversion) {
    struct Case {
        const char* format;
        bool valid;
        const char* shown; // of 1.5
    };
    const Case cases[] = {
        {"%.2f", true, "1.50"},
        {"%5.1f V", true, "  1.5 V"},
        {"%g%%", true, "1.5%"},
        {"%+e", true, "+1.500000e+00"},
        {"%d", false, ""},
        {"%s", false, ""},
        {"%n", false, ""},
        {"%f %f", false, ""},
        {"no conversion", false, ""},
        {"%*f", false, ""},
        {"%lf", false, ""},
        {"%100f", false, ""},
        {"%.99f", false, ""},
        {"%", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QN::IsValidValueFormat(c.format), c.valid) << c.format;
        // The buffer starts as "x" so that the empty string expected for a refused format proves
        // it was cleared.
        char text[32] = "x";
        EXPECT_EQ(QN::FormatValue(text, sizeof(text), c.format, 1.5), c.valid) << c.format;
        EXPECT_STREQ(text, c.shown) << c.format;
    }
    // The widest allowed field is cut to the buffer, never beyond it.
    char small[8];
    EXPECT_TRUE(QN::FormatValue(small, sizeof(small), "%64.16f", 1.0));
    EXPECT_EQ(std::strlen(small), 7u);
}

// Each refused image breaks one rule and is otherwise acceptable: a side that is not a power of
// two, palette, 16-bit depth, grey, or too great a width. The accepted ones show that the sides
// need not be equal.
TEST(TexturePng, AcceptanceOfImageForms) {
    const std::string dir = g_home.Path();
    struct Case {
        const char* name;
        uint32_t w, h;
        int colourType, depth;
        bool accepted;
    };
    const Case cases[] = {
        {"npot.png", 100, 64, PNG_COLOR_TYPE_RGB, 8, false}, {"palette.png", 64, 64, PNG_COLOR_TYPE_PALETTE, 8, false},
        {"deep.png", 64, 64, PNG_COLOR_TYPE_RGB, 16, false}, {"grey.png", 64, 64, PNG_COLOR_TYPE_GRAY, 8, false},
        {"rgb.png", 64, 32, PNG_COLOR_TYPE_RGB, 8, true},    {"rgba.png", 16, 128, PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
        {"huge.png", 8192, 1, PNG_COLOR_TYPE_RGB, 8, false},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(TLTest::WriteFlatPng(path, c.w, c.h, c.colourType, c.depth)) << c.name;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(QN::ReadWholeFile(path, QN::kMaxTextureFileBytes, bytes));
        QN::PngImage image;
        EXPECT_EQ(QN::DecodeTexturePng(bytes.data(), bytes.size(), image), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(image.width, c.w);
            EXPECT_EQ(image.height, c.h);
            // Rows are packed without padding; at three channels, 64 by 32 gives 6144 bytes.
            // Widening the first factor makes the whole product size_t.
            EXPECT_EQ(image.pixels.size(), size_t{c.w} * c.h * image.channels);
            EXPECT_EQ(image.pixels[0], 200);
        }
        // Every cut of a good file is refused without reading past its end.
        if (c.accepted) {
            // Starts at 0, so empty input is covered too, and steps by 7 to keep the number of
            // decodes small.
            for (size_t cut = 0; cut < bytes.size(); cut += 7)
                EXPECT_FALSE(QN::DecodeTexturePng(bytes.data(), cut, image)) << c.name << " cut at " << cut;
        }
    }
    std::vector<uint8_t> bytes;
    // A PNG's signature takes 8 bytes by itself, so a limit of 10 is below the size of the file.
    EXPECT_FALSE(QN::ReadWholeFile(dir + "/rgb.png", 10, bytes)); // larger than allowed
    EXPECT_FALSE(QN::ReadWholeFile(dir, 1 << 20, bytes));         // a folder
}

TEST_F(ElementTree, TextureFoundInNeitherBundleNeverLoads) {
    auto* texture = new QN::Texture(manager.get(), "nowhere.png", g_home.Path());
    EXPECT_TRUE(texture->GetPath().empty());
    texture->Load(false); // no GL call: there is nothing to load
    // 0 is the name OpenGL reserves for no texture. The texture is still listed by the manager
    // although its file was not found.
    EXPECT_EQ(texture->GetGLName(), 0u);
    ASSERT_EQ(manager->GetTextures().size(), 1u);

    const std::string skin = g_home.Path() + "/Skin";
    ASSERT_EQ(std::system(("mkdir -p '" + skin + "/Contents/Resources'").c_str()), 0);
    // The path is resolved in the constructor, so the image has to be in the bundle's
    // Contents/Resources before the texture is made.
    ASSERT_TRUE(TLTest::WriteFlatPng(skin + "/Contents/Resources/knob.png", 64, 32, PNG_COLOR_TYPE_RGB, 8));
    auto* found = new QN::Texture(manager.get(), "knob.png", skin);
    EXPECT_EQ(found->GetPath(), skin + "/Contents/Resources/knob.png");
}

} // namespace
