#include "kit/UIBase.h"

#include <map>
#include <mutex>
#include <tuple>

#include "kit/UIManager.h"
#include "kit/UIUtil.h"

namespace {

// One icon per resource and size for the whole process, kept to its end:
// every window shares it, so no window leaves icons behind. (LR_SHARED would
// hand back whichever size was loaded first.)
HICON LoadWindowIcon(UINT resourceId, bool big) {
    // Held during the load as well, so two threads asking for the same icon don't load it twice.
    static std::mutex lock;
    static std::map<std::tuple<HINSTANCE, UINT, bool>, HICON> loaded;
    HINSTANCE instance = CPaintManagerUI::GetInstance();
    std::lock_guard<std::mutex> hold(lock);
    // A new entry starts as null, and a failed load leaves it null, so the next call tries again.
    HICON& icon = loaded[std::make_tuple(instance, resourceId, big)];
    if (!icon)
        icon = (HICON)::LoadImageW(instance, MAKEINTRESOURCEW(resourceId), IMAGE_ICON,
                                   ::GetSystemMetrics(big ? SM_CXICON : SM_CXSMICON),
                                   ::GetSystemMetrics(big ? SM_CYICON : SM_CYSMICON),
                                   LR_DEFAULTCOLOR);
    return icon;
}

}  // namespace

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
    // A window object deleted while its native window lives: the window goes
    // too, without reaching the object any more.
    if (hwnd && ::IsWindow(hwnd)) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd);
    }
}

bool CWindowWnd::RegisterWindowClass() {
    std::wstring name = kit::ToWide(GetWindowClassName());
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    HINSTANCE instance = CPaintManagerUI::GetInstance();
    if (::GetClassInfoExW(instance, name.c_str(), &wc)) return true;
    wc.cbSize = sizeof wc;
    wc.style = GetClassStyle();
    wc.lpfnWndProc = &CWindowWnd::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = name.c_str();
    // Another thread may register the class after the check above; that counts as success.
    return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND parent, const std::string& name, DWORD style, DWORD exStyle, int x,
                        int y, int cx, int cy, HMENU menu) {
    if (!RegisterWindowClass()) return nullptr;
    std::wstring cls = kit::ToWide(GetWindowClassName());
    std::wstring title = kit::ToWide(name);
    // `this` travels as the creation parameter, and WindowProc sets hwnd from it before this call
    // returns, so handlers that run during creation can already use it.
    hwnd = ::CreateWindowExW(exStyle, cls.c_str(), title.c_str(), style, x, y, cx, cy, parent, menu,
                             CPaintManagerUI::GetInstance(), this);
    return hwnd;
}

HWND CWindowWnd::Create(HWND parent, const std::string& name, DWORD style, DWORD exStyle,
                        const RECT& rc, HMENU menu) {
    // Turns edges into a size: left 10, top 20, right 110, bottom 70 gives 100 by 50 at (10, 20).
    return Create(parent, name, style, exStyle, rc.left, rc.top, rc.right - rc.left,
                  rc.bottom - rc.top, menu);
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    if (!::IsWindow(hwnd)) return;
    ::ShowWindow(hwnd, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

// Returns the value given to Close, or 0 if the window ended otherwise. The owner stays disabled
// meanwhile, so it takes no mouse or keyboard input.
UINT CWindowWnd::ShowModal() {
    HWND self = hwnd;
    if (!::IsWindow(self)) return 0;
    // Read before the loop, because it can't be asked for once the window is destroyed.
    HWND owner = ::GetWindow(self, GW_OWNER);
    modalRunning = true;
    ShowWindow(true, true);
    if (owner) ::EnableWindow(owner, FALSE);
    UINT result = 0;
    MSG msg;
    // `this` may be deleted while the loop runs (OnFinalMessage); only locals
    // are used from here on.
    while (::IsWindow(self)) {
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        // WM_QUIT was meant for the outer loop too, so it is posted again; the modal window may
        // still exist at this point.
        if (got == 0) {
            ::PostQuitMessage((int)msg.wParam);
            break;
        }
        if (got == -1) break;
        // Only a posted WM_CLOSE passes through the queue, so one that is sent straight to the
        // window leaves the result unchanged.
        if (msg.message == WM_CLOSE && msg.hwnd == self) result = (UINT)msg.wParam;
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // WindowProc enables the owner on WM_CLOSE, but not when the window is destroyed directly or
    // the loop ends by a quit.
    if (owner) ::EnableWindow(owner, TRUE);
    // The object is touched only if its window still exists, as after a quit.
    if (::IsWindow(self)) modalRunning = false;
    if (owner && ::IsWindowVisible(owner)) ::SetForegroundWindow(owner);
    return result;
}

void CWindowWnd::Close(UINT result) {
    // Posted, not sent: the calling handler finishes before the window goes, and ShowModal sees
    // the result in its queue.
    if (::IsWindow(hwnd)) ::PostMessageW(hwnd, WM_CLOSE, (WPARAM)result, 0);
}

namespace {

// Where a window of that rectangle goes to be centred on its owner, or on the
// work area of its monitor, kept inside that work area.
POINT CentredOrigin(const RECT& rc, HWND owner) {
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST), &mi);
    RECT area = mi.rcWork;
    RECT center = area;
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &center);
    int x = (center.left + center.right) / 2 - w / 2;
    int y = (center.top + center.bottom) / 2 - h / 2;
    if (x + w > area.right) x = area.right - w;
    if (x < area.left) x = area.left;
    if (y + h > area.bottom) y = area.bottom - h;
    if (y < area.top) y = area.top;
    return {x, y};
}

}  // namespace

HWND CWindowWnd::CreateCentred(HWND parent, const std::string& name, DWORD style, DWORD exStyle,
                               int cx, int cy) {
    const POINT at = CentredOrigin(RECT{0, 0, cx, cy}, nullptr);
    if (!Create(parent, name, style, exStyle, at.x, at.y, cx, cy)) return nullptr;
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    // Asking for the monitor's work area again costs ~0.25 ms under Wine.
    if (parent || rc.left != at.x || rc.top != at.y || rc.right - rc.left != cx ||
        rc.bottom - rc.top != cy)
        CenterWindow();
    return hwnd;
}

void CWindowWnd::CenterWindow() {
    if (!::IsWindow(hwnd)) return;
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    HWND owner = ::GetWindow(hwnd, GW_OWNER);
    if (!owner) owner = ::GetParent(hwnd);
    POINT at = CentredOrigin(rc, owner);
    // Made where it belongs already: a move costs ~1 ms under Wine.
    if (at.x == rc.left && at.y == rc.top) return;
    ::SetWindowPos(hwnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT resourceId) {
    // The icons belong to the process-wide cache, so the window must not destroy them.
    HICON big = LoadWindowIcon(resourceId, true);
    HICON small = LoadWindowIcon(resourceId, false);
    if (big) ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, (LPARAM)big);
    if (small) ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, (LPARAM)small);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
    if (!::IsWindow(hwnd)) return;
    RECT client, window;
    ::GetClientRect(hwnd, &client);
    ::GetWindowRect(hwnd, &window);
    // The frame's share stays the same when the size changes. For a window of 816 by 639 with a
    // client area of 800 by 600, asking for (400, -1) gives 416 by 639; a negative value keeps
    // that dimension.
    int extraW = (window.right - window.left) - (client.right - client.left);
    int extraH = (window.bottom - window.top) - (client.bottom - client.top);
    if (cx < 0) cx = client.right - client.left;
    if (cy < 0) cy = client.bottom - client.top;
    ::SetWindowPos(hwnd, nullptr, 0, 0, cx + extraW, cy + extraH,
                   SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // For WM_CLOSE the system's default destroys the window, and that is what ends a ShowModal
    // loop.
    return ::DefWindowProcW(hwnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CWindowWnd::WindowProc(HWND h, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd* self = nullptr;
    if (uMsg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        self = static_cast<CWindowWnd*>(cs->lpCreateParams);
        if (self) {
            self->hwnd = h;
            ::SetWindowLongPtrW(h, GWLP_USERDATA, (LONG_PTR)self);
        }
    } else {
        self = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(h, GWLP_USERDATA));
        if (uMsg == WM_NCDESTROY && self) {
            LRESULT r = 0;
            // Exceptions must not travel through the system code that calls this procedure. They
            // are caught one call at a time, so OnFinalMessage still runs when HandleMessage
            // threw.
            try {
                r = self->HandleMessage(uMsg, wParam, lParam);
            } catch (...) {
            }
            ::SetWindowLongPtrW(h, GWLP_USERDATA, 0);
            // Cleared before OnFinalMessage, so the destructor of an object deleted there doesn't
            // try to destroy the window again.
            self->hwnd = nullptr;
            try {
                self->OnFinalMessage(h);
            } catch (...) {
            }
            return r;
        }
    }
    // Messages sent before WM_NCCREATE or after the link was cut have no object.
    if (!self) return ::DefWindowProcW(h, uMsg, wParam, lParam);
    // The owner of a modal window is enabled again before the window goes,
    // so that activation returns to it; a close that was declined (the
    // window stays) disables it again.
    bool modal = uMsg == WM_CLOSE && self->modalRunning;
    // Stays null for everything but the WM_CLOSE of a modal window, which turns both owner steps
    // off.
    HWND owner = modal ? ::GetWindow(h, GW_OWNER) : nullptr;
    if (owner) ::EnableWindow(owner, TRUE);
    LRESULT r;
    try {
        r = self->HandleMessage(uMsg, wParam, lParam);
    } catch (...) {
        // A message whose handler threw gets the default treatment, so a WM_CLOSE still closes the
        // window.
        r = ::DefWindowProcW(h, uMsg, wParam, lParam);
    }
    // The object may be gone by now, so only the handle and locals are used.
    if (owner && ::IsWindow(h) && ::IsWindowVisible(h)) ::EnableWindow(owner, FALSE);
    return r;
}
