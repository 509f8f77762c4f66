/*
 * Gives every drawn control its shared behaviour: geometry, state, event dispatch, layout
 * attributes and painting. Most setters store a value, then ask the manager for a repaint or a new
 * layout pass; without a manager these requests do nothing, so a control can be configured before
 * SetManager attaches it. Events enter through Event, pass the registered handlers, then reach
 * DoEvent, which hands unused ones up the parent chain. Layout text arrives through
 * ApplyAttributeList and SetAttribute, which mostly go through the same setters and so keep their
 * checks.
 */
#include "kit/UIControl.h"

#include "kit/UIManager.h"
#include "kit/UIRender.h"
#include "kit/UIUtil.h"

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
    // A control that was never attached has no manager to tell.
    if (manager) manager->ReapObjects(this);
}

void CControlUI::SetManager(CPaintManagerUI* m, CControlUI* parentControl, bool init) {
    manager = m;
    parent = parentControl;
    // With init false the control is attached but Init waits for a later call with init true.
    // Joining another manager later does not run it again.
    if (init && manager && !initialised) Init();
}

void CControlUI::Init() {
    // Set before DoInit, so a SetManager call that reaches this control from inside the hook
    // cannot start Init a second time.
    initialised = true;
    DoInit();
}

void CControlUI::SetText(const std::string& value) {
    if (text == value) return;
    text = value;
    Invalidate();
}

void CControlUI::SetBkColor(DWORD color) {
    bkColor = color;
    Invalidate();
}

void CControlUI::SetBorderColor(DWORD color) {
    borderColor = color;
    Invalidate();
}

void CControlUI::SetBorderSize(int size) {
    borderSize = size;
    Invalidate();
}

void CControlUI::SetBorderRound(SIZE round) {
    borderRound = round;
    Invalidate();
}

void CControlUI::SetBkImage(const std::string& image) {
    if (bkImage == image) return;
    bkImage = image;
    Invalidate();
}

void CControlUI::SetPos(const RECT& rc) {
    RECT r = rc;
    // An inverted rectangle collapses onto its left or top edge: left 50 and right 30 give right
    // 50, width 0. Width and height therefore never come out negative.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    // Invalidate uses rcItem as it stands, so the first call marks the old place and the second
    // the new one. Without the first, a moved control would leave its old image behind.
    Invalidate();
    rcItem = r;
    Invalidate();
}

void CControlUI::SetPadding(const RECT& rc) {
    // Unchanged values change nothing: a row dressed again must not lay the
    // whole window out again.
    if (::EqualRect(&rcPadding, &rc)) return;
    rcPadding = rc;
    NeedParentUpdate();
}

void CControlUI::SetFixedWidth(int cx) {
    // A negative width is ignored, and an unchanged one does not cost a layout pass.
    if (cx < 0 || cx == cxyFixed.cx) return;
    cxyFixed.cx = cx;
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
    if (cy < 0) return;
    cxyFixed.cy = cy;
    NeedParentUpdate();
}

void CControlUI::SetMinWidth(int cx) {
    if (cx < 0) return;
    cxyMin.cx = cx;
    NeedParentUpdate();
}

void CControlUI::SetMaxWidth(int cx) {
    if (cx < 0) return;
    cxyMax.cx = cx;
    NeedParentUpdate();
}

void CControlUI::SetMinHeight(int cy) {
    if (cy < 0) return;
    cxyMin.cy = cy;
    NeedParentUpdate();
}

void CControlUI::SetMaxHeight(int cy) {
    if (cy < 0) return;
    cxyMax.cy = cy;
    NeedParentUpdate();
}

void CControlUI::SetFloat(bool value) {
    isFloat = value;
    NeedParentUpdate();
}

void CControlUI::SetFloatPos(const RECT& rc) {
    floatPos = rc;
    NeedParentUpdate();
}

SIZE CControlUI::EstimateSize(SIZE) { return cxyFixed; }

bool CControlUI::IsVisible() const {
    // The flags are read on each call, not cached: hiding a parent hides its children without
    // touching their own flags, so they come back as they were.
    for (const CControlUI* c = this; c; c = c->parent)
        if (!c->visible) return false;
    return true;
}

void CControlUI::SetVisible(bool value) {
    if (visible == value) return;
    bool wasFocused = focused;
    visible = value;
    // A control must not keep the focus once hidden. The visible flag is already false here, so
    // code run by the focus change sees the control as hidden.
    if (!value && wasFocused && manager) manager->SetFocus(nullptr);
    NeedParentUpdate();
    Invalidate();
}

bool CControlUI::IsEnabled() const {
    for (const CControlUI* c = this; c; c = c->parent)
        if (!c->enabled) return false;
    return true;
}

void CControlUI::SetEnabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    Invalidate();
}

void CControlUI::SetFocus() {
    if (manager) manager->SetFocus(this);
}

UINT CControlUI::GetState() const {
    UINT s = 0;
    if (focused) s |= UISTATE_FOCUSED;
    // Focus is the control's own flag, but disabling is inherited: a focused control under a
    // disabled parent reports 0x01 | 0x04 = 0x05.
    if (!IsEnabled()) s |= UISTATE_DISABLED;
    return s;
}

// The base only answers whether the control may act; it performs no action itself.
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

void CControlUI::AddEventHandler(std::function<bool(TEventUI&)> handler) {
    // A null key marks a handler without a key. The keyed overload never matches null, so each
    // call here adds one more entry.
    eventHandlers.emplace_back(nullptr, std::move(handler));
}

void CControlUI::AddEventHandler(const void* key, std::function<bool(TEventUI&)> handler) {
    for (auto& h : eventHandlers)
        if (key && h.first == key) {
            // Replacing in place keeps the handler's position in the calling order.
            h.second = std::move(handler);
            return;
        }
    eventHandlers.emplace_back(key, std::move(handler));
}

void CControlUI::RemoveEventHandler(const void* key) {
    for (auto it = eventHandlers.begin(); it != eventHandlers.end(); ++it)
        if (it->first == key) {
            // Erasing invalidates the iterator, so the loop has to end here. One match is enough,
            // since adding keeps each non-null key unique.
            eventHandlers.erase(it);
            return;
        }
}

void CControlUI::Event(TEventUI& event) {
    // Copy: a handler may change the handlers.
    auto handlers = eventHandlers;
    // Changes made by a handler count from the next event on: one removed meanwhile still runs
    // this time. Returning false skips the later handlers and DoEvent, so a handler that destroys
    // the control must return false.
    for (auto& h : handlers)
        if (!h.second(event)) return;
    DoEvent(event);
}

// A case that returns has used up the event; one that breaks passes it to the parent. The climb
// calls the parent's DoEvent, not Event, so handlers registered on the parent do not see it.
void CControlUI::DoEvent(TEventUI& event) {
    switch (event.type) {
        case UIEVENT_TIMER:
            if (manager) manager->SendNotify(this, "timer", event.wParam, event.lParam);
            return;
        case UIEVENT_SETFOCUS:
            focused = true;
            Invalidate();
            return;
        case UIEVENT_KILLFOCUS:
            focused = false;
            Invalidate();
            return;
        case UIEVENT_CONTEXTMENU:
            // Without its own menu flag the control lets the click climb, so the nearest ancestor
            // that reaches this code with the flag set sends "menu" in its own name.
            if (manager && IsContextMenuUsed()) {
                manager->SendNotify(this, "menu", event.wParam, event.lParam);
                return;
            }
            break;
        case UIEVENT_SETCURSOR:
            ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
            return;
        default:
            break;
    }
    // What the control does not use goes to its parent (a row takes the
    // clicks on its labels, a list the wheel).
    if (parent) parent->DoEvent(event);
}

// Unknown names are ignored, and a rectangle, size or colour that does not parse leaves the old
// value in place.
void CControlUI::SetAttribute(const std::string& n, const std::string& v) {
    RECT rc;
    SIZE sz;
    DWORD color;
    if (n == "name") {
        name = v;
    } else if (n == "text") {
        SetText(v);
    } else if (n == "tooltip") {
        toolTip = v;
    } else if (n == "userdata") {
        userData = v;
    } else if (n == "pos") {
        if (kit::ParseRect(v, rc)) {
            // One rectangle gives both place and size: left 10, top 20, right 110, bottom 50 makes
            // a fixed size of 100 by 30. Negative sizes become 0, because the setters would ignore
            // them and keep the previous size. The control leaves the flow only if "float" is set
            // too.
            floatPos = rc;
            SetFixedWidth(rc.right - rc.left > 0 ? rc.right - rc.left : 0);
            SetFixedHeight(rc.bottom - rc.top > 0 ? rc.bottom - rc.top : 0);
        }
    } else if (n == "float") {
        SetFloat(kit::ParseBool(v));
    } else if (n == "padding") {
        if (kit::ParseRect(v, rc)) SetPadding(rc);
    } else if (n == "width") {
        SetFixedWidth(kit::ParseInt(v));
    } else if (n == "height") {
        SetFixedHeight(kit::ParseInt(v));
    } else if (n == "minwidth") {
        SetMinWidth(kit::ParseInt(v));
    } else if (n == "maxwidth") {
        SetMaxWidth(kit::ParseInt(v));
    } else if (n == "minheight") {
        SetMinHeight(kit::ParseInt(v));
    } else if (n == "maxheight") {
        SetMaxHeight(kit::ParseInt(v));
    } else if (n == "bkcolor") {
        if (kit::ParseColor(v, color)) SetBkColor(color);
    } else if (n == "bordercolor") {
        if (kit::ParseColor(v, color)) SetBorderColor(color);
    } else if (n == "bordersize") {
        SetBorderSize(kit::ParseInt(v));
    } else if (n == "borderround") {
        if (kit::ParseSize(v, sz)) SetBorderRound(sz);
    } else if (n == "bkimage") {
        SetBkImage(v);
    } else if (n == "visible") {
        SetVisible(kit::ParseBool(v));
    } else if (n == "enabled") {
        SetEnabled(kit::ParseBool(v));
    } else if (n == "mouse") {
        SetMouseEnabled(kit::ParseBool(v));
    } else if (n == "keyboard") {
        keyboardEnabled = kit::ParseBool(v);
    } else if (n == "shortcut") {
        // Only the first byte counts; an empty value clears the shortcut.
        shortcut = v.empty() ? 0 : v[0];
    } else if (n == "menu") {
        contextMenu = kit::ParseBool(v);
    }
}

// Reads pairs from left to right and stops at the first malformed one; pairs before it stay
// applied. For width="80" the sign is at 5, the quotes at 6 and 9, so the value is the two
// characters from 7 and reading goes on at 10.
void CControlUI::ApplyAttributeList(const std::string& list) {
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() &&
               (list[i] == ' ' || list[i] == '\t' || list[i] == '\n' || list[i] == '\r'))
            ++i;
        size_t eq = list.find('=', i);
        if (eq == std::string::npos) break;
        std::string key = list.substr(i, eq - i);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        size_t q = eq + 1;
        while (q < list.size() && list[q] == ' ') ++q;
        if (q >= list.size() || (list[q] != '"' && list[q] != '\'')) break;
        char quote = list[q];
        // The closing quote must be of the kind that opened the value, so the other kind may
        // appear inside it. There is no escape for the same kind.
        size_t close = list.find(quote, q + 1);
        if (close == std::string::npos) break;
        SetAttribute(key, list.substr(q + 1, close - q - 1));
        i = close + 1;
    }
}

CControlUI* CControlUI::FindControlAt(POINT pt, bool mouseOnly) {
    if (!visible) return nullptr;
    if (mouseOnly && !mouseEnabled) return nullptr;
    // PtInRect leaves out the right and bottom edges, so two controls that share an edge never
    // both claim the same point.
    return ::PtInRect(&rcItem, pt) ? this : nullptr;
}

CControlUI* CControlUI::FindByName(const std::string& controlName) {
    return name == controlName ? this : nullptr;
}

void CControlUI::Invalidate() {
    if (manager && IsVisible()) manager->Invalidate(rcItem);
}

void CControlUI::NeedUpdate() {
    if (manager) manager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
    // The request goes to the manager, exactly as in NeedUpdate; the parent itself is not called.
    if (manager) manager->NeedUpdate();
}

void CControlUI::DoPaint(HDC hdc, const RECT& paint) {
    RECT tmp;
    // An empty rectangle intersects nothing, so a control of zero width or height paints nothing.
    if (!::IntersectRect(&tmp, &paint, &rcItem)) return;
    // Later steps draw over earlier ones: the background lies under everything, and the border
    // comes last so that images and text cannot cover it.
    PaintBkColor(hdc);
    PaintBkImage(hdc);
    PaintStatusImage(hdc);
    PaintText(hdc);
    PaintBorder(hdc);
}

void CControlUI::PaintBkColor(HDC hdc) {
    if (bkColor) render::FillColor(hdc, rcItem, bkColor);
}

void CControlUI::PaintBkImage(HDC hdc) {
    if (!bkImage.empty()) DrawImage(hdc, bkImage);
}

void CControlUI::PaintBorder(HDC hdc) {
    if (borderSize > 0 && borderColor)
        render::DrawBorder(hdc, rcItem, borderSize, borderColor, borderRound);
}

bool CControlUI::DrawImage(HDC hdc, const std::string& image, const RECT* rc) {
    return render::DrawImage(hdc, rc ? *rc : rcItem, image);
}
