#include "kit/UITest.h"

#include <map>
#include <memory>
#include <vector>

#include "kit/UICommonControls.h"
#include "kit/UIControl.h"
#include "kit/UIList.h"
#include "kit/UIManager.h"
#include "kit/UIUtil.h"

namespace uitest {

namespace {
// Finishing a pending layout here means that the rectangles read by Rect and Click are current.
CPaintManagerUI* ManagerOf(HWND window) {
    CPaintManagerUI* m = CPaintManagerUI::FromWindow(window);
    if (m && m->IsUpdateNeeded()) m->UpdateLayout();
    return m;
}

struct PendingAction {
    std::string windowClass;
    std::function<void(HWND)> action;
};
// Keyed by timer id, the one value that CheckPending receives to tell waits apart.
std::map<UINT_PTR, PendingAction> g_pending;

// Runs on each timer tick, called by whichever loop dispatches the message, which is why it also
// works under a modal dialog. While the window isn't there the timer keeps ticking.
void CALLBACK CheckPending(HWND, UINT, UINT_PTR id, DWORD) {
    auto it = g_pending.find(id);
    if (it == g_pending.end()) {
        ::KillTimer(nullptr, id);
        return;
    }
    HWND h = FindShownWindow(it->second.windowClass);
    if (!h) return;
    ::KillTimer(nullptr, id);
    // The timer is stopped and the entry erased before the call, because the action may pump
    // messages itself or register another wait. Otherwise a nested tick could run it a second
    // time.
    std::function<void(HWND)> action = std::move(it->second.action);
    g_pending.erase(it);
    action(h);
}

struct FindData {
    std::wstring cls;
    HWND found = nullptr;
};

// Returning TRUE goes on to the next window and FALSE ends the search. Hidden windows and those of
// other processes are passed over before the class is compared.
BOOL CALLBACK EnumProc(HWND h, LPARAM lp) {
    auto* d = reinterpret_cast<FindData*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    if (pid != ::GetCurrentProcessId() || !::IsWindowVisible(h)) return TRUE;
    wchar_t buf[256] = {};
    ::GetClassNameW(h, buf, 255);
    if (d->cls == buf) {
        d->found = h;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

CControlUI* Find(HWND window, const std::string& name) {
    CPaintManagerUI* m = ManagerOf(window);
    return m ? m->FindControl(name) : nullptr;
}

std::string Text(HWND window, const std::string& name) {
    CControlUI* c = Find(window, name);
    return c ? c->GetText() : std::string();
}

UINT State(HWND window, const std::string& name) {
    CControlUI* c = Find(window, name);
    return c ? c->GetState() : 0;
}

bool IsShown(HWND window, const std::string& name) {
    CControlUI* c = Find(window, name);
    return c && c->IsVisible() && ::IsWindowVisible(window);
}

RECT Rect(HWND window, const std::string& name) {
    CControlUI* c = Find(window, name);
    RECT empty = {0, 0, 0, 0};
    return c ? c->GetPos() : empty;
}

bool TextFits(HWND window, const std::string& name, const std::string& text) {
    CPaintManagerUI* m = ManagerOf(window);
    CControlUI* c = Find(window, name);
    if (!m || !c) return false;
    RECT padding = {};
    int font = -1;
    UINT style = DT_SINGLELINE;
    if (auto* label = dynamic_cast<CLabelUI*>(c)) {
        padding = label->GetTextPadding();
        font = label->GetFont();
        style = label->GetTextStyle() & (DT_SINGLELINE | DT_WORDBREAK);
    } else if (auto* combo = dynamic_cast<CComboUI*>(c)) {
        padding = combo->GetTextPadding();
        font = combo->GetFont();
    } else {
        return false;
    }
    const RECT pos = c->GetPos();
    const int width = pos.right - pos.left - padding.left - padding.right;
    const int height = pos.bottom - pos.top - padding.top - padding.bottom;
    HDC dc = m->GetPaintDC();
    HGDIOBJ old = ::SelectObject(dc, m->GetFont(font));
    RECT need = {0, 0, width, 0};
    const std::wstring wide = kit::ToWide(text);
    ::DrawTextW(dc, wide.c_str(), (int)wide.size(), &need, style | DT_NOPREFIX | DT_CALCRECT);
    ::SelectObject(dc, old);
    return width > 0 && need.right - need.left <= width && need.bottom - need.top <= height;
}

// True means that the window existed, not that the click has been handled.
bool ClickAt(HWND window, POINT pt) {
    if (!::IsWindow(window)) return false;
    LPARAM lp = MAKELPARAM(pt.x, pt.y);
    ::PostMessageW(window, WM_MOUSEMOVE, 0, lp);
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    ::PostMessageW(window, WM_LBUTTONUP, 0, lp);
    return true;
}

bool Click(HWND window, const std::string& name) {
    CControlUI* c = Find(window, name);
    if (!c || !c->IsVisible()) return false;
    RECT r = c->GetPos();
    // A control without area has no point that could be clicked.
    if (r.right <= r.left || r.bottom <= r.top) return false;
    POINT pt = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // A centre scrolled out of the window would click something else.
    RECT client;
    ::GetClientRect(window, &client);
    if (!::PtInRect(&client, pt)) return false;
    return ClickAt(window, pt);
}

// The second press is posted as WM_LBUTTONDBLCLK, the sequence Windows itself delivers, so the
// result doesn't depend on the system's double-click time.
bool DoubleClickAt(HWND window, POINT pt) {
    if (!::IsWindow(window)) return false;
    LPARAM lp = MAKELPARAM(pt.x, pt.y);
    ::PostMessageW(window, WM_MOUSEMOVE, 0, lp);
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    ::PostMessageW(window, WM_LBUTTONUP, 0, lp);
    ::PostMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, lp);
    ::PostMessageW(window, WM_LBUTTONUP, 0, lp);
    return true;
}

bool DoubleClick(HWND window, const std::string& name) {
    CControlUI* c = Find(window, name);
    if (!c || !c->IsVisible()) return false;
    RECT r = c->GetPos();
    return DoubleClickAt(window, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void PostKey(HWND target, WPARAM virtualKey) {
    // The scan code goes into bits 16 to 23 above a repeat count of 1; key-up also sets bits 30
    // and 31. For Enter, scan code 0x1C gives 0x001C0001 and 0xC01C0001.
    UINT scan = ::MapVirtualKeyW((UINT)virtualKey, 0);
    ::PostMessageW(target, WM_KEYDOWN, virtualKey, 1 | (scan << 16));
    ::PostMessageW(target, WM_KEYUP, virtualKey, 1 | (scan << 16) | 0xC0000000);
}

void Pump() { CPaintManagerUI::PumpPendingMessages(); }

bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    for (;;) {
        Pump();
        if (condition()) return true;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms. The condition is tested after each pump, so even a timeout of 0 pumps once.
        DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= timeoutMs) return condition();
        // Sleeps only until the next message arrives (or 50 ms pass).
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(50, timeoutMs - elapsed),
                                    QS_ALLINPUT);
    }
}

void WhenWindowShown(const std::string& windowClass, std::function<void(HWND)> action) {
    // A timer without a window belongs to the calling thread and ticks only while that thread
    // dispatches messages, so the entry can be stored after the timer starts.
    UINT_PTR id = ::SetTimer(nullptr, 0, 20, &CheckPending);
    g_pending[id] = {windowClass, std::move(action)};
}

HWND FindShownWindow(const std::string& windowClass) {
    FindData d;
    d.cls = kit::ToWide(windowClass);
    ::EnumWindows(&EnumProc, (LPARAM)&d);
    return d.found;
}

}  // namespace uitest
