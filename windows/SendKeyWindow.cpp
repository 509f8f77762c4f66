#include "windows/SendKeyWindow.h"

#include "windows/ServiceWindowParts.h"

LRESULT CSendKeyWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_KEYDOWN && wParam == VK_RETURN) {
        bool ctrl = (::GetKeyState(VK_LCONTROL) & 0x8000) || (::GetKeyState(VK_RCONTROL) & 0x8000);
        if (TrySendByHotKey(ctrl ? "ctrlEnterBtn" : "enterBtn")) return 1;
    } else if (IsAltSKey(uMsg, wParam, lParam)) {
        TrySendByHotKey("altSBtn");
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CSendKeyWindow::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) {
    // Alt+S comes as WM_SYSKEYDOWN to whichever of our windows has the focus,
    // mostly the send box's own. Sending consumes it: otherwise its WM_SYSCHAR
    // would also click "sendBtn" through the Alt+S shortcut and send again.
    if (IsAltSKey(uMsg, wParam, lParam) && TrySendByHotKey("altSBtn")) {
        handled = true;
        return 0;
    }
    return WindowImplBase::MessageHandler(uMsg, wParam, lParam, handled);
}

bool CSendKeyWindow::TrySendByHotKey(const char* name) {
    auto* option = paintManager.Find<COptionUI>(name);
    if (!option || !option->IsSelected()) return false;
    SendContent();
    return true;
}
