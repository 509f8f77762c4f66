#include "shell/NotifyIconMenu.h"

#include "core/AppContext.h"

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
    return {rc.left, rc.top};
}

CNotifyIconMenuWnd::CNotifyIconMenuWnd(bool systemMenu)
    : systemMenu(systemMenu), layoutFile(systemMenu ? "SysMenu.xml" : "NotifyIconMenu.xml") {}

void CNotifyIconMenuWnd::ShowAt(CControlUI* owner, int x, int y) {
    if (!owner) return;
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
    POINT at = PlaceMenu({anchorX, anchorY}, size, desk);
    ::SetWindowPos(hwnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CNotifyIconMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE: {
        paintManager.Init(hwnd);
        CPaintManagerUI::SetResourcePath(AppContext::GetInstance().GetClientSkinFolder() + "\\");
        CDialogBuilder builder;
        if (CControlUI* root = builder.Create(layoutFile, "", nullptr, &paintManager))
            paintManager.AttachDialog(root);
        paintManager.AddNotifier(this);
        paintManager.SetRoundCorner(3, 3);
        Place();
        return 0;
    }
    case WM_SIZE: {
        SIZE round = paintManager.GetRoundCorner();
        if (!::IsIconic(hwnd) && (round.cx != 0 || round.cy != 0)) {
            RECT wr;
            ::GetWindowRect(hwnd, &wr);
            HRGN rgn = ::CreateRoundRectRgn(0, 0, wr.right - wr.left + 1, wr.bottom - wr.top + 1,
                                            round.cx, round.cy);
            ::SetWindowRgn(hwnd, rgn, TRUE);
        }
        break;
    }
    case WM_KILLFOCUS:
        if ((HWND)wParam != hwnd) ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_MOUSEWHEEL:
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) Close();
        return 0;
    default:
        break;
    }
    LRESULT result = 0;
    if (paintManager.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CNotifyIconMenuWnd::Notify(TNotifyUI& msg) {
    const std::string& name = msg.sender ? msg.sender->GetName() : std::string();
    if (msg.type == "click") {
        const char* choice = nullptr;
        if (name == "aboutBtn") choice = "menu_aboutBtn";
        else if (name == "openBtn") choice = "menu_openBtn";
        else if (name == "quitBtn") choice = "menu_quitBtn";
        if (choice && ownerControl && ownerControl->GetManager())
            ownerControl->GetManager()->SendNotify(ownerControl, choice, 0, 0, true);
        Close();
    } else if (msg.type == "setfocus" && name == "sysMenuBg") {
        Close();
    }
}

void CNotifyIconMenuWnd::OnFinalMessage(HWND) {
    paintManager.RemoveNotifier(this);
    paintManager.ReapObjects(paintManager.GetRoot());
    delete this;
}
