/*
 * Keeps a column of selectable rows under an optional header, with one current row that survives
 * insertions, removals and moves. Rows pass presses to their owner through DoItemEvent; the list
 * answers in OnItemEvent, where it selects the row and sends the notifications. Look that a row
 * does not set itself is read from the owner at paint time. Inserting, removing and moving rows
 * also correct curSel and the stored indexes, since a press selects by the row's stored index. The
 * header is owned apart from the rows, so layout, painting, hit tests and name lookup each deal
 * with it separately.
 */
#include "kit/UIList.h"

#include <algorithm>

#include "kit/UIManager.h"
#include "kit/UIRender.h"
#include "kit/UIUtil.h"

// The result tells whether the name is known, not whether the value was usable: a colour or
// rectangle that does not parse keeps the old look and still gives true.
bool IListOwnerUI::SetItemAttribute(const std::string& n, const std::string& v) {
    DWORD c;
    RECT rc;
    if (n == "itemtextcolor") {
        if (kit::ParseColor(v, c)) itemTextColor = c;
    } else if (n == "itemhotbkcolor") {
        if (kit::ParseColor(v, c)) itemHotBkColor = c;
    } else if (n == "itemselectedbkcolor") {
        if (kit::ParseColor(v, c)) itemSelectedBkColor = c;
    } else if (n == "itemselectedtextcolor") {
        if (kit::ParseColor(v, c)) itemSelectedTextColor = c;
    } else if (n == "itemfont")
        itemFont = kit::ParseInt(v, -1);
    else if (n == "itemheight")
        itemHeight = kit::ParseInt(v, 24);
    else if (n == "itemshowhtml")
        itemShowHtml = kit::ParseBool(v);
    else if (n == "itemtextpadding") {
        if (kit::ParseRect(v, rc)) itemTextPadding = rc;
    } else if (n == "itemalign") {
        // Only the horizontal bits are replaced, so vertical centring and single line survive.
        // DT_LEFT is 0, so any word other than center or right ends up left aligned.
        UINT s = itemTextStyle & ~(DT_LEFT | DT_CENTER | DT_RIGHT);
        if (v == "center")
            s |= DT_CENTER;
        else if (v == "right")
            s |= DT_RIGHT;
        itemTextStyle = s;
    } else
        return false;
    return true;
}

// With row 5 selected, removing row 2 gives 4, removing row 7 leaves 5, and removing row 5 gives
// -1. A selection of -1 stays -1.
int IListOwnerUI::SelectionAfterRemove(int sel, int index) {
    if (index == sel) return -1;
    return index < sel ? sel - 1 : sel;
}

// Rows before `from` have not moved and are skipped. A control that is no list item gets no number
// but still takes up a place.
void IListOwnerUI::NumberRows(const std::vector<CControlUI*>& rows, int from) {
    for (int i = std::max(0, from); i < (int)rows.size(); ++i)
        if (auto* item = dynamic_cast<IListItemUI*>(rows[i])) item->SetIndex(i);
}

namespace {
// Selected wins over hot, and hot over the row's own colour. Zero means unset and falls through: a
// selected, hovered row with no selected colour gets the hot one.
DWORD ItemBkColor(const IListOwnerUI* owner, bool selected, bool hot, DWORD own) {
    if (owner) {
        if (selected && owner->itemSelectedBkColor) return owner->itemSelectedBkColor;
        if (hot && owner->itemHotBkColor) return owner->itemHotBkColor;
    }
    return own;
}
}  // namespace

// ---- rows ----

template <class Base>
bool CListElementUI<Base>::Select(bool value) {
    // Repaints only on a real change. This version never refuses, though SelectItem in the list
    // still allows for a row that does.
    if (selected != value) {
        selected = value;
        this->Invalidate();
    }
    return true;
}

template <class Base>
UINT CListElementUI<Base>::GetState() const {
    return Base::GetState() | (selected ? UISTATE_SELECTED : 0) | (hot ? UISTATE_HOT : 0);
}

template <class Base>
SIZE CListElementUI<Base>::EstimateSize(SIZE) {
    SIZE s = this->cxyFixed;
    if (s.cy == 0) s.cy = owner ? owner->itemHeight : 24;
    return s;
}

template <class Base>
void CListElementUI<Base>::PaintBkColor(HDC hdc) {
    DWORD c = ItemBkColor(owner, selected, hot && this->IsEnabled(), this->bkColor);
    if (c) render::FillColor(hdc, this->rcItem, c);
}

template <class Base>
bool CListElementUI<Base>::DoItemEvent(TEventUI& event) {
    // Presses count as handled even when the row is disabled or has no owner, so the base class
    // does not act on them.
    switch (event.type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
        case UIEVENT_BUTTONUP:
            // The owner's handlers may remove this row: nothing of it is touched after.
            if (owner && this->IsEnabled()) owner->OnItemEvent(this, event);
            return true;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            hot = event.type == UIEVENT_MOUSEENTER;
            this->Invalidate();
            return true;
        default:
            return false;
    }
}

template class CListElementUI<CLabelUI>;
template class CListElementUI<CVerticalLayoutUI>;

void CListLabelElementUI::DoEvent(TEventUI& event) {
    if (!DoItemEvent(event)) CLabelUI::DoEvent(event);
}

void CListLabelElementUI::SetAttribute(const std::string& n, const std::string& v) {
    // Only recorded here; neither the row's selected flag nor the owner's curSel changes.
    if (n == "selected")
        initiallySelected = kit::ParseBool(v);
    else
        CLabelUI::SetAttribute(n, v);
}

void CListLabelElementUI::PaintText(HDC hdc) {
    if (text.empty()) return;
    DWORD color = textColor;
    int f = font;
    UINT style = textStyle;
    RECT pad = rcTextPadding;
    bool html = showHtml;
    if (owner) {
        // A row's own nonzero colour beats both owner colours, even while it is selected.
        if (!color)
            color = selected && owner->itemSelectedTextColor ? owner->itemSelectedTextColor
                                                             : owner->itemTextColor;
        if (f < 0) f = owner->itemFont;
        if (pad.left == 0 && pad.right == 0 && pad.top == 0 && pad.bottom == 0)
            pad = owner->itemTextPadding;
        // Alignment is the owner's alone; the row's own textStyle counts only without an owner.
        style = owner->itemTextStyle;
        html = html || owner->itemShowHtml;
    }
    if (!IsEnabled()) color = manager ? manager->GetDefaultDisabledColor() : 0xFFA0A0A0;
    if (!color) color = manager ? manager->GetDefaultFontColor() : 0xFF000000;
    RECT rc = {rcItem.left + pad.left, rcItem.top + pad.top, rcItem.right - pad.right,
               rcItem.bottom - pad.bottom};
    if (html)
        render::DrawMarkupText(hdc, manager, rc, text, color, f, style);
    else
        render::DrawPlainText(hdc, manager, rc, text, color, f, style | DT_END_ELLIPSIS);
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
    if (DoItemEvent(event)) return;
    // Wheel and keys go to the list, so that scrolling and arrow selection work while a container
    // row has the mouse or focus. The cast crosses from the owner interface to the control behind
    // it.
    if (event.type == UIEVENT_SCROLLWHEEL || event.type == UIEVENT_KEYDOWN) {
        if (auto* list = dynamic_cast<CControlUI*>(owner)) {
            list->DoEvent(event);
            return;
        }
    }
    CVerticalLayoutUI::DoEvent(event);
}

// ---- header ----

CListHeaderItemUI::CListHeaderItemUI() { textStyle = DT_CENTER | DT_VCENTER | DT_SINGLELINE; }

SIZE CListHeaderUI::EstimateSize(SIZE) {
    SIZE s = cxyFixed;
    if (s.cy == 0) s.cy = 24;
    return s;
}

// ---- list ----

CListUI::CListUI() { EnableScrollBar(true); }

CListUI::~CListUI() { delete header; }

bool CListUI::Add(CControlUI* control) {
    // A header replaces the one before it and never becomes a row. Without a manager it still
    // learns its parent; SetManager passes the manager on later.
    if (auto* h = dynamic_cast<CListHeaderUI*>(control)) {
        delete header;
        header = h;
        if (manager)
            manager->InitControls(header, this);
        else
            header->SetManager(nullptr, this, false);
        NeedUpdate();
        return true;
    }
    return AddAt(control, GetCount());
}

bool CListUI::AddAt(CControlUI* control, int index) {
    if (!control || dynamic_cast<CListHeaderUI*>(control)) return false;
    if (!CVerticalLayoutUI::AddAt(control, index)) return false;
    if (auto* item = dynamic_cast<IListItemUI*>(control)) item->SetOwner(this);
    curSel = SelectionAfterInsert(curSel, index);
    NumberRows(items, index);
    return true;
}

bool CListUI::Remove(CControlUI* control) {
    int i = GetItemIndex(control);
    return i >= 0 && CListUI::RemoveAt(i);
}

bool CListUI::RemoveAt(int index) {
    if (!GetItemAt(index)) return false;
    curSel = SelectionAfterRemove(curSel, index);
    if (!CVerticalLayoutUI::RemoveAt(index)) return false;
    NumberRows(items, index);
    return true;
}

void CListUI::RemoveAll() {
    curSel = -1;
    CVerticalLayoutUI::RemoveAll();
}

bool CListUI::SetItemIndex(CControlUI* control, int newIndex) {
    // The selected row is remembered by pointer because a move can shift it either way; its new
    // place is looked up afterwards.
    CControlUI* selectedControl = GetItemAt(curSel);
    if (!CVerticalLayoutUI::SetItemIndex(control, newIndex)) return false;
    curSel = selectedControl ? GetItemIndex(selectedControl) : -1;
    NumberRows(items, 0);
    return true;
}

bool CListUI::SelectItem(int index, bool takeFocus) {
    if (index == curSel) return true;
    int old = curSel;
    // The old row is deselected before the new one is checked, so a missing, hidden or disabled
    // target leaves nothing selected and sends no notification.
    if (auto* item = dynamic_cast<IListItemUI*>(GetItemAt(curSel))) item->Select(false);
    curSel = -1;
    CControlUI* c = GetItemAt(index);
    auto* item = dynamic_cast<IListItemUI*>(c);
    if (!c || !item || !c->IsOwnVisible() || !c->IsEnabled()) return false;
    curSel = index;
    if (!item->Select(true)) {
        curSel = -1;
        return false;
    }
    EnsureVisible(index);
    if (takeFocus) c->SetFocus();
    // Sent last, when curSel and the row agree, because handlers may change the rows. lParam
    // carries the former index, -1 for none.
    if (manager) manager->SendNotify(this, "itemselect", (WPARAM)curSel, (LPARAM)old);
    return true;
}

void CListUI::OnItemEvent(IListItemUI* item, TEventUI& event) {
    auto* c = dynamic_cast<CControlUI*>(item);
    if (!c || !manager) return;
    CPaintManagerUI* m = manager;
    switch (event.type) {
        case UIEVENT_BUTTONDOWN:
            SelectItem(item->GetIndex(), true);
            // The selection handler may have changed the rows.
            if (GetItemIndex(c) >= 0) m->SendNotify(c, "itemclick");
            return;
        case UIEVENT_DBLCLICK:
            m->SendNotify(c, "itemactivate");
            return;
        default:
            return;
    }
}

void CListUI::EnsureVisible(int index) {
    CControlUI* c = GetItemAt(index);
    if (!c || !verticalScrollBar) return;
    if (manager && manager->IsUpdateNeeded()) return;  // positions are not known yet
    // The header's height is taken off the visible area. If that area spans 100 to 300 and the row
    // 290 to 314, the scroll position grows by 14.
    RECT content = ContentRect(rcItem);
    if (header && header->IsOwnVisible()) content.top += header->GetHeight();
    RECT r = c->GetPos();
    SIZE s = GetScrollPos();
    if (r.top < content.top)
        s.cy -= content.top - r.top;
    else if (r.bottom > content.bottom)
        s.cy += r.bottom - content.bottom;
    else
        return;
    SetScrollPos(s);
}

void CListUI::SetManager(CPaintManagerUI* m, CControlUI* parentControl, bool init) {
    if (header) header->SetManager(m, this, init);
    CVerticalLayoutUI::SetManager(m, parentControl, init);
}

void CListUI::SetPos(const RECT& rc) {
    int h = 0;
    if (header && header->IsOwnVisible()) {
        SIZE sz = header->EstimateSize({rc.right - rc.left, rc.bottom - rc.top});
        h = sz.cy;
        header->SetPos({rc.left + rcInset.left, rc.top + rcInset.top, rc.right - rcInset.right,
                        rc.top + rcInset.top + h});
    }
    // The top inset is widened only for the base layout: with inset 2 and a header of 24 the rows
    // start at 26. It must be restored, or each layout would push them further down.
    rcInset.top += h;
    CVerticalLayoutUI::SetPos(rc);
    rcInset.top -= h;
}

void CListUI::DoEvent(TEventUI& event) {
    if (event.type == UIEVENT_KEYDOWN) {
        if (event.wParam == VK_UP && curSel > 0) {
            SelectItem(curSel - 1, true);
            return;
        }
        // With nothing selected curSel + 1 is 0, so Down picks the first row. At either end the
        // key goes on to the base class.
        if (event.wParam == VK_DOWN && curSel + 1 < GetCount()) {
            SelectItem(curSel + 1, true);
            return;
        }
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetAttribute(const std::string& n, const std::string& v) {
    if (SetItemAttribute(n, v)) {
        Invalidate();
        return;
    }
    if (n == "header") {
        if (header) header->SetVisible(v != "hidden" && v != "false");
    } else {
        CVerticalLayoutUI::SetAttribute(n, v);
    }
}

CControlUI* CListUI::FindControlAt(POINT pt, bool mouseOnly) {
    if (!visible || !::PtInRect(&rcItem, pt)) return nullptr;
    // The header is asked first, since scrolled rows may lie beneath it; for the same reason
    // DoPaint draws it last.
    if (header && header->IsOwnVisible())
        if (CControlUI* c = header->FindControlAt(pt, mouseOnly)) return c;
    return CVerticalLayoutUI::FindControlAt(pt, mouseOnly);
}

CControlUI* CListUI::FindByName(const std::string& controlName) {
    if (CControlUI* c = CVerticalLayoutUI::FindByName(controlName)) return c;
    return header ? header->FindByName(controlName) : nullptr;
}

void CListUI::DoPaint(HDC hdc, const RECT& paint) {
    CVerticalLayoutUI::DoPaint(hdc, paint);
    if (header && header->IsOwnVisible()) header->DoPaint(hdc, paint);
}
