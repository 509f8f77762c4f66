/*
 * Tests the calendar's date arithmetic, placement and cell colours as plain functions, then drives
 * the real calendar, face menu and colour picker windows with clicks and keys. PopupTest supplies
 * a host window with the controls the pop-ups act on, and ColorPickerTest adds access to the
 * swatches. Pop-ups are found by window class once shown, and their effects are read back from the
 * host's controls or fields. Since they react to messages, a test has to pump until the expected
 * state appears before checking it.
 */
#include <gtest/gtest.h>

#include "core/AppContext.h"
#include "kit/UITest.h"
#include "tests/support/TestSupport.h"
#include "ui/ColorPicker.h"
#include "ui/DatePicker.h"
#include "ui/FaceMenu.h"
#include "ui/WindowImplBase.h"

namespace {

// Dates are compared as "2021-03-15" text, the form the calendar's cells hold as user data and the
// date control holds as its text.
std::string Date(int y, int m, int d) { return FormatCalendarDate(y, m, d); }
std::string Date(const CalendarDay& d) { return Date(d.year, d.month, d.day); }

std::string Today() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return Date(now.wYear, now.wMonth, now.wDay);
}

// The point (0, 0) lies on the primary monitor. cbSize has to be set before the call, or
// GetMonitorInfo fails.
RECT WorkArea() {
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
    return mi.rcWork;
}

RECT WindowRect(HWND h) {
    RECT r = {};
    ::GetWindowRect(h, &r);
    return r;
}

// Months outside 1 to 12 count on from the given year, even with a delta of 0: month 0 of 2021 is
// December 2020 and month 13 is January 2022. For March 2021 by -27, 3 - 27 = -24, which is 24
// months before that month 0: December 2018.
TEST(DateArithmetic, StepMonthKeepsTheMonthInRange) {
    struct Case {
        int year, month, delta, toYear, toMonth;
    } cases[] = {
        {2021, 1, -1, 2020, 12},  {2021, 12, 1, 2022, 1}, {2021, 5, 12, 2022, 5},
        {2021, 5, -12, 2020, 5},  {2021, 0, 0, 2020, 12}, {2021, 13, 0, 2022, 1},
        {2021, 3, -27, 2018, 12}, {2021, 7, 0, 2021, 7},
    };
    for (const Case& c : cases) {
        int y = c.year, m = c.month;
        // Changes both y and m in place, hence the copies of the case's values.
        StepMonth(y, m, c.delta);
        EXPECT_EQ(c.toYear, y) << c.year << "-" << c.month << " by " << c.delta;
        EXPECT_EQ(c.toMonth, m) << c.year << "-" << c.month << " by " << c.delta;
    }
}

// The grid is six full weeks from a Sunday. October 2022 begins on a Saturday, so six September
// days come first; with October's 31 that makes 37 cells, and the last five reach 5 November.
TEST(DateArithmetic, GridStartsOnTheSundayOnOrBeforeTheFirst) {
    struct Case {
        int year, month;
        std::string first, last;
    } cases[] = {
        {2023, 10, "2023-10-01", "2023-11-11"},  // the 1st is a Sunday
        {2022, 10, "2022-09-25", "2022-11-05"},  // the 1st is a Saturday
        {2024, 2, "2024-01-28", "2024-03-09"},   // leap February
        {2021, 1, "2020-12-27", "2021-02-06"},   // across the year
        {2015, 2, "2015-02-01", "2015-03-14"},   // four full weeks: two more of March
        {2021, 0, "2020-11-29", "2021-01-09"},   // month 0 is December before
        {1960, 5, "1960-05-01", "1960-06-11"},   // before 1970
    };
    for (const Case& c : cases) {
        std::vector<CalendarDay> grid = MonthGrid(c.year, c.month);
        ASSERT_EQ(42u, grid.size());
        EXPECT_EQ(c.first, Date(grid.front())) << c.year << "-" << c.month;
        EXPECT_EQ(c.last, Date(grid.back())) << c.year << "-" << c.month;
    }
    for (int y = 2019; y <= 2025; ++y)
        for (int m = 1; m <= 12; ++m) {
            std::vector<CalendarDay> grid = MonthGrid(y, m);
            // At most 6 leading days and 31 of the month fill 37 cells, so at least five belong to
            // the next month.
            EXPECT_NE(m, grid.back().month) << "42 cells always reach the next month";
            for (int i = 0; i < 42; ++i) {
                // Weekday 0 is Sunday, so a cell's weekday equals its column.
                EXPECT_EQ(i % 7, grid[i].weekday);
                // A day 1 is left out because the numbering starts over there; elsewhere each day
                // must follow the one before it.
                if (i > 0 && grid[i].day != 1) {
                    EXPECT_EQ(grid[i - 1].day + 1, grid[i].day);
                }
            }
        }
}

// Centring a 226-wide pop-up under an anchor from 100 to 200 gives 100 + (100 - 226) / 2 = 37.
// With the anchor one pixel wider, -125 / 2 truncates to -62 and gives 38, where rounding down
// would give 37. Below the anchor, 916 + 244 = 1160 just fits the work area; 1024 + 244 doesn't,
// so the pop-up goes above, at 1000 - 244 = 756. Positions that would turn negative become 0.
TEST(DatePlacement, CentredBelowElseAboveAndInsideTheWorkArea) {
    const RECT work = {0, 0, 1600, 1160};
    const SIZE size = {226, 244};
    struct Case {
        RECT anchor;
        POINT expected;
        const char* what;
    } cases[] = {
        {{100, 100, 200, 124}, {37, 124}, "centred under the control"},
        {{100, 100, 201, 124}, {38, 124}, "integer division truncates towards zero"},
        {{100, 1000, 200, 1024}, {37, 756}, "above near the bottom"},
        {{100, 915, 200, 916}, {37, 916}, "exactly fits"},
        {{1500, 100, 1600, 124}, {1374, 124}, "pushed left at the right edge"},
        {{0, 100, 40, 124}, {0, 124}, "never left of 0"},
        {{100, 10, 200, 1100}, {37, 0}, "never above 0"},
    };
    for (const Case& c : cases) {
        POINT p = PlaceUnderAnchor(c.anchor, size, work);
        EXPECT_EQ(c.expected.x, p.x) << c.what;
        EXPECT_EQ(c.expected.y, p.y) << c.what;
    }
}

// The shown month is 3. Saturday (6) and Sunday (0) get the weekend text colour, but 28 February
// is a Sunday and still grey: being outside the month goes first. The marks for the selected day
// and today change background and border only, so Saturday the 20th keeps its weekend text.
TEST(DayCells, ColoursByMonthWeekdayAndMarks) {
    const std::string selected = "2021-03-15", today = "2021-03-20";
    struct Case {
        CalendarDay day;
        DWORD text, background, border;
    } cases[] = {
        {{2021, 3, 1, 1}, 0x2B2B00, 0, 0},
        {{2021, 3, 6, 6}, 0xDC0000, 0, 0},
        {{2021, 3, 7, 0}, 0xDC0000, 0, 0},
        {{2021, 2, 28, 0}, 0x868686, 0, 0},
        {{2021, 3, 15, 1}, 0x2B2B00, 0xFF80FF, 0xFF0000},
        {{2021, 3, 20, 6}, 0xDC0000, 0xFF80FF, 0x00FF00},
    };
    for (const Case& c : cases) {
        DayCellColors colors = DayCellColorsFor(c.day, 3, selected, today);
        EXPECT_EQ(c.text, colors.text) << Date(c.day);
        EXPECT_EQ(c.background, colors.background) << Date(c.day);
        EXPECT_EQ(c.border, colors.border) << Date(c.day);
    }
    // When both marks fall on one day, only one border can show.
    EXPECT_EQ(0xFF0000u, DayCellColorsFor({2021, 3, 15, 1}, 3, "2021-03-15", "2021-03-15").border)
        << "the control's date wins over today";
}

// A window with what the pop-ups work on: a send box, the colour button and a
// date control; it is also the colour picker's owner.
class Host : public WindowImplBase, public IColorPickerOwner {
public:
    // A start value the tests can recognise: finding it unchanged shows that no colour was set.
    DWORD textColor = 0x12345678;
    // A count rather than a flag, so a test can tell one application from two.
    int fontApplied = 0;
    ~Host() override {
        // The window may be gone already, so the handle is checked before it is destroyed.
        if (hwnd && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
    }
    const char* GetWindowClassName() const override { return "PickersTestHost"; }
    // The skin is read from the source tree, so VARA_SOURCE_DIR must be set when the tests run.
    std::string GetSkinFolder() override { return testsupport::SourceDir() + "\\ClientSkin\\"; }
    std::string GetSkinFile() override {
        // The tests look up "input", "colorbtn" and "startDate" by name. The 100-pixel spacer
        // moves the date control away from the host's left edge, which the placement test near the
        // right edge counts on.
        return "<Window size=\"400,300\"><VerticalLayout>"
               "<RichEdit name=\"input\" height=\"80\"/>"
               "<Option name=\"colorbtn\" height=\"24\" width=\"60\"/>"
               "<HorizontalLayout height=\"24\"><Control width=\"100\"/>"
               "<Button name=\"startDate\" width=\"90\"/></HorizontalLayout>"
               "<Control/></VerticalLayout></Window>";
    }
    void Notify(TNotifyUI&) override {}
    CPaintManagerUI& GetColorOwnerManager() override { return paintManager; }
    void SetTextColor(DWORD color) override { textColor = color; }
    void ApplyUserFont() override { ++fontApplied; }
};

// Shared fixture for the pop-up tests. GoogleTest builds a new one for each test, so the host's
// window, colour and font count start afresh every time.
class PopupTest : public ::testing::Test {
protected:
    // Runs once per suite, before its first host window is created; ColorPickerTest inherits it
    // and so loads the configuration for its own suite.
    static void SetUpTestSuite() {
        AppContext::GetInstance().LoadConfiguration(testsupport::SourceDir());
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running without a host.
        ASSERT_NE(nullptr, host.Create(nullptr, "host", WS_POPUP | WS_VISIBLE, 0));
        ::SetWindowPos(host.GetHWND(), nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // Lays the controls out now, because tests read their positions straight away.
        host.paintManager.UpdateLayout();
    }
    // A failed test can leave its pop-up open, and the next test would find that one by class
    // name. The loops therefore destroy until none of either class is left, while the host still
    // exists.
    void TearDown() override {
        for (const char* cls : {"MenuWnd", "ColorWindow"})
            while (HWND h = uitest::FindShownWindow(cls)) ::DestroyWindow(h);
    }
    // Pumps until a window of the class is shown; null when the wait runs out, so callers assert
    // on the result.
    HWND WaitShown(const char* cls) {
        HWND found = nullptr;
        uitest::PumpUntil([&] { return (found = uitest::FindShownWindow(cls)) != nullptr; });
        return found;
    }
    // Waits for the window to be destroyed; a merely hidden one doesn't count as closed.
    bool WaitClosed(HWND h) {
        return uitest::PumpUntil([&] { return !::IsWindow(h); });
    }
    // Null when the control found is of another type, so a wrong T shows up as a null pointer.
    template <class T>
    T* In(HWND h, const std::string& name) {
        return dynamic_cast<T*>(uitest::Find(h, name));
    }
    CControlUI* DateControl() { return host.paintManager.FindControl("startDate"); }
    HWND OpenCalendar(const std::string& text) {
        // The text goes in first, since the calendar takes its month and framed date from it on
        // opening.
        DateControl()->SetText(text);
        CDatePickerMenuWnd::ShowBelow(host.GetHWND(), DateControl());
        return WaitShown("MenuWnd");
    }
    // Cells are named from 1 to 42, so cell i shows entry i - 1 of the month's grid.
    CButtonUI* Cell(HWND menu, int i) { return In<CButtonUI>(menu, kit::Format("dateBtn%d", i)); }
    // The cell that shows this date, or 0.
    int CellOf(HWND menu, const std::string& date) {
        for (int i = 1; i <= 42; ++i)
            if (Cell(menu, i)->GetUserData() == date) return i;
        return 0;
    }
    // Destroyed with the fixture, after TearDown has removed the pop-ups.
    Host host;
};

// With 28 February in cell 1, day d of March sits in cell d + 1: the 15th is in cell 16, and cell
// 7 is Saturday the 6th. Cell 17, the day after the framed one, shows that the frame marks a
// single day.
TEST_F(PopupTest, CalendarOpensOnTheControlsMonthWithItsDateFramed) {
    HWND menu = OpenCalendar("2021-03-15");
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ("2021年 03月", uitest::Text(menu, "MonthLabel"));
    EXPECT_EQ(Today(), In<CControlUI>(menu, "todayBtn")->GetUserData());
    EXPECT_EQ(Today(), In<CControlUI>(menu, "todayBtn")->GetToolTip());
    // March 2021 begins on a Monday: cell 1 is 28 February.
    EXPECT_EQ("28", Cell(menu, 1)->GetText());
    EXPECT_EQ("2021-02-28", Cell(menu, 1)->GetUserData());
    EXPECT_EQ("2021-02-28", Cell(menu, 1)->GetToolTip());
    EXPECT_EQ(0x868686u, Cell(menu, 1)->GetTextColor());
    EXPECT_EQ(0x2B2B00u, Cell(menu, 2)->GetTextColor());
    EXPECT_EQ(0xDC0000u, Cell(menu, 7)->GetTextColor());
    EXPECT_EQ(16, CellOf(menu, "2021-03-15"));
    EXPECT_EQ(0xFF0000u, Cell(menu, 16)->GetBorderColor());
    EXPECT_EQ(0xFF80FFu, Cell(menu, 16)->GetBkColor());
    EXPECT_EQ(0u, Cell(menu, 17)->GetBorderColor());

    // Each step starts from the month the one before it left, so the order matters: the year
    // buttons go to February 2022 and back, and the last two steps end in April.
    struct Step {
        const char* button;
        const char* label;
    } steps[] = {{"PreviousBtn", "2021年 02月"},
                 {"NextYearBtn", "2022年 02月"},
                 {"PreviousYearBtn", "2021年 02月"},
                 {"NextBtn", "2021年 03月"},
                 {"NextBtn", "2021年 04月"}};
    for (const Step& s : steps) {
        ASSERT_TRUE(uitest::Click(menu, s.button));
        // The label is polled because the click takes effect only as messages are pumped.
        EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::Text(menu, "MonthLabel") == s.label; }))
            << s.button << " should show " << s.label;
        EXPECT_TRUE(::IsWindow(menu)) << "stepping keeps the calendar open";
    }
    // April 2021 begins on a Thursday: cell 10 is 6 April.
    ASSERT_TRUE(uitest::Click(menu, "dateBtn10"));
    EXPECT_TRUE(WaitClosed(menu));
    // Picking a cell writes its date into the control as well as closing the calendar.
    EXPECT_EQ("2021-04-06", DateControl()->GetText());
}

// "2021-00-05" has ten characters and is read, month 0 becoming December 2020. "2021-3-5" has only
// eight, so the calendar opens on the current month instead, and that label is built from today's
// date.
TEST_F(PopupTest, CalendarStepsBackFromJanuaryAndReadsOnlyTenCharacterDates) {
    struct Case {
        const char* text;
        std::string label;
    } cases[] = {
        {"2021-01-10", "2021年 01月"},
        {"2021-00-05", "2020年 12月"},
        {"2021-3-5",
         kit::Format("%s年 %s月", Today().substr(0, 4).c_str(), Today().substr(5, 2).c_str())},
    };
    for (const Case& c : cases) {
        // Each calendar is destroyed at the end of its round, so WaitShown can't pick up the
        // previous one.
        HWND menu = OpenCalendar(c.text);
        ASSERT_NE(nullptr, menu) << c.text;
        EXPECT_EQ(c.label, uitest::Text(menu, "MonthLabel")) << c.text;
        ::DestroyWindow(menu);
    }
    HWND menu = OpenCalendar("2021-01-10");
    ASSERT_TRUE(uitest::Click(menu, "PreviousBtn"));
    EXPECT_TRUE(
        uitest::PumpUntil([&] { return uitest::Text(menu, "MonthLabel") == "2020年 12月"; }));
    // December 2020 begins on a Tuesday, so its grid runs from 29 November to 9 January, and the
    // 10th has no cell.
    EXPECT_EQ(0, CellOf(menu, "2021-01-10")) << "the grid ends on 9 January";
    // Cell 42 is a Saturday, but grey because it belongs to January.
    EXPECT_EQ(0x868686u, Cell(menu, 42)->GetTextColor());
}

TEST_F(PopupTest, CalendarMarksTodayAndItsButtonPicksIt) {
    // With no date in the control, the calendar opens on the current month and nothing is framed
    // as selected, so today's own border can show.
    HWND menu = OpenCalendar("");
    ASSERT_NE(nullptr, menu);
    int cell = CellOf(menu, Today());
    ASSERT_NE(0, cell);
    EXPECT_EQ(0x00FF00u, Cell(menu, cell)->GetBorderColor());
    EXPECT_EQ(0xFF80FFu, Cell(menu, cell)->GetBkColor());
    ASSERT_TRUE(uitest::Click(menu, "todayBtn"));
    EXPECT_TRUE(WaitClosed(menu));
    EXPECT_EQ(Today(), DateControl()->GetText());
}

// Both ways of closing must leave the control's text as it was. The calendar has to be gone before
// the last call, or the search for a shown menu would find the old one.
TEST_F(PopupTest, CalendarClosesOnEscAndFocusLossWithoutChoosing) {
    HWND menu = OpenCalendar("2021-03-15");
    ASSERT_NE(nullptr, menu);
    uitest::PostKey(menu, VK_ESCAPE);
    EXPECT_TRUE(WaitClosed(menu));
    menu = OpenCalendar("2021-03-15");
    ASSERT_NE(nullptr, menu);
    ::SetFocus(host.GetHWND());
    EXPECT_TRUE(WaitClosed(menu));
    EXPECT_EQ("2021-03-15", DateControl()->GetText());
    CDatePickerMenuWnd::ShowBelow(host.GetHWND(), nullptr);
    EXPECT_EQ(nullptr, uitest::FindShownWindow("MenuWnd")) << "no control, no calendar";
}

TEST_F(PopupTest, CalendarOpensUnderTheControlOrAboveItNearTheBottom) {
    RECT work = WorkArea();
    // The value 200 also marks the ordinary case: further down, hostY == 200 means "expect below"
    // and hostX == 200 means "expect centred". Changing these positions means changing those tests
    // too. In the last case the date control begins about 100 pixels from the screen's right edge,
    // too close for a centred calendar.
    struct Case {
        int hostX, hostY;
        const char* what;
    } cases[] = {{200, 200, "below"},
                 {200, work.bottom - 120, "above near the bottom"},
                 {work.right - 200, 200, "pushed left at the right edge"}};
    for (const Case& c : cases) {
        ::SetWindowPos(host.GetHWND(), nullptr, c.hostX, c.hostY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        HWND menu = OpenCalendar("2021-03-15");
        ASSERT_NE(nullptr, menu) << c.what;
        // GetPos is relative to the host's client area, while windows are placed in screen
        // coordinates, so the corner is converted and the size carried over.
        RECT control = DateControl()->GetPos();
        POINT tl = {control.left, control.top};
        ::ClientToScreen(host.GetHWND(), &tl);
        RECT anchor = {tl.x, tl.y, tl.x + control.right - control.left,
                       tl.y + control.bottom - control.top};
        RECT r = WindowRect(menu);
        SIZE size = {r.right - r.left, r.bottom - r.top};
        POINT expected = PlaceUnderAnchor(anchor, size, work);
        EXPECT_EQ(expected.x, r.left) << c.what;
        EXPECT_EQ(expected.y, r.top) << c.what;
        // The position is worked out a second time by plain arithmetic, so that an error in
        // PlaceUnderAnchor can't hide by being in both the calendar and the expectation.
        int top = c.hostY == 200 ? anchor.bottom : anchor.top - size.cy;
        int left = c.hostX == 200 ? anchor.left + (anchor.right - anchor.left - size.cx) / 2
                                  : work.right - size.cx;
        EXPECT_EQ(top, r.top) << c.what;
        EXPECT_EQ(left, r.left) << c.what;
        ::DestroyWindow(menu);
    }
}

TEST_F(PopupTest, FaceMenuPutsTheTokenIntoTheSendBox) {
    auto* input = host.paintManager.Find<CRichEditUI>("input");
    ASSERT_NE(nullptr, input);
    input->SetText("hi");
    // Puts the caret after "hi", where the token is expected.
    input->SetSel(2, 2);
    // The point is the menu's bottom left corner, so the menu grows upwards from y = 500.
    CFaceMenuWnd::ShowAt(input, 300, 500);
    HWND menu = WaitShown("MenuWnd");
    ASSERT_NE(nullptr, menu);
    RECT r = WindowRect(menu);
    EXPECT_EQ(300, r.left) << "left edge at the anchor";
    EXPECT_EQ(500, r.bottom) << "bottom edge at the anchor";
    EXPECT_GT(r.bottom - r.top, 0);
    ASSERT_TRUE(uitest::Click(menu, "face5"));
    EXPECT_TRUE(WaitClosed(menu));
    EXPECT_EQ("hi[img:5]", input->GetText());
}

// The box starts empty and is read once after all three closings, so text inserted by any of them
// would show.
TEST_F(PopupTest, FaceMenuClosesWithoutInsertingOnEscFocusLossOrEmptyData) {
    auto* input = host.paintManager.Find<CRichEditUI>("input");
    input->SetText("");
    CFaceMenuWnd::ShowAt(input, 100, 400);
    HWND menu = WaitShown("MenuWnd");
    ASSERT_NE(nullptr, menu);
    uitest::PostKey(menu, VK_ESCAPE);
    EXPECT_TRUE(WaitClosed(menu));

    CFaceMenuWnd::ShowAt(input, 100, 400);
    menu = WaitShown("MenuWnd");
    ASSERT_NE(nullptr, menu);
    ::SetFocus(host.GetHWND());
    EXPECT_TRUE(WaitClosed(menu));

    CFaceMenuWnd::ShowAt(input, 100, 400);
    menu = WaitShown("MenuWnd");
    ASSERT_NE(nullptr, menu);
    // A face without user data still closes the menu when clicked, but has no token to insert.
    uitest::Find(menu, "face3")->SetUserData("");
    ASSERT_TRUE(uitest::Click(menu, "face3"));
    EXPECT_TRUE(WaitClosed(menu));
    EXPECT_EQ("", input->GetText());

    CFaceMenuWnd::ShowAt(nullptr, 100, 400);
    EXPECT_EQ(nullptr, uitest::FindShownWindow("MenuWnd")) << "no owner, no menu";
}

// Adds opening the colour picker and reaching its swatches to the pop-up fixture.
class ColorPickerTest : public PopupTest {
protected:
    HWND Open(int x, int y) {
        // The pointer isn't kept: the tests reach the picker through its window and don't delete
        // the object.
        new CColorPicker(&host, x, y);
        HWND picker = WaitShown("ColorWindow");
        // The swatches need their positions before ClickControl can aim at them.
        if (picker) CPaintManagerUI::FromWindow(picker)->UpdateLayout();
        return picker;
    }
    // Item indexes count the gaps too: swatch i of a row is item 2 * i and the gap after it 2 * i
    // + 1. Null when the row or item isn't there.
    CControlUI* Swatch(HWND picker, int row, int item) {
        auto* box = In<CContainerUI>(picker, "color");
        auto* line = box ? dynamic_cast<CContainerUI*>(box->GetItemAt(row)) : nullptr;
        return line ? line->GetItemAt(item) : nullptr;
    }
    bool ClickControl(HWND picker, CControlUI* c) {
        RECT r = c->GetPos();
        // Aims at the middle of the control, clear of its border.
        return uitest::ClickAt(picker, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    COptionUI* ColorButton() { return host.paintManager.Find<COptionUI>("colorbtn"); }
};

TEST_F(ColorPickerTest, BottomEdgeCentredOnTheAnchor) {
    HWND picker = Open(400, 600);
    ASSERT_NE(nullptr, picker);
    RECT r = WindowRect(picker);
    SIZE init = CPaintManagerUI::FromWindow(picker)->GetInitSize();
    EXPECT_EQ(init.cx, r.right - r.left);
    EXPECT_EQ(init.cy, r.bottom - r.top);
    // The anchor's x is the picker's middle and its y the picker's bottom edge.
    EXPECT_EQ(400 - init.cx / 2, r.left);
    EXPECT_EQ(600, r.bottom);
    // Five rows of eight swatches, each followed by a 2-pixel gap.
    auto* box = In<CContainerUI>(picker, "color");
    ASSERT_NE(nullptr, box);
    ASSERT_EQ(5, box->GetCount());
    for (int row = 0; row < 5; ++row) {
        auto* line = dynamic_cast<CContainerUI*>(box->GetItemAt(row));
        ASSERT_NE(nullptr, line);
        EXPECT_EQ(12, line->GetFixedHeight());
        // Eight swatches and eight gaps: the last swatch has a gap after it too.
        ASSERT_EQ(16, line->GetCount());
        for (int i = 0; i < 8; ++i) {
            CControlUI* swatch = line->GetItemAt(2 * i);
            EXPECT_EQ("ButtonUI", swatch->GetClass());
            EXPECT_EQ(g_textColors[row][i], swatch->GetBkColor());
            EXPECT_EQ(10, swatch->GetWidth());
            EXPECT_EQ(10, swatch->GetHeight());
            EXPECT_EQ(1, swatch->GetBorderSize());
            EXPECT_EQ(0xFF000000u, swatch->GetBorderColor());
            EXPECT_EQ(2, line->GetItemAt(2 * i + 1)->GetFixedWidth());
        }
    }
}

// Four swatches stand for the forty, among them the first and last corners, where a mix-up of rows
// and columns or an index off by one would show.
TEST_F(ColorPickerTest, EverySwatchSetsItsColourAndThePickerStaysOpen) {
    HWND picker = Open(400, 600);
    ASSERT_NE(nullptr, picker);
    struct Case {
        int row, item;
    } cases[] = {{0, 0}, {1, 5}, {4, 7}, {2, 3}};
    for (const Case& c : cases) {
        // Selected again in every round, so each choice has to release the button anew.
        ColorButton()->Selected(true, false);
        // Read before both clicks: if the gap applied a colour as well, the count would rise by
        // two instead of one.
        int applied = host.fontApplied;
        // A click on a gap first: it must change nothing.
        ASSERT_TRUE(ClickControl(picker, Swatch(picker, c.row, 2 * c.item + 1)));
        ASSERT_TRUE(ClickControl(picker, Swatch(picker, c.row, 2 * c.item)));
        ASSERT_TRUE(uitest::PumpUntil([&] { return host.fontApplied > applied; }));
        EXPECT_EQ(applied + 1, host.fontApplied) << "the gap did nothing";
        EXPECT_EQ(g_textColors[c.row][c.item], host.textColor);
        EXPECT_FALSE(ColorButton()->IsSelected());
        EXPECT_EQ(g_textColors[c.row][c.item], In<CControlUI>(picker, "color")->GetBkColor())
            << "the choice is previewed";
        EXPECT_TRUE(::IsWindow(picker));
    }
}

TEST_F(ColorPickerTest, EscAndFocusLossCloseItAndReleaseTheButton) {
    HWND picker = Open(400, 600);
    ASSERT_NE(nullptr, picker);
    uitest::PostKey(picker, VK_ESCAPE);
    EXPECT_TRUE(WaitClosed(picker));

    picker = Open(400, 600);
    ASSERT_NE(nullptr, picker);
    // Selected before the focus moves, so that closing has something to release.
    ColorButton()->Selected(true, false);
    ::SetFocus(host.GetHWND());
    EXPECT_TRUE(WaitClosed(picker));
    EXPECT_FALSE(ColorButton()->IsSelected());
    // Still the host's starting value, after closing by Esc and by focus loss.
    EXPECT_EQ(0x12345678u, host.textColor) << "closing chooses nothing";
    EXPECT_EQ(0, host.fontApplied);
}

}  // namespace
