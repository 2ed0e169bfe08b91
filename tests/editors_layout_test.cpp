// The layout engine and the generic layout API, without drawing: script order with and without
// a skin, window sizes, fonts, error lines, every argument form and error text of the API from
// one Lua table, the skin folders, and X events turned into the Manager's input calls.
#include "QNgui/Font.h"
#include "QNgui/Group.h"
#include "QNgui/Knob.h"
#include "QNgui/Label.h"
#include "QNgui/Manager.h"
#include "QNgui/NamedGroup.h"
#include "QNgui/StatefulButton.h"
#include "QNgui/Texture.h"
#include "editors/SkinFolders.h"
#include "editors/X11InputTranslator.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/SupportFolders.h"
#include "support/EditorSupport.h"
#include "support/GuiSupport.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines names (None, Bool) its headers use.
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>

namespace {

using TLTest::ErrorLines;
using TLTest::GlobalText;
using TLTest::RunIn;
namespace lua = QN::lua;

// One home object serves every test in this program, so what one test writes to disk can still be
// there when the next runs. Skin and product names therefore have to differ between tests.
TLTest::TempHome g_home;

// Plug-in and bundle are members, so each test gets fresh ones, and they outlive the gui and
// Manager objects that the test bodies hold as locals with pointers to that plug-in.
struct Fixture : ::testing::Test {
    // The skin preference lies outside the fixture object, so it is reset on both sides of a test.
    // Without this, a skin chosen in one test could add its scripts to the run order that another
    // test compares.
    void SetUp() override { SetPrefString(QN::kPrefSkin, ""); }
    void TearDown() override { SetPrefString(QN::kPrefSkin, ""); }
    TLTest::OwnedScriptedPlugin plugin{TLTest::ScriptedPlugin::Make()};
    TLTest::ScriptBundle bundle;
};

// The skin folder of the user domain for the test plug-in's product ("Tidelock").
std::string UserSkin(const std::string& folder) {
    // The returned path has no trailing slash, because ScriptOrderWithoutAndWithSkin compares it
    // letter for letter with the answer of GetSkinBundle.
    const std::string path = QN::GetSkinFolder(QN::kUserDomain, "Tidelock") + "/" + folder;
    TLTest::MakeFolders(path + "/Contents/Resources");
    return path;
}

// UserSkin has to run first: an ofstream creates no folders, and a failed open would pass
// unnoticed here. The temporary stream closes at the end of the statement, so the script is
// complete on disk before a gui reads it.
void WriteSkinScript(const std::string& skin, const std::string& name, const std::string& text) {
    std::ofstream(skin + "/Contents/Resources/" + name) << text;
}

// The scripts of one gui share a Lua state, so each appends its tag to the same global. The first
// one finds order nil and starts from ''. Tags "bundle gui" and "bundle plugin" in turn give
// "bundle gui;bundle plugin;".
const char* const kRecordOrder = "order = (order or '') .. '%s;'\n";

// The format takes 29 characters besides the tag, which leaves room for a tag of 98 in the buffer.
// A longer one would be cut off and leave broken Lua, and a single quote in the tag would end the
// Lua string early.
std::string Recorder(const char* tag) {
    char text[128];
    std::snprintf(text, sizeof(text), kRecordOrder, tag);
    return text;
}

using LayoutEngine = Fixture;

TEST_F(LayoutEngine, ScriptOrderWithoutAndWithSkin) {
    bundle.Write("gui.lua", Recorder("bundle gui"));
    bundle.Write("gui_script_test.lua", Recorder("bundle plugin"));
    {
        // Each block makes its own gui and so its own Lua state, in which order starts out nil
        // again. The tags seen in one block cannot come from the block before it.
        QN::PluginLuaGui gui(plugin.get(), nullptr, nullptr, bundle.Path());
        ASSERT_NE(gui.LuaInit(), nullptr);
        EXPECT_EQ(GlobalText(gui.State(), "order"), "bundle gui;bundle plugin;");
    }
    // A skin holding only gui.lua: its gui.lua first, then both bundle scripts.
    const std::string skin = UserSkin("OnlyShared");
    WriteSkinScript(skin, "gui.lua", Recorder("skin gui"));
    SetPrefString(QN::kPrefSkin, "OnlyShared");
    {
        QN::PluginLuaGui gui(plugin.get(), nullptr, nullptr, bundle.Path());
        EXPECT_EQ(gui.GetSkinBundle(), skin);
        ASSERT_NE(gui.LuaInit(), nullptr);
        EXPECT_EQ(GlobalText(gui.State(), "order"), "skin gui;bundle gui;bundle plugin;");
    }
    // The skin now holds both scripts. Both skin scripts run ahead of both bundle scripts, so
    // where a skin and the bundle assign the same global at top level, the bundle's later
    // assignment is the one left standing.
    WriteSkinScript(skin, "gui_script_test.lua", Recorder("skin plugin"));
    {
        QN::PluginLuaGui gui(plugin.get(), nullptr, nullptr, bundle.Path());
        ASSERT_NE(gui.LuaInit(), nullptr);
        EXPECT_EQ(GlobalText(gui.State(), "order"), "skin gui;skin plugin;bundle gui;bundle plugin;");
        // LuaInit a second time answers the same state and runs nothing again.
        lua_State* first = gui.State();
        EXPECT_EQ(gui.LuaInit(), first);
        EXPECT_EQ(GlobalText(gui.State(), "order"), "skin gui;skin plugin;bundle gui;bundle plugin;");
    }
    // A skin name that would leave the Skins folder opens nothing.
    SetPrefString(QN::kPrefSkin, "../Skins/OnlyShared");
    {
        // The name leads out of the Skins folder and back to the skin made above, which exists.
        // The answer therefore shows that the name itself is refused, not that a folder was
        // missing.
        QN::PluginLuaGui gui(plugin.get(), nullptr, nullptr, bundle.Path());
        EXPECT_EQ(gui.GetSkinBundle(), "");
    }
}

TEST_F(LayoutEngine, MissingPluginScriptRunsSharedAloneSilently) {
    bundle.Write("gui.lua", Recorder("bundle gui"));
    // Capturing begins before the gui is built, so lines printed by its constructor count too. It
    // has to end before the expectations: GoogleTest prints failures to stdout as well, and it
    // allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    QN::PluginLuaGui gui(plugin.get(), nullptr, nullptr, bundle.Path());
    gui.LuaInit();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ErrorLines(output), 0) << output;
    EXPECT_EQ(GlobalText(gui.State(), "order"), "bundle gui;");
}

// A script that raises is reported and left behind, while the state lives on for the next one. The
// final order lacks a "bundle gui" tag because this gui.lua raises instead of recording.
TEST_F(LayoutEngine, TopLevelErrorPrintsOneLineAndTheNextScriptRuns) {
    // The message holds printf conversions: it is printed as it stands, never used as a format.
    bundle.Write("gui.lua", "error('broken %s%n%d here')\n");
    bundle.Write("gui_script_test.lua", Recorder("bundle plugin"));
    testing::internal::CaptureStdout();
    QN::PluginLuaGui gui(plugin.get(), nullptr, nullptr, bundle.Path());
    gui.LuaInit();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ErrorLines(output), 1) << output;
    EXPECT_NE(output.find("@@@ failed to run buffer: "), std::string::npos) << output;
    EXPECT_NE(output.find("broken %s%n%d here"), std::string::npos) << output;
    EXPECT_EQ(GlobalText(gui.State(), "order"), "bundle plugin;");
}

TEST_F(LayoutEngine, WindowSizeFromTheScriptOrTheFallback) {
    // The last number of a row is the count of error lines expected. Fractions are cut off, so
    // 800.9 by 400.2 becomes 800 by 400. One bad side discards both: -5 by 300 gives the fallback
    // width and the fallback height. A size that is too large is clamped to the maximum without an
    // error line.
    const struct {
        const char* script;
        int width, height, lines;
    } kCases[] = {
        {"function getWindowSize() return 800.9, 400.2 end", 800, 400, 0},
        {"", QN::LuaGui::kFallbackWidth, QN::LuaGui::kFallbackHeight, 1},
        {"function getWindowSize() return -5, 300 end", QN::LuaGui::kFallbackWidth, QN::LuaGui::kFallbackHeight, 1},
        {"function getWindowSize() return 300, 0 end", QN::LuaGui::kFallbackWidth, QN::LuaGui::kFallbackHeight, 1},
        {"function getWindowSize() return 0/0, 300 end", QN::LuaGui::kFallbackWidth, QN::LuaGui::kFallbackHeight, 1},
        {"function getWindowSize() error('no') end", QN::LuaGui::kFallbackWidth, QN::LuaGui::kFallbackHeight, 1},
        {"function getWindowSize() return 1e12, 1e12 end", QN::LuaGui::kMaxWindowSize, QN::LuaGui::kMaxWindowSize, 0},
    };
    // A new gui is needed for each row, since LuaInit runs the scripts once per gui and an
    // existing one would not pick up the rewritten file.
    for (const auto& c : kCases) {
        bundle.Write("gui_script_test.lua", c.script);
        QN::PluginLuaGui gui(plugin.get(), nullptr, nullptr, bundle.Path());
        gui.LuaInit();
        // Starting from -1, which no row expects, shows that both values are written even when the
        // script gives no usable size.
        int w = -1, h = -1;
        // LuaInit has already run here, so the lines counted belong to the size query alone. The
        // row whose function calls error('no') loads without trouble and fails when it is called.
        testing::internal::CaptureStdout();
        gui.LuaGetWindowSize(w, h);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(w, c.width) << c.script;
        EXPECT_EQ(h, c.height) << c.script;
        EXPECT_EQ(ErrorLines(output), c.lines) << c.script << ": " << output;
    }
}

// With LuaInit alone there is no Manager to hold a group, so the call raises instead of reaching
// for one. The error ends the script at its first statement, and the getWindowSize below it is not
// defined in this state.
TEST_F(LayoutEngine, SizeRunRefusesWhatNeedsTheManager) {
    bundle.Write("gui_script_test.lua", "group('At the top')\nfunction getWindowSize() return 10, 20 end\n");
    testing::internal::CaptureStdout();
    QN::PluginLuaGui gui(plugin.get(), nullptr, nullptr, bundle.Path());
    gui.LuaInit();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ErrorLines(output), 1) << output;
    EXPECT_NE(output.find("group() is not available while the window size is read"), std::string::npos) << output;
}

TEST_F(LayoutEngine, FontsTakeTheFirstThatLoadsAndSkipNamelessSpecs) {
    // A font function returns a list that is tried in order. The main font passes over the missing
    // file and takes size 14. The label font passes over an entry without a name and one whose
    // name is a number, then takes size 9. The text field function returns no list at all, which
    // leaves that font null.
    bundle.Write("gui_script_test.lua",
                 "function getFont() return { { name = 'NoSuchFont.ttf', size = 12 }, { name = 'DejaVuSans.ttf', "
                 "size = 14 } } end\n"
                 "function getLabelFont() return { { size = 10 }, { name = 42 }, { name = 'DejaVuSans.ttf', size = 9 } "
                 "} end\n"
                 "function getTextFieldFont() return 'not a table' end\n");
    // The Manager is declared before the gui that builds into it, so it is destroyed after the
    // gui.
    QN::Manager manager(plugin.get());
    TLTest::TestLuaGui gui(plugin.get(), bundle.Path());
    gui.Build(&manager, nullptr);
    ASSERT_NE(manager.GetMainFont(), nullptr);
    EXPECT_NE(manager.GetMainFont()->GetPath().find("DejaVuSans.ttf"), std::string::npos);
    EXPECT_EQ(manager.GetMainFont()->GetSize(), 14);
    ASSERT_NE(manager.GetLabelFont(), nullptr);
    EXPECT_EQ(manager.GetLabelFont()->GetSize(), 9);
    EXPECT_EQ(manager.GetTextFieldFont(), nullptr);
}

TEST_F(LayoutEngine, ScriptsRunWithoutOsAndIo) {
    // pcall returns false and a message when the call raises, and the single variable keeps the
    // false. The result is the same whether require is absent or refuses 'io', so the row accepts
    // both ways of shutting the library out.
    bundle.Write("gui_script_test.lua", "osType, ioType = type(os), type(io)\nrequired = pcall(require, 'io')\n");
    QN::PluginLuaGui gui(plugin.get(), nullptr, nullptr, bundle.Path());
    gui.LuaInit();
    EXPECT_EQ(GlobalText(gui.State(), "osType"), "nil");
    EXPECT_EQ(GlobalText(gui.State(), "ioType"), "nil");
    EXPECT_EQ(GlobalText(gui.State(), "required"), "false");
}

// Every argument form and error text of the generic API: each row is {what, function, the
// error text expected (nil: the call must succeed)}; checks of results raise inside the row.
const char* const kApiTable = R"LUA(
function getWindowSize() return 600, 300 end
function getLabelFont() return { { name = 'DejaVuSans.ttf', size = 10 } } end
topLevelButton = select(2, pcall(button, 'TestButton', 'B', 0, 0, 10, 10))

local function check(condition, what) if not condition then error('check failed: ' .. what, 0) end end
local function box(g) local a, b, c, d = g:bounds() return a .. ',' .. b .. ',' .. c .. ',' .. d end
local function boxed(margins)
    local g = group('G', margins)
    g:add(label('x', 100, 100, 'left', 20, 10))
    return box(g)
end

rows = {
    { 'group margins absent', function() check(boxed(nil) == '90,90,130,120', boxed(nil)) end },
    { 'group margins number', function() check(boxed(4) == '96,96,124,114', boxed(4)) end },
    { 'group margins array', function() check(boxed({ 1, 2 }) == '100,98,120,111', boxed({ 1, 2 })) end },
    { 'group margins non-number', function() group('G', { 1, 'x' }) end, 'number expected' },
    { 'group without title', function() group() end, 'string expected' },
    { 'knob numbers from 2', function() add(knob('Gain', 10, 20, 30)) end },
    { 'knob numbers from 3', function() add(knob('Gain', 'skip', 10, 20, 30)) end },
    { 'knob unknown parameter', function() knob('Nope', 1, 2, 3) end, "parameter not found: 'Nope'" },
    { 'knob numbers before name', function() knob('Nope', 'x', 'y') end, 'number expected' },
    { 'slider vertical', function() slider('Level', 0, 0, 10, 100, 'vertical') end },
    { 'slider horizontal', function() slider('Level', 0, 0, 100, 10, 'h') end },
    { 'slider orientation', function() slider('Level', 0, 0, 10, 100, 'diagonal') end,
      'unknown slider orientation: diagonal' },
    { 'slider name before orientation', function() slider('Nope', 0, 0, 10, 100, 'diagonal') end,
      "parameter not found: 'Nope'" },
    { 'button named', function() button('TestButton', 'Caption', 0, 0, 10, 10) end },
    { 'button unknown name', function() button('Missing', 'Caption', 0, 0, 10, 10) end,
      'button not found: Missing' },
    { 'button at the top level', function() error(topLevelButton, 0) end, 'no button lookup table' },
    { 'luaButton function', function()
        local b = luaButton(function() clicked = true end, 'C', 'help', 'toggle', 0, 0, 10, 10)
        check(b:getState() == false, 'toggle starts off')
        b:setState(true)
        check(b:getState() == true, 'setState')
    end },
    { 'luaButton not a function', function() luaButton(5, 'C', 'h', 't', 0, 0, 10, 10) end,
      'first argument to luaButton() is not a function' },
    { 'propertyTriggerButton', function() propertyTriggerButton(70002, 'C', 'h', 0, 0, 10, 10) end },
    { 'propertyButton', function() propertyButton(64140, 'C', 'h', 'indicator', 0, 0, 10, 10) end },
    { 'propertyButton id', function() propertyButton('x', 'C', 'h', 'toggle', 0, 0, 10, 10) end,
      'number expected' },
    { 'texture', function() texture('knob.png') end },
    { 'texture outside its folder', function() texture('../../../etc/passwd') end },
    { 'font function', function() font(function() return { { name = 'DejaVuSans.ttf', size = 12 } } end) end },
    { 'font not a function', function() font(5) end, 'first argument to font() is not a function' },
    { 'dropDown', function() dropDown('Mode', 0, 0, 50, 20) end },
    { 'dropDown unknown parameter', function() dropDown('Nope', 0, 0, 50, 20) end, "parameter not found: 'Nope'" },
    { 'label forms', function()
        label('Centre', 10, 10)
        label('Left', 10, 10, 'left')
        label('Right', 10, 10, 'right', 40)
        label('Box', 10, 10, nil, 40, 12):setForegroundColour(1, 1, 1, 1)
    end },
    { 'textField', function() textField('Level', 0, 0, 40, 20):setTextColour(1, 0, 0) end },
    { 'textField format', function() textField('Level', 0, 0, 40, 20, '%.2f V') end },
    { 'textField bad format', function() textField('Level', 0, 0, 40, 20, '%s') end,
      'textField format must print one number: %s' },
    { 'propertyTextField', function() propertyTextField(64003, 'Prompt', 0, 0, 40, 20):setEditable(false) end },
    { 'add a group', function() add(group('G')) end, 'element expected' },
    { 'add a number', function() add(5) end, 'element expected' },
    { 'add a texture', function() add(texture('knob.png')) end, 'element' },
    { 'group add', function() group('G'):add(label('x', 1, 1)) end },
    { 'group add a group', function() group('G'):add(group('H')) end, 'element expected' },
    { 'group method on a label', function() local l = label('x', 1, 1) group('G').add(l, l) end, 'QNgui.Group' },
    { 'group size and position', function()
        local g = group('G', 0)
        g:add(label('x', 100, 100, 'left', 20, 10))
        check(g:width() == 20 and g:height() == 10, 'size')
        g:setPosition(5, 6)
        check(box(g) == '105,106,125,116', box(g))
        g:setPosition(0, 0, true)
        check(box(g) == '0,0,20,10', box(g))
        g:setVisible(false)
        check(g:isVisible() == false, 'hidden')
    end },
    { 'element visibility', function()
        local l = label('x', 1, 1)
        elementSetVisible(l, false)
        check(elementIsVisible(l) == false, 'hidden')
        local k = knob('Gain', 1, 1, 10)
        k:setVisible(false)
        check(k:isVisible() == false and elementIsVisible(k) == false, 'element methods')
    end },
    { 'setState on a knob', function()
        local k = knob('Gain', 1, 1, 10)
        k:setState(true)
        check(k:getState() == false, 'knob has no state')
    end },
    { 'parameters by name and index', function()
        setParameter('Level', 20)
        check(getParameter('Level') == 10, 'clamped to the range')
        setParameter(2, 1)
        check(getParameter('Mode') == 1, 'by index')
        check(getParameterID('Mode') == 2, 'id')
    end },
    { 'parameter index out of range', function() setParameter(99, 1) end, 'parameter index out of range: 99' },
    { 'parameter name unknown', function() getParameter('Nope') end, "parameter not found: 'Nope'" },
    { 'channel count', function() check(getChannelCount() == 2, 'two') end },
    { 'boolean properties', function()
        check(getBooleanProperty(70001) == true, 'one byte on')
        check(getBooleanProperty(70000) == false, 'four-byte property not read')
        check(getBooleanProperty(99999) == false, 'unknown property')
        check(getBooleanProperty('x') == false, 'not a number')
    end },
    { 'string properties', function()
        setStringProperty(70002, 'abc')
        setStringProperty(70003, 'refused')
        setStringProperty(99999, 'unknown')
    end },
    { 'colours from the last arguments', function()
        setBackgroundColour(0, 1, 0.5, 0.25)
        setGroupActiveColour(9, 0.1, 0.2, 0.3, 0.4)
    end },
    { 'banner', function()
        setBannerPosition(5)
        setBannerContent('nothing', 12, -1)
    end },
}

function createUI()
    results = {}
    for i, row in ipairs(rows) do
        local ok, message = pcall(row[2])
        results[i] = { row[1], ok, tostring(message), row[3] }
    end
end
)LUA";

// The context has to point to an int, which is counted up by one. The rows of the API table build
// a button with this function but do not press it.
void Clicked(QN::Button*, void* context) { ++*static_cast<int*>(context); }

TEST_F(LayoutEngine, EveryArgumentFormAndErrorOfTheGenericApi) {
    TLTest::OwnedPropertyPlugin properties(TLTest::PropertyPlugin::Make());
    // The script's top level runs before the button table is in place, which is how topLevelButton
    // comes to hold the 'no button lookup table' message. createUI then runs each row under its
    // own pcall during Build, so a row that raises does not stop the rows after it.
    bundle.Write("gui_script_test.lua", kApiTable);
    QN::Manager manager(properties.get());
    TLTest::TestLuaGui gui(properties.get(), bundle.Path());
    // The name is what button('TestButton', ...) looks up; the 'Missing' row shows what a name
    // outside this table gives.
    const QN::NamedButton buttons[] = {{"TestButton", Clicked, -3}};
    const QN::NamedButtonTable table{buttons, 1};
    EXPECT_EQ(gui.Build(&manager, &table), 0);
    lua_State* L = gui.State();

    lua::getglobal(L, "results");
    ASSERT_EQ(lua::type(L, -1), LUA_TTABLE);
    // gettop gives an absolute index, which still names the results table after further values are
    // pushed. A relative -1 would point to something else after the first rawgeti.
    const int results = lua::gettop(L);
    // The length is dependable because createUI stores a table for every row, failed ones
    // included, and so leaves no holes. The nil for a row without expected text lies inside the
    // row's own table, which is read by index.
    const int rows = static_cast<int>(lua::objlen(L, results));
    // Guards against an empty or cut-off table, with which the loop below would check little or
    // nothing and still pass.
    EXPECT_GT(rows, 40);
    for (int i = 1; i <= rows; ++i) {
        lua::rawgeti(L, results, i);
        const int row = lua::gettop(L);
        // Holds name, unused, message and expected text. The second slot stays empty because that
        // column is the success flag and goes to ok.
        std::string field[4];
        bool ok = false;
        for (int k = 0; k < 4; ++k) {
            lua::rawgeti(L, row, k + 1);
            if (k == 1)
                ok = lua::toboolean(L, -1);
            else if (lua::type(L, -1) == LUA_TSTRING)
                field[k] = lua::tostring(L, -1);
            // The text was copied into a std::string first, since Lua guarantees the pointer only
            // while the value is still referenced. Popping each value here and the row after the
            // loop keeps the stack at the same height on every turn.
            lua::pop(L, 1);
        }
        lua::pop(L, 1);
        // A row that gives no expected text has nil there, which leaves this field empty and means
        // the call must succeed. Otherwise the text need only occur somewhere in the message, so a
        // position that Lua puts in front does no harm.
        if (field[3].empty()) {
            EXPECT_TRUE(ok) << field[0] << ": " << field[2];
        } else {
            EXPECT_TRUE(!ok && field[2].find(field[3]) != std::string::npos)
                << field[0] << ": expected \"" << field[3] << "\", got " << (ok ? "success" : field[2]);
        }
    }
    lua::settop(L, 0);

    // What the rows left in the Manager and the plug-in.
    EXPECT_FLOAT_EQ(manager.m_clearColour.r, 1.0f);
    // The script passed 0, 1, 0.5, 0.25. Colours are read from the last arguments, so the leading
    // 0 is skipped and red, green and blue are 1, 0.5 and 0.25.
    EXPECT_FLOAT_EQ(manager.m_clearColour.g, 0.5f);
    EXPECT_FLOAT_EQ(manager.m_clearColour.b, 0.25f);
    // Here the leading 9 is skipped, and 0.1 to 0.4 become red to alpha. The colour is a static
    // member shared by all groups, so the value stays set after this test's Manager is gone.
    EXPECT_FLOAT_EQ(QN::NamedGroup::ms_activeTargetColour.r, 0.1f);
    EXPECT_FLOAT_EQ(QN::NamedGroup::ms_activeTargetColour.a, 0.4f);
    // The banner row calls setBannerPosition(5) first, which gives mode 0 as BannerModes shows.
    // The 1 found here therefore comes from the unlisted word 'nothing', which acts like
    // 'nomaker'.
    EXPECT_EQ(manager.m_bannerContentMode, 1);
    EXPECT_FLOAT_EQ(manager.m_bannerTextX, 12.0f);
    // Of the three setStringProperty calls one arrives: the read-only and the unknown property
    // raise no error in Lua and record no write.
    ASSERT_EQ(properties->written.size(), 1u);
    EXPECT_EQ(properties->written[0].first, TLTest::PropertyPlugin::kWritable);
    // The length 4 takes in the terminating zero, which is part of the bytes written. Comparing
    // with plain "abc", three bytes long, would fail.
    EXPECT_EQ(properties->written[0].second, std::string("abc", 4));
    // The two knob forms made the same knob; the texture outside its folder found nothing.
    std::vector<QN::Bounds> knobs;
    for (QN::UIElement* e : manager.GetElements())
        if (auto* k = dynamic_cast<QN::Knob*>(e))
            knobs.push_back(k->GetBox());
    // An assertion, because the lines below index the first two knobs. Later rows add more knobs
    // at other places, so only the first two are compared.
    ASSERT_GE(knobs.size(), 2u);
    EXPECT_EQ(knobs[0].minX, knobs[1].minX);
    EXPECT_EQ(knobs[0].minY, knobs[1].minY);
    EXPECT_EQ(knobs[0].maxX, knobs[1].maxX);
    EXPECT_EQ(knobs[0].maxX - knobs[0].minX, 30.0f);
    for (QN::Texture* t : manager.GetTextures())
        EXPECT_EQ(t->GetPath(), "");
    // A click on the Lua button runs its function; one on the property trigger button writes 1.
    std::vector<QN::UIElement*> stateful;
    for (QN::UIElement* e : manager.GetElements())
        if (dynamic_cast<QN::StatefulButton*>(e) != nullptr)
            stateful.push_back(e);
    // Neither button was passed to add() in its row, yet both are in the Manager's list, in the
    // order the rows made them: luaButton first, then propertyTriggerButton. The indices below
    // rely on that order.
    ASSERT_EQ(stateful.size(), 2u);
    EXPECT_EQ(GlobalText(L, "clicked"), "nil");
    // The point (5, 5) is the middle of the button's 10 by 10 box. The press alone runs the
    // function; no release is sent.
    stateful[0]->MouseDown({5, 5}, 0, 1);
    EXPECT_EQ(GlobalText(L, "clicked"), "true");
    stateful[1]->MouseDown({5, 5}, 0, 1);
    ASSERT_EQ(properties->written.size(), 2u);
    // One byte without a terminating zero, unlike the string write above. It is entry 1 because
    // entry 0 came from the string property row.
    EXPECT_EQ(properties->written[1].second, std::string("\x01", 1));
}

TEST_F(LayoutEngine, BannerModes) {
    bundle.Write("gui_script_test.lua", "function createUI() end");
    QN::Manager manager(plugin.get());
    TLTest::TestLuaGui gui(plugin.get(), bundle.Path());
    gui.Build(&manager, nullptr);
    // The rows run in turn on one Manager. The expected modes 2, 1, 0, 2, 0 change at every step,
    // so from the second row on a call that did nothing would be caught.
    const struct {
        const char* code;
        int mode;
    } kCases[] = {{"setBannerContent('none', 10, -1)", 2},
                  {"setBannerContent('nomaker', 10, -1)", 1},
                  {"setBannerPosition(5)", 0},
                  {"setBannerPosition(5, false)", 2},
                  {"setBannerContent('full', 10, 30)", 0}};
    for (const auto& c : kCases) {
        EXPECT_EQ(RunIn(gui.State(), c.code), "");
        EXPECT_EQ(manager.m_bannerContentMode, c.mode) << c.code;
    }
}

// ---------------------------------------------------------------------------------------------
// Skin folders

TEST(SkinFolders, ListingLocatingAndCreating) {
    // The process id keeps this product apart from other runs. The listings below are compared
    // exactly, so a folder left by another run under the same name would break them.
    const std::string product = "Tidelock Skin Test " + std::to_string(getpid());
    const std::string user = QN::GetSkinFolder(QN::kUserDomain, product);
    TLTest::MakeFolders(user + "/A");
    TLTest::MakeFolders(user + "/B.bundle");
    // This name consists of the suffix alone. Cutting ".bundle" off, as is done for B.bundle,
    // would leave nothing to list, so it is listed whole.
    TLTest::MakeFolders(user + "/.bundle");
    std::ofstream(user + "/C.bundle") << "a file";
    TLTest::MakeFolders(g_home.Path() + "/elsewhere/Linked");
    ASSERT_EQ(symlink((g_home.Path() + "/elsewhere/Linked").c_str(), (user + "/Linked").c_str()), 0);

    std::vector<std::string> names;
    QN::GetSkinsInDomain(names, QN::kUserDomain, product);
    // The order in which a folder is read is not fixed, so the names are sorted before comparing.
    // C.bundle is missing from the result because it is a plain file, and Linked because it is a
    // symbolic link.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".bundle", "A", "B"}));

    EXPECT_EQ(QN::LocateSkinBundle("B", product), user + "/B.bundle");
    EXPECT_EQ(QN::LocateSkinBundle("B.bundle", product), user + "/B.bundle");
    // A link is left out of the listing but can still be opened by name, and the answer is the
    // path of the link itself, not of its target.
    EXPECT_EQ(QN::LocateSkinBundle("Linked", product), user + "/Linked");
    EXPECT_EQ(QN::LocateSkinBundle("Missing", product), "");
    // "A/../A" and "/tmp" lead to folders that exist, so it is the form of the name that is
    // refused, before the question of whether something is there.
    for (const char* refused : {"", "..", "../A", "A/../A", "x/y", "/tmp"})
        EXPECT_EQ(QN::LocateSkinBundle(refused, product), "") << refused;

    // The local domain after the user domain; the user domain's copy is the one opened.
    const std::string local = QN::GetSkinFolder(QN::kLocalDomain, product);
    // Writing to the local domain usually takes special rights. Where they are lacking this block
    // is skipped and the test goes on with the user domain alone.
    if (access(QN::GetApplicationSupportFolder(QN::kLocalDomain).c_str(), W_OK) == 0) {
        TLTest::MakeFolders(local + "/A");
        std::vector<std::string> all;
        QN::GetSkins(all, product);
        ASSERT_EQ(all.size(), 4u);
        // Only the first three entries are sorted. Sorting the whole list would hide what is being
        // checked, that user skins come before local ones. "A" appears twice, so a name found in
        // both domains is not merged.
        std::vector<std::string> userPart(all.begin(), all.begin() + 3);
        std::sort(userPart.begin(), userPart.end());
        EXPECT_EQ(userPart, (std::vector<std::string>{".bundle", "A", "B"}));
        EXPECT_EQ(all[3], "A");
        EXPECT_EQ(QN::LocateSkinBundle("A", product), user + "/A");
        EXPECT_EQ(QN::LocateSkinBundle("A", QN::kLocalDomain, product), local + "/A");
        // The quotes are needed because the product name contains spaces. The result is dropped,
        // so a failed cleanup does not fail the test.
        const int ignored = std::system(
            ("rm -rf '" + QN::GetApplicationSupportFolder(QN::kLocalDomain) + "/Quendel/" + product + "'").c_str());
        (void)ignored;
        // rmdir removes a folder only if it is empty, so skins of other products under the same
        // parent stay.
        rmdir((QN::GetApplicationSupportFolder(QN::kLocalDomain) + "/Quendel").c_str());
    }

    // Creating the folders leaves existing ones and their contents alone.
    const std::string fresh = product + " fresh";
    QN::CreateSkinFolder(QN::kUserDomain, fresh);
    struct stat info {};
    EXPECT_EQ(stat(QN::GetSkinFolder(QN::kUserDomain, fresh).c_str(), &info), 0);
    QN::CreateSkinFolder(QN::kUserDomain, product);
    EXPECT_EQ(stat((user + "/A").c_str(), &info), 0);
}

// ---------------------------------------------------------------------------------------------
// X events to the Manager's input calls

XEvent ButtonEvent(int type, unsigned button, int x, int y, unsigned state, unsigned long time) {
    // XEvent is a union, so the type has to match the member filled in: xbutton for presses and
    // releases. Zeroing it first gives the fields not set here a known value.
    XEvent e{};
    e.type = type;
    e.xbutton.button = button;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.state = state;
    e.xbutton.time = time;
    return e;
}

// The time stays 0 here; the rows that depend on time are button presses.
XEvent Motion(int x, int y, unsigned state) {
    XEvent e{};
    e.type = MotionNotify;
    e.xmotion.x = x;
    e.xmotion.y = y;
    e.xmotion.state = state;
    return e;
}

// The rows form one continuous story and cannot be reordered or dropped singly. The press in the
// second row is what turns the next motion into a drag and makes the wheel event after it yield no
// call.
TEST(X11Input, EventsBecomeManagerCalls) {
    // Window 200 points high at scale 1, then 2 pixels per point.
    const struct {
        const char* what;
        XEvent event;
        int scale;
        // With 0 the event is swallowed, and the expected values after this column are not
        // compared.
        int calls;
        QN::InputCall::Kind kind;
        // X counts y down from the top in pixels, the Manager up from the bottom in points. Pixel
        // (10, 50) at scale 1 gives (10, 200 - 50) = (10, 150), and pixel (40, 100) at scale 2
        // gives (20, 200 - 50) = (20, 150).
        double x, y;
        // Control maps to 0x100, Shift to 0x200 and Mod1 to 0x800, so the right press with all
        // three held expects 0xB00.
        unsigned modifiers;
        // A press 300 ms after the last one and 2 by 3 points away counts as the second click. One
        // 18 points to the side starts again at 1, and so does one at the same spot 600 ms later.
        int clicks;
        // Compared on press rows alone, so the false in the "right release" row says nothing about
        // what a release carries.
        bool right;
        // Wheel motion arrives in X as presses of buttons 4 to 7. Up and left (4 and 6) give 1,
        // down and right (5 and 7) give -1, and the matching releases give no call.
        float delta;
    } kRows[] = {
        {"move", Motion(10, 50, 0), 1, 1, QN::InputCall::kMove, 10, 150, 0, 0, false, 0},
        {"press", ButtonEvent(ButtonPress, 1, 10, 50, ControlMask, 1000), 1, 1, QN::InputCall::kDown, 10, 150, 0x100, 1,
         false, 0},
        {"drag", Motion(12, 40, ShiftMask), 1, 1, QN::InputCall::kDrag, 12, 160, 0x200, 0, false, 0},
        {"wheel while dragging", ButtonEvent(ButtonPress, 4, 12, 40, 0, 1100), 1, 0, QN::InputCall::kWheel, 0, 0, 0, 0,
         false, 0},
        {"release", ButtonEvent(ButtonRelease, 1, 12, 40, Mod1Mask, 1150), 1, 1, QN::InputCall::kUp, 12, 160, 0x800, 0,
         false, 0},
        {"second press soon and near", ButtonEvent(ButtonPress, 1, 12, 47, 0, 1300), 1, 1, QN::InputCall::kDown, 12,
         153, 0, 2, false, 0},
        {"release", ButtonEvent(ButtonRelease, 1, 12, 47, 0, 1350), 1, 1, QN::InputCall::kUp, 12, 153, 0, 0, false, 0},
        {"third press too far", ButtonEvent(ButtonPress, 1, 30, 41, 0, 1400), 1, 1, QN::InputCall::kDown, 30, 159, 0, 1,
         false, 0},
        {"release", ButtonEvent(ButtonRelease, 1, 30, 41, 0, 1420), 1, 1, QN::InputCall::kUp, 30, 159, 0, 0, false, 0},
        {"press too late", ButtonEvent(ButtonPress, 1, 30, 41, 0, 2000), 1, 1, QN::InputCall::kDown, 30, 159, 0, 1,
         false, 0},
        {"release", ButtonEvent(ButtonRelease, 1, 30, 41, 0, 2010), 1, 1, QN::InputCall::kUp, 30, 159, 0, 0, false, 0},
        {"right press", ButtonEvent(ButtonPress, 3, 5, 5, ControlMask | ShiftMask | Mod1Mask, 3000), 1, 1,
         QN::InputCall::kDown, 5, 195, 0xB00, 1, true, 0},
        {"right release", ButtonEvent(ButtonRelease, 3, 5, 5, 0, 3010), 1, 1, QN::InputCall::kUp, 5, 195, 0, 0, false,
         0},
        {"middle button ignored", ButtonEvent(ButtonPress, 2, 5, 5, 0, 3100), 1, 0, QN::InputCall::kDown, 0, 0, 0, 0,
         false, 0},
        {"release without press", ButtonEvent(ButtonRelease, 1, 5, 5, 0, 3200), 1, 0, QN::InputCall::kUp, 0, 0, 0, 0,
         false, 0},
        {"wheel up", ButtonEvent(ButtonPress, 4, 20, 20, 0, 4000), 1, 1, QN::InputCall::kWheel, 20, 180, 0, 0, false,
         1},
        {"wheel down", ButtonEvent(ButtonPress, 5, 20, 20, 0, 4010), 1, 1, QN::InputCall::kWheel, 20, 180, 0, 0, false,
         -1},
        {"wheel left", ButtonEvent(ButtonPress, 6, 20, 20, 0, 4020), 1, 1, QN::InputCall::kWheel, 20, 180, 0, 0, false,
         1},
        {"wheel right", ButtonEvent(ButtonPress, 7, 20, 20, ShiftMask, 4030), 1, 1, QN::InputCall::kWheel, 20, 180,
         0x200, 0, false, -1},
        {"wheel release ignored", ButtonEvent(ButtonRelease, 7, 20, 20, 0, 4040), 1, 0, QN::InputCall::kUp, 0, 0, 0, 0,
         false, 0},
        {"scale 2 halves points", Motion(40, 100, 0), 2, 1, QN::InputCall::kMove, 20, 150, 0, 0, false, 0},
    };
    // One translator for all rows, because it remembers the held button and the last press from
    // one event to the next.
    QN::X11InputTranslator translator;
    for (const auto& row : kRows) {
        QN::InputCall calls[QN::X11InputTranslator::kMaxCalls];
        const int count = translator.Translate(row.event, 200.0, row.scale, calls);
        // Stops the test at the first wrong count: calls[0] may not have been filled in, and the
        // rows that follow build on the state this one leaves.
        ASSERT_EQ(count, row.calls) << row.what;
        if (count == 0)
            continue;
        const QN::InputCall& c = calls[0];
        EXPECT_EQ(c.kind, row.kind) << row.what;
        EXPECT_DOUBLE_EQ(c.point.x, row.x) << row.what;
        EXPECT_DOUBLE_EQ(c.point.y, row.y) << row.what;
        EXPECT_EQ(c.modifiers, row.modifiers) << row.what;
        if (row.kind == QN::InputCall::kDown) {
            EXPECT_EQ(c.clicks, row.clicks) << row.what;
            EXPECT_EQ(c.right, row.right) << row.what;
        }
        if (row.kind == QN::InputCall::kWheel) {
            EXPECT_EQ(c.delta, row.delta) << row.what;
        }
    }
    // Sent after the last button was released, so losing the focus is reported even when no drag
    // is under way.
    XEvent focus{};
    focus.type = FocusOut;
    QN::InputCall calls[QN::X11InputTranslator::kMaxCalls];
    ASSERT_EQ(translator.Translate(focus, 200.0, 1, calls), 1);
    EXPECT_EQ(calls[0].kind, QN::InputCall::kFocusLost);
}

} // namespace
