#pragma once
// Parts shared by the service windows: the pager of the history and list
// windows and the caption buttons.
#include <windows.h>

#include <string>

class CControlUI;
class CImageRichEditUI;
class CWindowWnd;
struct WorkerResult;

// 1 for no records, else the records divided by the page size, rounded up.
int PageCount(int total, int pageSize);
// "第%d页/共%d页  共%d条记录"
std::string FormatPageLabel(int shownPage, int pages, int total);
// Sets the label and enables First and Previous when page > 1, Next and Last
// when page < pages; missing controls are skipped.
void ShowPager(CControlUI* label, const std::string& text, CControlUI* first,
               CControlUI* previous, CControlUI* next, CControlUI* last, int page, int pages);

// Closes, minimises, maximises or restores the window for "closebtn",
// "minbtn", "maxbtn" and "restorebtn" (compared without regard to case);
// false for any other name.
bool HandleCaptionClick(CWindowWnd& window, const std::string& name);

// Width of the window's client area.
int ClientWidth(HWND window);

// Alt+S as Windows delivers it: WM_SYSKEYDOWN of S with the Alt key down
// (the message's context flag, or either Alt key held).
bool IsAltSKey(UINT msg, WPARAM key, LPARAM lParam);

// Appends the failed-send line to a conversation view: the time, the notice
// icon, then the text in grey inside the server's wording when it gave one,
// else the standard one. The caller holds its view lock.
void AppendSendFailure(CImageRichEditUI* view, const WorkerResult& result, COLORREF accent,
                       COLORREF grey);
