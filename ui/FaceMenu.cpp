#include "ui/FaceMenu.h"

namespace {

void ApplyRoundRegion(HWND hwnd, SIZE round) {
    if (::IsIconic(hwnd) || (round.cx == 0 && round.cy == 0)) return;
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    HRGN region = ::CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1,
                                       round.cx, round.cy);
    ::SetWindowRgn(hwnd, region, TRUE);
}

// The window at the top of the owner chain: its caption stays active.
HWND TopOwner(HWND hwnd) {
    while (HWND up = ::GetParent(hwnd)) hwnd = up;
    return hwnd;
}

}  // namespace

void CFaceMenuWnd::ShowAt(CRichEditUI* owner, int x, int y) {
    if (!owner || !owner->GetManager()) return;
    auto* menu = new CFaceMenuWnd;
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
    switch (uMsg) {
        case WM_CREATE: {
            paintManager.Init(hwnd);
            CDialogBuilder builder;
            CControlUI* root = builder.Create("FaceMenu.xml", "", nullptr, &paintManager);
            paintManager.AttachDialog(root);
            paintManager.AddNotifier(this);
            paintManager.SetRoundCorner(3, 3);
            RECT rc;
            ::GetWindowRect(hwnd, &rc);
            ::SetWindowPos(hwnd, nullptr, anchorX, anchorY - (rc.bottom - rc.top), 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            ApplyRoundRegion(hwnd, paintManager.GetRoundCorner());
            break;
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

void CFaceMenuWnd::Notify(TNotifyUI& msg) {
    if (msg.type != "click") return;
    const std::string token = msg.sender ? msg.sender->GetUserData() : std::string();
    if (!token.empty() && owner) owner->ReplaceSel(token, false);
    Close();
}
