/*
 * Implements the container controls: child ownership, scroll bars, hit testing, painting and the
 * layouts that place children. A layout pass enters through SetPos, takes the area left by insets
 * and visible bars from ContentRect, and sets each visible child's rectangle; the vertical and
 * horizontal layouts share FlowLayout, which also works out how long the content is and passes
 * that to ProcessScrollBars. The scroll position lives in the bars, not in the container, so
 * scrolling means changing a bar and running SetPos again on the same rectangle. Bars in turn
 * report drags and wheel turns to their owner, which moves the children. The tab layout adds a
 * selected index that has to follow insertions and removals.
 */
#include "kit/UIContainer.h"

#include <algorithm>

#include "kit/UIManager.h"
#include "kit/UIRender.h"
#include "kit/UIUtil.h"

namespace {
const int kScrollBarWidth = 8;
const int kWheelStep = 30;

// When the limits contradict each other the lower one wins: Clamp(5, 10, 3) gives 10.
int Clamp(int v, int lo, int hi) {
    if (hi < lo) hi = lo;
    return v < lo ? lo : (v > hi ? hi : v);
}

// Swaps x and y when `turn` is set: the arithmetic along an axis is written
// once, for y, and runs for x on turned rectangles and sizes.
RECT Turned(const RECT& r, bool turn) { return turn ? RECT{r.top, r.left, r.bottom, r.right} : r; }
// Turning twice gives the original back, so the same call converts into flow coordinates and out
// of them again.
SIZE Turned(SIZE s, bool turn) { return turn ? SIZE{s.cy, s.cx} : s; }

// A child's limits along the axis (y unless turned) and across it.
struct Limits {
    int minAlong, maxAlong, minAcross, maxAcross;
};
// The order of the four values has to match the fields of Limits, because they are filled by
// position.
Limits LimitsOf(const CControlUI* c, bool turn) {
    if (turn) return {c->GetMinWidth(), c->GetMaxWidth(), c->GetMinHeight(), c->GetMaxHeight()};
    return {c->GetMinHeight(), c->GetMaxHeight(), c->GetMinWidth(), c->GetMaxWidth()};
}

// Creates or drops one of a container's scroll bars.
void KeepScrollBar(CScrollBarUI*& bar, bool wanted, bool horizontal, CContainerUI* owner,
                   CPaintManagerUI* manager) {
    // A bar exists as long as it is wanted, but it starts hidden; FitScrollBar shows it once a
    // layout finds content that does not fit. Without a manager yet, the bar is attached with init
    // off and gets its manager later through CContainerUI::SetManager.
    if (wanted && !bar) {
        bar = new CScrollBarUI;
        bar->SetOwner(owner);
        if (horizontal) {
            bar->SetHorizontal(true);
            bar->SetFixedHeight(kScrollBarWidth);
        } else {
            bar->SetFixedWidth(kScrollBarWidth);
        }
        bar->SetVisible(false);
        bar->SetManager(manager, owner, manager != nullptr);
    } else if (!wanted && bar) {
        delete bar;
        bar = nullptr;
    }
}

// Sets one scroll bar of a container at `item` with `inset` for content
// `needed` long shown in `content`; true when the bar appeared or went.
bool FitScrollBar(CScrollBarUI* bar, bool horizontal, const RECT& item, const RECT& inset,
                  const RECT& content, int needed) {
    // Everything below is computed for a vertical bar; for a horizontal one the rectangles are
    // turned first and the result is turned back. With 300 needed and a content height of 100 the
    // range is 200 and the bar shows; with 100 or less needed the range is 0 and it hides.
    if (!bar) return false;
    const RECT c = Turned(content, horizontal);
    const RECT it = Turned(item, horizontal);
    const RECT in = Turned(inset, horizontal);
    int page = c.bottom - c.top;
    int range = needed > page ? needed - page : 0;
    bool show = range > 0;
    // Compared before SetVisible, since the caller must know whether the content area it laid out
    // with is now out of date.
    bool changed = show != bar->IsOwnVisible();
    if (changed) bar->SetVisible(show);
    bar->SetScrollRange(range);
    int thickness = Turned(SIZE{bar->GetFixedWidth(), bar->GetFixedHeight()}, horizontal).cx;
    // The bar lies along the far edge inside the inset: for an item 200 wide and 100 high, no
    // inset and a thickness of 8, the vertical bar covers x 192 to 200 over the full height.
    RECT r = {it.right - in.right - thickness, it.top + in.top, it.right - in.right,
              it.bottom - in.bottom};
    bar->SetPos(Turned(r, horizontal));
    return changed;
}
}  // namespace

// Shares `total` among children whose limits are in `mins` and `maxs`, which must have equal
// length. Each round offers every open child an equal share; the first one that cannot take it is
// fixed at its limit and the round starts over with the rest. With total 100 and minimums 60 and
// 0, the share of 50 is too small for the first child, so it gets 60 and the second 40. Each
// repeat closes one child, so the loop ends.
std::vector<int> DistributeStretch(int total, const std::vector<int>& mins,
                                   const std::vector<int>& maxs) {
    size_t n = mins.size();
    std::vector<int> result(n, 0);
    std::vector<bool> done(n, false);
    int remaining = total;
    size_t left = n;
    while (left > 0) {
        int share = remaining / (int)left;
        bool clamped = false;
        for (size_t i = 0; i < n; ++i) {
            if (done[i]) continue;
            // A maximum below the minimum is raised to it, the same rule as in Clamp.
            int lo = mins[i], hi = std::max(maxs[i], mins[i]);
            if (share < lo || share > hi) {
                result[i] = share < lo ? lo : hi;
                done[i] = true;
                remaining -= result[i];
                --left;
                clamped = true;
                break;  // the others' share changes: compute it again
            }
        }
        if (clamped) continue;
        // Reached only when the share suits every open child, so all of them can take it now.
        size_t last = n;
        for (size_t i = 0; i < n; ++i)
            if (!done[i]) {
                result[i] = share;
                last = i;
            }
        // The pixels that do not divide evenly go to the last stretched child,
        // unless its maximum forbids.
        int extra = remaining - share * (int)left;
        if (last < n && result[last] + extra <= std::max(maxs[last], mins[last]))
            result[last] += extra;
        break;
    }
    return result;
}

// ---- scroll bar ----

void CScrollBarUI::SetScrollRange(int value) {
    // A shrinking range pulls the position back with it, so that pos stays within 0 and range.
    // Content that now fits gives range 0 and therefore position 0.
    range = std::max(0, value);
    if (pos > range) pos = range;
    Invalidate();
}

// Moves only the bar itself. The children follow when the owner's SetScrollPos runs the layout, so
// code that wants to scroll the content has to call that one.
void CScrollBarUI::SetScrollPos(int value) {
    int v = Clamp(value, 0, range);
    if (v == pos) return;
    pos = v;
    Invalidate();
}

RECT CScrollBarUI::GetThumbRect() const {
    RECT rc = Turned(rcItem, horizontal);
    int len = rc.bottom - rc.top;
    int page = len;
    // The bar's own length stands for the visible page, and the thumb takes the same part of the
    // bar as the page does of the whole content, but at least 16 pixels unless the bar is shorter.
    // A bar of 100 with range 300 has a thumb of 100 * 100 / 400 = 25.
    int thumb = range + page > 0 ? std::max(16, len * page / (range + page)) : len;
    if (thumb > len) thumb = len;
    // The thumb travels over what is left of the bar: with length 100, thumb 25, range 300 and
    // position 150 it starts 75 * 150 / 300 = 37 pixels down.
    int off = range > 0 ? (len - thumb) * pos / range : 0;
    rc.top += off;
    rc.bottom = rc.top + thumb;
    return Turned(rc, horizontal);
}

UINT CScrollBarUI::GetState() const { return CControlUI::GetState() | thumbState; }

void CScrollBarUI::DoEvent(TEventUI& event) {
    switch (event.type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK: {
            RECT thumb = GetThumbRect();
            if (::PtInRect(&thumb, event.mouse)) {
                thumbState |= UISTATE_CAPTURED | UISTATE_PUSHED;
                // The starting mouse point and position are kept for the whole drag; each move is
                // measured from them, so rounding errors do not add up.
                dragStart = event.mouse;
                dragStartPos = pos;
            } else if (owner) {
                bool before = horizontal ? event.mouse.x < thumb.left : event.mouse.y < thumb.top;
                if (before)
                    owner->PageUp();
                else
                    owner->PageDown();
            }
            Invalidate();
            return;
        }
        case UIEVENT_BUTTONUP:
            thumbState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
            Invalidate();
            return;
        case UIEVENT_MOUSEMOVE:
            if ((thumbState & UISTATE_CAPTURED) && owner) {
                RECT thumb = GetThumbRect();
                int len = horizontal ? GetWidth() - (thumb.right - thumb.left)
                                     : GetHeight() - (thumb.bottom - thumb.top);
                int delta = horizontal ? event.mouse.x - dragStart.x : event.mouse.y - dragStart.y;
                // Converts mouse pixels to scroll units, the reverse of GetThumbRect. With 75
                // pixels of free travel and range 300, moving 30 pixels scrolls by 120. A thumb
                // that fills the bar leaves no travel, and the test avoids a division by zero.
                int target = len > 0 ? dragStartPos + delta * range / len : 0;
                SIZE sp = owner->GetScrollPos();
                if (horizontal)
                    sp.cx = target;
                else
                    sp.cy = target;
                // Goes through the owner so that the children are laid out again; a target outside
                // the range is cut off there by the bar's SetScrollPos. The other axis keeps the
                // position just read.
                owner->SetScrollPos(sp);
            }
            return;
        case UIEVENT_MOUSEENTER:
            thumbState |= UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            thumbState &= ~UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_SCROLLWHEEL:
            // Lets the wheel scroll the content while the mouse is over the bar too.
            if (owner) owner->DoEvent(event);
            return;
        default:
            CControlUI::DoEvent(event);
    }
}

void CScrollBarUI::SetAttribute(const std::string& n, const std::string& v) {
    DWORD c;
    if (n == "thumbcolor") {
        // Text that does not parse as a colour leaves the present colour in place.
        if (kit::ParseColor(v, c)) thumbColor = c;
    } else if (n == "thumbhotcolor") {
        if (kit::ParseColor(v, c)) thumbHotColor = c;
    } else if (n == "thumbimage") {
        thumbImage = v;
    } else if (n == "linesize") {
        lineSize = kit::ParseInt(v, lineSize);
    } else {
        CControlUI::SetAttribute(n, v);
    }
}

void CScrollBarUI::PaintBkColor(HDC hdc) {
    if (bkColor) render::FillColor(hdc, rcItem, bkColor);
}

void CScrollBarUI::PaintStatusImage(HDC hdc) {
    if (range <= 0) return;
    RECT thumb = GetThumbRect();
    // Falls through to the plain colour when there is no image or DrawImage reports failure.
    if (!thumbImage.empty() && DrawImage(hdc, thumbImage, &thumb)) return;
    RECT inner = thumb;
    ::InflateRect(&inner, -1, 0);
    // A captured thumb keeps the hot colour even when the mouse has left the bar during the drag.
    render::FillColor(hdc, inner,
                      (thumbState & (UISTATE_HOT | UISTATE_CAPTURED)) ? thumbHotColor : thumbColor);
}

// ---- container ----

CContainerUI::CContainerUI() = default;

// The container owns its children and both bars. A control that must outlive it has to be taken
// out with Detach first.
CContainerUI::~CContainerUI() {
    for (CControlUI* c : items) delete c;
    items.clear();
    delete verticalScrollBar;
    delete horizontalScrollBar;
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    return index >= 0 && index < (int)items.size() ? items[index] : nullptr;
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
    auto it = std::find(items.begin(), items.end(), control);
    return it == items.end() ? -1 : (int)(it - items.begin());
}

// `newIndex` is the position after the move: in A, B, C, moving A to 2 gives B, C, A. The size
// itself is therefore not a valid index here, unlike in AddAt.
bool CContainerUI::SetItemIndex(CControlUI* control, int newIndex) {
    int i = GetItemIndex(control);
    if (i < 0 || newIndex < 0 || newIndex >= (int)items.size()) return false;
    items.erase(items.begin() + i);
    items.insert(items.begin() + newIndex, control);
    NeedUpdate();
    return true;
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, (int)items.size()); }

// An index equal to the size appends. On success the container takes ownership; on false the
// control still belongs to the caller. A control may stand in `items` only once, since the
// destructor deletes each entry.
bool CContainerUI::AddAt(CControlUI* control, int index) {
    if (!control || index < 0 || index > (int)items.size()) return false;
    if (manager)
        manager->InitControls(control, this);
    else
        control->SetManager(nullptr, this, false);
    items.insert(items.begin() + index, control);
    NeedUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* control) {
    int i = GetItemIndex(control);
    if (i < 0) return false;
    return RemoveAt(i);
}

bool CContainerUI::RemoveAt(int index) {
    CControlUI* c = GetItemAt(index);
    if (!c) return false;
    // The entry goes before the delete, so nothing that runs during the child's destruction can
    // find it in `items`.
    items.erase(items.begin() + index);
    delete c;
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll() {
    // The list is emptied before the first delete, so code reached from a child's destructor sees
    // a container without children rather than one with dangling pointers.
    std::vector<CControlUI*> old;
    old.swap(items);
    for (CControlUI* c : old) delete c;
    if (verticalScrollBar) verticalScrollBar->SetScrollPos(0);
    NeedUpdate();
}

// Takes the child out without deleting it; from here on the caller owns it.
bool CContainerUI::Detach(CControlUI* control) {
    int i = GetItemIndex(control);
    if (i < 0) return false;
    items.erase(items.begin() + i);
    NeedUpdate();
    return true;
}

void CContainerUI::SetInset(const RECT& rc) {
    rcInset = rc;
    NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
    childPadding = padding;
    NeedUpdate();
}

void CContainerUI::EnableScrollBar(bool vertical, bool horizontal) {
    KeepScrollBar(verticalScrollBar, vertical, false, this, manager);
    KeepScrollBar(horizontalScrollBar, horizontal, true, this, manager);
    NeedUpdate();
}

SIZE CContainerUI::GetScrollPos() const {
    SIZE s = {0, 0};
    if (verticalScrollBar) s.cy = verticalScrollBar->GetScrollPos();
    if (horizontalScrollBar) s.cx = horizontalScrollBar->GetScrollPos();
    return s;
}

SIZE CContainerUI::GetScrollRange() const {
    SIZE s = {0, 0};
    if (verticalScrollBar) s.cy = verticalScrollBar->GetScrollRange();
    if (horizontalScrollBar) s.cx = horizontalScrollBar->GetScrollRange();
    return s;
}

void CContainerUI::SetScrollPos(SIZE pos) {
    // Positions are read back after the bars have limited them, so a request past the end, or on
    // an axis without a bar, costs no layout. At position 200 of range 200, asking for 230 changes
    // nothing and returns early.
    SIZE old = GetScrollPos();
    if (verticalScrollBar) verticalScrollBar->SetScrollPos(pos.cy);
    if (horizontalScrollBar) horizontalScrollBar->SetScrollPos(pos.cx);
    SIZE now = GetScrollPos();
    if (now.cx == old.cx && now.cy == old.cy) return;
    // The layout subtracts the scroll position when it places children, so running it on the
    // unchanged rectangle is what moves them.
    SetPos(rcItem);
    Invalidate();
}

void CContainerUI::LineUp() {
    SIZE s = GetScrollPos();
    s.cy -= verticalScrollBar ? verticalScrollBar->GetLineSize() : 0;
    SetScrollPos(s);
}

void CContainerUI::LineDown() {
    SIZE s = GetScrollPos();
    s.cy += verticalScrollBar ? verticalScrollBar->GetLineSize() : 0;
    SetScrollPos(s);
}

void CContainerUI::PageUp() {
    SIZE s = GetScrollPos();
    RECT c = ContentRect(rcItem);
    // Keeps 16 pixels of the old page in view: a content height of 200 moves by 184. Very low
    // containers still move by at least 1.
    s.cy -= std::max(1L, c.bottom - c.top - 16);
    SetScrollPos(s);
}

void CContainerUI::PageDown() {
    SIZE s = GetScrollPos();
    RECT c = ContentRect(rcItem);
    s.cy += std::max(1L, c.bottom - c.top - 16);
    SetScrollPos(s);
}

void CContainerUI::HomeUp() {
    SIZE s = GetScrollPos();
    s.cy = 0;
    SetScrollPos(s);
}

void CContainerUI::EndDown() {
    // The range is a result of the last layout. Children added since then are not counted in it,
    // so a pending layout has to run first or the end would be the old one.
    if (manager && manager->IsUpdateNeeded()) manager->UpdateLayout();
    SIZE s = GetScrollPos();
    s.cy = GetScrollRange().cy;
    SetScrollPos(s);
}

// Passes the manager on to the children and bars with this container as their parent, which is how
// controls added before the manager was known get theirs.
void CContainerUI::SetManager(CPaintManagerUI* m, CControlUI* parentControl, bool init) {
    for (CControlUI* c : items) c->SetManager(m, this, init);
    if (verticalScrollBar) verticalScrollBar->SetManager(m, this, init);
    if (horizontalScrollBar) horizontalScrollBar->SetManager(m, this, init);
    CControlUI::SetManager(m, parentControl, init);
}

// The result depends on which bars are visible at the moment, so it must be taken again after a
// bar appears or goes. When insets and bars need more than there is, the area becomes empty but
// never inverted.
RECT CContainerUI::ContentRect(const RECT& rc) const {
    RECT r = {rc.left + rcInset.left, rc.top + rcInset.top, rc.right - rcInset.right,
              rc.bottom - rcInset.bottom};
    if (verticalScrollBar && verticalScrollBar->IsOwnVisible())
        r.right -= verticalScrollBar->GetFixedWidth();
    if (horizontalScrollBar && horizontalScrollBar->IsOwnVisible())
        r.bottom -= horizontalScrollBar->GetFixedHeight();
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// The float position is an offset from the corner of `rc`. An empty width or height falls back to
// the fixed size: with `rc` starting at x 100, left and right both 10 and a fixed width of 50, the
// child spans 110 to 160. SetPos and FlowLayout pass the whole item rectangle, so inset and scroll
// position do not shift floats.
void CContainerUI::PlaceFloat(CControlUI* child, const RECT& rc) {
    RECT p = child->GetFloatPos();
    RECT r = {rc.left + p.left, rc.top + p.top, rc.left + p.right, rc.top + p.bottom};
    if (r.right <= r.left && child->GetFixedWidth() > 0) r.right = r.left + child->GetFixedWidth();
    if (r.bottom <= r.top && child->GetFixedHeight() > 0)
        r.bottom = r.top + child->GetFixedHeight();
    child->SetPos(r);
}

void CContainerUI::ProcessScrollBars(const RECT& content, int neededHeight, int neededWidth) {
    // Both bars are fitted before the test, so when both change one new layout covers them. That
    // layout comes back here, and the repetition stops as soon as neither bar changes its
    // visibility.
    bool vertical = FitScrollBar(verticalScrollBar, false, rcItem, rcInset, content, neededHeight);
    bool horizontal =
        FitScrollBar(horizontalScrollBar, true, rcItem, rcInset, content, neededWidth);
    // A bar took or gave back room: lay out once more with the new content area.
    if (vertical || horizontal) SetPos(rcItem);
}

// The plain container does not line children up: each one starts at the same content corner, moved
// by its own padding. An estimated size of 0 on an axis means the child fills that axis up to its
// padding; a positive size is held within the child's limits.
void CContainerUI::SetPos(const RECT& rc) {
    CControlUI::SetPos(rc);
    RECT content = ContentRect(rcItem);
    for (CControlUI* c : items) {
        if (!c->IsOwnVisible()) continue;
        if (c->IsFloat()) {
            PlaceFloat(c, rcItem);
            continue;
        }
        RECT pad = c->GetPadding();
        SIZE avail = {content.right - content.left, content.bottom - content.top};
        SIZE sz = c->EstimateSize(avail);
        RECT r = {content.left + pad.left, content.top + pad.top, content.right - pad.right,
                  content.bottom - pad.bottom};
        if (sz.cx > 0) r.right = r.left + Clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
        if (sz.cy > 0) r.bottom = r.top + Clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
        c->SetPos(r);
    }
}

void CContainerUI::SetVisible(bool value) { CControlUI::SetVisible(value); }

void CContainerUI::DoEvent(TEventUI& event) {
    // Without anything to scroll vertically the event goes to the base class instead of being used
    // up here.
    if (event.type == UIEVENT_SCROLLWHEEL && verticalScrollBar &&
        verticalScrollBar->GetScrollRange() > 0) {
        SIZE s = GetScrollPos();
        s.cy += event.wParam == 0 ? -kWheelStep : kWheelStep;
        SetScrollPos(s);
        return;
    }
    CControlUI::DoEvent(event);
}

void CContainerUI::SetAttribute(const std::string& n, const std::string& v) {
    RECT rc;
    if (n == "inset") {
        if (kit::ParseRect(v, rc)) SetInset(rc);
    } else if (n == "childpadding") {
        SetChildPadding(kit::ParseInt(v));
    } else if (n == "mousechild") {
        SetMouseChildEnabled(kit::ParseBool(v));
    } else if (n == "vscrollbar") {
        // EnableScrollBar sets both bars at once, so the other one is passed on as it stands;
        // otherwise setting one attribute would drop the bar made by the other.
        EnableScrollBar(kit::ParseBool(v), horizontalScrollBar != nullptr);
    } else if (n == "hscrollbar") {
        EnableScrollBar(verticalScrollBar != nullptr, kit::ParseBool(v));
    } else if (n == "scrollbarstyle" || n == "vscrollbarstyle") {
        // Reaches only a bar that already exists, so the attribute that creates the vertical bar
        // has to be applied before its style.
        if (verticalScrollBar) verticalScrollBar->ApplyAttributeList(v);
    } else {
        CControlUI::SetAttribute(n, v);
    }
}

CControlUI* CContainerUI::FindControlAt(POINT pt, bool mouseOnly) {
    if (!visible || !::PtInRect(&rcItem, pt)) return nullptr;
    // Bars are asked first because they are painted last, on top of the children.
    if (verticalScrollBar && verticalScrollBar->IsOwnVisible()) {
        if (CControlUI* c = verticalScrollBar->FindControlAt(pt, mouseOnly)) return c;
    }
    if (horizontalScrollBar && horizontalScrollBar->IsOwnVisible()) {
        if (CControlUI* c = horizontalScrollBar->FindControlAt(pt, mouseOnly)) return c;
    }
    if (mouseChildEnabled || !mouseOnly) {
        RECT content = ContentRect(rcItem);
        // Goes backwards because later children paint over earlier ones of the same kind. Children
        // that are not floats are painted only inside the content area, so a point outside it must
        // not hit a part that is scrolled away.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            CControlUI* child = *it;
            if (!child->IsFloat() && !::PtInRect(&content, pt)) continue;
            if (CControlUI* c = child->FindControlAt(pt, mouseOnly)) return c;
        }
    }
    // A container with the mouse disabled lets the point through to what lies behind it, though
    // its children were still asked above.
    if (mouseOnly && !mouseEnabled) return nullptr;
    return this;
}

// Searches depth first, starting with the container itself, so the first match in child order wins
// when names repeat. The scroll bars are not searched.
CControlUI* CContainerUI::FindByName(const std::string& controlName) {
    if (name == controlName) return this;
    for (CControlUI* c : items)
        if (CControlUI* f = c->FindByName(controlName)) return f;
    return nullptr;
}

void CContainerUI::DoPaint(HDC hdc, const RECT& paint) {
    RECT clip;
    if (!::IntersectRect(&clip, &paint, &rcItem)) return;
    CControlUI::DoPaint(hdc, paint);
    RECT content = ContentRect(rcItem);
    RECT contentClip;
    // Children in the flow are cut at the content area, so scrolled ones do not paint over the
    // inset or the bars. The clip region can only shrink, hence the save and restore around it.
    if (::IntersectRect(&contentClip, &clip, &content)) {
        int saved = ::SaveDC(hdc);
        ::IntersectClipRect(hdc, contentClip.left, contentClip.top, contentClip.right,
                            contentClip.bottom);
        for (CControlUI* c : items) {
            if (!c->IsOwnVisible() || c->IsFloat()) continue;
            RECT tmp;
            if (::IntersectRect(&tmp, &contentClip, &c->GetPos())) c->DoPaint(hdc, contentClip);
        }
        ::RestoreDC(hdc, saved);
    }
    // Floats and bars may lie outside the content area, so they get a second pass with the wider
    // clip of the whole item. Bars come last to stay on top.
    int saved = ::SaveDC(hdc);
    ::IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
    for (CControlUI* c : items) {
        if (!c->IsOwnVisible() || !c->IsFloat()) continue;
        c->DoPaint(hdc, clip);
    }
    if (verticalScrollBar && verticalScrollBar->IsOwnVisible())
        verticalScrollBar->DoPaint(hdc, clip);
    if (horizontalScrollBar && horizontalScrollBar->IsOwnVisible())
        horizontalScrollBar->DoPaint(hdc, clip);
    ::RestoreDC(hdc, saved);
}

// ---- vertical and horizontal layouts ----

void CContainerUI::FlowLayout(const RECT& rc, bool horizontal) {
    CControlUI::SetPos(rc);
    const RECT content = ContentRect(rcItem);
    const SIZE avail = {content.right - content.left, content.bottom - content.top};
    // From here on "top" and "bottom" run along the flow, "left" and "right" across it.
    const RECT area = Turned(content, horizontal);
    const SIZE room = Turned(avail, horizontal);
    struct Entry {
        CControlUI* c;
        SIZE sz;  // turned
    };
    // Only children without a size of their own along the flow enter `mins` and `maxs`, in flow
    // order; the placing loop takes their lengths from `stretch` in that same order through `si`.
    std::vector<Entry> flow;
    std::vector<int> mins, maxs;
    int fixedTotal = 0;
    for (CControlUI* c : items) {
        if (!c->IsOwnVisible() || c->IsFloat()) continue;
        SIZE sz = Turned(c->EstimateSize(avail), horizontal);
        RECT pad = Turned(c->GetPadding(), horizontal);
        Limits lim = LimitsOf(c, horizontal);
        fixedTotal += pad.top + pad.bottom;
        if (sz.cy > 0) {
            sz.cy = Clamp(sz.cy, lim.minAlong, lim.maxAlong);
            fixedTotal += sz.cy;
        } else {
            mins.push_back(lim.minAlong);
            maxs.push_back(lim.maxAlong);
        }
        flow.push_back({c, sz});
    }
    if (!flow.empty()) fixedTotal += childPadding * ((int)flow.size() - 1);
    // For a room of 300, a fixed child of 50, a stretched one and a gap of 10, fixedTotal is 60
    // and the stretched child gets 240. If its minimum were 400, `needed` would be 460 and the
    // bar's range 160.
    std::vector<int> stretch = DistributeStretch(room.cy - fixedTotal, mins, maxs);
    int needed = fixedTotal;
    for (int s : stretch) needed += s;

    // Scrolling happens here: the first child starts above the area by the scroll position, and
    // the others follow from it.
    int y = area.top - Turned(GetScrollPos(), horizontal).cy;
    size_t si = 0;
    for (Entry& e : flow) {
        RECT pad = Turned(e.c->GetPadding(), horizontal);
        Limits lim = LimitsOf(e.c, horizontal);
        int h = e.sz.cy > 0 ? e.sz.cy : stretch[si++];
        int w = Clamp(e.sz.cx > 0 ? e.sz.cx : room.cx - pad.left - pad.right, lim.minAcross,
                      lim.maxAcross);
        RECT r = {area.left + pad.left, y + pad.top, area.left + pad.left + w, y + pad.top + h};
        e.c->SetPos(Turned(r, horizontal));
        y += pad.top + h + pad.bottom + childPadding;
    }
    for (CControlUI* c : items)
        if (c->IsOwnVisible() && c->IsFloat()) PlaceFloat(c, rcItem);
    // Only the bar along the flow gets a length to show; the 0 for the other one gives it no
    // range, so it stays hidden.
    if (horizontal)
        ProcessScrollBars(content, 0, needed);
    else
        ProcessScrollBars(content, needed, 0);
}

void CVerticalLayoutUI::SetPos(const RECT& rc) { FlowLayout(rc, false); }

void CHorizontalLayoutUI::SetPos(const RECT& rc) { FlowLayout(rc, true); }

// ---- tab layout ----

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, (int)items.size()); }

// The first page added becomes the selected one. A page inserted at or before the selection pushes
// it up by one: with page 1 selected, inserting at 0 makes it 2, so the same page stays in view.
bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
    if (!CContainerUI::AddAt(control, index)) return false;
    if (curSel < 0) {
        curSel = index;
    } else if (index <= curSel) {
        ++curSel;
    }
    control->SetVisible(GetItemIndex(control) == curSel);
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* control) {
    int i = GetItemIndex(control);
    if (i < 0) return false;
    if (!CContainerUI::RemoveAt(i)) return false;
    if (i == curSel) {
        // Cleared first because SelectItem refuses an index of -1: removing the only page then
        // leaves no selection instead of a stale index. Otherwise the page that moved into the gap
        // is chosen, or the new last one when the end was removed.
        curSel = -1;
        SelectItem(i < GetCount() ? i : GetCount() - 1);
    } else if (i < curSel) {
        --curSel;
    }
    return true;
}

void CTabLayoutUI::RemoveAll() {
    curSel = -1;
    CContainerUI::RemoveAll();
}

bool CTabLayoutUI::SelectItem(int index) {
    if (index < 0 || index >= GetCount()) return false;
    // The visibility test matters: a selected page that was hidden by other code is shown again
    // rather than skipped.
    if (index == curSel && items[index]->IsOwnVisible()) return true;
    curSel = index;
    for (int i = 0; i < GetCount(); ++i) items[i]->SetVisible(i == index);
    NeedUpdate();
    return true;
}

// Pages fill the content area up to their padding; their estimated sizes and limits are not
// consulted.
void CTabLayoutUI::SetPos(const RECT& rc) {
    CControlUI::SetPos(rc);
    RECT content = ContentRect(rcItem);
    for (CControlUI* c : items) {
        if (!c->IsOwnVisible()) continue;
        RECT pad = c->GetPadding();
        RECT r = {content.left + pad.left, content.top + pad.top, content.right - pad.right,
                  content.bottom - pad.bottom};
        c->SetPos(r);
    }
}

void CTabLayoutUI::SetAttribute(const std::string& n, const std::string& v) {
    // Only stored at this point, since SelectItem rejects an index for which no page exists yet;
    // DoInit applies it.
    if (n == "selectedid")
        initialSel = kit::ParseInt(v);
    else
        CContainerUI::SetAttribute(n, v);
}

void CTabLayoutUI::DoInit() {
    // An index out of range leaves the selection as AddAt made it.
    if (initialSel >= 0 && initialSel < GetCount()) SelectItem(initialSel);
}
