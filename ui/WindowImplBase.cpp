#include "ui/WindowImplBase.h"

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() = default;

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // This starts as true, so an override that never touches it has answered the message, and its
    // return value goes straight back to Windows.
    bool handled = true;
    LRESULT r = 0;
    switch (uMsg) {
        case WM_CREATE:
            r = OnCreate(uMsg, wParam, lParam, handled);
            break;
        case WM_DESTROY:
            r = OnDestroy(uMsg, wParam, lParam, handled);
            break;
        case WM_SIZE:
            r = OnSize(uMsg, wParam, lParam, handled);
            break;
        case WM_SETFOCUS:
            r = OnSetFocus(uMsg, wParam, lParam, handled);
            break;
        case WM_KILLFOCUS:
            r = OnKillFocus(uMsg, wParam, lParam, handled);
            break;
        case WM_CLOSE:
            r = OnClose(uMsg, wParam, lParam, handled);
            // Declined means destroyed: not under a modal run of ours.
            if (!handled && modalRuns > 0) {
                // The request is remembered for the ModalRun destructor; marking the message
                // handled keeps the default procedure from destroying the window now.
                closePending = true;
                ShowWindow(false, false);
                handled = true;
                r = 0;
            }
            break;
        case WM_GETMINMAXINFO:
            r = OnGetMinMaxInfo(uMsg, wParam, lParam, handled);
            break;
        case WM_NCCALCSIZE:
            r = OnNcCalcSize(uMsg, wParam, lParam, handled);
            break;
        case WM_NCHITTEST:
            r = OnNcHitTest(uMsg, wParam, lParam, handled);
            break;
        case WM_NCPAINT:
            r = OnNcPaint(uMsg, wParam, lParam, handled);
            break;
        case WM_NCACTIVATE:
            r = OnNcActivate(uMsg, wParam, lParam, handled);
            break;
        case WM_KEYDOWN:
            r = OnKeyDown(uMsg, wParam, lParam, handled);
            break;
        case WM_SYSCOMMAND:
            r = OnSysCommand(uMsg, wParam, lParam, handled);
            break;
        case WM_MOUSEMOVE:
            r = OnMouseMove(uMsg, wParam, lParam, handled);
            break;
        case WM_LBUTTONDOWN:
            r = OnLButtonDown(uMsg, wParam, lParam, handled);
            break;
        case WM_LBUTTONUP:
            r = OnLButtonUp(uMsg, wParam, lParam, handled);
            break;
        case WM_MOUSEWHEEL:
            r = OnMouseWheel(uMsg, wParam, lParam, handled);
            break;
        default:
            handled = false;
            break;
    }
    if (handled) return r;
    // handled is still false here, so an override must set it to true to stop the message from
    // going further.
    r = HandleCustomMessage(uMsg, wParam, lParam, handled);
    if (handled) return r;
    if (paintManager.MessageHandler(uMsg, wParam, lParam, r)) return r;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// Runs may be nested, so they are counted rather than flagged.
WindowImplBase::ModalRun::ModalRun(WindowImplBase& owner) : window(owner) { ++window.modalRuns; }

WindowImplBase::ModalRun::~ModalRun() {
    // With two nested runs the count goes 2, 1, 0, and only the step to 0 closes. The new close
    // request then finds modalRuns at 0 and is no longer held back.
    if (--window.modalRuns == 0 && window.closePending) window.Close(1);
}

// A derived window that deletes itself must call this first, while paintManager still exists.
void WindowImplBase::OnFinalMessage(HWND) {
    paintManager.RemovePreMessageFilter(this);
    paintManager.RemoveNotifier(this);
    paintManager.ReapObjects(paintManager.GetRoot());
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
    // Declining lets WM_CLOSE reach the default handling, which destroys the window. An override
    // that wants to keep the window leaves handled true.
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, bool& handled) {
    // A minimised window gets the default handling. Otherwise the message stops here, so Windows
    // does not draw its own title bar over the skin.
    if (::IsIconic(hwnd)) {
        handled = false;
        return 0;
    }
    // Windows heeds the result only on deactivation (wParam 0), where TRUE lets the change go
    // ahead.
    return wParam == 0 ? TRUE : FALSE;
}

// Answering 0 without changing the proposed rectangle makes the client area cover the whole
// window, leaving no native frame.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, bool&) { return 0; }

// Handled without drawing, since the layout paints the borders itself.
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, bool&) { return 0; }

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, bool&) {
    // Screen coordinates can be negative on a monitor left of or above the primary one: the cast
    // reads 0xFFF6 as -10, not 65526.
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    ::ScreenToClient(hwnd, &pt);
    RECT r;
    ::GetClientRect(hwnd, &r);
    RECT box = paintManager.GetSizeBox();
    RECT cap = paintManager.GetCaptionRect();
    // A maximised window has no resizing edges. Corners are tested before sides: with a size box
    // of 4 on each side, (2,2) gives HTTOPLEFT and (200,2) gives HTTOP.
    if (!::IsZoomed(hwnd)) {
        if (pt.y < r.top + box.top) {
            if (pt.x < r.left + box.left) return HTTOPLEFT;
            if (pt.x > r.right - box.right) return HTTOPRIGHT;
            return HTTOP;
        }
        if (pt.y > r.bottom - box.bottom) {
            if (pt.x < r.left + box.left) return HTBOTTOMLEFT;
            if (pt.x > r.right - box.right) return HTBOTTOMRIGHT;
            return HTBOTTOM;
        }
        if (pt.x < r.left + box.left) return HTLEFT;
        if (pt.x > r.right - box.right) return HTRIGHT;
    }
    // The left, top and right of cap are insets, but its bottom is a height from the top: with
    // 0,0,0,30 a point at y 29 can drag the window and one at y 30 cannot.
    if (pt.x >= r.left + cap.left && pt.x < r.right - cap.right && pt.y >= cap.top &&
        pt.y < cap.bottom) {
        CControlUI* c = paintManager.FindControl(pt);
        // Buttons and options inside the caption must stay client area, or a press on them would
        // drag the window instead of clicking.
        if (c && !kit::EqualsNoCase(c->GetClass(), "ButtonUI") &&
            !kit::EqualsNoCase(c->GetClass(), "OptionUI"))
            return HTCAPTION;
    }
    return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, bool& handled) {
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi);
    // The work area leaves out the taskbar, so a borderless window does not cover it when
    // maximised. A 1920 by 1080 screen with a 40 pixel taskbar at the bottom gives a size of 1920
    // by 1040.
    RECT work = mi.rcWork;
    ::OffsetRect(&work, -work.left, -work.top);
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    info->ptMaxPosition.x = work.left;
    info->ptMaxPosition.y = work.top;
    info->ptMaxSize.x = work.right - work.left;
    info->ptMaxSize.y = work.bottom - work.top;
    // The filled structure still goes on to the later handlers, which see these values.
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

void WindowImplBase::UpdateRoundCorners() {
    SIZE round = paintManager.GetRoundCorner();
    if (::IsIconic(hwnd) || (round.cx == 0 && round.cy == 0)) return;
    RECT wr;
    ::GetWindowRect(hwnd, &wr);
    ::OffsetRect(&wr, -wr.left, -wr.top);
    const RECT shape = {wr.right, wr.bottom, round.cx, round.cy};
    if (::EqualRect(&shape, &regionShape)) return;
    regionShape = shape;
    HRGN rgn =
        ::CreateRoundRectRgn(wr.left, wr.top, wr.right + 1, wr.bottom + 1, round.cx, round.cy);
    // The window owns the region from here on; one not shown yet is drawn
    // whole when it shows.
    ::SetWindowRgn(hwnd, rgn, ::IsWindowVisible(hwnd));
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, bool& handled) {
    UpdateRoundCorners();
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool&) {
    // Windows uses the low four bits of wParam itself, so they are masked off before comparing.
    // Swallowing SC_CLOSE means Alt+F4 does not close the window unless a derived class overrides
    // this.
    if ((wParam & 0xFFF0) == SC_CLOSE) return 0;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

std::vector<std::string> WindowImplBase::PrepareLayout() {
    CPaintManagerUI::SetResourcePath(GetSkinFolder());
    preparedLayout.Load(GetSkinFile());
    return preparedLayout.FirstImages();
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, bool&) {
    LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
    style = (style & 0xFF3FFFFF) | 0x06000000;  // no caption; clip siblings and children
    ::SetWindowLongW(hwnd, GWL_STYLE, style);
    CPaintManagerUI::SetResourcePath(GetSkinFolder());
    CDialogBuilder& builder = preparedLayout;
    const bool loaded = builder.IsMarkupValid() || builder.Load(GetSkinFile());
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    SIZE size = {rc.right - rc.left, rc.bottom - rc.top};
    // The frame change takes the layout's size at once (each resize of a
    // top-level window costs ~1.5 ms under Wine) and keeps the place the
    // window was made at.
    SIZE layoutSize;
    if (loaded && builder.GetWindowSize(layoutSize)) size = layoutSize;
    ::SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_FRAMECHANGED | SWP_NOMOVE);
    paintManager.Init(hwnd);
    paintManager.AddPreMessageFilter(this);
    CControlUI* root = loaded ? builder.Create(this, &paintManager) : nullptr;
    builder.Clear();
    if (root) paintManager.AttachDialog(root);
    paintManager.AddNotifier(this);
    // Shaped while still hidden (about half the cost of doing it as it shows,
    // under Wine); the size that showing brings is the same.
    UpdateRoundCorners();
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

void WindowImplBase::Activate() { ShowWindow(true, true); }

void WindowImplBase::UpdateContact(Contact&) {}

void WindowImplBase::OnReceiveMessage(ChatMessage) {}

void WindowImplBase::OnReceiveMessages(const std::vector<ChatMessage>& messages) {
    // The call is virtual, so a window that overrides only the single-message version still gets
    // the whole batch.
    for (const ChatMessage& message : messages) OnReceiveMessage(message);
}

std::string WindowImplBase::GetSkinFolder() {
    return CPaintManagerUI::GetInstancePath() + "skin\\";
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM key) {
    if (key == VK_ESCAPE) {
        Close(1);
        return 1;
    }
    return 0;
}

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool&) {
    // The key is not marked handled: it also reaches the focused control.
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE))
        return ResponseDefaultKeyEvent(wParam);
    return 0;
}

CControlUI* WindowImplBase::CreateControl(const std::string&) { return nullptr; }

LRESULT WindowImplBase::RestoreButtonSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam,
                                                bool& handled) {
    // The handle is copied first, because this object may be gone once the default handling
    // returns.
    HWND self = hwnd;
    bool zoomedBefore = ::IsZoomed(self) != 0;
    CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    handled = true;
    // SC_CLOSE may have destroyed (and deleted) the window.
    if (!::IsWindow(self)) return 0;
    bool zoomedAfter = ::IsZoomed(hwnd) != 0;
    // The buttons are touched only when the maximised state really changed: after maximising,
    // "maxbtn" hides and "restorebtn" shows.
    if (zoomedBefore != zoomedAfter) {
        if (CControlUI* maxBtn = paintManager.FindControl("maxbtn"))
            maxBtn->SetVisible(!zoomedAfter);
        if (CControlUI* restoreBtn = paintManager.FindControl("restorebtn"))
            restoreBtn->SetVisible(zoomedAfter);
    }
    return 0;
}
