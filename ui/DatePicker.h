#pragma once
// The pop-up calendar of the history panels: one month as 6 x 7 day cells,
// steps by month and year, today and the control's date marked; a chosen
// day is written into the date control as "%d-%02d-%02d".
#include <string>
#include <vector>

#include "kit/UIlib.h"

struct CalendarDay {
    int year;
    int month;
    int day;
    int weekday;  // 0 Sunday .. 6 Saturday
};

// Moves year/month by `delta` months, the month kept within 1..12.
void StepMonth(int& year, int& month, int delta);
// The 42 days shown for a month (normalised first), Sunday first, starting at
// the last Sunday on or before the 1st.
std::vector<CalendarDay> MonthGrid(int year, int month);
std::string FormatCalendarDate(int year, int month, int day);
// Top-left corner of a window of `size` centred under `anchor`, or above it
// when it would pass the bottom of `workArea`, kept inside the work area's
// right edge and at no negative coordinate.
POINT PlaceUnderAnchor(const RECT& anchor, SIZE size, const RECT& workArea);

// Colours of a day cell (the kit's colour values).
struct DayCellColors {
    DWORD text;
    DWORD background;
    DWORD border;
};
DayCellColors DayCellColorsFor(const CalendarDay& day, int shownMonth, const std::string& selected,
                               const std::string& today);

class CDatePickerMenuWnd : public CWindowWnd, public INotifyUI {
public:
    // Opens the calendar under the date control `owner` of `ownerWindow`;
    // nothing without a control. The calendar deletes itself when closed.
    static void ShowBelow(HWND ownerWindow, CControlUI* owner);

    const char* GetWindowClassName() const override { return "MenuWnd"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hwnd) override;
    void Notify(TNotifyUI& msg) override;

    int year = 0;
    int month = 1;
    std::string selectedDate;
    std::string today;
    HWND ownerWindow = nullptr;
    RECT anchor = {0, 0, 0, 0};
    CPaintManagerUI paintManager;
    CControlUI* owner = nullptr;

private:
    void LoadDates();
    void ShowMonth(int delta);
    void Place();
};
