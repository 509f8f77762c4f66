/*
 * Shows notification windows in a grid of screen cells and drives their fading from one counter
 * per toast. ShowOnlineTipsBox picks a cell and lists the toast under the lock, then creates its
 * window and subscribes it to skin changes. InitWindow starts a 100 ms timer whose ticks reach
 * Notify, which advances the counter through NextToastFade, while mouse moves wind it back. Once
 * the window is gone, OnFinalMessage unlists the toast, which frees its cell, and deletes it.
 */
#include "ui/OnlineTipsBox.h"

#include <utility>

#include "core/AppContext.h"

std::list<COnlineTipsBox*> g_onlineToasts;
std::mutex g_onlineToastsLock;

// A cell counts as taken only when a point equals it exactly. In a work area of 1920 by 1040 the
// first cell is 1699,914 and the eighth 1699,32; the next step up would be negative, so the search
// moves on to 1478,914.
POINT FindFreeToastCell(int workWidth, int workHeight, const std::vector<POINT>& taken) {
    int x = workWidth - kToastCellWidth;
    int y = workHeight - kToastCellHeight;
    while (x > 0) {
        bool used = false;
        for (const POINT& p : taken) used = used || (p.x == x && p.y == y);
        if (!used) return {x, y};
        y -= kToastCellHeight;
        if (y < 0) {
            x -= kToastCellWidth;
            y = workHeight - kToastCellHeight;
        }
    }
    if (x < 0 || y < 0) return {0, 0};
    return {x, y};
}

// From 15 in steps of 20, twelve ticks reach full opacity at 255 and fifty more hold it until
// 1255. Then the opacity is 1510 minus the counter: 1275 gives 235, 1495 gives 15, and 1515
// closes. The test for closing must come before the one for 1255, which would match too.
ToastFadeStep NextToastFade(int counter) {
    int next = counter + 20;
    if (next <= 255) return {next, next, false};
    if (next > 1495) return {next, -1, true};
    if (next >= 1255) return {next, 1510 - next, false};
    return {next, -1, false};
}

int ToastCounterOnHover(int counter) {
    // At 1375 the opacity is 135, so the counter becomes 135 and the next tick brightens to 155.
    // Past 1495 the difference turns negative, hence the floor of 15.
    if (counter >= 1255) {
        int back = 1510 - counter;
        return back > 0 ? back : 15;
    }
    if (counter > 255) return 255;
    return counter;
}

std::string OnlineToastText(int userCategory, int entryType, const std::string& realName) {
    // This entry type wins over the category and ignores the name.
    if (entryType == 1) return "73164 客服";
    switch (userCategory) {
        case 1:
            return "在线客服 " + realName;
        case 2:
            return "投资顾问 " + realName;
        case 3:
            return "客户经理 " + realName;
        default:
            return realName;
    }
}

COnlineTipsBox::COnlineTipsBox(int userCategory, int entryType, std::string realName,
                               std::string id, int x, int y)
    : skinImage(g_skinImage),
      skinBkColor(g_skinBkColor),
      userCategory(userCategory),
      entryType(entryType),
      realName(std::move(realName)),
      id(std::move(id)),
      x(x),
      y(y) {}

std::string COnlineTipsBox::GetSkinFolder() {
    return AppContext::GetInstance().GetClientSkinFolder() + "\\";
}

LRESULT COnlineTipsBox::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_MOUSEMOVE) fadeCounter = ToastCounterOnHover(fadeCounter);
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void COnlineTipsBox::InitWindow() {
    SetIcon(133);
    // The name is replaced by its display text, so running this twice would add the role twice.
    realName = OnlineToastText(userCategory, entryType, realName);
    CControlUI* name = paintManager.FindControl("userName");
    if (name) {
        name->SetText(realName);
        // The timer belongs to the name control: without that control in the layout the toast
        // neither fades nor closes by itself.
        paintManager.SetTimer(name, kToastFadeTimer, 100);
    }
    // Placed in its cell before it first shows, so it never appears at the origin.
    ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void COnlineTipsBox::Notify(TNotifyUI& msg) {
    if (msg.type == "windowinit") {
        ApplySkinBackground(paintManager, skinImage, skinBkColor);
        ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (msg.type == "timer") {
        ToastFadeStep step = NextToastFade(fadeCounter);
        fadeCounter = step.counter;
        if (step.close)
            Close(1);
        else if (step.opacity >= 0)
            paintManager.SetTransparent(step.opacity);
    } else if (msg.type == "click" && msg.sender) {
        const std::string& name = msg.sender->GetName();
        if (name == "closebtn")
            Close(1);
        else if (name == "minbtn")
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        else if (name == "maxbtn")
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        else if (name == "restorebtn")
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    }
}

int COnlineTipsBox::Receive(SkinChangedParam param) {
    return ReceiveSkinChange(paintManager, param, skinImage, skinBkColor);
}

void COnlineTipsBox::OnFinalMessage(HWND window) {
    {
        std::lock_guard<std::mutex> guard(g_onlineToastsLock);
        for (auto it = g_onlineToasts.begin(); it != g_onlineToasts.end(); ++it) {
            if (*it == this) {
                g_onlineToasts.erase(it);
                break;
            }
        }
    }
    // Unsubscribing comes before the delete, so that no later skin change is sent to a freed
    // toast.
    RemoveFromObservers();
    WindowImplBase::OnFinalMessage(window);
    delete this;
}

void ShowOnlineTipsBox(HWND parent, int userCategory, int entryType, std::string realName,
                       std::string id) {
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromWindow(parent, MONITOR_DEFAULTTOPRIMARY), &mi);
    int workWidth = mi.rcWork.right - mi.rcWork.left;
    int workHeight = mi.rcWork.bottom - mi.rcWork.top;

    // The lock covers the choice of the cell and the list only: the toast is
    // listed at once, so its cell stays taken while its window is made, and no
    // window is created or shown under the lock.
    COnlineTipsBox* toast;
    {
        std::lock_guard<std::mutex> guard(g_onlineToastsLock);
        std::vector<POINT> taken;
        // The cells come from the stored positions, not from the windows, so a toast moved
        // elsewhere still holds its cell.
        for (const COnlineTipsBox* t : g_onlineToasts) taken.push_back({t->x, t->y});
        POINT cell = FindFreeToastCell(workWidth, workHeight, taken);
        toast = new COnlineTipsBox(userCategory, entryType, std::move(realName), std::move(id),
                                   cell.x, cell.y);
        g_onlineToasts.push_back(toast);
    }
    if (!toast->Create(parent, "", 0x96C80000, WS_EX_TOPMOST, toast->x, toast->y, kToastWidth,
                       kToastHeight)) {
        std::lock_guard<std::mutex> guard(g_onlineToastsLock);
        g_onlineToasts.remove(toast);
        delete toast;
        return;
    }
    // Only a toast whose window was created gets this far to be subscribed.
    g_skinObserver.AddReceiver(toast);
    toast->ShowWindow(true, true);
}
