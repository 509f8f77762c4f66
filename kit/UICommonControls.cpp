/*
 * Implements the label, text, button, option, progress bar and slider, each adding to the
 * behaviour of a simpler one. Layout attributes enter at the most derived SetAttribute, which
 * passes names it does not know to its base. Setters store a value and invalidate; the paint
 * methods pick colours and images from the state bits when the control is next drawn. Mouse and
 * key events change those bits and end in Activate or ChangeByUser, which notify the window.
 * Options of one group find each other through a list in the manager, so they must leave it before
 * they change manager or die.
 */
#include "kit/UICommonControls.h"

#include <algorithm>

#include "kit/UIManager.h"
#include "kit/UIRender.h"
#include "kit/UIUtil.h"

namespace {
// Changes only the axis that the value names and keeps the other bits, so "align" and "valign" can
// be set one after the other. DT_CENTER | DT_VCENTER with "right" becomes DT_RIGHT | DT_VCENTER.
// DT_LEFT and DT_TOP are 0, so clearing the rival bits is what selects them.
UINT ParseAlign(const std::string& v, UINT style) {
    if (v.find("left") != std::string::npos) style = (style & ~(DT_CENTER | DT_RIGHT)) | DT_LEFT;
    // "vcenter" contains "center"; without the second test, centring vertically would centre
    // horizontally too.
    if (v.find("center") != std::string::npos && v.find("vcenter") == std::string::npos)
        style = (style & ~(DT_LEFT | DT_RIGHT)) | DT_CENTER;
    if (v.find("right") != std::string::npos) style = (style & ~(DT_LEFT | DT_CENTER)) | DT_RIGHT;
    if (v.find("top") != std::string::npos) style = (style & ~(DT_BOTTOM | DT_VCENTER)) | DT_TOP;
    if (v.find("vcenter") != std::string::npos)
        style = (style & ~(DT_TOP | DT_BOTTOM)) | DT_VCENTER;
    if (v.find("bottom") != std::string::npos) style = (style & ~(DT_TOP | DT_VCENTER)) | DT_BOTTOM;
    return style;
}
}  // namespace

// ---- label ----

void CLabelUI::SetText(const std::string& value) { CControlUI::SetText(value); }

void CLabelUI::SetTextColor(DWORD color) {
    textColor = color;
    Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORD color) {
    disabledTextColor = color;
    Invalidate();
}

void CLabelUI::SetFont(int index) {
    font = index;
    Invalidate();
}

void CLabelUI::SetTextStyle(UINT style) {
    textStyle = style;
    Invalidate();
}

void CLabelUI::SetTextPadding(const RECT& rc) {
    rcTextPadding = rc;
    Invalidate();
}

void CLabelUI::SetShowHtml(bool value) {
    if (showHtml == value) return;
    showHtml = value;
    Invalidate();
}

// A colour of 0 means "not set" and leads to the manager's default, or to a fixed one while the
// control has no manager. Opaque black must therefore be given as 0xFF000000. A disabled label
// never uses textColor.
DWORD CLabelUI::CurrentTextColor() const {
    if (!IsEnabled())
        return disabledTextColor ? disabledTextColor
                                 : (manager ? manager->GetDefaultDisabledColor() : 0xFFA0A0A0);
    return textColor ? textColor : (manager ? manager->GetDefaultFontColor() : 0xFF000000);
}

void CLabelUI::PaintText(HDC hdc) {
    if (text.empty()) return;
    // The padding shrinks the rectangle on each side; the text is drawn and aligned inside what
    // remains.
    RECT rc = {rcItem.left + rcTextPadding.left, rcItem.top + rcTextPadding.top,
               rcItem.right - rcTextPadding.right, rcItem.bottom - rcTextPadding.bottom};
    if (showHtml)
        render::DrawMarkupText(hdc, manager, rc, text, CurrentTextColor(), font, textStyle);
    else
        render::DrawPlainText(hdc, manager, rc, text, CurrentTextColor(), font, textStyle);
}

void CLabelUI::SetAttribute(const std::string& n, const std::string& v) {
    DWORD c;
    RECT rc;
    if (n == "textcolor") {
        if (kit::ParseColor(v, c)) SetTextColor(c);
    } else if (n == "disabledtextcolor") {
        if (kit::ParseColor(v, c)) SetDisabledTextColor(c);
    } else if (n == "font") {
        SetFont(kit::ParseInt(v, -1));
    } else if (n == "align" || n == "valign") {
        SetTextStyle(ParseAlign(v, textStyle));
    } else if (n == "textpadding") {
        if (kit::ParseRect(v, rc)) SetTextPadding(rc);
    } else if (n == "showhtml") {
        SetShowHtml(kit::ParseBool(v));
    } else if (n == "endellipsis") {
        SetTextStyle(kit::ParseBool(v) ? textStyle | DT_END_ELLIPSIS
                                       : textStyle & ~DT_END_ELLIPSIS);
    } else if (n == "multiline" || n == "wordbreak") {
        // DT_SINGLELINE and DT_WORDBREAK are swapped for each other, so the two are not left set
        // together.
        if (kit::ParseBool(v))
            SetTextStyle((textStyle & ~DT_SINGLELINE) | DT_WORDBREAK);
        else
            SetTextStyle((textStyle & ~DT_WORDBREAK) | DT_SINGLELINE);
    } else {
        CControlUI::SetAttribute(n, v);
    }
}

CTextUI::CTextUI() { textStyle = DT_LEFT | DT_TOP | DT_WORDBREAK; }

// ---- button ----

CButtonUI::CButtonUI() { textStyle = DT_CENTER | DT_VCENTER | DT_SINGLELINE; }

// Shared end of mouse clicks and keys: "click" is sent only if the base class allows the
// activation. The handler may destroy the button, so callers return at once.
bool CButtonUI::Activate() {
    if (!CControlUI::Activate()) return false;
    if (manager) manager->SendNotify(this, "click");
    return true;
}

// Disabling also drops the pressed and captured bits. A button disabled while held down then
// ignores the release, and it does not come back looking hot or pushed.
void CButtonUI::SetEnabled(bool value) {
    CControlUI::SetEnabled(value);
    if (!value) buttonState = 0;
}

// The captured bit stays private to DoEvent; only hot and pushed are reported.
UINT CButtonUI::GetState() const {
    return CControlUI::GetState() | (buttonState & (UISTATE_HOT | UISTATE_PUSHED));
}

void CButtonUI::DoEvent(TEventUI& event) {
    switch (event.type) {
        case UIEVENT_BUTTONDOWN:
        // Windows reports the second press of a quick pair as a double click, so it must arm the
        // button as well, or every other fast click would be lost.
        case UIEVENT_DBLCLICK:
            if (::PtInRect(&rcItem, event.mouse) && IsEnabled()) {
                buttonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEMOVE:
            // CAPTURED remembers that the press began here, PUSHED only whether the mouse is over
            // the button now. Dragging out releases the look and dragging back restores it, while
            // the click stays pending.
            if (buttonState & UISTATE_CAPTURED) {
                if (::PtInRect(&rcItem, event.mouse))
                    buttonState |= UISTATE_PUSHED;
                else
                    buttonState &= ~UISTATE_PUSHED;
                Invalidate();
            }
            return;
        case UIEVENT_BUTTONUP:
            if (buttonState & UISTATE_CAPTURED) {
                // The position is tested and the bits are cleared before Activate, because the
                // members may be gone afterwards.
                bool inside = ::PtInRect(&rcItem, event.mouse) != 0;
                buttonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
                Invalidate();
                // Nothing of this control may be used after Activate: the
                // handler of the click may destroy it.
                if (inside) Activate();
            }
            return;
        case UIEVENT_MOUSEENTER:
            if (IsEnabled()) {
                buttonState |= UISTATE_HOT;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSELEAVE:
            // Not tied to IsEnabled, unlike entering, so the hot bit cannot stick if the button
            // changes state under the mouse.
            buttonState &= ~UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_KEYDOWN:
            if (IsKeyboardEnabled() && (event.wParam == VK_SPACE || event.wParam == VK_RETURN)) {
                Activate();
                return;
            }
            break;
        case UIEVENT_SETCURSOR:
            ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
            return;
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

void CButtonUI::SetNormalImage(const std::string& image) {
    if (normalImage == image) return;
    normalImage = image;
    Invalidate();
}
void CButtonUI::SetHotImage(const std::string& image) {
    hotImage = image;
    Invalidate();
}
void CButtonUI::SetPushedImage(const std::string& image) {
    pushedImage = image;
    Invalidate();
}
void CButtonUI::SetFocusedImage(const std::string& image) {
    focusedImage = image;
    Invalidate();
}
void CButtonUI::SetDisabledImage(const std::string& image) {
    disabledImage = image;
    Invalidate();
}

void CButtonUI::SetAttribute(const std::string& n, const std::string& v) {
    DWORD c;
    if (n == "normalimage")
        SetNormalImage(v);
    else if (n == "hotimage")
        SetHotImage(v);
    else if (n == "pushedimage")
        SetPushedImage(v);
    else if (n == "focusedimage")
        SetFocusedImage(v);
    else if (n == "disabledimage")
        SetDisabledImage(v);
    else if (n == "hottextcolor") {
        if (kit::ParseColor(v, c)) SetHotTextColor(c);
    } else if (n == "pushedtextcolor") {
        if (kit::ParseColor(v, c)) SetPushedTextColor(c);
    } else if (n == "focusedtextcolor") {
        if (kit::ParseColor(v, c)) focusedTextColor = c;
    } else if (n == "hotbkcolor") {
        if (kit::ParseColor(v, c)) SetHotBkColor(c);
    } else if (n == "pushedbkcolor") {
        if (kit::ParseColor(v, c)) pushedBkColor = c;
    } else
        CLabelUI::SetAttribute(n, v);
}

// Pushed falls back to the hot colour and then to bkColor, with 0 meaning "not set". A pressed
// button that has only hotBkColor is thus painted in it. Disabled buttons use bkColor.
void CButtonUI::PaintBkColor(HDC hdc) {
    DWORD c = bkColor;
    if (IsEnabled()) {
        if ((buttonState & UISTATE_PUSHED) && pushedBkColor)
            c = pushedBkColor;
        else if ((buttonState & (UISTATE_HOT | UISTATE_PUSHED)) && hotBkColor)
            c = hotBkColor;
    }
    if (c) render::FillColor(hdc, rcItem, c);
}

// Tries one image for the current state, pushed before hot before focused. If it is empty or
// cannot be drawn, normalImage is used directly; a pressed button without a pushed image does not
// try the hot one.
void CButtonUI::PaintStatusImage(HDC hdc) {
    if (!IsEnabled()) {
        if (!disabledImage.empty() && DrawImage(hdc, disabledImage)) return;
    } else if (buttonState & UISTATE_PUSHED) {
        if (!pushedImage.empty() && DrawImage(hdc, pushedImage)) return;
    } else if (buttonState & UISTATE_HOT) {
        if (!hotImage.empty() && DrawImage(hdc, hotImage)) return;
    } else if (focused) {
        if (!focusedImage.empty() && DrawImage(hdc, focusedImage)) return;
    }
    if (!normalImage.empty()) DrawImage(hdc, normalImage);
}

void CButtonUI::PaintText(HDC hdc) {
    // The label's painting reads textColor, so the state's colour is put there for one call and
    // then restored. The field is written directly because SetTextColor would invalidate the
    // control and cause another paint from within painting.
    DWORD saved = textColor;
    if (IsEnabled()) {
        if ((buttonState & UISTATE_PUSHED) && pushedTextColor)
            textColor = pushedTextColor;
        else if ((buttonState & (UISTATE_HOT | UISTATE_PUSHED)) && hotTextColor)
            textColor = hotTextColor;
        else if (focused && focusedTextColor)
            textColor = focusedTextColor;
    }
    CLabelUI::PaintText(hdc);
    textColor = saved;
}

// ---- option ----

COptionUI::~COptionUI() {
    // The manager's group list holds plain pointers, so an option must be taken out before it
    // dies.
    if (manager && !group.empty()) manager->RemoveOptionGroup(group, this);
}

void COptionUI::SetManager(CPaintManagerUI* m, CControlUI* parentControl, bool init) {
    // The old manager must be told before the base call replaces it. An option that got its group
    // name before it had a manager is entered in the list by the last step.
    if (manager && manager != m && !group.empty()) manager->RemoveOptionGroup(group, this);
    CButtonUI::SetManager(m, parentControl, init);
    if (manager && !group.empty()) manager->AddOptionGroup(group, this);
}

// Leaves the old group under its old name, then joins the new one. An empty name means no group;
// without a manager only the name is stored and SetManager registers it later.
void COptionUI::SetGroup(const std::string& groupName) {
    if (group == groupName) return;
    if (manager && !group.empty()) manager->RemoveOptionGroup(group, this);
    group = groupName;
    if (manager && !group.empty()) manager->AddOptionGroup(group, this);
}

// Selecting an option in a group clears the others silently, so the window gets one
// "selectchanged", from the newly selected option. Clearing a grouped option never notifies; an
// ungrouped one notifies both ways if asked. Setting the state it already has does nothing, and
// without a manager only this option changes.
void COptionUI::Selected(bool value, bool notify) {
    if (selected == value) return;
    selected = value;
    Invalidate();
    if (!manager) return;
    if (!group.empty()) {
        if (!selected) return;
        if (const std::vector<CControlUI*>* members = manager->GetOptionGroup(group)) {
            // A copy is walked so that the loop does not depend on the manager's list staying
            // unchanged.
            std::vector<CControlUI*> copy = *members;
            for (CControlUI* c : copy)
                if (auto* o = dynamic_cast<COptionUI*>(c))
                    if (o != this) o->Selected(false, false);
        }
    }
    if (notify) manager->SendNotify(this, "selectchanged");
}

bool COptionUI::Activate() {
    // Goes to CControlUI and not CButtonUI, so an option sends "selectchanged" but no "click".
    // Clicking the selected option of a group changes nothing and sends nothing.
    if (!CControlUI::Activate()) return false;
    // In a group a click only selects; alone it toggles.
    if (!group.empty())
        Selected(true);
    else
        Selected(!selected);
    return true;
}

UINT COptionUI::GetState() const {
    return CButtonUI::GetState() | (selected ? UISTATE_SELECTED : 0);
}

void COptionUI::SetSelectedImage(const std::string& image) {
    selectedImage = image;
    Invalidate();
}
void COptionUI::SetSelectedHotImage(const std::string& image) {
    selectedHotImage = image;
    Invalidate();
}
void COptionUI::SetSelectedTextColor(DWORD color) {
    selectedTextColor = color;
    Invalidate();
}
void COptionUI::SetSelectedBkColor(DWORD color) {
    selectedBkColor = color;
    Invalidate();
}

void COptionUI::SetAttribute(const std::string& n, const std::string& v) {
    DWORD c;
    if (n == "group")
        SetGroup(v);
    else if (n == "selected")
        Selected(kit::ParseBool(v), false);
    else if (n == "selectedimage")
        SetSelectedImage(v);
    else if (n == "selectedhotimage")
        SetSelectedHotImage(v);
    else if (n == "foreimage")
        foreImage = v;
    else if (n == "selectedtextcolor") {
        if (kit::ParseColor(v, c)) SetSelectedTextColor(c);
    } else if (n == "selectedbkcolor") {
        if (kit::ParseColor(v, c)) SetSelectedBkColor(c);
    } else
        CButtonUI::SetAttribute(n, v);
}

void COptionUI::PaintBkColor(HDC hdc) {
    // A selected option keeps this colour even while hot or pushed; the button's state colours
    // apply only when it is 0.
    if (selected && selectedBkColor) {
        render::FillColor(hdc, rcItem, selectedBkColor);
        return;
    }
    CButtonUI::PaintBkColor(hdc);
}

void COptionUI::PaintStatusImage(HDC hdc) {
    if (selected) {
        // The empty branch means the hot image was drawn and nothing more is needed. Otherwise
        // selectedImage is tried and then the button's own images. foreImage goes on top in every
        // state.
        if ((buttonState & UISTATE_HOT) && !selectedHotImage.empty() &&
            DrawImage(hdc, selectedHotImage)) {
        } else if (selectedImage.empty() || !DrawImage(hdc, selectedImage)) {
            CButtonUI::PaintStatusImage(hdc);
        }
    } else {
        CButtonUI::PaintStatusImage(hdc);
    }
    if (!foreImage.empty()) DrawImage(hdc, foreImage);
}

void COptionUI::PaintText(HDC hdc) {
    if (selected && selectedTextColor) {
        DWORD saved = textColor;
        textColor = selectedTextColor;
        // Calls the label directly, since the button's version would replace the selected colour
        // with its hot or pushed one.
        CLabelUI::PaintText(hdc);
        textColor = saved;
        return;
    }
    CButtonUI::PaintText(hdc);
}

// ---- progress ----

void CProgressUI::SetHorizontal(bool value) {
    horizontal = value;
    Invalidate();
}

void CProgressUI::SetMinValue(int v) {
    minValue = v;
    Invalidate();
}

void CProgressUI::SetMaxValue(int v) {
    maxValue = v;
    Invalidate();
}

// Clamps to the range in force at this moment: 130 in a range of 0 to 100 is stored as 100. "min"
// and "max" must therefore be set before "value". An unchanged value causes no repaint.
void CProgressUI::SetValue(int v) {
    if (v < minValue) v = minValue;
    if (v > maxValue) v = maxValue;
    if (v == value) return;
    value = v;
    Invalidate();
}

void CProgressUI::SetForeImage(const std::string& image) {
    foreImage = image;
    Invalidate();
}

void CProgressUI::SetForeColor(DWORD color) {
    foreColor = color;
    Invalidate();
}

void CProgressUI::SetAttribute(const std::string& n, const std::string& v) {
    DWORD c;
    if (n == "hor")
        SetHorizontal(kit::ParseBool(v));
    else if (n == "min")
        SetMinValue(kit::ParseInt(v));
    else if (n == "max")
        SetMaxValue(kit::ParseInt(v));
    else if (n == "value")
        SetValue(kit::ParseInt(v));
    else if (n == "foreimage")
        SetForeImage(v);
    else if (n == "forecolor") {
        if (kit::ParseColor(v, c)) SetForeColor(c);
    } else
        CLabelUI::SetAttribute(n, v);
}

// The filled part of the bar, growing from the left, or from the bottom upwards when vertical. A
// value of 50 in 0 to 200 on a width of 120 fills 50 * 120 / 200 = 30 pixels. The product is
// computed in 64 bits so it cannot overflow, and an empty or reversed range gives an empty part
// instead of a division by zero.
RECT CProgressUI::ValueRect() const {
    RECT rc = rcItem;
    int span = maxValue - minValue;
    if (span <= 0) return {rc.left, rc.top, rc.left, rc.bottom};
    if (horizontal)
        rc.right = rc.left + (int)((long long)(value - minValue) * (rc.right - rc.left) / span);
    else
        rc.top = rc.bottom - (int)((long long)(value - minValue) * (rc.bottom - rc.top) / span);
    return rc;
}

void CProgressUI::PaintStatusImage(HDC hdc) {
    RECT part = ValueRect();
    if (part.right <= part.left || part.bottom <= part.top) return;
    if (!foreImage.empty()) {
        // The image covers the whole control; only the value's part shows.
        int saved = ::SaveDC(hdc);
        ::IntersectClipRect(hdc, part.left, part.top, part.right, part.bottom);
        // The clip lies between SaveDC and RestoreDC so that it does not cut off what is painted
        // later. If the image fails, the plain colour below is used.
        bool drawn = DrawImage(hdc, foreImage);
        ::RestoreDC(hdc, saved);
        if (drawn) return;
    }
    render::FillColor(hdc, part, foreColor ? foreColor : 0xFF4A90E2);
}

// ---- slider ----

RECT CSliderUI::GetThumbRect() const {
    // The thumb is centred on the edge where the filled part ends: its right side, or its top when
    // vertical. At the minimum of a horizontal slider, a thumb 10 wide starts 5 pixels left of the
    // control's edge.
    RECT part = ValueRect();
    RECT rc;
    if (horizontal) {
        int x = part.right - thumbSize.cx / 2;
        int y = (rcItem.top + rcItem.bottom - thumbSize.cy) / 2;
        rc = {x, y, x + thumbSize.cx, y + thumbSize.cy};
    } else {
        int y = part.top - thumbSize.cy / 2;
        int x = (rcItem.left + rcItem.right - thumbSize.cx) / 2;
        rc = {x, y, x + thumbSize.cx, y + thumbSize.cy};
    }
    return rc;
}

// The reverse of ValueRect, rounded to the nearest value by adding half the length before
// dividing. For 0 to 10 on 200 pixels, offset 49 gives 590 / 200 = 2 and offset 50 gives 600 / 200
// = 3. Points outside are clamped to the ends, and a control without size returns the present
// value.
int CSliderUI::ValueAt(POINT pt) const {
    int span = maxValue - minValue;
    if (horizontal) {
        int w = rcItem.right - rcItem.left;
        if (w <= 0) return value;
        long long off = std::max(0L, std::min((long)pt.x - rcItem.left, (long)w));
        return minValue + (int)((off * span + w / 2) / w);
    }
    int h = rcItem.bottom - rcItem.top;
    if (h <= 0) return value;
    long long off = std::max(0L, std::min((long)rcItem.bottom - pt.y, (long)h));
    return minValue + (int)((off * span + h / 2) / h);
}

void CSliderUI::ChangeByUser(int v) {
    int old = value;
    SetValue(v);
    // Compared after SetValue has clamped, so dragging beyond an end sends nothing more. A
    // SetValue from the program does not notify; only this path does.
    if (value != old && manager) manager->SendNotify(this, "valuechanged");
}

UINT CSliderUI::GetState() const { return CProgressUI::GetState() | sliderState; }

void CSliderUI::DoEvent(TEventUI& event) {
    switch (event.type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (!IsEnabled()) return;
            sliderState |= UISTATE_CAPTURED | UISTATE_PUSHED;
            // A press moves the value straight to the mouse. The captured bit is set beforehand,
            // so the following moves continue as a drag, even outside the control.
            ChangeByUser(ValueAt(event.mouse));
            return;
        case UIEVENT_MOUSEMOVE:
            if (sliderState & UISTATE_CAPTURED) ChangeByUser(ValueAt(event.mouse));
            return;
        case UIEVENT_BUTTONUP:
            sliderState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
            Invalidate();
            return;
        case UIEVENT_SCROLLWHEEL:
            if (!IsEnabled()) return;
            // Wheel up raises the value by one step; SetValue keeps the result inside the range.
            ChangeByUser(value + (event.wParam == SB_LINEUP ? step : -step));
            return;
        case UIEVENT_MOUSEENTER:
            sliderState |= UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            sliderState &= ~UISTATE_HOT;
            Invalidate();
            return;
        default:
            CProgressUI::DoEvent(event);
    }
}

void CSliderUI::SetAttribute(const std::string& n, const std::string& v) {
    SIZE sz;
    DWORD c;
    if (n == "thumbsize") {
        if (kit::ParseSize(v, sz)) thumbSize = sz;
    } else if (n == "thumbimage")
        thumbImage = v;
    else if (n == "thumbhotimage")
        thumbHotImage = v;
    else if (n == "thumbpushedimage")
        thumbPushedImage = v;
    else if (n == "thumbcolor") {
        if (kit::ParseColor(v, c)) thumbColor = c;
    } else if (n == "step")
        step = kit::ParseInt(v, 1);
    else
        CProgressUI::SetAttribute(n, v);
}

void CSliderUI::PaintStatusImage(HDC hdc) {
    // The bar goes first so that the thumb lies on top of it.
    CProgressUI::PaintStatusImage(hdc);
    RECT thumb = GetThumbRect();
    const std::string* image = &thumbImage;
    if ((sliderState & UISTATE_PUSHED) && !thumbPushedImage.empty())
        image = &thumbPushedImage;
    else if ((sliderState & UISTATE_HOT) && !thumbHotImage.empty())
        image = &thumbHotImage;
    // The hot and pushed images fall back to thumbImage, and thumbColor fills the thumb if there
    // is no image or it cannot be drawn.
    if (!image->empty() && DrawImage(hdc, *image, &thumb)) return;
    render::FillColor(hdc, thumb, thumbColor);
}
