#include "shell/NotifyIconMenu.h"

#include "core/AppContext.h"
#include "ui/PopupWindow.h"

POINT PlaceMenu(POINT anchor, SIZE menu, const RECT& monitor, const RECT& work) {
    RECT rc = {anchor.x, anchor.y - menu.cy, anchor.x + menu.cx, anchor.y};
    int monW = monitor.right - monitor.left, monH = monitor.bottom - monitor.top;
    if (rc.bottom > monitor.bottom) {
        if (menu.cy < monH) ::OffsetRect(&rc, 0, -menu.cy);
        else ::OffsetRect(&rc, 0, monitor.top - rc.top);
    }
    if (rc.right > monitor.right) {
        if (menu.cx < monW) ::OffsetRect(&rc, -menu.cx, 0);
        else ::OffsetRect(&rc, monitor.left - rc.left, 0);
    }
    // A tray at the top or left of the screen: keep the menu inside the
    // work area, opening below the anchor when there is no room above it.
    if (rc.top < work.top) {
        LONG below = anchor.y > work.top ? anchor.y : work.top;
        ::OffsetRect(&rc, 0, (below + menu.cy <= work.bottom ? below : work.top) - rc.top);
    }
    if (rc.left < work.left) ::OffsetRect(&rc, work.left - rc.left, 0);
    return {rc.left, rc.top};
}

namespace {

bool SystemMonitorAt(POINT point, RECT* monitor, RECT* work) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    HMONITOR found = ::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    if (!found || !::GetMonitorInfoW(found, &info)) return false;
    *monitor = info.rcMonitor;
    *work = info.rcWork;
    return true;
}

MonitorLookup g_monitorAt = &SystemMonitorAt;

}  // namespace

MonitorLookup SetMenuMonitorLookup(MonitorLookup lookup) {
    MonitorLookup previous = g_monitorAt;
    g_monitorAt = lookup ? lookup : &SystemMonitorAt;
    return previous;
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
    // The monitor the menu is opened on, which need not be the primary one.
    RECT monitor, work;
    if (!g_monitorAt({anchorX, anchorY}, &monitor, &work)) {
        ::GetWindowRect(::GetDesktopWindow(), &monitor);
        work = monitor;
    }
    POINT at = PlaceMenu({anchorX, anchorY}, size, monitor, work);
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
