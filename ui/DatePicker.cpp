/*
 * Works out the 42 days shown for a month and runs the pop-up window that offers them. ShowBelow
 * creates the window; its WM_CREATE handler loads the layout, then reads the control's date, then
 * places the window, each step relying on the one before. Dates pass through day numbers, so
 * stepping from day to day needs no month lengths. ShowMonth stores each cell's date as its user
 * data, which Notify writes into the owning control before closing.
 */
#include "ui/DatePicker.h"

#include <cstdlib>

#include "ui/PopupWindow.h"

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian), for any year.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The month index runs from March = 0: 1 March gives day 0, 1 January (306 + 1 - 1) gives 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The last term makes 1970-01-01 day 0: era 4 gives 584388, day-of-era is 135080, and their
    // sum is 719468.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the weekday added.
CalendarDay CivilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections remove leap days before dividing. On the last day of an era, 146096 becomes
    // 145999, so the result is 399 and not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    CalendarDay day;
    day.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    day.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    day.year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (day.month <= 2));
    // 1970-01-01 was a Thursday.
    long long w = (z - 719468 + 4) % 7;
    // The remainder of a negative number is negative: day -5 gives -1, which becomes 6, Saturday.
    day.weekday = static_cast<int>(w < 0 ? w + 7 : w);
    return day;
}

// For a pop-up, GetParent returns the owner, so this climbs to the outermost window.
HWND TopOwner(HWND hwnd) {
    while (HWND up = ::GetParent(hwnd)) hwnd = up;
    return hwnd;
}

}  // namespace

// The loops take a delta of any size: month 1 with -1 becomes 0, then 12 of the year before.
void StepMonth(int& year, int& month, int delta) {
    month += delta;
    while (month < 1) {
        year -= 1;
        month += 12;
    }
    while (month > 12) {
        year += 1;
        month -= 12;
    }
}

std::vector<CalendarDay> MonthGrid(int year, int month) {
    // This must come before the cast below, which would turn a negative month into a huge one.
    StepMonth(year, month, 0);
    long long first = DaysFromCivil(year, static_cast<unsigned>(month), 1);
    first -= CivilFromDays(first).weekday;  // back to Sunday
    std::vector<CalendarDay> days;
    days.reserve(42);
    // Six rows are enough for every month: at most 6 days before the 1st plus 31 make 37.
    for (int i = 0; i < 42; ++i) days.push_back(CivilFromDays(first + i));
    return days;
}

std::string FormatCalendarDate(int year, int month, int day) {
    return kit::Format("%d-%02d-%02d", year, month, day);
}

// The left edge is clamped last, so a window wider than the work area still starts at 0. An anchor
// from 100 to 200 and a width of 300 give x = 0.
POINT PlaceUnderAnchor(const RECT& anchor, SIZE size, const RECT& work) {
    POINT pt;
    pt.x = anchor.left + (anchor.right - anchor.left - size.cx) / 2;
    pt.y = anchor.bottom;
    if (pt.y + size.cy > work.bottom) pt.y = anchor.top - size.cy;
    if (pt.y < 0) pt.y = 0;
    if (pt.x + size.cx > work.right) pt.x = work.right - size.cx;
    if (pt.x < 0) pt.x = 0;
    return pt;
}

// A day outside the shown month is grey even on a weekend, and the selected date's border wins
// when it is also today.
DayCellColors DayCellColorsFor(const CalendarDay& day, int shownMonth, const std::string& selected,
                               const std::string& today) {
    DayCellColors c;
    if (day.month != shownMonth)
        c.text = 0x868686;
    else if (day.weekday == 0 || day.weekday == 6)
        c.text = 0xDC0000;
    else
        c.text = 0x2B2B00;
    std::string date = FormatCalendarDate(day.year, day.month, day.day);
    if (date == selected) {
        c.background = 0xFF80FF;
        c.border = 0xFF0000;
    } else if (date == today) {
        c.background = 0xFF80FF;
        c.border = 0x00FF00;
    } else {
        c.background = 0;
        c.border = 0;
    }
    return c;
}

void CDatePickerMenuWnd::ShowBelow(HWND ownerWindow, CControlUI* owner) {
    if (!owner || !owner->GetManager()) return;
    auto* menu = new CDatePickerMenuWnd;
    RECT pos = owner->GetPos();
    // Only the top-left corner is converted; the rectangle is then shifted by the difference,
    // which keeps its size.
    POINT topLeft = {pos.left, pos.top};
    ::ClientToScreen(ownerWindow, &topLeft);
    ::OffsetRect(&pos, topLeft.x - pos.left, topLeft.y - pos.top);
    // Create sends WM_CREATE before it returns, and that handler reads the owner and anchor, so
    // they are set first.
    menu->anchor = pos;
    menu->ownerWindow = ownerWindow;
    menu->owner = owner;
    if (!menu->Create(owner->GetManager()->GetPaintWindow(), "", WS_POPUP, WS_EX_TOOLWINDOW)) {
        delete menu;
        return;
    }
    // The pop-up takes the activation, so the outermost window is told to keep its caption drawn
    // as active.
    HWND hwnd = menu->GetHWND();
    ::ShowWindow(hwnd, SW_SHOW);
    ::SendMessageW(TopOwner(hwnd), WM_NCACTIVATE, TRUE, 0);
}

void CDatePickerMenuWnd::OnFinalMessage(HWND) { delete this; }

void CDatePickerMenuWnd::LoadDates() {
    selectedDate = owner ? owner->GetText() : std::string();
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    today = FormatCalendarDate(now.wYear, now.wMonth, now.wDay);
    if (CControlUI* todayBtn = paintManager.FindControl("todayBtn")) {
        todayBtn->SetUserData(today);
        todayBtn->SetToolTip(today);
    }
    year = now.wYear;
    month = now.wMonth;
    // The digits are taken by position: "2024-03-15" gives 2024 and 3. A text of any other length
    // leaves the current month shown.
    if (selectedDate.size() == 10) {
        year = std::atoi(selectedDate.substr(0, 4).c_str());
        month = std::atoi(selectedDate.substr(5, 2).c_str());
    }
    ShowMonth(0);
}

void CDatePickerMenuWnd::ShowMonth(int delta) {
    StepMonth(year, month, delta);
    if (CControlUI* label = paintManager.FindControl("MonthLabel"))
        label->SetText(kit::Format("%d年 %02d月", year, month));
    std::vector<CalendarDay> days = MonthGrid(year, month);
    // Cell names count from 1 and the days from 0. A cell that the layout lacks is skipped.
    for (int i = 1; i <= 42; ++i) {
        auto* cell = paintManager.Find<CButtonUI>(kit::Format("dateBtn%d", i));
        if (!cell) continue;
        const CalendarDay& d = days[i - 1];
        std::string date = FormatCalendarDate(d.year, d.month, d.day);
        cell->SetText(kit::Format("%d", d.day));
        cell->SetUserData(date);
        cell->SetToolTip(date);
        DayCellColors colors = DayCellColorsFor(d, month, selectedDate, today);
        cell->SetTextColor(colors.text);
        cell->SetBkColor(colors.background);
        cell->SetBorderColor(colors.border);
    }
}

void CDatePickerMenuWnd::Place() {
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    SIZE size = {rc.right - rc.left, rc.bottom - rc.top};
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    POINT origin = {0, 0};
    ::GetMonitorInfoW(::MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &mi);
    POINT pt = PlaceUnderAnchor(anchor, size, mi.rcWork);
    ::SetWindowPos(hwnd, nullptr, pt.x, pt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CDatePickerMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CREATE) {
        LoadPopupLayout(paintManager, hwnd, "DatePickerMenu.xml", this);
        LoadDates();
        Place();
        return 0;
    }
    return HandlePopupMessage(*this, paintManager, uMsg, wParam, lParam);
}

void CDatePickerMenuWnd::Notify(TNotifyUI& msg) {
    if (msg.type != "click" || !msg.sender) return;
    const std::string& name = msg.sender->GetName();
    // The four stepping buttons return here, so the calendar stays open.
    if (name == "PreviousYearBtn") return ShowMonth(-12);
    if (name == "NextYearBtn") return ShowMonth(12);
    if (name == "PreviousBtn") return ShowMonth(-1);
    if (name == "NextBtn") return ShowMonth(1);
    // Day cells and the today button both carry a date. A click on a control without one just
    // closes the calendar.
    const std::string date = msg.sender->GetUserData();
    if (!date.empty() && owner) owner->SetText(date);
    Close();
}
