/*
 * Helpers that service windows call to page their lists, react to caption buttons, recognise Alt+S
 * and show a failed send. They keep no state of their own: the caller passes in the controls,
 * window or message. For a pager, the result of PageCount feeds both the label text and ShowPager.
 */
#include "windows/ServiceWindowParts.h"

#include <cstdio>

#include "core/AppContext.h"
#include "kit/UIlib.h"
#include "ui/ImageRichEdit.h"
#include "windows/WorkerResult.h"

int PageCount(int total, int pageSize) {
    // Without this test a page size of 0 would divide by zero.
    if (total <= 0 || pageSize <= 0) return 1;
    // With six a page, 12 records give 17 / 6 = 2 pages and 13 give 18 / 6 = 3.
    return (total + pageSize - 1) / pageSize;
}

std::string FormatPageLabel(int shownPage, int pages, int total) {
    char text[260];
    std::snprintf(text, sizeof text, "第%d页/共%d页  共%d条记录", shownPage, pages, total);
    return text;
}

void ShowPager(CControlUI* label, const std::string& text, CControlUI* first,
               CControlUI* previous, CControlUI* next, CControlUI* last, int page, int pages) {
    if (label) label->SetText(text);
    CControlUI* buttons[] = {first, previous, next, last};
    // All four start disabled, so nothing stays enabled from the page shown before; page 1 of 1
    // leaves them so.
    for (CControlUI* b : buttons)
        if (b) b->SetEnabled(false);
    if (page > 1) {
        if (first) first->SetEnabled(true);
        if (previous) previous->SetEnabled(true);
    }
    if (page < pages) {
        if (next) next->SetEnabled(true);
        if (last) last->SetEnabled(true);
    }
}

bool HandleCaptionClick(CWindowWnd& window, const std::string& name) {
    if (kit::EqualsNoCase(name, "closebtn")) {
        window.Close(IDOK);
        return true;
    }
    // These go through WM_SYSCOMMAND, so the window's own handling of that message runs before
    // this returns.
    UINT command = 0;
    if (kit::EqualsNoCase(name, "minbtn")) command = SC_MINIMIZE;
    else if (kit::EqualsNoCase(name, "maxbtn")) command = SC_MAXIMIZE;
    else if (kit::EqualsNoCase(name, "restorebtn")) command = SC_RESTORE;
    else return false;
    ::SendMessageW(window.GetHWND(), WM_SYSCOMMAND, command, 0);
    return true;
}

int ClientWidth(HWND window) {
    RECT rc = {};
    ::GetClientRect(window, &rc);
    return rc.right - rc.left;
}

bool IsAltSKey(UINT msg, WPARAM key, LPARAM lParam) {
    if (msg != WM_SYSKEYDOWN || key != 'S') return false;
    // Bit 29 of lParam is the context code, set when Alt was down as the key was pressed.
    return (lParam & (1 << 29)) || (::GetKeyState(VK_LMENU) & 0x8000) ||
           (::GetKeyState(VK_RMENU) & 0x8000);
}

void AppendSendFailure(CImageRichEditUI* view, const WorkerResult& result, COLORREF accent,
                       COLORREF grey) {
    AppendRichText(view, FormatNow() + "\n", accent, true);
    const std::string icon = AppContext::GetInstance().GetNoticeIconPath(0);
    if (!icon.empty()) {
        view->SetSel(-1, -1);
        view->InsertFace(icon, "");
    }
    // The unsent text is quoted in both branches; only the wording around it differs.
    if (!result.failureNotice.empty()) {
        AppendRichText(view, "“", accent, false);
        AppendRichText(view, result.resultText, grey, false);
        AppendRichText(view, "”" + result.failureNotice, accent, false);
    } else {
        AppendRichText(view, "该“", accent, false);
        AppendRichText(view, result.resultText, grey, false);
        AppendRichText(view, "”消息发送失败！\n", accent, false);
    }
}
