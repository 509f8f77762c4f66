// The tray and system menu, the About window and the colour skin window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AppContext.h"
#include "kit/UITest.h"
#include "shell/AboutDialog.h"
#include "shell/ColorSkinWindow.h"
#include "shell/NotifyIconMenu.h"
#include "tests/shell-login/LoginFixture.h"

namespace {

// A kit window with the control that receives the menus' choices.
class MenuOwner : public WindowImplBase, public IColorSkinTarget {
public:
    const char* GetWindowClassName() const override { return "MenuOwnerTest"; }
    // Returns the layout itself as XML, not the name of a file, so the window needs no skin file
    // of its own.
    std::string GetSkinFile() override {
        return "<Window size=\"200,100\"><VerticalLayout><Button name=\"sysMenuButton\" "
               "height=\"24\"/><Control/></VerticalLayout></Window>";
    }
    // Keeps only notifications sent in the button's name whose type starts with "menu_"; rfind
    // with position 0 tests just the prefix. The button's ordinary events are dropped, so tests
    // can compare the whole list.
    void Notify(TNotifyUI& msg) override {
        if (msg.sender && msg.sender->GetName() == "sysMenuButton" && msg.type.rfind("menu_", 0) == 0)
            received.push_back(msg.type);
    }
    // Keeps the colours in order of arrival, repeats included.
    void ApplyColorSkin(DWORD color) override { colors.push_back(color); }
    std::vector<std::string> received;
    std::vector<DWORD> colors;
};

class PopupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner.Create(nullptr, "KQ", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100);
    }
    void TearDown() override {
        ::DestroyWindow(owner.GetHWND());
        // A test that stops halfway can leave the About window open. The pointer is null once that
        // window has closed, so it also tells whether there is one to destroy.
        if (g_aboutDialog) ::DestroyWindow(g_aboutDialog->GetHWND());
        uitest::Pump();
    }
    // Declared before the owner, so the folder outlives the owner object.
    ProgramFolder folder;
    MenuOwner owner;
};

}  // namespace

// Plain arithmetic without windows. The menu's bottom left corner goes to the anchor: (100, 500)
// with a height of 94 gives top 406. At (1000, 760) the right edge would be 1120, past 1024, so
// left becomes 1000 - 120 = 880. Where even the moved menu does not fit, the edge is held at 0.
TEST(MenuPlacement, BottomLeftAtTheAnchorAndKeptOnTheDesktop) {
    RECT desk = {0, 0, 1024, 768};
    struct Case {
        POINT anchor;
        SIZE menu;
        POINT at;
    } cases[] = {
        {{100, 500}, {120, 94}, {100, 406}},   // fits
        {{1000, 760}, {120, 94}, {880, 666}},  // too far right: moved left by its width
        {{100, 800}, {120, 94}, {100, 612}},   // below the desktop: moved up by its height
        {{100, 900}, {120, 900}, {100, 0}},    // taller than the desktop: top 0
        {{1000, 500}, {2000, 94}, {0, 406}},   // wider than the desktop: left 0
    };
    for (const Case& c : cases) {
        POINT at = PlaceMenu(c.anchor, c.menu, desk, desk);
        EXPECT_EQ(c.at.x, at.x) << c.anchor.x << "," << c.anchor.y;
        EXPECT_EQ(c.at.y, at.y) << c.anchor.x << "," << c.anchor.y;
    }
}

// A primary monitor with its taskbar at the bottom, and one left of it whose
// taskbar is at the top.
const RECT kPrimary = {0, 0, 1600, 1200}, kPrimaryWork = {0, 0, 1600, 1160};
// Lies wholly at negative x, so a clamp to 0 instead of the monitor's own edge would show. Its
// work area starts 30 below the monitor's top.
const RECT kLeft = {-1280, 176, 0, 1200}, kLeftWork = {-1280, 206, 0, 1200};

// Stands in for the system's monitor lookup. The sign of x alone decides: 0 already belongs to the
// primary, since the right edge of a RECT is exclusive.
static bool TwoMonitors(POINT point, RECT* monitor, RECT* work) {
    const bool left = point.x < 0;
    *monitor = left ? kLeft : kPrimary;
    *work = left ? kLeftWork : kPrimaryWork;
    return true;
}

// At (-20, 190) the right edge would be 100, past the left monitor's edge at 0, so left becomes
// -140. Above the anchor the top would be 96, off the monitor, so the menu opens below and is
// pushed down from 190 to 206, clear of the taskbar. At (1590, 1180) the bottom stays at 1180,
// inside the taskbar's strip.
TEST(MenuPlacement, TrayAtTheTopOrLeftKeepsTheMenuOnItsMonitor) {
    RECT desk = {0, 0, 1024, 768};
    SIZE menu = {120, 94};
    struct Case {
        const char* where;
        POINT anchor;
        POINT at;
        // Rows that leave this out get false from aggregate initialisation.
        bool twoMonitors;  // else the one desktop
    } cases[] = {
        {"top left", {5, 20}, {5, 20}},          // no room above: below the anchor
        {"top right", {1020, 20}, {900, 20}},
        {"bottom left", {5, 760}, {5, 666}},
        {"bottom right", {1020, 760}, {900, 666}},
        {"left of the desktop", {-30, 400}, {0, 306}},
        {"above the desktop", {300, -10}, {300, 0}},
        {"left monitor", {-600, 700}, {-600, 606}, true},
        {"left monitor's bottom left corner", {-1279, 1199}, {-1279, 1105}, true},
        {"left monitor's tray at the top", {-20, 190}, {-140, 206}, true},
        {"primary's tray at the bottom", {1590, 1180}, {1470, 1086}, true},
    };
    for (const Case& c : cases) {
        // With one desktop the monitor and its work area are the same rectangle.
        RECT monitor = desk, work = desk;
        if (c.twoMonitors) TwoMonitors(c.anchor, &monitor, &work);
        POINT at = PlaceMenu(c.anchor, menu, monitor, work);
        EXPECT_EQ(c.at.x, at.x) << c.where;
        EXPECT_EQ(c.at.y, at.y) << c.where;
    }
    // Too tall to open below the anchor: from the top of the desktop.
    POINT at = PlaceMenu({5, 300}, {120, 700}, desk, desk);
    // Above, the top would be -400; below, the bottom would be 1000, past 768.
    EXPECT_EQ(0, at.y);
}

TEST_F(PopupsTest, MenuOpensOnTheMonitorOfItsAnchor) {
    // The lookup is shared by the menus of the whole process, so the previous one is kept and put
    // back at the end.
    MonitorLookup previous = SetMenuMonitorLookup(&TwoMonitors);
    struct Case {
        const char* where;
        POINT anchor;
        bool leftOfAnchor;  // else its left edge at the anchor
        // Zero marks a row without a fixed top, so a real top of 0 could not be expressed here.
        LONG top;           // 0: its bottom at the anchor
    } cases[] = {
        {"left monitor", {-600, 700}, false, 0},
        {"left monitor's tray at the top", {-20, 190}, true, 206},
        {"primary", {300, 400}, false, 0},
    };
    CControlUI* button = owner.paintManager.FindControl("sysMenuButton");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        (new CNotifyIconMenuWnd(true))->ShowAt(button, c.anchor.x, c.anchor.y);
        HWND menu = nullptr;
        // The assignment inside the condition keeps the handle that ended the wait.
        ASSERT_TRUE(uitest::PumpUntil([&] { return (menu = uitest::FindShownWindow("MenuWnd")); }));
        RECT wr;
        ::GetWindowRect(menu, &wr);
        // One check for both sides: at (-20, 190) the menu's right edge must be -20, at (-600,
        // 700) its left edge must be -600.
        EXPECT_EQ(c.leftOfAnchor ? c.anchor.x : wr.left, c.leftOfAnchor ? wr.right : c.anchor.x);
        if (c.top) EXPECT_EQ(c.top, wr.top);
        else EXPECT_EQ(c.anchor.y, wr.bottom);
        uitest::PostKey(menu, VK_ESCAPE);
        // The old menu has to be gone before the next case, or the search by class name could find
        // it again.
        ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(menu); }));
    }
    SetMenuMonitorLookup(previous);
}

// Uses the real screen size instead of invented monitors, with anchors two pixels inside each
// corner.
TEST_F(PopupsTest, MenuOpensInsideTheScreenAtEachCorner) {
    RECT desk;
    ::GetWindowRect(::GetDesktopWindow(), &desk);
    POINT corners[] = {{desk.left + 2, desk.top + 2}, {desk.right - 2, desk.top + 2},
                       {desk.left + 2, desk.bottom - 2}, {desk.right - 2, desk.bottom - 2}};
    CControlUI* button = owner.paintManager.FindControl("sysMenuButton");
    for (POINT corner : corners) {
        SCOPED_TRACE(std::to_string(corner.x) + "," + std::to_string(corner.y));
        (new CNotifyIconMenuWnd(false))->ShowAt(button, corner.x, corner.y);
        HWND menu = nullptr;
        ASSERT_TRUE(uitest::PumpUntil([&] { return (menu = uitest::FindShownWindow("MenuWnd")); }));
        RECT wr;
        ::GetWindowRect(menu, &wr);
        EXPECT_GE(wr.left, desk.left);
        EXPECT_GE(wr.top, desk.top);
        EXPECT_LE(wr.right, desk.right);
        EXPECT_LE(wr.bottom, desk.bottom);
        // True for the two upper corners only, where there is no room above the anchor.
        if (corner.y < desk.top + 10) EXPECT_EQ(corner.y, wr.top) << "below the anchor";
        else EXPECT_EQ(corner.y, wr.bottom) << "above the anchor";
        uitest::PostKey(menu, VK_ESCAPE);
        ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(menu); }));
    }
}

TEST_F(PopupsTest, MenuEntriesReportTheirChoiceAndClose) {
    struct Case {
        bool systemMenu;
        const char* entry;
    } cases[] = {{false, "openBtn"}, {false, "aboutBtn"}, {false, "quitBtn"},
                 {true, "aboutBtn"}, {true, "quitBtn"}};
    CControlUI* button = owner.paintManager.FindControl("sysMenuButton");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        owner.received.clear();
        (new CNotifyIconMenuWnd(c.systemMenu))->ShowAt(button, 300, 400);
        HWND menu = nullptr;
        ASSERT_TRUE(uitest::PumpUntil([&] { return (menu = uitest::FindShownWindow("MenuWnd")); }));
        RECT wr;
        ::GetWindowRect(menu, &wr);
        // The anchor leaves room above and to the right, so the menu is expected to sit exactly on
        // it.
        EXPECT_EQ(300, wr.left);
        EXPECT_EQ(400, wr.bottom);
        ASSERT_TRUE(uitest::Click(menu, c.entry));
        // Waits for both the closing and the choice, so the test does not depend on which comes
        // first.
        ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(menu) && !owner.received.empty(); }));
        // Compares the whole list, so a choice reported twice fails as well. The entry quitBtn
        // must arrive as "menu_quitBtn".
        EXPECT_EQ(std::vector<std::string>{std::string("menu_") + c.entry}, owner.received);
    }
}

TEST_F(PopupsTest, MenuWithoutOwnerIsNotShownAndEscClosesIt) {
    auto* lost = new CNotifyIconMenuWnd(false);
    lost->ShowAt(nullptr, 10, 10);
    EXPECT_EQ(nullptr, lost->GetHWND());
    // Without a button no window was made, so nothing will close and the test deletes the object
    // itself. The menus that were shown are not deleted by the tests.
    delete lost;

    (new CNotifyIconMenuWnd(false))->ShowAt(owner.paintManager.FindControl("sysMenuButton"), 50, 200);
    HWND menu = nullptr;
    ASSERT_TRUE(uitest::PumpUntil([&] { return (menu = uitest::FindShownWindow("MenuWnd")); }));
    uitest::PostKey(menu, VK_ESCAPE);
    EXPECT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(menu); }));
    // Escape closes the menu without reporting a choice.
    EXPECT_TRUE(owner.received.empty());
}

TEST_F(PopupsTest, AboutWindowIsSingleAndClosedByEscOrItsButton) {
    ShowAboutDialog();
    CAboutDialog* first = g_aboutDialog;
    ASSERT_NE(nullptr, first);
    HWND w = first->GetHWND();
    ShowAboutDialog();
    // The second call must reuse the open dialog, not replace it.
    EXPECT_EQ(first, g_aboutDialog);
    EXPECT_EQ(w, uitest::FindShownWindow("CAboutDialog"));
    uitest::PostKey(w, VK_ESCAPE);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(w); }));
    EXPECT_EQ(nullptr, g_aboutDialog);

    // Once the pointer has been cleared, the same call makes a new dialog, so the handle has to be
    // fetched again.
    ShowAboutDialog();
    w = g_aboutDialog->GetHWND();
    ASSERT_TRUE(uitest::PumpUntil([&] { return ::IsWindowVisible(w) != 0; }));
    ASSERT_TRUE(uitest::Click(w, "closeBtn"));
    EXPECT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(w); }));
    EXPECT_EQ(nullptr, g_aboutDialog);
}

TEST_F(PopupsTest, ColourSkinFromASwatchAndFromTheSliders) {
    RECT anchor = {100, 150, 500, 700};
    // The window exists as soon as the constructor returns, since its handle is read on the next
    // line.
    auto* picker = new ColorSkinWindow(&owner, anchor);
    HWND w = picker->GetHWND();
    ASSERT_TRUE(uitest::PumpUntil([&] { return ::IsWindowVisible(w) != 0; }));
    RECT wr;
    ::GetWindowRect(w, &wr);
    EXPECT_EQ(500, wr.right) << "right-aligned with the anchor";
    EXPECT_EQ(150, wr.top);

    CControlUI* swatch = uitest::Find(w, "colour_4");
    ASSERT_NE(nullptr, swatch);
    // Read before the click and used below as the reference for the swatch and slider checks.
    DWORD c = swatch->GetBkColor();
    ASSERT_TRUE(uitest::Click(w, "colour_4"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return owner.colors.size() == 1; }));
    EXPECT_EQ(c, owner.colors[0]);
    auto slider = [&](const char* n) { return dynamic_cast<CSliderUI*>(uitest::Find(w, n)); };
    // The colour is laid out as 0xAARRGGBB. For 0xFF2B7CD3 the sliders would stand at 43, 124 and
    // 211.
    EXPECT_EQ((int)((c >> 16) & 0xFF), slider("AdjustColorSliderR")->GetValue());
    EXPECT_EQ((int)((c >> 8) & 0xFF), slider("AdjustColorSliderG")->GetValue());
    EXPECT_EQ((int)(c & 0xFF), slider("AdjustColorSliderB")->GetValue());

    // A slider moved by the user applies the three values as an opaque colour.
    ASSERT_TRUE(uitest::Click(w, "adjbk"));
    // The sliders must be shown before their rectangle is taken, as the click is aimed by
    // coordinates.
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(w, "AdjustColorSliderG"); }));
    RECT g = uitest::Rect(w, "AdjustColorSliderG");
    // Clicks a quarter of the way along the slider. This needs a swatch whose green is not already
    // at that value.
    ASSERT_TRUE(uitest::ClickAt(w, {g.left + (g.right - g.left) / 4, (g.top + g.bottom) / 2}));
    // One click may apply more than one colour, so only the last is compared.
    ASSERT_TRUE(uitest::PumpUntil([&] { return owner.colors.size() >= 2; }));
    int gv = slider("AdjustColorSliderG")->GetValue();
    EXPECT_NE((int)((c >> 8) & 0xFF), gv) << "the click moved the slider";
    // Red and blue keep the swatch's values and only green changes: 0xFF2B7CD3 with green moved to
    // 0x40 gives 0xFF2B40D3.
    EXPECT_EQ(0xFF000000 | (c & 0xFF00FF) | ((DWORD)gv << 8), owner.colors.back());

    uitest::PostKey(w, VK_ESCAPE);
    EXPECT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(w); }));
}

TEST(SliderColour, LowBytesAsAnOpaqueColour) {
    EXPECT_EQ(0xFF2B7CD3u, SliderColor(0x2B, 0x7C, 0xD3));
    // Only the low byte of each value counts: 0x100 becomes 0 and 0x1FF becomes 0xFF, so nothing
    // spills into the neighbouring channel.
    EXPECT_EQ(0xFF0000FFu, SliderColor(0x100, 0, 0x1FF));
}
