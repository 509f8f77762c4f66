/*
 * Hosts a layout in a popup window so that tests can drive it and look back at what it reported.
 * Creating the window builds the controls during WM_CREATE and registers the window as its own
 * notifier; from then on each notification is stored in seen before onNotify runs. Seen, Count and
 * WaitFor read that growing history, which nothing here clears.
 */
#include "KitTestWindow.h"

KitTestWindow::KitTestWindow(const std::string& text, int width, int height, bool visible,
                             HWND owner)
    : layout(text) {
    // WM_CREATE arrives before Create returns, so layout must already hold the text here.
    Create(owner, "kit test", WS_POPUP | WS_CLIPCHILDREN | (visible ? WS_VISIBLE : 0), 0, 100, 100,
           width, height);
}

KitTestWindow::~KitTestWindow() {
    if (hwnd && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
}

LRESULT KitTestWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CREATE) {
        pm.Init(hwnd);
        CDialogBuilder builder;
        pm.AttachDialog(builder.Create(layout, "", this, &pm));
        pm.AddNotifier(this);
        return 0;
    }
    if (onMessage) {
        bool handled = false;
        LRESULT r = onMessage(uMsg, wParam, lParam, handled);
        if (handled) return r;
    }
    LRESULT r = 0;
    if (pm.MessageHandler(uMsg, wParam, lParam, r)) return r;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void KitTestWindow::Notify(TNotifyUI& msg) {
    // The name is copied, so a record stays readable after its control is gone.
    seen.push_back({msg.type, msg.sender ? msg.sender->GetName() : "", msg.wParam, msg.lParam});
    if (onNotify) onNotify(msg);
}

CControlUI* KitTestWindow::CreateControl(const std::string& className) {
    return makeControl ? makeControl(className) : nullptr;
}

bool KitTestWindow::Seen(const std::string& type, const std::string& sender) const {
    for (const SeenNotify& s : seen)
        if (s.type == type && s.sender == sender) return true;
    return false;
}

int KitTestWindow::Count(const std::string& type, const std::string& sender) const {
    int n = 0;
    // An empty sender matches notifications from any control, unlike in Seen.
    for (const SeenNotify& s : seen)
        if (s.type == type && (sender.empty() || s.sender == sender)) ++n;
    return n;
}

bool KitTestWindow::WaitFor(const std::string& type, const std::string& sender, DWORD timeoutMs) {
    // A notification recorded earlier satisfies the wait too; to await a repeat, poll Count
    // instead.
    return uitest::PumpUntil([&] { return Seen(type, sender); }, timeoutMs);
}
