/*
 * Shows one About window at a time and lets it manage its own lifetime. ShowAboutDialog creates
 * the object on the heap and records it in g_aboutDialog; later calls reuse that window. WM_CREATE
 * loads the layout and registers the dialog for notifications and keyboard messages. Closing
 * clears the global pointer, and the final message unregisters the dialog and deletes it.
 */
#include "shell/AboutDialog.h"

#include "core/AppContext.h"

CAboutDialog* g_aboutDialog = nullptr;

void ShowAboutDialog() {
    if (!g_aboutDialog) {
        auto* dialog = new CAboutDialog;
        g_aboutDialog = dialog;
        RECT none = {0, 0, 0, 0};
        if (!dialog->Create(nullptr, "关于", 0x96C80000, WS_EX_TOPMOST, none)) {
            g_aboutDialog = nullptr;
            delete dialog;
            return;
        }
        dialog->CenterWindow();
    }
    // Reached for a new and an already open window alike.
    HWND window = g_aboutDialog->GetHWND();
    ::ShowWindow(window, SW_SHOW);
    ::SetActiveWindow(window);
    ::SetForegroundWindow(window);
}

void CAboutDialog::SetTopRoundedRegion() {
    SIZE round = paintManager.GetRoundCorner();
    if (::IsIconic(hwnd) || (round.cx == 0 && round.cy == 0)) return;
    RECT r;
    ::GetClientRect(hwnd, &r);
    // Joins a square part that starts below the top with a rounded part that ends above the
    // bottom, so only the top corners come out round. At height 200 and corner 8, the square part
    // covers 8 to 200 and the rounded one 0 to 192. After SetWindowRgn the system owns the joined
    // region, so it is not deleted here.
    HRGN square = ::CreateRectRgn(r.left, r.top + round.cx, r.right, r.bottom);
    HRGN rounded = ::CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom - round.cx, round.cx,
                                        round.cy);
    ::CombineRgn(square, square, rounded, RGN_OR);
    ::DeleteObject(rounded);
    ::SetWindowRgn(hwnd, square, TRUE);
}

LRESULT CAboutDialog::OnNcHitTest(LPARAM lParam) {
    // The casts to short keep the sign: coordinates are negative on a monitor left of or above the
    // primary one.
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    ::ScreenToClient(hwnd, &pt);
    RECT c;
    ::GetClientRect(hwnd, &c);
    RECT k = paintManager.GetCaptionRect();
    // The caption's left and right are distances from the client edges, while its top and bottom
    // are y positions. HTCAPTION lets Windows drag the window from there.
    if (pt.x >= c.left + k.left && pt.x < c.right - k.right && pt.y >= k.top && pt.y < k.bottom) {
        CControlUI* control = paintManager.FindControl(pt);
        if (control && control->GetClass() != "ButtonUI") return HTCAPTION;
    }
    return HTCLIENT;
}

LRESULT CAboutDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE: {
        LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
        ::SetWindowLongW(hwnd, GWL_STYLE, (style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        ::ShowWindow(hwnd, SW_SHOWNORMAL);
        // The painter needs the window and the resource path before the builder looks for the
        // layout. A layout that fails to load leaves the window without a root control.
        paintManager.Init(hwnd);
        paintManager.AddMessageFilter(this);
        CPaintManagerUI::SetResourcePath(AppContext::GetInstance().GetClientSkinFolder() + "\\");
        CDialogBuilder builder;
        if (CControlUI* root = builder.Create("AboutDialog.xml", "", nullptr, &paintManager))
            paintManager.AttachDialog(root);
        paintManager.AddNotifier(this);
        SetIcon(133);
        ::ShowWindow(hwnd, SW_SHOW);
        ::SetForegroundWindow(hwnd);
        return 0;
    }
    case WM_SIZE:
        SetTopRoundedRegion();
        break;
    case WM_CLOSE:
        // Cleared before destruction, so a ShowAboutDialog call in between opens a new window and
        // does not revive this one. The message then goes on to the base class, bypassing the
        // painter.
        if (g_aboutDialog == this) g_aboutDialog = nullptr;
        break;
    case WM_NCCALCSIZE:
    // Answering 0 to both makes the client area fill the whole window and leaves no frame to draw.
    case WM_NCPAINT:
        return 0;
    case WM_NCHITTEST:
        return OnNcHitTest(lParam);
    case WM_NCACTIVATE:
        // Answered here so that default handling does not draw a title bar; a minimized window
        // still gets the default.
        if (!::IsIconic(hwnd)) return wParam == 0 ? 1 : 0;
        break;
    default:
        break;
    }
    LRESULT result = 0;
    if (uMsg != WM_CLOSE && paintManager.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CAboutDialog::Notify(TNotifyUI& msg) {
    if (msg.type == "click" && msg.sender && msg.sender->GetName() == "closeBtn") Close();
}

LRESULT CAboutDialog::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& handled) {
    if (uMsg != WM_KEYDOWN) return 0;
    if (wParam == VK_RETURN) {
        // A field the layout does not contain is skipped, so with neither present Enter closes the
        // window.
        for (const char* name : {"accountedit", "pwdedit"}) {
            CControlUI* edit = paintManager.FindControl(name);
            if (edit && edit->GetText().empty()) {
                paintManager.SetFocus(edit);
                handled = true;
                return 0;
            }
        }
        Close();
        handled = true;
    } else if (wParam == VK_ESCAPE) {
        Close();
        handled = true;
    }
    return 0;
}

void CAboutDialog::OnFinalMessage(HWND) {
    // The pointer may already belong to a newer window opened after WM_CLOSE, hence the
    // comparison. Unregistering must come before the delete, and nothing may touch the object
    // afterwards.
    if (g_aboutDialog == this) g_aboutDialog = nullptr;
    paintManager.RemoveMessageFilter(this);
    paintManager.RemoveNotifier(this);
    paintManager.ReapObjects(paintManager.GetRoot());
    delete this;
}
