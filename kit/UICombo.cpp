// The combo box (declared with the list, whose items it shares) and its drop-down.
#include <algorithm>

#include "kit/UIList.h"
#include "kit/UIManager.h"
#include "kit/UIRender.h"
#include "kit/UIUtil.h"

// The drop-down of a combo: a pop-up that draws the combo's items.
class CComboWnd : public CWindowWnd {
public:
    explicit CComboWnd(CComboUI* owner) : combo(owner) {}
    const char* GetWindowClassName() const override { return "ComboWnd"; }
    UINT GetClassStyle() const override { return CS_DBLCLKS | CS_DROPSHADOW; }
    // The pop-up frees itself once its window is gone, so it must be made with new, and nothing
    // may touch it after this call. Clearing dropWindow first lets a later Activate open a new
    // one.
    void OnFinalMessage(HWND) override {
        if (combo) combo->dropWindow = nullptr;
        delete this;
    }
    void Open();
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // Borrowed, not owned. The combo's destructor sets it to null, which is why the painting and
    // message code tests it before use.
    CComboUI* combo;

private:
    int ItemAt(int y) const;
    void Paint();
    // Highlighted row, -1 for none. The mouse and the arrow keys both move it, and Enter picks it.
    int hot = -1;
    // Distance in pixels, not rows, by which the list is shifted up. ItemAt and Paint must apply
    // it alike, or clicks would hit another row than the one drawn.
    int scroll = 0;
};

void CComboWnd::Open() {
    CPaintManagerUI* m = combo->GetManager();
    HWND owner = m->GetPaintWindow();
    RECT rc = combo->GetPos();
    POINT tl = {rc.left, rc.bottom};
    ::ClientToScreen(owner, &tl);
    int width = combo->dropBoxSize.cx > 0 ? combo->dropBoxSize.cx : rc.right - rc.left;
    // The 2 extra pixels are the border line above and below the rows. Ten rows of 24 give 242; a
    // dropBoxSize.cy of 150 cuts that to 150 and the rest is reached with the wheel. The height
    // never falls below one row, so an empty combo still shows a box.
    int height = combo->GetCount() * combo->itemHeight + 2;
    if (combo->dropBoxSize.cy > 0 && height > combo->dropBoxSize.cy) height = combo->dropBoxSize.cy;
    if (height < combo->itemHeight + 2) height = combo->itemHeight + 2;
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &mi);
    // Without room below, the list is placed above the combo. With the combo from 1000 to 1024, a
    // height of 102 and a work area ending at 1080, the bottom would be 1126, so the top becomes
    // 1000 - 102 = 898.
    if (tl.y + height > mi.rcWork.bottom) {
        POINT top = {rc.left, rc.top};
        ::ClientToScreen(owner, &top);
        tl.y = top.y - height;
    }
    hot = combo->GetCurSel();
    Create(owner, "", WS_POPUP, WS_EX_TOOLWINDOW, tl.x, tl.y, width, height);
    ::ShowWindow(hwnd, SW_SHOW);
    ::SetFocus(hwnd);
}

// Turns a client y into a row index, the inverse of the rectangles in Paint: take off the border
// pixel, add the scroll, divide by the row height. With 24-pixel rows, scroll 24 and y 30 this is
// 53 / 24, row 2, which Paint draws from 25 to 49. Gives -1 past the last row.
int CComboWnd::ItemAt(int y) const {
    if (!combo || combo->itemHeight <= 0) return -1;
    int i = (y - 1 + scroll) / combo->itemHeight;
    return i >= 0 && i < combo->GetCount() ? i : -1;
}

void CComboWnd::Paint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    RECT client;
    ::GetClientRect(hwnd, &client);
    // Everything is drawn into a memory bitmap and copied in one go, so a repaint does not
    // flicker. The old bitmap must be selected back before the new one is deleted, because GDI
    // does not delete a bitmap that is still selected.
    HDC mem = ::CreateCompatibleDC(dc);
    HBITMAP bmp = ::CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = ::SelectObject(mem, bmp);
    render::FillColor(mem, client, 0xFFFFFFFF);
    if (combo) {
        CPaintManagerUI* m = combo->GetManager();
        for (int i = 0; i < combo->GetCount(); ++i) {
            RECT r = {1, 1 + i * combo->itemHeight - scroll, client.right - 1,
                      1 + (i + 1) * combo->itemHeight - scroll};
            if (r.bottom < 0 || r.top > client.bottom) continue;
            CControlUI* item = combo->GetItemAt(i);
            // The highlight wins over the selection colour when one row is both.
            if (i == hot)
                render::FillColor(mem, r, combo->itemHotBkColor);
            else if (i == combo->GetCurSel())
                render::FillColor(mem, r, combo->itemSelectedBkColor);
            RECT tr = {r.left + combo->itemTextPadding.left, r.top,
                       r.right - combo->itemTextPadding.right, r.bottom};
            // A colour of 0 means "not set" and falls back to the manager's default; a disabled
            // row ignores both.
            DWORD color = combo->itemTextColor ? combo->itemTextColor : m->GetDefaultFontColor();
            if (item && !item->IsEnabled()) color = m->GetDefaultDisabledColor();
            if (item)
                render::DrawPlainText(mem, m, tr, item->GetText(), color, combo->itemFont,
                                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
    }
    render::DrawBorder(mem, client, 1, 0xFF9AA5B1, {0, 0});
    ::BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteObject(bmp);
    ::DeleteDC(mem);
    ::EndPaint(hwnd, &ps);
}

LRESULT CComboWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_PAINT:
            Paint();
            return 0;
        // Claims the background as erased, since Paint covers the whole client area; erasing first
        // would flash.
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE: {
            int i = ItemAt((short)HIWORD(lParam));
            if (i != hot) {
                hot = i;
                ::InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            int i = ItemAt((short)HIWORD(lParam));
            // WM_CLOSE is only posted, so the pop-up is not destroyed by this call and the
            // selection can follow. The combo pointer is kept in a local because SelectItem
            // notifies the window, whose code may do anything.
            CComboUI* c = combo;
            ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
            if (c && i >= 0) {
                CControlUI* item = c->GetItemAt(i);
                // Tested here because SelectItem clears the current selection when it refuses a
                // row. A click on a disabled row thus closes the list and leaves the choice as it
                // was.
                if (item && item->IsEnabled()) c->SelectItem(i, true);
            }
            return 0;
        }
        case WM_MOUSEWHEEL: {
            if (!combo) return 0;
            RECT client;
            ::GetClientRect(hwnd, &client);
            // The part of the list that does not fit. With 242 pixels of content in a client
            // height of 150 it is 92, so 24-pixel steps go 24, 48, 72 and then stop at 92.
            int maxScroll =
                std::max(0, combo->GetCount() * combo->itemHeight + 2 - (int)client.bottom);
            scroll += GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -combo->itemHeight : combo->itemHeight;
            scroll = std::max(0, std::min(scroll, maxScroll));
            ::InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
            if (wParam == VK_RETURN && combo && hot >= 0) {
                CComboUI* c = combo;
                int i = hot;
                ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
                c->SelectItem(i, true);
            }
            if ((wParam == VK_UP || wParam == VK_DOWN) && combo) {
                int n = combo->GetCount();
                hot = std::max(0, std::min(n - 1, hot + (wParam == VK_UP ? -1 : 1)));
                ::InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        // Any loss of focus dismisses the list, which is how a click elsewhere closes it.
        case WM_KILLFOCUS:
            ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
            return 0;
        default:
            return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }
}

CComboUI::CComboUI() { itemTextStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE; }

CComboUI::~CComboUI() {
    if (dropWindow) {
        // The link is cut before the window is destroyed. Otherwise OnFinalMessage and any message
        // sent during DestroyWindow would still reach a combo that is half torn down.
        dropWindow->combo = nullptr;
        HWND h = dropWindow->GetHWND();
        dropWindow = nullptr;
        if (::IsWindow(h)) ::DestroyWindow(h);
    }
}

// The combo has no text of its own: it shows that of the selected item, or an empty string when
// nothing is selected.
std::string CComboUI::GetText() const {
    CControlUI* c = GetItemAt(curSel);
    return c ? c->GetText() : std::string();
}

bool CComboUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

// Takes only controls that implement IListItemUI and returns false for others without adding them.
// The selection is an index, so it must be adjusted for the insertion, and the rows renumbered,
// because OnItemEvent selects by the item's own index.
bool CComboUI::AddAt(CControlUI* control, int index) {
    auto* item = dynamic_cast<IListItemUI*>(control);
    if (!item) return false;
    if (!CContainerUI::AddAt(control, index)) return false;
    item->SetOwner(this);
    curSel = SelectionAfterInsert(curSel, index);
    NumberRows(items, 0);
    return true;
}

bool CComboUI::Remove(CControlUI* control) {
    int i = GetItemIndex(control);
    return i >= 0 && CComboUI::RemoveAt(i);
}

bool CComboUI::RemoveAt(int index) {
    // A bad index must be turned away before curSel is adjusted, or a failed call would move the
    // selection.
    if (!GetItemAt(index)) return false;
    curSel = SelectionAfterRemove(curSel, index);
    if (!CContainerUI::RemoveAt(index)) return false;
    NumberRows(items, 0);
    Invalidate();
    return true;
}

void CComboUI::RemoveAll() {
    curSel = -1;
    // The close is only posted, so the pop-up may still paint after the items are gone. That works
    // because it reads the item count anew each time instead of keeping a copy.
    CloseDropDown();
    CContainerUI::RemoveAll();
    Invalidate();
}

// Selects a row and sends "itemselect" with the new index as wParam and the old one as lParam.
// Choosing the current row again returns true without a notification. An index without an item, or
// a disabled row, leaves nothing selected, returns false and sends nothing.
bool CComboUI::SelectItem(int index, bool takeFocus) {
    if (index == curSel) return true;
    int old = curSel;
    if (auto* item = dynamic_cast<IListItemUI*>(GetItemAt(curSel))) item->Select(false);
    curSel = -1;
    CControlUI* c = GetItemAt(index);
    auto* item = dynamic_cast<IListItemUI*>(c);
    if (!c || !item || !c->IsEnabled()) {
        Invalidate();
        return false;
    }
    curSel = index;
    item->Select(true);
    Invalidate();
    if (takeFocus) SetFocus();
    // Sent last, when curSel and the items already agree, so the handler sees the finished state.
    if (manager) manager->SendNotify(this, "itemselect", (WPARAM)curSel, (LPARAM)old);
    return true;
}

void CComboUI::OnItemEvent(IListItemUI* item, TEventUI& event) {
    if (event.type == UIEVENT_BUTTONDOWN) SelectItem(item->GetIndex(), false);
}

// Opens the drop-down, at most one at a time: a second call while it is open just returns true.
// The paint window is required because Open uses it as owner and to work out the screen position.
// "dropdown" is sent after Open has sized the list from the items present.
bool CComboUI::Activate() {
    if (!CControlUI::Activate() || !manager || !manager->GetPaintWindow()) return false;
    if (dropWindow) return true;
    dropWindow = new CComboWnd(this);
    dropWindow->Open();
    if (manager) manager->SendNotify(this, "dropdown");
    return true;
}

void CComboUI::CloseDropDown() {
    if (dropWindow && ::IsWindow(dropWindow->GetHWND()))
        ::PostMessageW(dropWindow->GetHWND(), WM_CLOSE, 0, 0);
}

// Skips the container's layout on purpose of this design: the rows are drawn by the pop-up and
// have no place inside the combo.
void CComboUI::SetPos(const RECT& rc) { CControlUI::SetPos(rc); }

void CComboUI::DoInit() {
    // The combo's own "selectedid" goes before the items' flags; without it the first flagged item
    // wins. An index past the end selects nothing.
    int sel = initialSel;
    for (int i = 0; i < GetCount() && sel < 0; ++i)
        if (auto* e = dynamic_cast<CListLabelElementUI*>(items[i]))
            if (e->IsInitiallySelected()) sel = i;
    // The layout's choice is made without a notification: no window code runs yet.
    if (sel >= 0 && sel < GetCount()) {
        curSel = sel;
        if (auto* item = dynamic_cast<IListItemUI*>(items[sel])) item->Select(true);
    }
}

UINT CComboUI::GetState() const {
    return CControlUI::GetState() | (buttonState & (UISTATE_HOT | UISTATE_PUSHED));
}

void CComboUI::DoEvent(TEventUI& event) {
    switch (event.type) {
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled()) {
                buttonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
                Invalidate();
            }
            return;
        case UIEVENT_BUTTONUP:
            // Opens only if the press began on this combo and the release is still inside it. The
            // state bits are cleared before Activate, which runs window code through its
            // notification.
            if (buttonState & UISTATE_CAPTURED) {
                buttonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
                Invalidate();
                if (::PtInRect(&rcItem, event.mouse)) Activate();
            }
            return;
        case UIEVENT_MOUSEENTER:
            buttonState |= UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            buttonState &= ~UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_SCROLLWHEEL:
            // While the list is open the wheel leaves the selection alone. Wheel up moves to the
            // previous row, and the ends do not wrap.
            if (IsEnabled() && !dropWindow) {
                int next = curSel + (event.wParam == SB_LINEUP ? -1 : 1);
                if (next >= 0 && next < GetCount()) SelectItem(next);
            }
            return;
        case UIEVENT_KEYDOWN:
            if (event.wParam == VK_UP && curSel > 0) {
                SelectItem(curSel - 1);
                return;
            }
            if (event.wParam == VK_DOWN && curSel + 1 < GetCount()) {
                SelectItem(curSel + 1);
                return;
            }
            if (event.wParam == VK_F4 || event.wParam == VK_SPACE) {
                Activate();
                return;
            }
            break;
        default:
            break;
    }
    CControlUI::DoEvent(event);
}

void CComboUI::SetAttribute(const std::string& n, const std::string& v) {
    // Names that SetItemAttribute accepts end here; the rest are tried on the combo and then on
    // the container. A size, rectangle or colour that does not parse keeps the old value.
    if (SetItemAttribute(n, v)) return;
    SIZE sz;
    RECT rc;
    DWORD c;
    if (n == "dropboxsize") {
        if (kit::ParseSize(v, sz)) dropBoxSize = sz;
    } else if (n == "selectedid")
        initialSel = kit::ParseInt(v, -1);
    else if (n == "normalimage")
        normalImage = v;
    else if (n == "hotimage")
        hotImage = v;
    else if (n == "pushedimage")
        pushedImage = v;
    else if (n == "disabledimage")
        disabledImage = v;
    else if (n == "textpadding") {
        if (kit::ParseRect(v, rc)) rcTextPadding = rc;
    } else if (n == "textcolor") {
        if (kit::ParseColor(v, c)) textColor = c;
    } else if (n == "font")
        font = kit::ParseInt(v, -1);
    else
        CContainerUI::SetAttribute(n, v);
}

// Bypasses the container's search, so the mouse always finds the combo itself and never one of its
// items.
CControlUI* CComboUI::FindControlAt(POINT pt, bool mouseOnly) {
    return CControlUI::FindControlAt(pt, mouseOnly);
}

void CComboUI::DoPaint(HDC hdc, const RECT& paint) {
    RECT tmp;
    if (!::IntersectRect(&tmp, &paint, &rcItem)) return;
    PaintBkColor(hdc);
    PaintBkImage(hdc);
    // A state whose image is empty falls through to the next test and in the end to normalImage.
    // If that is empty too, or drawing fails, the plain box with the arrow is drawn instead.
    const std::string* image = &normalImage;
    if (!IsEnabled() && !disabledImage.empty())
        image = &disabledImage;
    else if ((buttonState & UISTATE_PUSHED) && !pushedImage.empty())
        image = &pushedImage;
    else if ((buttonState & UISTATE_HOT) && !hotImage.empty())
        image = &hotImage;
    bool drawnImage = !image->empty() && DrawImage(hdc, *image);
    if (!drawnImage) {
        if (!bkColor) render::FillColor(hdc, rcItem, 0xFFFFFFFF);
        render::DrawBorder(hdc, rcItem, 1, (buttonState & UISTATE_HOT) ? 0xFF4A90E2 : 0xFFB8C2CC,
                           {0, 0});
        // The arrow of the drop-down.
        int cx = rcItem.right - 10, cy = (rcItem.top + rcItem.bottom) / 2;
        // Four one-pixel lines, each 2 pixels narrower than the one above: 8, 6, 4 and 2 wide,
        // forming a triangle that points down.
        for (int i = 0; i < 4; ++i) {
            RECT line = {cx - 4 + i, cy - 2 + i, cx + 4 - i, cy - 1 + i};
            render::FillColor(hdc, line, IsEnabled() ? 0xFF55606B : 0xFFB0B0B0);
        }
    }
    RECT tr = {rcItem.left + rcTextPadding.left, rcItem.top + rcTextPadding.top,
               rcItem.right - rcTextPadding.right, rcItem.bottom - rcTextPadding.bottom};
    DWORD color =
        !IsEnabled()
            ? (manager ? manager->GetDefaultDisabledColor() : 0xFFA0A0A0)
            : (textColor ? textColor : (manager ? manager->GetDefaultFontColor() : 0xFF000000));
    render::DrawPlainText(hdc, manager, tr, GetText(), color, font,
                          DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    PaintBorder(hdc);
}
