// The toolkit's parameter controls without a display: what each gesture of a knob or slider
// does to its parameter and what reaches the host, button procedures, property buttons,
// drop-down placement and selection, text-field key sequences and property text fields.
#include "QNgui/Button.h"
#include "QNgui/DropDown.h"
#include "QNgui/Group.h"
#include "QNgui/Knob.h"
#include "QNgui/Manager.h"
#include "QNgui/PropertyButton.h"
#include "QNgui/PropertyTextField.h"
#include "QNgui/Slider.h"
#include "QNgui/StatefulButton.h"
#include "QNgui/TextField.h"
#include "host/ComponentHandler.h"
#include "support/ControlsPlugin.h"
#include "support/GuiSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = TLHost::EditRecord::Kind;
using namespace TLTest;

TLTest::TempHome g_home;

constexpr unsigned kCommand = QN::kModifierCommand;
constexpr unsigned kShift = QN::kModifierShift;
constexpr unsigned kOption = QN::kModifierOption;

// Fixture with a plug-in, a recording host handler and a manager for a 500 x 250 window. A test
// adds elements to the root, sets plain values, sends mouse or key events through the manager,
// then checks the plain value and the edits the handler recorded. In these coordinates y grows
// upwards.
class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        plugin->setComponentHandler(&handler);
        manager->SetWindowSize(500, 250);
        manager->SetBridge(new TLTest::CountingBridge(500, 250));
        manager->CreateControl(0, 0);
    }
    // The manager goes first, while the plug-in it was built on still exists; the handler is
    // detached before the members are destroyed.
    void TearDown() override {
        manager.reset();
        plugin->setComponentHandler(nullptr);
    }
    template <typename T>
    T* Add(T* element) {
        manager->GetRoot()->AddChild(element);
        return element;
    }
    // Tests speak in plain values (0..10 for kCtlLevel), while the handler's records hold
    // normalized ones, so plain 2 appears there as 0.2.
    float Plain(int id) const { return plugin->GetParameter(id); }
    void SetPlain(int id, float plain) { plugin->SetParameter(id, plain); }
    // Press, Drag and Release are separate calls, so a test can look at the state between them.
    // They take window coordinates, and the manager finds the element under the press.
    void Press(double x, double y, unsigned modifiers = 0, int clicks = 1) {
        manager->HandleMouseNoLoopDown({x, y}, modifiers, clicks);
    }
    void Drag(double x, double y, unsigned modifiers = 0) { manager->HandleMouseNoLoopDragged({x, y}, modifiers); }
    void Release(double x, double y, unsigned modifiers = 0) { manager->HandleMouseNoLoopUp({x, y}, modifiers); }
    std::vector<Kind> Kinds() const {
        std::vector<Kind> kinds;
        for (const TLHost::EditRecord& r : handler.records())
            kinds.push_back(r.kind);
        return kinds;
    }
    // Every performEdit stayed inside a begin/end pair on the same parameter, with values in 0..1.
    void ExpectPerformsInsideGestures() const {
        // The id of the gesture now open, or -1. A begin inside another gesture, an end for
        // another parameter, an edit outside a gesture and a gesture left open at the end each
        // fail.
        int open = -1;
        for (const TLHost::EditRecord& r : handler.records()) {
            if (r.kind == Kind::BeginEdit) {
                EXPECT_EQ(open, -1);
                open = static_cast<int>(r.id);
            } else if (r.kind == Kind::EndEdit) {
                EXPECT_EQ(open, static_cast<int>(r.id));
                open = -1;
            } else if (r.kind == Kind::PerformEdit) {
                EXPECT_EQ(open, static_cast<int>(r.id));
                EXPECT_GE(r.value, 0.0);
                EXPECT_LE(r.value, 1.0);
            }
        }
        EXPECT_EQ(open, -1);
    }

    // The order of these members matters: the manager is built from the plug-in and so comes after
    // it, and destruction runs backwards, with the handler last.
    TLHost::ComponentHandler handler;
    std::unique_ptr<ControlsPlugin, ControlsPluginReleaser> plugin{ControlsPlugin::Make()};
    std::unique_ptr<QN::Manager> manager = std::make_unique<QN::Manager>(plugin.get());
};

// ---------------------------------------------------------------------------------------------
// Knob and slider gestures

TEST_F(Controls, KnobGestureTable) {
    struct Case {
        const char* what;
        int parameter;
        float start;        // plain
        unsigned modifiers; // of the press and the drag
        int clicks;
        double rise;    // design units dragged upwards after the press (0: no drag)
        float expected; // plain
    };
    // The whole range takes 200 units of travel, or 2000 with shift. 100 units on 0..10 add 5, so
    // 2 becomes 7; with shift they add 0.5. With option, 31 units give 2 + 1.55 = 3.55, rounded to
    // 4, and on -1..1 30 units give 0.3, rounded to 0.
    const Case cases[] = {
        {"command double click: plain 0, clamped", kCtlCutoff, 5000, kCommand, 2, 0, 20},
        {"command click: default", kCtlCutoff, 5000, kCommand, 1, 0, 1000},
        {"double click: default", kCtlLevel, 7, 0, 2, 0, 2},
        {"click toggles a Boolean on", kCtlSwitch, 0, 0, 1, 0, 1},
        {"click toggles a Boolean off", kCtlSwitch, 1, 0, 1, 0, 0},
        {"click leaves an indexed 0..4", kCtlMode, 3, 0, 1, 0, 3},
        {"click leaves a generic value", kCtlLevel, 4, 0, 1, 0, 4},
        {"100 units up: +0.5 of the range", kCtlLevel, 2, 0, 1, 100, 7},
        {"100 units up with shift: +0.05", kCtlLevel, 2, kShift, 1, 100, 2.5f},
        {"100 units down: held at the minimum", kCtlLevel, 2, 0, 1, -100, 0},
        {"far up: held at the maximum", kCtlGain, 0, 0, 1, 1000, 1},
        {"option snaps to whole plain values", kCtlLevel, 2, kOption, 1, 31, 4},
        {"option snaps a generic -1..1 to whole values", kCtlGain, 0, kOption, 1, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* knob = Add(new QN::Knob(manager.get(), c.parameter, 100, 100, 40));
        SetPlain(c.parameter, c.start);
        // Cleared after the start value is set, so that the records hold the gesture alone.
        handler.clear();
        Press(120, 120, c.modifiers, c.clicks);
        if (c.rise != 0)
            Drag(125, 120 + c.rise, c.modifiers);
        Release(125, 120 + c.rise, c.modifiers);
        EXPECT_NEAR(Plain(c.parameter), c.expected, 1e-4);
        EXPECT_TRUE(std::isfinite(knob->GetNormalised()));
        ExpectPerformsInsideGestures();
        const std::vector<Kind> kinds = Kinds();
        // Even a click that changes nothing opens and closes a gesture.
        ASSERT_GE(kinds.size(), 2u);
        EXPECT_EQ(kinds.front(), Kind::BeginEdit);
        EXPECT_EQ(kinds.back(), Kind::EndEdit);
        knob->SetVisible(false);
        manager->GetRoot()->SetVisible(true);
        // The next case's knob is added on top of this one; move this one away.
        knob->SetBox(QN::Bounds{-100, -100, 0, -90, -90, 0});
    }
}

TEST_F(Controls, KnobResetReachesTheHostInsideTheGesture) {
    Add(new QN::Knob(manager.get(), kCtlLevel, 100, 100, 40));
    SetPlain(kCtlLevel, 9);
    Press(120, 120, 0, 2);
    Release(120, 120);
    const std::vector<TLHost::EditRecord> records = handler.records();
    // The handler is not cleared after SetPlain, so the exact count of three also shows that
    // setting a value from the plug-in's side records no edit.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, Kind::BeginEdit);
    EXPECT_EQ(records[1].kind, Kind::PerformEdit);
    EXPECT_NEAR(records[1].value, 0.2, 1e-6);
    EXPECT_EQ(records[2].kind, Kind::EndEdit);
}

TEST_F(Controls, KnobHorizontalMovementIsIgnored) {
    Add(new QN::Knob(manager.get(), kCtlLevel, 100, 100, 40));
    SetPlain(kCtlLevel, 5);
    Press(120, 120);
    Drag(300, 120);
    Release(300, 120);
    EXPECT_FLOAT_EQ(Plain(kCtlLevel), 5);
}

TEST_F(Controls, SliderGestureTable) {
    struct Case {
        const char* what;
        int orientation;
        float start;
        unsigned modifiers;
        double pressAt; // along the axis, from the box's minimum
        double dragTo;  // along the axis; NAN for none
        float expected;
    };
    // The slider is 100 units long for a range of 0..10, so position 75 means 7.5. Without shift
    // the pointer's position is the value; with shift only the distance counts, at the knob's slow
    // rate: 100 units add 0.05 of the range, taking 5 to 5.5. Option rounds the value at the
    // position: 33 gives 3.3 and then 3, 66 gives 6.6 and then 7.
    const Case cases[] = {
        {"click at three quarters jumps there", QN::Slider::kVertical, 2, 0, 75, NAN, 7.5f},
        {"horizontal click at a fifth", QN::Slider::kHorizontal, 9, 0, 20, NAN, 2},
        {"drag follows the pointer", QN::Slider::kVertical, 2, 0, 10, 40, 4},
        {"drag past the end holds at the maximum", QN::Slider::kVertical, 2, 0, 50, 300, 10},
        {"shift click does not move", QN::Slider::kVertical, 2, kShift, 75, NAN, 2},
        {"shift drag is relative and slow", QN::Slider::kVertical, 5, kShift, 20, 120, 5.5f},
        {"command click sets the default, the drag does nothing", QN::Slider::kVertical, 5, kCommand, 90, 10, 2},
        {"option snaps to whole values", QN::Slider::kVertical, 5, kOption, 33, NAN, 3},
        {"option drag snaps too", QN::Slider::kHorizontal, 5, kOption, 10, 66, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto orientation = static_cast<QN::Slider::Orientation>(c.orientation);
        const bool horizontal = orientation == QN::Slider::kHorizontal;
        // 100 units long along its axis, 20 across, inside a moved group.
        auto* group = Add(new QN::Group(manager.get()));
        group->SetOffset(30, 20);
        auto* slider = new QN::Slider(manager.get(), kCtlLevel, 100, 50, horizontal ? 100 : 20, horizontal ? 20 : 100,
                                      orientation);
        group->AddChild(slider);
        SetPlain(kCtlLevel, c.start);
        handler.clear();
        // Window coordinates: the group's offset (30, 20) moves the box's corner from (100, 50) to
        // (130, 70), and 80 or 140 is the middle across the slider. A slider that took window
        // coordinates for its own would read 20 or 30 units too far.
        auto at = [&](double along) -> QN::CGPoint {
            return horizontal ? QN::CGPoint{130 + along, 80} : QN::CGPoint{140, 70 + along};
        };
        const QN::CGPoint press = at(c.pressAt);
        Press(press.x, press.y, c.modifiers);
        QN::CGPoint end = press;
        if (!std::isnan(c.dragTo)) {
            end = at(c.dragTo);
            Drag(end.x, end.y, c.modifiers);
        }
        Release(end.x, end.y, c.modifiers);
        EXPECT_NEAR(Plain(kCtlLevel), c.expected, 1e-4);
        ExpectPerformsInsideGestures();
        // The old slider stays in the tree at the place where the next case puts its own, so it is
        // hidden.
        group->SetVisible(false);
    }
}

TEST_F(Controls, OptionDraggingASliderGivesOnlyWholeValues) {
    Add(new QN::Slider(manager.get(), kCtlLevel, 100, 50, 20, 100, QN::Slider::kVertical));
    Press(110, 50, kOption);
    // Steps of 3 units are 0.3 in plain value, so the pointer passes between whole numbers. The
    // last step is 149, which is 9.9 and snaps to 10.
    for (int y = 50; y <= 150; y += 3) {
        Drag(110, y, kOption);
        const float plain = Plain(kCtlLevel);
        EXPECT_EQ(plain, std::floor(plain)) << y;
    }
    Release(110, 150, kOption);
    EXPECT_FLOAT_EQ(Plain(kCtlLevel), 10);
}

TEST_F(Controls, ZeroLengthSliderKeepsItsValue) {
    // A slider laid out without length along its axis: clicks and drags have no position to go to.
    Add(new QN::Slider(manager.get(), kCtlLevel, 100, 50, 20, 0, QN::Slider::kVertical));
    Add(new QN::Slider(manager.get(), kCtlGain, 300, 50, 0, 20, QN::Slider::kHorizontal));
    SetPlain(kCtlLevel, 5);
    SetPlain(kCtlGain, 0.5f);
    Press(110, 50);
    Drag(110, 90);
    Release(110, 90);
    Press(300, 60);
    Drag(350, 60);
    Release(350, 60);
    EXPECT_FLOAT_EQ(Plain(kCtlLevel), 5);
    EXPECT_FLOAT_EQ(Plain(kCtlGain), 0.5f);
    // A position divided by a length of 0 would be infinite or NaN, and the host must not receive
    // one even if the plain value is held. The records were not cleared between the gestures, so
    // the loop covers both sliders.
    for (const TLHost::EditRecord& r : handler.records(Kind::PerformEdit))
        EXPECT_TRUE(std::isfinite(r.value));
}

// ---------------------------------------------------------------------------------------------
// Buttons

struct ProcLog {
    std::vector<bool> states; // a stateful button's state inside each call
    int calls = 0;
};

// The context is the ProcLog given to the button's constructor, and it must not be null when the
// button is clicked. For a plain button the cast gives null and states stays empty.
void LogProc(QN::Button* button, void* context) {
    auto* log = static_cast<ProcLog*>(context);
    ++log->calls;
    if (auto* stateful = dynamic_cast<QN::StatefulButton*>(button))
        log->states.push_back(stateful->GetState());
}

TEST_F(Controls, ButtonProcedures) {
    ProcLog plain, toggle, momentary;
    auto* button = Add(new QN::Button(manager.get(), "Save", LogProc, &plain, 10, 10, 60, 20, -2));
    auto* toggleButton = Add(new QN::StatefulButton(manager.get(), "Hold", LogProc, &toggle, 10, 40, 60, 20, -3,
                                                    QN::StatefulButton::kToggle));
    auto* momentaryButton = Add(new QN::StatefulButton(manager.get(), "Tap", LogProc, &momentary, 10, 70, 60, 20, -4,
                                                       QN::StatefulButton::kMomentary));
    EXPECT_EQ(button->GetName(), "Save");
    EXPECT_FALSE(toggleButton->GetState());
    // A momentary button rests at true and reads false while it is held.
    EXPECT_TRUE(momentaryButton->GetState());

    // A plain button clicks on release, wherever the release happens.
    Press(20, 20);
    EXPECT_EQ(plain.calls, 0);
    Release(400, 200);
    EXPECT_EQ(plain.calls, 1);

    // A toggle calls once per press, with the state already flipped.
    Press(20, 50);
    Release(20, 50);
    Press(20, 50);
    Release(20, 50);
    EXPECT_EQ(toggle.calls, 2);
    EXPECT_EQ(toggle.states, (std::vector<bool>{true, false}));

    // A momentary one reads false inside its procedure and true after release.
    Press(20, 80);
    EXPECT_EQ(momentary.states, (std::vector<bool>{false}));
    EXPECT_FALSE(momentaryButton->GetState());
    Release(20, 80);
    EXPECT_EQ(momentary.calls, 1);
    EXPECT_TRUE(momentaryButton->GetState());
    // These buttons belong to no parameter, so the host hears nothing.
    EXPECT_TRUE(handler.records().empty());
}

TEST_F(Controls, ButtonHelpIdInTheBanner) {
    // A null context is possible here because the pointer only moves over the button, so LogProc
    // is not called.
    auto* button = Add(new QN::Button(manager.get(), "Save", LogProc, nullptr, 10, 10, 60, 20, -5));
    manager->HandleMouseMove({20, 20});
    // Help ids are reported in the same place as parameter ids. They are negative, and -1 stands
    // for nothing under the pointer, so the buttons in these tests use -2 and below.
    EXPECT_EQ(manager->GetMouseOverParam(), -5);
    EXPECT_EQ(manager->GetMouseOverElement(), button);
    manager->HandleMouseMove({300, 200});
    EXPECT_EQ(manager->GetMouseOverParam(), -1);
}

TEST_F(Controls, PropertyButtonWrites) {
    struct Case {
        QN::PropertyButton::Type type;
        uint8_t start;
        std::vector<uint8_t> writes; // over one click
    };
    // A momentary button writes 0 and then 1, a toggle writes the opposite of what the property
    // held, and an indicator only shows the value.
    const Case cases[] = {
        {QN::PropertyButton::kMomentary, 1, {0, 1}},
        {QN::PropertyButton::kToggle, 0, {1}},
        {QN::PropertyButton::kToggle, 1, {0}},
        {QN::PropertyButton::kIndicator, 1, {}},
    };
    float y = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto* button = Add(new QN::PropertyButton(manager.get(), "Run", kByteProperty, 10, y, 60, 20, -2, c.type));
        // The button was made before this line, from the second case on while the byte still held
        // 7. A toggle that writes 1 for a start of 0 must therefore read the property during the
        // click, not rely on the older value.
        plugin->byte = c.start;
        plugin->writes.clear();
        Press(20, y + 5);
        Release(20, y + 5);
        EXPECT_EQ(plugin->writes, c.writes);
        // Each frame follows the property.
        plugin->byte = 7;
        button->Update();
        EXPECT_EQ(button->GetValue(), 7);
        y += 30;
    }
}

// ---------------------------------------------------------------------------------------------
// Drop-down

TEST_F(Controls, DropDownReadsTheValueNames) {
    auto* dropDown = Add(new QN::DropDown(manager.get(), kCtlMode, 100, 100, 80, 20));
    EXPECT_EQ(dropDown->GetItems(), (std::vector<std::string>{"Sine", "Triangle", "Saw", "Square", "Noise"}));
    EXPECT_EQ(dropDown->GetHighlighted(), -1);
    auto* none = Add(new QN::DropDown(manager.get(), kCtlLevel, 300, 100, 80, 20));
    EXPECT_TRUE(none->GetItems().empty());
}

TEST_F(Controls, DropDownPlacement) {
    struct Case {
        const char* what;
        float y;       // the control's bottom; 20 high, 5 items
        float current; // plain value shown
        float bottom;  // expected list bottom (window design units)
        int highlighted;
    };
    // The list is five rows of 20 with item 0 at the top. Its bottom is y - (4 - item) x 20, which
    // puts the current row over the control: 100 - 2 x 20 = 60 for item 2. The result is then kept
    // inside the 250-unit window: 10 - 80 = -70 becomes 0, and 230 becomes 250 - 100 = 150. A
    // value outside 0..4 counts as the nearest item.
    const Case cases[] = {
        {"the current row lies over the control", 100, 2, 60, 2},
        {"first item at the top", 100, 0, 20, 0},
        {"below the window: moved up to 0", 10, 0, 0, 0},
        {"above the window: moved down inside", 230, 4, 150, 4},
        {"above the last item: the last", 100, 9, 100, 4},
        {"negative: the first", 100, -3, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* dropDown = Add(new QN::DropDown(manager.get(), kCtlMode, 100, c.y, 80, 20));
        plugin->SetParameter(kCtlMode, c.current);
        // Called on the element itself, past the manager's search for what lies under the pointer,
        // because drop-downs of earlier cases are still in the tree, some in the same place.
        dropDown->MouseDown({120, c.y + 10}, 0, 1);
        const QN::DropDown::ListGeometry& list = dropDown->GetList();
        EXPECT_EQ(dropDown->GetHighlighted(), c.highlighted);
        EXPECT_FLOAT_EQ(list.bottom, c.bottom);
        EXPECT_FLOAT_EQ(list.left, 100);
        EXPECT_FLOAT_EQ(list.width, 80);
        EXPECT_FLOAT_EQ(list.height, 100);
        EXPECT_FLOAT_EQ(list.rowHeight, 20);
        EXPECT_GE(list.bottom, 0);
        EXPECT_LE(list.bottom + list.height, 250);
        // The point (0, 0) lies left of the list, so closing it chooses nothing.
        dropDown->MouseUp({0, 0}, 0);
        EXPECT_EQ(dropDown->GetHighlighted(), -1);
        // The manager saw neither press nor release, so the editing mark is cleared by hand before
        // the next case.
        manager->UnsetEditingParam(kCtlMode);
    }
}

TEST_F(Controls, DropDownSelection) {
    Add(new QN::DropDown(manager.get(), kCtlMode, 100, 100, 80, 20));
    struct Case {
        const char* what;
        double x, y; // release point; the list spans x 100..180, y 60..160 with item 2 current
        float expected;
    };
    // With item 2 current the list's top is at 160, and the row is (160 - y) / 20 rounded down:
    // 155 gives 0, 85 gives 3, 61 gives 4.
    const Case cases[] = {
        {"top row: plain 0", 140, 155, 0},
        {"row under the control: unchanged", 140, 110, 2},
        {"row 3", 140, 85, 3},
        {"bottom row", 140, 61, 4},
        {"left of the list: unchanged", 99, 85, 2},
        {"below the list: unchanged", 140, 59, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plugin->SetParameter(kCtlMode, 2);
        handler.clear();
        Press(140, 110);
        Drag(c.x, c.y);
        Release(c.x, c.y);
        EXPECT_FLOAT_EQ(Plain(kCtlMode), c.expected);
        ExpectPerformsInsideGestures();
    }
}

TEST_F(Controls, DropDownHighlightFollowsThePointer) {
    auto* dropDown = Add(new QN::DropDown(manager.get(), kCtlMode, 100, 100, 80, 20));
    plugin->SetParameter(kCtlMode, 2);
    Press(140, 110);
    // Past the ends the highlight stays on the nearest row: 60 would be row (160 - 60) / 20 = 5
    // and is held at 4, as is 40.
    const struct {
        double y;
        int highlighted;
    } path[] = {{160, 0}, {141, 0}, {139, 1}, {60, 4}, {40, 4}, {110, 2}};
    for (const auto& p : path) {
        Drag(140, p.y);
        EXPECT_EQ(dropDown->GetHighlighted(), p.highlighted) << p.y;
    }
    // A pointer below the list highlights the last row, yet a release there chooses nothing.
    Release(140, 40);
    EXPECT_FLOAT_EQ(Plain(kCtlMode), 2);
}

TEST_F(Controls, DropDownWithoutItemsOrHeightChoosesNothing) {
    auto* empty = Add(new QN::DropDown(manager.get(), kCtlLevel, 100, 100, 80, 20));
    auto* flat = Add(new QN::DropDown(manager.get(), kCtlMode, 300, 100, 80, 0));
    SetPlain(kCtlLevel, 3.5f);
    SetPlain(kCtlMode, 2);
    // Points on, just beside and far from the controls. With a row height of 0, finding the row
    // would divide by zero, and the flat list must still give an index in 0..4; the list without
    // items may give 0 or -1.
    for (double y : {100.0, 100.5, 99.0, 120.0, 0.0}) {
        empty->MouseDown({120, 110}, 0, 1);
        empty->MouseDrag({120, y}, 0);
        EXPECT_LE(empty->GetHighlighted(), 0);
        empty->MouseUp({120, y}, 0);
        flat->MouseDown({320, 100}, 0, 1);
        flat->MouseDrag({320, y}, 0);
        EXPECT_GE(flat->GetHighlighted(), 0);
        EXPECT_LT(flat->GetHighlighted(), 5);
        flat->MouseUp({320, y}, 0);
    }
    EXPECT_FLOAT_EQ(Plain(kCtlLevel), 3.5f);
    EXPECT_FLOAT_EQ(Plain(kCtlMode), 2);
    EXPECT_TRUE(std::isfinite(flat->GetList().bottom));
    EXPECT_EQ(empty->GetHighlighted(), -1);
}

// ---------------------------------------------------------------------------------------------
// Text field

class TextFieldKeys : public Controls {
protected:
    void SetUp() override {
        Controls::SetUp();
        field = Add(new QN::TextField(manager.get(), kCtlFine, 100, 100, 80, 20));
        Press(120, 110);
        Release(120, 110);
        handler.clear();
    }
    // Keys are character codes: besides the printable ones, 08 is backspace, 1c to 1f are the
    // arrow keys and the carriage return commits. The cast keeps codes above 127 from turning
    // negative where char is signed.
    void Type(const std::string& keys) {
        for (char c : keys)
            manager->HandleKeypress(static_cast<unsigned char>(c));
    }
    QN::TextField* field = nullptr;
};

TEST_F(TextFieldKeys, KeySequences) {
    struct Case {
        const char* keys;
        float start;
        float expected;
        const char* text;     // the buffer before the last key
        bool editing = false; // after the last key
    };
    // The field's range is -100..100, hence 999 ends at 100. An arrow key commits the typed number
    // moved by one step of its last decimal place: 0.001 goes to 0.002, 3 to 4. One literal is
    // split in two because a hex escape takes every hex digit that follows, so the 6 would
    // otherwise join the 08.
    const Case cases[] = {
        {"12.5\r", 0, 12.5f, "12.5"},
        {"1.5.2\r", 0, 1.52f, "1.52"}, // a second point is ignored
        {"-7.25\r", 0, -7.25f, "-7.25"},
        {"3-4\r", 0, 34, "34"},   // "-" only starts a text
        {"-\r", 5, 5, "-", true}, // no number: not committed, the editing goes on
        {".\r", 5, 5, ".", true},
        {"12.50\x1e", 0, 12.51f, "12.50"}, // up: two digits after the point step by 0.01
        {"12.50\x1f", 0, 12.49f, "12.50"}, // down
        {"3\x1d", 0, 4, "3"},              // right: no point, steps by 1
        {"3\x1c", 0, 2, "3"},              // left
        {"0.001\x1e", 0, 0.002f, "0.001"},
        {"45\x08\x08\x08\r", 9, 9, ""}, // backspacing over the first character ends editing
        {"45\x08"
         "6\r",
         0, 46, "46"},
        {"999\r", 0, 100, "999"}, // limited to the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each sequence starts with a fresh click on the field.
        Press(120, 110);
        Release(120, 110);
        handler.clear();
        SetPlain(kCtlFine, c.start);
        // Read back because the stored value may differ slightly from the one set; a case that
        // expects no change is compared with this.
        const float start = Plain(kCtlFine);
        const std::string keys = c.keys;
        // The last key is held back, since it can commit or step the number and the buffer must be
        // seen before that.
        Type(keys.substr(0, keys.size() - 1));
        EXPECT_EQ(field->GetText(), c.text);
        Type(keys.substr(keys.size() - 1));
        EXPECT_NEAR(Plain(kCtlFine), c.expected == c.start ? start : c.expected, 1e-5);
        EXPECT_EQ(field->IsEditing(), c.editing);
        ExpectPerformsInsideGestures();
    }
}

TEST_F(TextFieldKeys, CommitReachesTheHostAndEndsTheEditing) {
    Type("50");
    EXPECT_TRUE(field->IsEditing());
    Type("\r");
    const std::vector<TLHost::EditRecord> records = handler.records();
    // SetUp cleared the handler after its click, so the begin comes from the keys, not from the
    // click that started the editing. The 0.75 below is 50 on a range of -100..100.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].kind, Kind::PerformEdit);
    EXPECT_NEAR(records[1].value, 0.75, 1e-6);
    EXPECT_FALSE(field->IsEditing());
}

TEST_F(TextFieldKeys, OtherKeysAreNotUsedAndTheLengthIsBounded) {
    EXPECT_FALSE(manager->HandleKeypress('a'));
    EXPECT_FALSE(manager->HandleKeypress(' '));
    EXPECT_TRUE(manager->HandleKeypress('1'));
    // With the first digit 41 keys arrive, but the text stops at 31 characters. Keys beyond that
    // are dropped, yet still reported as used.
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(manager->HandleKeypress('0'));
    EXPECT_EQ(field->GetText().size(), 31u);
}

TEST_F(TextFieldKeys, ClickingElsewhereDiscardsTheTypedText) {
    auto* knob = Add(new QN::Knob(manager.get(), kCtlLevel, 300, 100, 40));
    SetPlain(kCtlFine, 5);
    Type("77");
    Press(320, 120);
    Release(320, 120);
    EXPECT_FALSE(field->IsEditing());
    // With the focus gone the return key finds no taker, so the discarded 77 cannot be committed
    // late.
    EXPECT_FALSE(manager->HandleKeypress('\r'));
    EXPECT_NEAR(Plain(kCtlFine), 5, 1e-4);
    EXPECT_NE(manager->GetKeyboardFocusElement(), field);
    (void)knob;
}

// ---------------------------------------------------------------------------------------------
// Property text field

TEST_F(Controls, PropertyTextFieldFollowsItsProperty) {
    auto* field = Add(new QN::PropertyTextField(manager.get(), kStringProperty, "Name", 10, 10, 100, 20));
    // Two GL set-ups: the text is read each time, the listener registered once.
    field->FinalPosition();
    field->FinalPosition();
    EXPECT_EQ(field->GetText(), "Init");
    const std::string next = "Bass line";
    ASSERT_EQ(
        AudioUnitSetProperty(plugin.get(), kStringProperty, 0, 0, next.c_str(), static_cast<uint32_t>(next.size() + 1)),
        0);
    field->Update();
    EXPECT_EQ(field->GetText(), "Bass line");
}

TEST_F(Controls, ClosingOneEditorLeavesAnotherListening) {
    // Two editors of one plug-in show the same property with the same listener procedure.
    auto other = std::make_unique<QN::Manager>(plugin.get());
    auto* mine = Add(new QN::PropertyTextField(manager.get(), kStringProperty, "Name", 10, 10, 100, 20));
    auto* theirs = new QN::PropertyTextField(other.get(), kStringProperty, "Name", 10, 10, 100, 20);
    other->GetRoot()->AddChild(theirs);
    mine->FinalPosition();
    theirs->FinalPosition();
    // Both fields registered the same procedure on the same plug-in. Removal by procedure alone
    // would drop the remaining editor's listener too, and its text would stay the old one; a
    // listener left behind would have the next change call into an editor that is gone.
    other.reset();
    const std::string next = "Lead";
    ASSERT_EQ(
        AudioUnitSetProperty(plugin.get(), kStringProperty, 0, 0, next.c_str(), static_cast<uint32_t>(next.size() + 1)),
        0);
    mine->Update();
    EXPECT_EQ(mine->GetText(), "Lead");
}

} // namespace
