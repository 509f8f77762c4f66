/*
 * Shows one disclaimer window at a time, built from an XML layout that replaces the system title
 * bar. ShowDisclaimerDialog creates the window or raises the open one through the global pointer.
 * Creation loads the layout and hooks up the notifications and the key filter, through which the
 * close button, Enter and Esc reach Close. The object deletes itself in OnFinalMessage, so it must
 * live on the heap.
 */
#include "windows/DisclaimerDialog.h"

CDisclaimerDialog* g_disclaimerDialog = nullptr;

void ShowDisclaimerDialog() {
    if (!g_disclaimerDialog) {
        g_disclaimerDialog = new CDisclaimerDialog;
        // WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU
        if (!g_disclaimerDialog->Create(nullptr, "免责声明", 0x96C80000, 0, 0, 0, 0, 0)) {
            delete g_disclaimerDialog;
            g_disclaimerDialog = nullptr;
            return;
        }
        g_disclaimerDialog->CenterWindow();
    }
    g_disclaimerDialog->ShowWindow(true, true);
    ::SetForegroundWindow(g_disclaimerDialog->GetHWND());
}

LRESULT CDisclaimerDialog::OnCreate() {
    LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
    style = (style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    ::SetWindowLongW(hwnd, GWL_STYLE, style);
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    paintManager.Init(hwnd);
    paintManager.AddPreMessageFilter(this);
    CDialogBuilder builder;
    CControlUI* root = builder.Create("DisclaimerDialog.xml", "", nullptr, &paintManager);
    if (root) paintManager.AttachDialog(root);
    paintManager.AddNotifier(this);
    SetIcon(133);
    ::ShowWindow(hwnd, SW_SHOW);
    ::SetForegroundWindow(hwnd);
    return 0;
}

// Rounded top corners, square bottom corners.
void CDisclaimerDialog::ClipTopCorners() {
    // Joins a rectangle that starts below the top corners with a rounded one that ends above the
    // bottom. For a 400 by 300 client and rounding 8 by 8, the rectangle covers rows 8 to 299 and
    // fills the lower notches of the rounded region, so only the top corners stay cut.
    SIZE round = paintManager.GetRoundCorner();
    if (::IsIconic(hwnd) || (round.cx == 0 && round.cy == 0)) return;
    RECT r;
    ::GetClientRect(hwnd, &r);
    HRGN square = ::CreateRectRgn(r.left, r.top + round.cx, r.right, r.bottom);
    HRGN rounded = ::CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom - round.cx, round.cx,
                                        round.cy);
    ::CombineRgn(square, square, rounded, RGN_OR);
    ::DeleteObject(rounded);
    ::SetWindowRgn(hwnd, square, TRUE);  // the window owns the region now
}

LRESULT CDisclaimerDialog::HitTest(LPARAM lParam) {
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    ::ScreenToClient(hwnd, &pt);
    RECT client;
    ::GetClientRect(hwnd, &client);
    RECT caption = paintManager.GetCaptionRect();
    // caption.right is an inset from the right edge: a caption of 0, 0, 30, 32 in a client 400
    // wide covers x from 0 to 369 and y from 0 to 31.
    if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right &&
        pt.y >= caption.top && pt.y < caption.bottom) {
        CControlUI* c = paintManager.FindControl(pt);
        // A button must stay client area, or Windows would start a drag instead of delivering the
        // click.
        if (c && c->GetClass() != "ButtonUI") return HTCAPTION;
    }
    return HTCLIENT;
}

LRESULT CDisclaimerDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE: return OnCreate();
    case WM_SIZE: ClipTopCorners(); break;
    case WM_CLOSE:
        // Cleared this early so that ShowDisclaimerDialog, called before the destruction, makes a
        // new window. The comparison, repeated in OnFinalMessage, keeps a dying window from wiping
        // the pointer to its successor.
        if (g_disclaimerDialog == this) g_disclaimerDialog = nullptr;
        break;
    case WM_NCCALCSIZE:
    case WM_NCPAINT: return 0;
    case WM_NCHITTEST: return HitTest(lParam);
    case WM_NCACTIVATE:
        // Zero means deactivation, which Windows carries out only on TRUE; skipping the default
        // handling keeps it from painting a title bar.
        if (!::IsIconic(hwnd)) return wParam == 0 ? TRUE : FALSE;
        break;
    default: {
        LRESULT result = 0;
        if (paintManager.MessageHandler(uMsg, wParam, lParam, result)) return result;
        break;
    }
    }
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CDisclaimerDialog::OnFinalMessage(HWND) {
    if (g_disclaimerDialog == this) g_disclaimerDialog = nullptr;
    paintManager.RemovePreMessageFilter(this);
    delete this;  // the paint manager goes with the object
}

void CDisclaimerDialog::Notify(TNotifyUI& msg) {
    if (msg.type == "click" && msg.sender && msg.sender->GetName() == "closeBtn") Close(IDOK);
}

LRESULT CDisclaimerDialog::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& handled) {
    if (uMsg != WM_KEYDOWN) return 0;
    if (wParam == VK_RETURN) {
        for (const char* name : {"accountedit", "pwdedit"}) {
            CControlUI* edit = paintManager.FindControl(name);
            // A field that the layout lacks counts as filled, so Enter closes unless one of the
            // two exists and is empty.
            if (edit && edit->GetText().empty()) {
                edit->SetFocus();
                handled = true;
                return 0;
            }
        }
        Close(IDOK);
        handled = true;
    } else if (wParam == VK_ESCAPE) {
        Close(IDOK);
        handled = true;
    }
    return 0;
}
