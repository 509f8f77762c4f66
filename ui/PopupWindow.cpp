/*
 * Gives small pop-up windows their layout and a shared message handler, which deals with focus,
 * wheel and keys itself and passes the rest on.
 */
#include "ui/PopupWindow.h"

namespace {

void ApplyRoundRegion(HWND hwnd, SIZE round) {
    if (::IsIconic(hwnd) || (round.cx == 0 && round.cy == 0)) return;
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    // The region is relative to the window's corner and excludes its right and bottom edges, hence
    // the added 1. SetWindowRgn then owns it, so it must not be deleted here.
    HRGN region = ::CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1,
                                       round.cx, round.cy);
    ::SetWindowRgn(hwnd, region, TRUE);
}

}  // namespace

void LoadPopupLayout(CPaintManagerUI& paintManager, HWND hwnd, const std::string& layout,
                     INotifyUI* notifier) {
    paintManager.Init(hwnd);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(layout, "", nullptr, &paintManager);
    paintManager.AttachDialog(root);
    paintManager.AddNotifier(notifier);
    paintManager.SetRoundCorner(3, 3);
}

LRESULT HandlePopupMessage(CWindowWnd& window, CPaintManagerUI& paintManager, UINT uMsg,
                           WPARAM wParam, LPARAM lParam) {
    const HWND hwnd = window.GetHWND();
    switch (uMsg) {
        case WM_SIZE:
            ApplyRoundRegion(hwnd, paintManager.GetRoundCorner());
            break;
        case WM_KILLFOCUS:
            // Posting lets the focus change finish before the window closes.
            if ((HWND)wParam != hwnd) ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case WM_MOUSEWHEEL:
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) window.Close();
            return 0;
        default:
            break;
    }
    LRESULT result = 0;
    if (paintManager.MessageHandler(uMsg, wParam, lParam, result)) return result;
    // The qualified call skips virtual dispatch, which could re-enter the override that called
    // this function.
    return window.CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}
