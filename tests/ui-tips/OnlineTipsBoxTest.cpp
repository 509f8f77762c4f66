// The online toast: its cells, its fade, and real toasts shown and closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AppContext.h"
#include "kit/UITest.h"
#include "tests/support/TestSupport.h"
#include "ui/OnlineTipsBox.h"

namespace {

// POINT is a plain Windows struct and has no comparison of its own.
bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

std::string Describe(const POINT& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

}  // namespace

TEST(OnlineToastCells, FreeCellSearch) {
    // A 1000 x 700 work area: columns at x 779, 558, 337, 116; rows at y 574, 448, ... 70.
    std::vector<POINT> rightColumn;
    // A cell is 221 by 126, so the first sits at 1000 - 221 = 779 and 700 - 126 = 574. Going up
    // gives 574, 448, 322, 196 and 70; the next would be -56, above the area, so a column holds
    // five.
    for (int y = 574; y >= 0; y -= 126) rightColumn.push_back({779, y});
    std::vector<POINT> threeColumns = rightColumn;
    for (int x : {558, 337})
        for (int y = 574; y >= 0; y -= 126) threeColumns.push_back({x, y});
    std::vector<POINT> allColumns = threeColumns;
    for (int y = 574; y >= 0; y -= 126) allColumns.push_back({116, y});

    // The search goes up a column from the bottom, then on to the next column to the left. An area
    // 442 wide has columns at 221 and 0, one 221 wide only the column at 0. At 200 wide the first
    // column would be at -21, so no cell fits and the origin is the answer.
    struct Case {
        const char* what;
        int w, h;
        std::vector<POINT> taken;
        POINT cell;
    } cases[] = {
        {"empty: bottom right", 1000, 700, {}, {779, 574}},
        {"second stacks upwards", 1000, 700, {{779, 574}}, {779, 448}},
        {"a freed bottom cell is taken first", 1000, 700, {{779, 448}, {779, 322}}, {779, 574}},
        {"a gap in the column", 1000, 700, {{779, 574}, {779, 322}}, {779, 448}},
        {"full column: next column's bottom", 1000, 700, rightColumn, {558, 574}},
        {"a toast elsewhere does not count", 1000, 700, {{780, 574}}, {779, 574}},
        {"all cells taken: the origin", 1000, 700, allColumns, {0, 0}},
        {"column on x = 0 is returned unchecked", 442, 252, {{221, 126}, {221, 0}}, {0, 126}},
        {"narrow area: left edge", 221, 700, {}, {0, 574}},
        {"narrower than a cell: the origin", 200, 700, {}, {0, 0}},
    };
    for (const Case& c : cases) {
        POINT got = FindFreeToastCell(c.w, c.h, c.taken);
        EXPECT_TRUE(got == c.cell)
            << c.what << ": got " << Describe(got) << ", want " << Describe(c.cell);
    }
}

// The counts fit a step of 20 per tick. From 15, fading in gives 35 up to 255 in 12 ticks; the
// counter then runs from 275 to 1235 for 49 held ticks, and from 1255 to 1495 for 13 ticks of
// fading out. The tick that closes makes 12 + 49 + 13 + 1 = 75.
TEST(OnlineToastFade, FromStartToClose) {
    // Phases seen tick by tick from the start value.
    int counter = 15, ticks = 0, fadeIn = 0, held = 0, fadeOut = 0;
    std::vector<int> opacities;
    for (;;) {
        ToastFadeStep step = NextToastFade(counter);
        ++ticks;
        counter = step.counter;
        if (step.close) break;
        // Ends the test if the fade never asks to close; otherwise this loop would run for ever.
        ASSERT_LT(ticks, 200);
        // A negative opacity means that the window keeps the one it has. It is counted as held and
        // not stored.
        if (step.opacity < 0) {
            ++held;
            continue;
        }
        // Only real changes are stored, 12 + 13 = 25 of them. Whether any tick was held before
        // tells fading in from fading out.
        opacities.push_back(step.opacity);
        (held == 0 ? fadeIn : fadeOut)++;
    }
    EXPECT_EQ(fadeIn, 12);
    EXPECT_EQ(held, 49);
    EXPECT_EQ(fadeOut, 13);
    EXPECT_EQ(ticks, 75);  // 7.5 s at 100 ms
    ASSERT_EQ(opacities.size(), 25u);
    EXPECT_EQ(opacities.front(), 35);
    // Index 11 is the last step of fading in and index 12 the first of fading out, both fully
    // opaque.
    EXPECT_EQ(opacities[11], 255);
    EXPECT_EQ(opacities[12], 255);
    EXPECT_EQ(opacities.back(), 15);
}

// While fading out, the opacity is 1510 less the counter, so 1415 becomes 95 and the toast
// brightens from where it was, without a jump. From 1510 on that would be 0 or less, and the start
// value 15 is used.
TEST(OnlineToastFade, Hover) {
    struct Case {
        int counter, after;
    } cases[] = {
        {35, 35},     // fading in: unchanged
        {255, 255},   //
        {275, 255},   // held: the hold starts again
        {1235, 255},  //
        {1255, 255},  // fading out: the same opacity, now fading in
        {1415, 95},   //
        {1495, 15},   //
        {1510, 15},   // nothing left: starts from 15
        {1600, 15},
    };
    for (const Case& c : cases) EXPECT_EQ(ToastCounterOnHover(c.counter), c.after) << c.counter;
}

TEST(OnlineToastText, ByRole) {
    // With entry type 3 the category picks the title before the name, and category 4 has none.
    // With entry type 1 the text is fixed, and category and name play no part.
    struct Case {
        int category, entryType;
        const char* name;
        const char* text;
    } cases[] = {
        {1, 3, "张三", "在线客服 张三"}, {2, 3, "李四", "投资顾问 李四"},
        {3, 3, "王五", "客户经理 王五"}, {4, 3, "赵六", "赵六"},
        {1, 1, "值班", "73164 客服"},    {3, 1, "", "73164 客服"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnlineToastText(c.category, c.entryType, c.name), c.text) << c.text;
}

namespace {

// Whether the toast list's lock was free whenever a toast window was created
// or shown on this thread.
struct LockProbe {
    // Hook procedures are plain functions with no argument for user data, so they find the probe
    // through this pointer. Only one probe can therefore be active at a time.
    static LockProbe* current;
    HHOOK cbt = nullptr, calls = nullptr;
    int created = 0, shown = 0, heldDuring = 0;

    LockProbe() {
        current = this;
        // The hooks cover this thread only, so just the toasts created and shown on the test's own
        // thread are counted.
        cbt = ::SetWindowsHookExW(WH_CBT, &Cbt, nullptr, ::GetCurrentThreadId());
        calls = ::SetWindowsHookExW(WH_CALLWNDPROC, &Calls, nullptr, ::GetCurrentThreadId());
    }
    ~LockProbe() {
        ::UnhookWindowsHookEx(cbt);
        ::UnhookWindowsHookEx(calls);
        current = nullptr;
    }
    static bool IsToast(HWND h) {
        wchar_t cls[64] = {};
        ::GetClassNameW(h, cls, 63);
        return std::wstring(cls) == L"COnlineTipsBox";
    }
    static void Check() {
        if (g_onlineToastsLock.try_lock())
            g_onlineToastsLock.unlock();
        else
            ++current->heldDuring;
    }
    static LRESULT CALLBACK Cbt(int code, WPARAM wp, LPARAM lp) {
        // For this code wp is the handle of the new window, whose class can already be asked for.
        if (code == HCBT_CREATEWND && IsToast((HWND)wp)) {
            ++current->created;
            Check();
        }
        // The result must be passed on: a nonzero answer to HCBT_CREATEWND would stop the window
        // from being created.
        return ::CallNextHookEx(nullptr, code, wp, lp);
    }
    static LRESULT CALLBACK Calls(int code, WPARAM wp, LPARAM lp) {
        auto* m = reinterpret_cast<CWPSTRUCT*>(lp);
        // wParam is nonzero when a window is being shown and zero when it is being hidden, so
        // hiding is not counted.
        if (code == HC_ACTION && m->message == WM_SHOWWINDOW && m->wParam && IsToast(m->hwnd)) {
            ++current->shown;
            Check();
        }
        return ::CallNextHookEx(nullptr, code, wp, lp);
    }
};
LockProbe* LockProbe::current = nullptr;

// Copies the handles under the lock and frees it on return, so callers can pump messages without
// holding it.
std::vector<HWND> ToastWindows() {
    std::lock_guard<std::mutex> guard(g_onlineToastsLock);
    std::vector<HWND> out;
    for (COnlineTipsBox* t : g_onlineToasts) out.push_back(t->GetHWND());
    return out;
}

POINT ScreenPos(HWND h) {
    RECT r = {};
    ::GetWindowRect(h, &r);
    return {r.left, r.top};
}

}  // namespace

TEST(OnlineToastWindow, StackCloseReuseAndFadeAway) {
    AppContext::GetInstance().LoadConfiguration(testsupport::SourceDir());
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), &mi);
    int w = mi.rcWork.right - mi.rcWork.left, h = mi.rcWork.bottom - mi.rcWork.top;
    // Counted from the right and bottom edges in cells of 221 by 126. In a work area of 1920 by
    // 1040 the three are at 1699,914, then 1699,788 and 1699,662.
    POINT bottom = {w - 221, h - 126}, second = {w - 221, h - 252}, third = {w - 221, h - 378};

    // Must exist before the first toast, or its creation would not be counted.
    LockProbe probe;
    ShowOnlineTipsBox(nullptr, 1, 3, "张三", "1001");
    ShowOnlineTipsBox(nullptr, 2, 3, "李四", "1002");
    ShowOnlineTipsBox(nullptr, 3, 1, "值班", "-1");
    std::vector<HWND> toasts = ToastWindows();
    // An assert, because the handles are indexed below.
    ASSERT_EQ(toasts.size(), 3u);
    EXPECT_EQ(probe.created, 3);
    EXPECT_EQ(probe.shown, 3);
    EXPECT_EQ(probe.heldDuring, 0);

    // Each in its cell once its layout is ready, topmost, with its text.
    ASSERT_TRUE(uitest::PumpUntil([&] {
        return ScreenPos(toasts[0]) == bottom && ScreenPos(toasts[1]) == second &&
               ScreenPos(toasts[2]) == third;
    })) << Describe(ScreenPos(toasts[0]))
        << " " << Describe(ScreenPos(toasts[1]));
    EXPECT_TRUE(::GetWindowLongW(toasts[0], GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(::IsWindowVisible(toasts[0]));
    RECT r;
    ::GetWindowRect(toasts[0], &r);
    // The toast is one pixel smaller than its cell each way, which leaves a gap between
    // neighbours.
    EXPECT_EQ(r.right - r.left, 220);
    EXPECT_EQ(r.bottom - r.top, 125);
    EXPECT_EQ(uitest::Text(toasts[0], "userName"), "在线客服 张三");
    EXPECT_EQ(uitest::Text(toasts[1], "userName"), "投资顾问 李四");
    EXPECT_EQ(uitest::Text(toasts[2], "userName"), "73164 客服");

    // Closing the bottom one frees its cell for the next toast.
    ASSERT_TRUE(uitest::Click(toasts[0], "closebtn"));
    // The window goes only as messages are handled, so the list is checked after the handle has
    // died.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(toasts[0]); }));
    EXPECT_EQ(ToastWindows().size(), 2u);
    ShowOnlineTipsBox(nullptr, 1, 3, "钱七", "1003");
    std::vector<HWND> now = ToastWindows();
    ASSERT_EQ(now.size(), 3u);
    // The new toast is last in the list, although it takes the lowest place on the screen.
    ASSERT_TRUE(uitest::PumpUntil([&] { return ScreenPos(now.back()) == bottom; }));
    EXPECT_EQ(probe.heldDuring, 0);

    // Left alone they fade out and close by themselves, and leave the list.
    EXPECT_TRUE(uitest::PumpUntil([] { return ToastWindows().empty(); }, 20000));
    // An empty list alone would not show that the windows are gone. now holds plain handles, which
    // can still be asked about after their toasts have closed.
    for (HWND t : now) EXPECT_FALSE(::IsWindow(t));
}
