/*
 * Shows a short-lived menu and reports the clicked entry as a notification on the owner control's
 * paint manager. ShowAt creates the window, and WM_CREATE, handled within that call, loads the
 * layout and then lets Place move the window. A click or focus on the background closes it, and
 * OnFinalMessage deletes the object, which therefore must come from new.
 */
#include "shell/NotifyIconMenu.h"

#include "core/AppContext.h"
#include "ui/PopupWindow.h"

// For a 1920 by 1080 desktop at 0,0, a 100 by 150 menu and the anchor 1900,1060, the first
// rectangle runs from 1900,910 to 2000,1060. It passes the right edge, so it moves left by 100 and
// the result is 1800,910.
POINT PlaceMenu(POINT anchor, SIZE menu, const RECT& desktop) {
    RECT rc = {anchor.x, anchor.y - menu.cy, anchor.x + menu.cx, anchor.y};
    int deskW = desktop.right - desktop.left, deskH = desktop.bottom - desktop.top;
    if (rc.bottom > desktop.bottom) {
        if (menu.cy < deskH) ::OffsetRect(&rc, 0, -menu.cy);
        else ::OffsetRect(&rc, 0, -rc.top);
    }
    if (rc.right > desktop.right) {
        if (menu.cx < deskW) ::OffsetRect(&rc, -menu.cx, 0);
        else ::OffsetRect(&rc, -rc.left, 0);
    }
    // A tray at the top or left of the screen: keep the menu inside the
    // desktop, opening below the anchor when there is no room above it.
    if (rc.top < desktop.top) {
        // With the anchor at y 20 and a height of 150, the top would be -130; 20 + 150 fits on the
        // desktop, so the menu opens at 20.
        LONG below = anchor.y > desktop.top ? anchor.y : desktop.top;
        ::OffsetRect(&rc, 0, (below + menu.cy <= desktop.bottom ? below : desktop.top) - rc.top);
    }
    // Comes last because the move to the left above can itself push the menu past the left edge.
    if (rc.left < desktop.left) ::OffsetRect(&rc, desktop.left - rc.left, 0);
    return {rc.left, rc.top};
}

CNotifyIconMenuWnd::CNotifyIconMenuWnd(bool systemMenu)
    : systemMenu(systemMenu), layoutFile(systemMenu ? "SysMenu.xml" : "NotifyIconMenu.xml") {}

void CNotifyIconMenuWnd::ShowAt(CControlUI* owner, int x, int y) {
    if (!owner) return;
    // The owner and the anchor are stored before Create, since WM_CREATE arrives inside that call
    // and Place already reads the anchor.
    ownerControl = owner;
    anchorX = x;
    anchorY = y;
    if (!Create(nullptr, "", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) {
        delete this;
        return;
    }
    ::ShowWindow(hwnd, SW_SHOW);
}

void CNotifyIconMenuWnd::Place() {
    RECT wr;
    ::GetWindowRect(hwnd, &wr);
    SIZE size = {wr.right - wr.left, wr.bottom - wr.top};
    RECT desk;
    ::GetWindowRect(::GetDesktopWindow(), &desk);
    // The bounds are those of the primary monitor, which is what the desktop window's rectangle
    // covers.
    POINT at = PlaceMenu({anchorX, anchorY}, size, desk);
    ::SetWindowPos(hwnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CNotifyIconMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CREATE) {
        paintManager.Init(hwnd);
        // The resource path is shared by all paint managers, so it is set again right before the
        // builder looks for the layout.
        CPaintManagerUI::SetResourcePath(AppContext::GetInstance().GetClientSkinFolder() + "\\");
        CDialogBuilder builder;
        if (CControlUI* root = builder.Create(layoutFile, "", nullptr, &paintManager))
            paintManager.AttachDialog(root);
        paintManager.AddNotifier(this);
        paintManager.SetRoundCorner(3, 3);
        Place();
        return 0;
    }
    return HandlePopupMessage(*this, paintManager, uMsg, wParam, lParam);
}

void CNotifyIconMenuWnd::Notify(TNotifyUI& msg) {
    const std::string& name = msg.sender ? msg.sender->GetName() : std::string();
    if (msg.type == "click") {
        const char* choice = nullptr;
        if (name == "aboutBtn") choice = "menu_aboutBtn";
        else if (name == "openBtn") choice = "menu_openBtn";
        else if (name == "quitBtn") choice = "menu_quitBtn";
        // A click on any other control leaves choice null: nothing is sent, but the menu still
        // closes.
        if (choice && ownerControl && ownerControl->GetManager())
            ownerControl->GetManager()->SendNotify(ownerControl, choice, 0, 0, true);
        Close();
    } else if (msg.type == "setfocus" && name == "sysMenuBg") {
        Close();
    }
}

void CNotifyIconMenuWnd::OnFinalMessage(HWND) {
    // The paint manager drops its pointer to this object before the object goes away.
    paintManager.RemoveNotifier(this);
    paintManager.ReapObjects(paintManager.GetRoot());
    delete this;
}
