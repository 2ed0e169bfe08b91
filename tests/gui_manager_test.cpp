// The Manager without GL: the render thread's life and frame cadence, the input paths (resize
// grip, capture with modifier changes, the scroll wheel, edit gestures reaching the host), help
// ids, banner texts, the last touched parameter and MIDI learn through a gesture.
#include "QNgui/Control.h"
#include "QNgui/Group.h"
#include "QNgui/Manager.h"
#include "host/ComponentHandler.h"
#include "plugins/DC/QndlTidelockDC.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/queue/MessageQueueItem.h"
#include "runtime/registry/QndlInstanceTracker.h"
#include "support/GuiSupport.h"
#include "support/ScriptedPlugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace {

using QN::Bounds;
using QN::CGPoint;
using Kind = TLHost::EditRecord::Kind;

// At namespace scope, so it is constructed before main runs the tests and stays until the program
// ends, outliving the fixtures and plug-ins in them.
TLTest::TempHome g_home;

// The plug-ins are reference counted, so the smart pointers give up their reference with release()
// instead of calling delete. Taking the base pointer lets one deleter serve both aliases below.
struct Releaser {
    void operator()(QndlTidelockBase* p) const { p->release(); }
};
using Plugin = std::unique_ptr<TLTest::ScriptedPlugin, Releaser>;
using AnyPlugin = std::unique_ptr<QndlTidelockBase, Releaser>;

// What an element was told, in order.
struct Event {
    char kind; // 'd' down, 'g' drag, 'u' up
    double x, y;
    unsigned modifiers;
};

// A knob-like control: a vertical drag of 100 units covers the range, shift moves ten times
// slower; the wheel may move it.
class TestKnob : public QN::Control {
public:
    // The box is flat: the third and sixth values, the z range, are 0. A test passes false for
    // wheel to make the knob stand in for a button.
    TestKnob(QN::Manager* m, int index, float x0, float y0, float x1, float y1, bool wheel = true)
    : QN::Control(m, index), m_wheel(wheel) {
        m_box = Bounds{x0, y0, 0, x1, y1, 0};
    }
    // The base class goes first because it opens the edit gesture. The start value is taken here
    // so that MouseDrag can work from the press and not from the previous drag event.
    void MouseDown(const CGPoint& p, unsigned modifiers, int clicks) override {
        QN::Control::MouseDown(p, modifiers, clicks);
        events.push_back({'d', p.x, p.y, modifiers});
        m_startY = p.y;
        m_startValue = NormalisedFromParam(m_param);
    }
    // The value comes from the whole distance since the press, multiplied by the speed of the
    // current modifiers. Changing shift in mid-drag would therefore rescale the distance already
    // covered, unless a new press resets the start. With shift, 10 units give 10 * 0.001 = 0.01 of
    // the range; without it, 0.1.
    void MouseDrag(const CGPoint& p, unsigned modifiers) override {
        events.push_back({'g', p.x, p.y, modifiers});
        const double speed = (modifiers & QN::kModifierShift) ? 0.001 : 0.01;
        float n = static_cast<float>(std::clamp(m_startValue + (p.y - m_startY) * speed, 0.0, 1.0));
        SetParamFromNormalised(m_param, n);
    }
    // The event is logged before the base class closes the gesture; this order does not affect the
    // value, which was last set in MouseDrag.
    void MouseUp(const CGPoint& p, unsigned modifiers) override {
        events.push_back({'u', p.x, p.y, modifiers});
        QN::Control::MouseUp(p, modifiers);
    }
    bool TakesScrollWheel() const override { return m_wheel; }

    std::vector<Event> events;

private:
    bool m_wheel;
    double m_startY = 0;
    double m_startValue = 0;
};

// A toggle: the press opens the gesture, the value changes on release, after the Control's own
// MouseUp has closed it.
class TestToggle : public QN::Control {
public:
    TestToggle(QN::Manager* m, int index, float x0, float y0, float x1, float y1) : QN::Control(m, index) {
        m_box = Bounds{x0, y0, 0, x1, y1, 0};
    }
    // By the time the value changes, the base class has ended the gesture of the press. The edit
    // therefore goes through EditFromNormalised, which wraps it in a begin and end of its own.
    // Anything above 0.5 counts as on and flips to 0.
    void MouseUp(const CGPoint& p, unsigned modifiers) override {
        QN::Control::MouseUp(p, modifiers);
        float n = NormalisedFromParam(m_param) > 0.5f ? 0.0f : 1.0f;
        m_manager->EditFromNormalised(this, m_param, n);
    }
};

class ManagerInput : public ::testing::Test {
protected:
    // The last touched parameter is static state shared by the whole process, so it is cleared
    // first or a record from an earlier test would show through. The 500 x 250 window matches the
    // bridge and gives the 2:1 aspect the resize test relies on.
    void SetUp() override {
        QndlInstanceTracker::SetLastTouchedParameter(nullptr, -1);
        plugin->setComponentHandler(&handler);
        manager->SetWindowSize(500, 250);
        manager->SetBridge(bridge);
        manager->CreateControl(0, 0);
        // One function and one counter serve both callbacks, so a complete press and release adds
        // 2 to captures.
        manager->SetCaptureCallbacks(Count, Count, &captures);
    }
    // The manager goes first because it was built on the plug-in's raw pointer. The plug-in may
    // already be null, as one test releases it itself to see what remains of its record.
    void TearDown() override {
        manager.reset();
        if (plugin)
            plugin->setComponentHandler(nullptr);
    }
    static void Count(void* counter) { ++*static_cast<int*>(counter); }
    std::vector<Kind> Kinds() const {
        std::vector<Kind> kinds;
        for (const TLHost::EditRecord& r : handler.records())
            kinds.push_back(r.kind);
        return kinds;
    }

    TLTest::ScriptFolder folder;
    // The order of these members matters: destruction runs backwards, so the handler outlives the
    // plug-in that points to it, and the plug-in outlives the manager built from it.
    TLHost::ComponentHandler handler;
    Plugin plugin{TLTest::ScriptedPlugin::Make()};
    // Handed to the manager in SetUp; the fixture keeps the pointer only to look at the size the
    // bridge was given and does not delete it.
    TLTest::CountingBridge* bridge = new TLTest::CountingBridge(500, 250);
    std::unique_ptr<QN::Manager> manager = std::make_unique<QN::Manager>(plugin.get());
    int captures = 0;
};

// The knob lies under the bottom right corner, where the grip is, so its empty event list shows
// that the grip takes the press before the elements do.
TEST_F(ManagerInput, ResizeGripKeepsTheAspectUpToTheLimit) {
    auto* under = new TestKnob(manager.get(), 1, 400, 0, 500, 100);
    manager->GetRoot()->AddChild(under);
    manager->HandleMouseNoLoopDown({495, 2}, 0, 1);
    EXPECT_TRUE(manager->IsResizing());
    EXPECT_TRUE(under->events.empty());
    // The pointer moves 795 - 495 = 300 to the right, so the width becomes 500 + 300 = 800 and the
    // height follows at 2:1, which is 400. The vertical position stays the same and plays no part
    // here.
    manager->HandleMouseNoLoopDragged({795, 2}, 0);
    EXPECT_EQ(bridge->width, 800);
    EXPECT_EQ(bridge->height, 400);
    EXPECT_EQ(manager->GetWindowWidth(), 800);
    EXPECT_EQ(manager->GetWindowHeight(), 400);
    bridge->height = 400;
    // The pointer is now 705 from the press, which would ask for a width of 1205. The width stops
    // at 1024 and the height is halved from that, so the limit does not distort the aspect.
    manager->HandleMouseNoLoopDragged({1200, 2}, 0);
    EXPECT_EQ(manager->GetWindowWidth(), 1024);
    EXPECT_EQ(manager->GetWindowHeight(), 512);
    manager->HandleMouseNoLoopUp({1200, 2}, 0);
    EXPECT_FALSE(manager->IsResizing());
    // One call for the start of the capture and one for its end, with none added by the drags.
    EXPECT_EQ(captures, 2);
    EXPECT_TRUE(under->events.empty());
    EXPECT_TRUE(handler.records().empty());
}

TEST_F(ManagerInput, AWindowSizeOfZeroBecomesOne) {
    // Both the zero and the negative size are raised to 1, which keeps a zero out of the divisions
    // behind the aspect and the scaled mouse position checked below.
    manager->SetWindowSize(0, -5);
    EXPECT_EQ(manager->GetWindowWidth(), 1);
    EXPECT_EQ(manager->GetWindowHeight(), 1);
    manager->CreateControl(0, 0);
    EXPECT_TRUE(std::isfinite(manager->GetAspect()));
    const CGPoint p = manager->ScaledMousePos({10, 10});
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    manager->HandleMouseNoLoopDown({0.5, 0.1}, 0, 1); // a resize drag on a 1 x 1 window
    manager->HandleMouseNoLoopDragged({0.5, 400}, 0);
    EXPECT_GE(manager->GetWindowWidth(), 1);
    EXPECT_GE(manager->GetWindowHeight(), 1);
    manager->HandleMouseNoLoopUp({0.5, 400}, 0);
}

// Releasing shift mid-drag re-presses without shift where the pointer is, inside one gesture.
TEST_F(ManagerInput, ModifierChangeRepressesTheCapturedElement) {
    auto* knob = new TestKnob(manager.get(), 1, 100, 100, 140, 140);
    manager->GetRoot()->AddChild(knob);
    manager->HandleMouseNoLoopDown({120, 120}, QN::kModifierShift, 1);
    manager->HandleMouseNoLoopDragged({120, 130}, QN::kModifierShift);
    // The first event without shift. The manager answers with a release carrying the old
    // modifiers, a press at 135 with the new ones, and only then the drag itself.
    manager->HandleMouseNoLoopDragged({120, 135}, 0);
    manager->HandleMouseNoLoopUp({120, 135}, 0);
    const std::vector<Event>& e = knob->events;
    // Stops the test on a wrong count, since the checks below index up to e[5].
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].kind, 'd');
    EXPECT_EQ(e[1].kind, 'g');
    EXPECT_EQ(e[2].kind, 'u');
    EXPECT_EQ(e[2].modifiers, QN::kModifierShift);
    EXPECT_EQ(e[3].kind, 'd');
    EXPECT_EQ(e[3].modifiers, 0u);
    EXPECT_EQ(e[3].y, 135);
    EXPECT_EQ(e[4].kind, 'g');
    EXPECT_EQ(e[5].kind, 'u');
    // Level 0..10 from 0: 10 units at shift speed (0.01), then the re-press at 135 starts anew.
    EXPECT_NEAR(plugin->GetParameter(1), 0.1f, 1e-5f);
    // Every gesture opened is closed again.
    const auto kinds2 = Kinds();
    // Guards front() and back(), which must not be called on an empty vector.
    ASSERT_GE(kinds2.size(), 3u);
    EXPECT_EQ(kinds2.front(), Kind::BeginEdit);
    EXPECT_EQ(kinds2.back(), Kind::EndEdit);
    // Comparing the counts holds however many begin and end pairs the new press causes. The value
    // check above is the one that shows the re-press: without it, 15 units at full speed would
    // give 1.5 instead of 0.1.
    EXPECT_EQ(handler.records(Kind::BeginEdit).size(), handler.records(Kind::EndEdit).size());
    EXPECT_EQ(manager->GetCapturedElement(), nullptr);
}

TEST_F(ManagerInput, ScrollWheelMovesValueControlsOnly) {
    auto* knob = new TestKnob(manager.get(), 1, 100, 100, 140, 140);
    auto* button = new TestKnob(manager.get(), 3, 200, 100, 240, 140, false);
    manager->GetRoot()->AddChild(knob);
    manager->GetRoot()->AddChild(button);
    // One wheel step counts as 10 units, so at 0.01 per unit the knob moves by 0.1, which is 1.0
    // on the parameter's range of 0 to 10.
    manager->HandleMouseWheel({120, 120}, 1.0f, 0);
    // As a 10-point drag upwards: 0.1 of the range, inside one gesture.
    EXPECT_NEAR(plugin->GetParameter(1), 1.0f, 1e-5f);
    EXPECT_EQ(Kinds(), (std::vector<Kind>{Kind::BeginEdit, Kind::PerformEdit, Kind::EndEdit}));
    // Drops the records of the successful wheel step, so the empty list at the end speaks for the
    // three ignored ones alone.
    handler.clear();
    manager->HandleMouseWheel({220, 120}, 1.0f, 0); // a button: nothing
    manager->HandleMouseWheel({495, 2}, 1.0f, 0);   // the resize grip: nothing
    manager->HandleMouseWheel({120, 120}, NAN, 0);  // no amount: nothing
    EXPECT_TRUE(button->events.empty());
    EXPECT_FALSE(manager->IsResizing());
    EXPECT_EQ(manager->GetWindowWidth(), 500);
    EXPECT_TRUE(handler.records().empty());
}

TEST_F(ManagerInput, PressesAndTogglesReachTheHostInsideAGesture) {
    auto* toggle = new TestToggle(manager.get(), 3, 10, 10, 30, 30);
    manager->GetRoot()->AddChild(toggle);
    manager->HandleMouseNoLoopDown({20, 20}, 0, 1);
    manager->HandleMouseNoLoopUp({20, 20}, 0);
    EXPECT_EQ(plugin->GetParameter(3), 1.0f);
    // The first pair is the press and release handled by Control, with no value in it. The
    // remaining three come from EditFromNormalised, called after that gesture has ended.
    const std::vector<Kind> expected{Kind::BeginEdit, Kind::EndEdit, Kind::BeginEdit, Kind::PerformEdit, Kind::EndEdit};
    EXPECT_EQ(Kinds(), expected);
    const auto performs = handler.records(Kind::PerformEdit);
    ASSERT_EQ(performs.size(), 1u);
    EXPECT_EQ(performs[0].id, 3u);
    EXPECT_EQ(performs[0].value, 1.0);
    // -1 stands for no parameter, so no edit is left open after the release.
    EXPECT_EQ(manager->GetEditingParam(), -1);
}

TEST_F(ManagerInput, HoverTracksEntryAndExit) {
    auto* knob = new TestKnob(manager.get(), 2, 100, 100, 140, 140);
    manager->GetRoot()->AddChild(knob);
    manager->HandleMouseMove({120, 120});
    EXPECT_EQ(manager->GetHoveredElement(), knob);
    EXPECT_EQ(manager->GetMouseOverParam(), 2);
    EXPECT_EQ(manager->GetMouseOverElement(), knob);
    manager->HandleMouseMove({125, 125}); // within: stays
    EXPECT_EQ(manager->GetHoveredElement(), knob);
    // A point outside the knob, which clears both the hovered element and the parameter index.
    manager->HandleMouseMove({300, 10});
    EXPECT_EQ(manager->GetHoveredElement(), nullptr);
    EXPECT_EQ(manager->GetMouseOverParam(), -1);
}

// A text-field-like element: takes digits while it has the keyboard focus.
class TestField : public QN::ControlBase {
public:
    // It derives from ControlBase and not Control, as it has no parameter to edit.
    TestField(QN::Manager* m, float x0, float y0, float x1, float y1) : QN::ControlBase(m) {
        m_box = Bounds{x0, y0, 0, x1, y1, 0};
    }
    void MouseDown(const CGPoint&, unsigned, int) override { m_manager->SetKeyboardFocusElement(this); }
    // The result tells the manager whether the key was used, and HandleKeypress passes it on:
    // false for 'x' even though the field has the focus.
    bool Keypress(unsigned char c) override {
        if (c < '0' || c > '9')
            return false;
        typed += static_cast<char>(c);
        return true;
    }
    void LostFocus() override { ++lost; }
    std::string typed;
    int lost = 0;
};

TEST_F(ManagerInput, KeyboardFocus) {
    auto* field = new TestField(manager.get(), 10, 10, 60, 30);
    auto* other = new TestField(manager.get(), 100, 10, 160, 30);
    manager->GetRoot()->AddChild(field);
    manager->GetRoot()->AddChild(other);
    EXPECT_FALSE(manager->HandleKeypress('1')); // nobody has the focus
    manager->HandleMouseNoLoopDown({20, 20}, 0, 1);
    manager->HandleMouseNoLoopUp({20, 20}, 0);
    EXPECT_TRUE(manager->HandleKeypress('4'));
    EXPECT_FALSE(manager->HandleKeypress('x'));
    EXPECT_EQ(field->typed, "4");
    manager->HandleMouseNoLoopDown({120, 20}, 0, 1); // a press elsewhere takes the focus away first
    // The old field must lose the focus before the new one receives its press. In the other order,
    // the focus that the new field takes in MouseDown would be cleared again.
    EXPECT_EQ(field->lost, 1);
    EXPECT_EQ(manager->GetKeyboardFocusElement(), other);
    manager->HandleMouseNoLoopUp({120, 20}, 0);
    // When the window loses the focus, the element is told through LostFocus as well, so it has
    // the same chance to finish as after a press elsewhere.
    manager->HandleWindowFocusRelinquish();
    EXPECT_EQ(other->lost, 1);
    EXPECT_EQ(manager->GetKeyboardFocusElement(), nullptr);
    EXPECT_FALSE(manager->HandleKeypress('5'));
}

TEST_F(ManagerInput, HelpIds) {
    // The table ends at the nullptr. Entry i has the id -(i + 2), as -1 already means no
    // parameter: "a" at 0 is -2 and "g" at 6 is -8.
    const char* const texts[] = {"a", "b", "c", "d", "e", "f", "g", nullptr};
    manager->SetHelpStrings(texts);
    EXPECT_EQ(manager->GetHelpString(-2), "a");
    EXPECT_EQ(manager->GetHelpString(-8), "g");
    // A text already in the table returns its existing id, here -(2 + 2) = -4. A new one is
    // appended: "new" becomes entry 7 and gets -9, and adding it again returns the same id.
    EXPECT_EQ(manager->AddHelpString("c"), -4);
    EXPECT_EQ(manager->AddHelpString("new"), -9);
    EXPECT_EQ(manager->AddHelpString("new"), -9);
    // Each manager numbers its own table, so the ids start at -2 again even for the same plug-in.
    QN::Manager other(plugin.get());
    EXPECT_EQ(other.AddHelpString("first"), -2);
}

TEST(ManagerBanner, Texts) {
    EXPECT_EQ(QN::Manager::BannerText(0), "quendel : tidelock 2.7.2");
    EXPECT_EQ(QN::Manager::BannerText(1), "tidelock 2.7.2");
    EXPECT_EQ(QN::Manager::BannerText(2), "");
}

// The property delivers a pointer to the text, not the characters, so the size passed in is that
// of the pointer. The text is copied into the returned string, and a null pointer gives an empty
// one. EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
std::string StringProperty(QndlAuBase* plugin, uint32_t id) {
    const char* text = nullptr;
    uint32_t size = sizeof(text);
    EXPECT_EQ(AudioUnitGetProperty(plugin, id, 0, 0, &text, &size), kAudioNoError);
    return text != nullptr ? text : "";
}

TEST_F(ManagerInput, LastTouchedParameterStrings) {
    std::string display, longPath, compact, shortPath;
    // SetUp has cleared the record, so the names are empty and the two paths shrink to their
    // common prefix.
    QN::Manager::GetLastTouchedParamStrings(display, longPath, compact, shortPath);
    EXPECT_EQ(display, "");
    EXPECT_EQ(longPath, "/qndl/");
    EXPECT_EQ(compact, "");
    EXPECT_EQ(shortPath, "/qndl/");

    auto* knob = new TestKnob(manager.get(), 5, 100, 100, 140, 140); // "Semis"
    manager->GetRoot()->AddChild(knob);
    // A press and release without movement is enough to make this the last touched parameter; no
    // value has to change.
    manager->HandleMouseNoLoopDown({120, 120}, 0, 1);
    manager->HandleMouseNoLoopUp({120, 120}, 0);
    uint32_t luid = 0, guid = 0;
    {
        // The tracker's lock is held while the ids are read, and the inner block releases it
        // before the calls that follow.
        QN::CriticalSectionGuard guard(QndlInstanceTracker::ms_criticalSection);
        QndlInstanceTracker::GetUIDs(plugin.get(), luid, guid);
    }
    const std::string name = StringProperty(plugin.get(), kSecondaryAppSupportNameProperty);
    const std::string osc = StringProperty(plugin.get(), kOSCNameProperty);
    QN::Manager::GetLastTouchedParamStrings(display, longPath, compact, shortPath);
    // With a luid of 3 and a guid of 7 this is " 3 (7)". The display text then ends in " 3 (7) :
    // Semis", the long path in "/3/Semis" and the compact one in "/3/5", while the short path is
    // "/qndl/7/5".
    const std::string numbers = " " + std::to_string(luid) + " (" + std::to_string(guid) + ")";
    EXPECT_EQ(display, name + numbers + " : Semis");
    EXPECT_EQ(longPath, "/qndl/" + osc + "/" + std::to_string(luid) + "/Semis");
    EXPECT_EQ(compact, "/qndl/" + osc + "/" + std::to_string(luid) + "/5");
    EXPECT_EQ(shortPath, "/qndl/" + std::to_string(guid) + "/5");

    // A record beyond the parameter table is never used.
    QndlInstanceTracker::SetLastTouchedParameter(plugin.get(), 999);
    QndlAuBase* touched = nullptr;
    int32_t parameter = 0;
    EXPECT_FALSE(QN::Manager::GetLastTouchedParam(touched, parameter));
    EXPECT_EQ(touched, nullptr);
    QN::Manager::GetLastTouchedParamStrings(display, longPath, compact, shortPath);
    EXPECT_EQ(display, "");
    // Neither is one of an instance that has gone.
    QndlInstanceTracker::SetLastTouchedParameter(plugin.get(), 1);
    // Shows that the record is valid while the instance lives, so the failure further down can
    // only come from releasing it.
    EXPECT_TRUE(QN::Manager::GetLastTouchedParam(touched, parameter));
    // The same order as in TearDown, which later finds both pointers null and has nothing left to
    // do.
    manager.reset();
    plugin->setComponentHandler(nullptr);
    plugin.reset();
    EXPECT_FALSE(QN::Manager::GetLastTouchedParam(touched, parameter));
}

// A controller learnt onto a DC parameter through a press in its editor; the next CC moves it.
TEST(ManagerMidiLearn, GestureThenControllerLearnsAndTheNextControllerMoves) {
    TLTest::ScriptFolder folder;
    // The mappings are static state too, so they are cleared both before and after this test to
    // keep it apart from the others.
    QndlInstanceTracker::ClearAllMappings();
    QndlInstanceTracker::SetLastTouchedParameter(nullptr, -1);
    Steinberg::FUnknown* unknown = QndlTidelockDC::QndlTidelock::createInstance(nullptr);
    // A static_cast down from FUnknown is not checked at run time. It is right only as long as
    // createInstance returns the object through its IAudioProcessor base.
    AnyPlugin dc(static_cast<QndlTidelockBase*>(static_cast<Steinberg::Vst::IAudioProcessor*>(unknown)));
    {
        // The editor lives only in this block. Learning happens after it is gone, so the last
        // touched record has to outlast the manager that made it.
        QN::Manager manager(dc.get());
        manager.SetWindowSize(500, 250);
        manager.CreateControl(0, 0);
        auto* control = new TestKnob(&manager, QndlTidelockDC::kOutputPositiveL, 50, 50, 90, 90);
        manager.GetRoot()->AddChild(control);
        manager.HandleMouseNoLoopDown({70, 70}, 0, 1);
        manager.HandleMouseNoLoopUp({70, 70}, 0);
    }
    // Builds a MIDI control change: status 0xB0 with the channel kept in its own field, controller
    // 21 in data1 and its value, 0 to 127, in data2.
    auto send = [&](uint8_t value) {
        QN::MessageQueueItem item;
        item.type = QN::kMessageTypeMIDI;
        item.status = 0xB0;
        item.channel = 2;
        item.data1 = 21;
        item.data2 = value;
        QndlInstanceTracker::HandleMessageQueueItem(&item, dc.get());
    };
    QndlInstanceTracker::SetMIDILearnActive(true);
    // While learning is active this message ties controller 21 to the last touched parameter.
    // Learning is then switched off, so the next message has to act through the stored mapping.
    send(0);
    QndlInstanceTracker::SetMIDILearnActive(false);
    const QndlParamInfo& info = dc->ParameterTable()[QndlTidelockDC::kOutputPositiveL];
    // The highest controller value must land exactly on the parameter's maximum, with no rounding
    // left over.
    send(127);
    EXPECT_EQ(dc->GetParameter(QndlTidelockDC::kOutputPositiveL), info.max);
    {
        QN::CriticalSectionGuard guard(QndlInstanceTracker::ms_criticalSection);
        EXPECT_NE(QndlInstanceTracker::ControllerAsString(dc.get(), QndlTidelockDC::kOutputPositiveL), "");
    }
    QndlInstanceTracker::ClearAllMappings();
    QndlInstanceTracker::SetLastTouchedParameter(nullptr, -1);
}

// ---------------------------------------------------------------------------------------------
// The render thread

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 3000) {
    // The steady clock cannot be set back or forward, so a change of the system time does not
    // alter the time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so it runs at least once and returns without
    // sleeping if it already holds.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs the manager with a null plug-in and a bridge that counts drawing attempts, so the thread
// can be observed without GL. The constant redraw flag is static; SetUp saves it and TearDown puts
// it back for later tests.
class RenderThread : public ::testing::Test {
protected:
    void SetUp() override {
        saved = QN::Manager::ms_enableConstantRedraw.load();
        manager.SetWindowSize(300, 200);
        manager.SetBridge(bridge);
        manager.CreateControl(0, 0);
    }
    void TearDown() override { QN::Manager::ms_enableConstantRedraw.store(saved); }
    bool saved = true;
    QN::Manager manager{nullptr};
    TLTest::CountingBridge* bridge = new TLTest::CountingBridge(300, 200);
};

TEST_F(RenderThread, DoubleCreateIsReportedAndStopEndsTheThread) {
    manager.CreateRenderTask();
    ASSERT_TRUE(manager.RenderTaskRunning());
    // Capturing starts after the first call, so the text holds only what the second call and the
    // stop print. Comparing it whole makes any extra line fail the test.
    testing::internal::CaptureStdout();
    manager.CreateRenderTask();
    manager.DestroyRenderTask();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "double call to CreateRenderTask()\n"); // and no time-out line
    EXPECT_FALSE(manager.RenderTaskRunning());
    manager.DestroyRenderTask(); // nothing running: nothing happens
    // It starts again after a stop.
    manager.CreateRenderTask();
    // No stop follows here, so the thread is still running when the fixture is destroyed and
    // ending it is left to the manager's destructor.
    EXPECT_TRUE(manager.RenderTaskRunning());
}

TEST_F(RenderThread, ConstantRedrawOffDrawsOnlyOnRequest) {
    // Set before the thread starts, so that its first pass already sees the flag off.
    QN::Manager::ms_enableConstantRedraw.store(false);
    manager.CreateRenderTask();
    ASSERT_TRUE(WaitFor([&] { return bridge->attempts.load() >= 1; }));
    // One frame is drawn at the start without a request. The pause gives the thread time for
    // further ones, and the count must still be 1 afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const int idle = bridge->attempts.load();
    EXPECT_EQ(idle, 1);
    for (uint32_t request : {uint32_t{QN::Manager::kEventNudge}, uint32_t{QN::Manager::kEventRedrawLabels},
                             uint32_t{QN::Manager::kEventResized}}) {
        // Read before the request is made; afterwards the new frame might already be counted, and
        // the wait would run into its time-out.
        const int before = bridge->attempts.load();
        if (request == QN::Manager::kEventNudge)
            manager.NudgeGUI();
        else if (request == QN::Manager::kEventRedrawLabels)
            manager.RequestRedrawLabels();
        else
            manager.HandleMouseNoLoopDown({299, 1}, 0, 1), manager.HandleMouseNoLoopDragged({320, 1}, 0);
        // The counter is read through load() because the render thread changes it meanwhile. The
        // request value is printed to tell which of the three failed.
        EXPECT_TRUE(WaitFor([&] { return bridge->attempts.load() > before; })) << request;
    }
    // Ends the resize drag that the last request in the loop started on the grip.
    manager.HandleMouseNoLoopUp({320, 1}, 0);
    manager.DestroyRenderTask();
}

TEST_F(RenderThread, ConstantRedrawOnKeepsDrawing) {
    QN::Manager::ms_enableConstantRedraw.store(true);
    manager.CreateRenderTask();
    // EXPECT and not ASSERT, so the thread is still stopped below if the frames do not come.
    EXPECT_TRUE(WaitFor([&] { return bridge->attempts.load() >= 5; }));
    manager.DestroyRenderTask();
}

TEST(RenderThreadLife, AManagerNeverStartedDeletesWhatItOwns) {
    QN::Manager manager(nullptr);
    // Stopping without a start must return at once, as there is no thread to wait for.
    manager.DestroyRenderTask();
    // The constructor registers the group with the manager, so it belongs to it even though it is
    // never added to the tree and the pointer is not kept.
    new QN::Group(&manager);
    EXPECT_EQ(manager.GetElements().size(), 2u); // the root and this group; deleted with it
}

} // namespace
