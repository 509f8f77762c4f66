/*
 * Shows a pop-up of faces above a given point and inserts the clicked face's token into the rich
 * edit that owns it. ShowAt fills in the fields and creates the window, WM_CREATE loads and places
 * it, and Notify handles the click.
 */
#include "ui/FaceMenu.h"

#include "ui/PopupWindow.h"

namespace {

// The window at the top of the owner chain: its caption stays active.
HWND TopOwner(HWND hwnd) {
    while (HWND up = ::GetParent(hwnd)) hwnd = up;
    return hwnd;
}

}  // namespace

void CFaceMenuWnd::ShowAt(CRichEditUI* owner, int x, int y) {
    if (!owner || !owner->GetManager()) return;
    auto* menu = new CFaceMenuWnd;
    // These are set before Create because WM_CREATE arrives during that call and uses the anchor.
    menu->owner = owner;
    menu->anchorX = x;
    menu->anchorY = y;
    if (!menu->Create(owner->GetManager()->GetPaintWindow(), "", WS_POPUP, WS_EX_TOOLWINDOW)) {
        delete menu;
        return;
    }
    HWND hwnd = menu->GetHWND();
    ::ShowWindow(hwnd, SW_SHOW);
    ::SendMessageW(TopOwner(hwnd), WM_NCACTIVATE, TRUE, 0);
}

void CFaceMenuWnd::OnFinalMessage(HWND) { delete this; }

LRESULT CFaceMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CREATE) {
        LoadPopupLayout(paintManager, hwnd, "FaceMenu.xml", this);
        // The height is read after the layout is loaded: with anchorY 700 and a height of 200 the
        // top is 500.
        RECT rc;
        ::GetWindowRect(hwnd, &rc);
        ::SetWindowPos(hwnd, nullptr, anchorX, anchorY - (rc.bottom - rc.top), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    return HandlePopupMessage(*this, paintManager, uMsg, wParam, lParam);
}

void CFaceMenuWnd::Notify(TNotifyUI& msg) {
    if (msg.type != "click") return;
    // A click on a control without user data inserts nothing but still closes the menu.
    const std::string token = msg.sender ? msg.sender->GetUserData() : std::string();
    if (!token.empty() && owner) owner->ReplaceSel(token, false);
    Close();
}
