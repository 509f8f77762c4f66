#include "kit/UIEdit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kit/UIManager.h"
#include "kit/UIRender.h"
#include "kit/UIUtil.h"

namespace {
const wchar_t kHostProp[] = L"VaraKitHost";

// Posted to a native window at the start of a batch of changes; handled once
// the messages queued before it (the rest of the batch) are.
UINT BatchEndMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"VaraKitBatchEnd");
    return message;
}
// A batch whose end keeps being pushed back by new posts ends after this many.
const int kMaxBatchWaits = 64;

// Stays loaded once set, since the rich edit's window procedure lives in this DLL.
HMODULE g_richEditModule = nullptr;

// Loading the DLL registers the window class. After a failed load the handle is still null, so the
// next call tries again.
void EnsureRichEditLoaded() {
    WNDCLASSW wc;
    if (::GetClassInfoW(nullptr, L"RichEdit20W", &wc)) return;
    if (!g_richEditModule) g_richEditModule = ::LoadLibraryW(L"Riched20.dll");
}

// Where the vertical scroll bar lies, its thumb and its parts' states.
SCROLLBARINFO ScrollBar(HWND h) {
    SCROLLBARINFO info = {};
    info.cbSize = sizeof info;
    if (!::GetScrollBarInfo(h, OBJID_VSCROLL, &info)) {
        info = {};
        info.cbSize = sizeof info;
    }
    return info;
}

// Pixels of the paint DC to twips.
LONG PixelsToTwips(HWND h, int pixels) {
    HDC dc = ::GetDC(h);
    int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ::ReleaseDC(h, dc);
    // Keeps the division below from failing on a useless device answer.
    if (dpi <= 0) dpi = 96;
    // An inch has 1440 twips: 12 pixels at 96 dpi give 12 * 1440 / 96 = 180 twips, which is 9
    // points.
    return pixels * 1440 / dpi;
}
}  // namespace

// ---- native host ----

CNativeHostUI::~CNativeHostUI() {
    if (native && ::IsWindow(native)) {
        ::RemovePropW(native, kHostProp);
        ::SetWindowLongPtrW(native, GWLP_USERDATA, 0);
        if (oldProc) ::SetWindowLongPtrW(native, GWLP_WNDPROC, (LONG_PTR)oldProc);
        ::DestroyWindow(native);
    }
    native = nullptr;
    if (bkBrush) ::DeleteObject(bkBrush);
}

// The property was stored from a CNativeHostUI pointer and must be cast back to that same type:
// CRichEditUI has several bases, so a pointer to another of them may differ. A window without the
// property gives null.
CNativeHostUI* CNativeHostUI::FromNative(HWND h) {
    if (!h) return nullptr;
    return static_cast<CNativeHostUI*>(::GetPropW(h, kHostProp));
}

void CNativeHostUI::SetManager(CPaintManagerUI* m, CControlUI* parentControl, bool init) {
    CLabelUI::SetManager(m, parentControl, init);
}

void CNativeHostUI::DoInit() {
    if (!MadeWhenShown()) MakeNative();
}

void CNativeHostUI::MakeNative(const RECT& rc, DWORD shownStyle) {
    if (native || !manager || !manager->GetPaintWindow()) return;
    native = CreateNative(manager->GetPaintWindow(), rc, shownStyle);
    if (!native) return;
    ::SetPropW(native, kHostProp, this);
    // Its own messages find it here: GetPropW asks the window server under
    // Wine (tens of microseconds), and an append sends dozens.
    ::SetWindowLongPtrW(native, GWLP_USERDATA, (LONG_PTR)this);
    Subclass();
    ::SendMessageW(native, WM_SETFONT, (WPARAM)manager->GetFont(font), FALSE);
    SyncNativeState();
}

void CNativeHostUI::Subclass() {
    oldProc =
        (WNDPROC)::SetWindowLongPtrW(native, GWLP_WNDPROC, (LONG_PTR)&CNativeHostUI::NativeProc);
}

// Item area less text padding and border. An item of 10,10 to 110,40 with padding 4,3,4,3 and
// border 1 gives 15,14 to 105,36.
RECT CNativeHostUI::NativeRect() const {
    RECT r = {rcItem.left + rcTextPadding.left, rcItem.top + rcTextPadding.top,
              rcItem.right - rcTextPadding.right, rcItem.bottom - rcTextPadding.bottom};
    if (borderSize > 0) ::InflateRect(&r, -borderSize, -borderSize);
    // Padding larger than the item would turn the rectangle inside out. It becomes empty instead,
    // and SyncNativeState hides an empty one.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void CNativeHostUI::SyncNativeState() {
    if (!native && !MadeWhenShown()) return;
    RECT r = NativeRect();
    // Hidden when it lies outside what its containers show (scrolled away).
    RECT visibleArea = r;
    for (CControlUI* p = parent; p; p = p->GetParent()) {
        RECT pr = p->GetPos();
        if (!::IntersectRect(&visibleArea, &visibleArea, &pr)) break;
    }
    bool show = IsVisible() && r.right > r.left && r.bottom > r.top && !::IsRectEmpty(&visibleArea);
    if (!native) {
        // Made now, once there is something to show, already placed and
        // shown (a placement afterwards costs as much again under Wine).
        if (show)
            MakeNative(r, (redrawDeferred ? 0 : WS_VISIBLE) | (IsEnabled() ? 0 : WS_DISABLED));
        return;
    }
    // Only what changed: a rich edit given its rectangle again, even the same
    // one, lays out all its text anew (seconds for a long conversation).
    RECT now = {};
    ::GetWindowRect(native, &now);
    ::MapWindowPoints(nullptr, ::GetParent(native), reinterpret_cast<POINT*>(&now), 2);
    const bool shown = (::GetWindowLongW(native, GWL_STYLE) & WS_VISIBLE) != 0;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (::EqualRect(&now, &r)) flags |= SWP_NOMOVE | SWP_NOSIZE;
    // While drawing is deferred the window is not visible; it shows again then.
    if (!show && shown)
        flags |= SWP_HIDEWINDOW;
    else if (show && !shown && !redrawDeferred)
        flags |= SWP_SHOWWINDOW;
    if ((flags & (SWP_NOMOVE | SWP_HIDEWINDOW | SWP_SHOWWINDOW)) != SWP_NOMOVE)
        ::SetWindowPos(native, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
    ::EnableWindow(native, IsEnabled());
    if (focusWhenShown && show) {
        focusWhenShown = false;
        if (manager && manager->GetFocus() == this && IsEnabled()) ::SetFocus(native);
    }
}

// The base stores the rectangle first, since NativeRect works from rcItem.
void CNativeHostUI::SetPos(const RECT& rc) {
    CLabelUI::SetPos(rc);
    SyncNativeState();
}

void CNativeHostUI::SetVisible(bool value) {
    CLabelUI::SetVisible(value);
    SyncNativeState();
}

void CNativeHostUI::SetEnabled(bool value) {
    CLabelUI::SetEnabled(value);
    SyncNativeState();
}

void CNativeHostUI::SetFocus() {
    focusWhenShown = false;
    if (native && ::IsWindowVisible(native)) {
        ::SetFocus(native);
        if (manager && manager->GetFocus() != this) manager->SetFocusFromNative(this);
        return;
    }
    CLabelUI::SetFocus();
    focusWhenShown = (native || MadeWhenShown()) && IsVisible() && IsEnabled();
}

void CNativeHostUI::SetBkColor(DWORD color) {
    CLabelUI::SetBkColor(color);
    if (native) ::InvalidateRect(native, nullptr, TRUE);
}

HBRUSH CNativeHostUI::OnCtlColor(HDC hdc) {
    ::SetTextColor(hdc, render::ToColorRef(CurrentTextColor()));
    // Colour 0 stands for no background of its own.
    if (!bkColor) return nullptr;
    // The brush is used by the system after this method returns, so it is kept in the control,
    // made anew only when the colour changes, and freed in the destructor.
    if (!bkBrush || brushColor != bkColor) {
        if (bkBrush) ::DeleteObject(bkBrush);
        bkBrush = ::CreateSolidBrush(render::ToColorRef(bkColor));
        brushColor = bkColor;
    }
    ::SetBkColor(hdc, render::ToColorRef(bkColor));
    return bkBrush;
}

LRESULT CALLBACK CNativeHostUI::NativeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* host = reinterpret_cast<CNativeHostUI*>(::GetWindowLongPtrW(h, GWLP_USERDATA));
    if (!host) return ::DefWindowProcW(h, msg, wp, lp);
    WNDPROC old = host->oldProc;
    try {
        host->BeforeNativeMessage(msg, wp, lp);
        if (msg == BatchEndMessage() && msg != 0) {
            host->OnBatchEnd((int)wp);
            return 0;
        }
        switch (msg) {
            case WM_KEYDOWN:
            case WM_CHAR:
                if (host->OnNativeKey(msg, wp, lp)) return 0;
                break;
            case WM_SETFOCUS: {
                LRESULT r = ::CallWindowProcW(old, h, msg, wp, lp);
                if (host->manager && host->manager->GetFocus() != host)
                    host->manager->SetFocusFromNative(host);
                return r;
            }
            case WM_KILLFOCUS: {
                LRESULT r = ::CallWindowProcW(old, h, msg, wp, lp);
                if (host->manager && host->manager->GetFocus() == host)
                    host->manager->SetFocusFromNative(nullptr);
                return r;
            }
            case WM_NCDESTROY:
                ::RemovePropW(h, kHostProp);
                ::SetWindowLongPtrW(h, GWLP_USERDATA, 0);
                ::SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)old);
                host->native = nullptr;
                host->oldProc = nullptr;
                return ::CallWindowProcW(old, h, msg, wp, lp);
            default:
                break;
        }
    } catch (...) {
    }
    return ::CallWindowProcW(old, h, msg, wp, lp);
}

// ---- edit ----

CEditUI::CEditUI() {
    rcTextPadding = {4, 3, 4, 3};
    // Opaque white; being non-zero, it makes OnCtlColor return a brush.
    bkColor = 0xFFFFFFFF;
}

HWND CEditUI::CreateNative(HWND parentWindow, const RECT& rc, DWORD shownStyle) {
    DWORD style = WS_CHILD | ES_AUTOHSCROLL | ES_LEFT | shownStyle;
    if (password) style |= ES_PASSWORD;
    if (readOnly) style |= ES_READONLY;
    if (numberOnly) style |= ES_NUMBER;
    std::wstring w = kit::ToWide(text);
    HWND h = ::CreateWindowExW(0, L"EDIT", w.c_str(), style, rc.left, rc.top, rc.right - rc.left,
                               rc.bottom - rc.top, parentWindow, nullptr,
                               CPaintManagerUI::GetInstance(), nullptr);
    if (h) ::SendMessageW(h, EM_LIMITTEXT, maxChar > 0 ? maxChar : 0, 0);
    caretToEnd = !text.empty();
    return h;
}

RECT CEditUI::NativeRect() const {
    // One line of text, centred in the control.
    RECT r = CNativeHostUI::NativeRect();
    // Font height plus 2, or 18 without a manager. With a tmHeight of 16 the line is 18; in an
    // area 24 high, top moves down by (24 - 18) / 2 = 3. An area no higher than the line is left
    // as it is.
    int line = manager ? manager->GetFontInfo(font).metrics.tmHeight + 2 : 18;
    int h = r.bottom - r.top;
    if (h > line) {
        r.top += (h - line) / 2;
        r.bottom = r.top + line;
    }
    return r;
}

// The next edit of the window that can take the focus, in tree order.
static void CollectEdits(CControlUI* c, std::vector<CEditUI*>& out) {
    // A hidden container drops out with everything in it.
    if (!c || !c->IsOwnVisible()) return;
    if (auto* e = dynamic_cast<CEditUI*>(c)) {
        // An edit without a native window could not take the typing, so it is no Tab stop.
        if (e->IsEnabled() && e->IsKeyboardEnabled() && e->GetNativeWindow()) out.push_back(e);
        return;
    }
    if (auto* cont = dynamic_cast<IContainerUI*>(c))
        for (int i = 0; i < cont->GetCount(); ++i) CollectEdits(cont->GetItemAt(i), out);
}

// While the window exists it holds the current text; the member serves before and after that.
std::string CEditUI::GetText() const {
    if (!native) return text;
    int n = ::GetWindowTextLengthW(native);
    // One place more for the terminating zero, which the resize below cuts off again.
    std::wstring w(n + 1, L'\0');
    ::GetWindowTextW(native, &w[0], n + 1);
    w.resize(n);
    return kit::ToAnsi(w);
}

void CEditUI::SetText(const std::string& value) {
    text = value;
    if (native) {
        // EN_CHANGE arrives during SetWindowTextW, and this flag keeps OnNativeCommand from
        // announcing it as a change by the user.
        settingText = true;
        ::SetWindowTextW(native, kit::ToWide(value).c_str());
        // Typing goes on after the text that was set. Until then an edit
        // without the focus keeps its caret at the start: placed at the end
        // now, a field not yet laid out (no width) would scroll to its last
        // character and stay so.
        caretToEnd = ::GetFocus() != native;
        if (caretToEnd)
            ::SendMessageW(native, EM_SETSEL, 0, 0);
        else
            PlaceDeferredCaret();
        settingText = false;
    }
    Invalidate();
}

// Before creation the flag becomes a style in CreateNative; afterwards the mask character is
// switched by message, and the text must be drawn again to show it.
void CEditUI::SetPasswordMode(bool value) {
    password = value;
    if (native) {
        ::SendMessageW(native, EM_SETPASSWORDCHAR, value ? (WPARAM)L'*' : 0, 0);
        ::InvalidateRect(native, nullptr, TRUE);
    }
}

void CEditUI::SetReadOnly(bool value) {
    readOnly = value;
    if (native) ::SendMessageW(native, EM_SETREADONLY, value, 0);
}

void CEditUI::SetMaxChar(int count) {
    maxChar = count;
    if (native) ::SendMessageW(native, EM_LIMITTEXT, count > 0 ? count : 0, 0);
}

void CEditUI::SetSel(int start, int end) {
    // An explicit selection replaces the waiting caret move, which would otherwise undo it at the
    // next key.
    caretToEnd = false;
    if (native) ::SendMessageW(native, EM_SETSEL, start, end);
}

// An empty selection from len to len is a caret behind the last character.
void CEditUI::PlaceDeferredCaret() {
    caretToEnd = false;
    if (!native) return;
    int len = ::GetWindowTextLengthW(native);
    ::SendMessageW(native, EM_SETSEL, len, len);
}

// Runs before the edit handles the message, so the first input already lands at the end: "abc"
// with the caret in front and a typed "d" becomes "abcd", not "dabc".
void CEditUI::BeforeNativeMessage(UINT msg, WPARAM, LPARAM) {
    if (!caretToEnd) return;
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // The click places the caret.
            caretToEnd = false;
            break;
        case WM_SETFOCUS:  // given by code or Tab; a click cleared the flag first
        case WM_KEYDOWN:
        case WM_CHAR:
        case WM_PASTE:
        case WM_CONTEXTMENU:
            PlaceDeferredCaret();
            break;
        default:
            break;
    }
}

void CEditUI::SetAttribute(const std::string& n, const std::string& v) {
    if (n == "password")
        SetPasswordMode(kit::ParseBool(v));
    else if (n == "readonly")
        SetReadOnly(kit::ParseBool(v));
    else if (n == "maxchar")
        SetMaxChar(kit::ParseInt(v, 255));
    else if (n == "numberonly")
        numberOnly = kit::ParseBool(v);
    else
        CNativeHostUI::SetAttribute(n, v);
}

void CEditUI::OnNativeCommand(UINT code) {
    if (code != EN_CHANGE) return;
    // Keeps the member current, so GetText still has the last text once the window is gone.
    text = GetText();
    if (!settingText && manager) manager->SendNotify(this, "textchanged");
}

bool CEditUI::OnNativeKey(UINT msg, WPARAM key, LPARAM) {
    if (msg == WM_KEYDOWN && key == VK_RETURN) {
        if (manager) manager->SendNotify(this, "return");
        // The key goes on to the edit; the '\r' character that follows it is swallowed below.
        return false;
    }
    if (msg == WM_KEYDOWN && key == VK_TAB && manager) {
        // Tab and Shift+Tab move between the window's edits.
        std::vector<CEditUI*> edits;
        CollectEdits(manager->GetRoot(), edits);
        auto it = std::find(edits.begin(), edits.end(), this);
        // With no other edit to go to, the focus stays, but Tab is swallowed all the same.
        if (edits.size() > 1 && it != edits.end()) {
            size_t i = it - edits.begin();
            // A negative value means the key is down.
            bool back = ::GetKeyState(VK_SHIFT) < 0;
            // Wraps at both ends. With three edits, back from 0 gives (0 + 3 - 1) % 3 = 2, and
            // forward from 2 gives 0. The size is added first because the index is unsigned and
            // must not go below zero.
            size_t next = back ? (i + edits.size() - 1) % edits.size() : (i + 1) % edits.size();
            edits[next]->SetFocus();
            // Comes after SetFocus, whose WM_SETFOCUS may still place a waiting caret; the whole
            // text ends up selected.
            edits[next]->SetSel(0, -1);
        }
        return true;
    }
    // A one-line edit has no use for these characters (and would beep).
    if (msg == WM_CHAR && (key == '\r' || key == '\t')) return true;
    return false;
}

// ---- rich edit ----

namespace {
const int kUndoLimit = 100;  // the rich edit's own
}  // namespace

CRichEditUI::CRichEditUI() {
    rcTextPadding = {2, 2, 2, 2};
    textStyle = DT_LEFT | DT_TOP;
}

CRichEditUI::~CRichEditUI() = default;

HWND CRichEditUI::CreateNative(HWND parentWindow, const RECT& rc, DWORD shownStyle) {
    EnsureRichEditLoaded();
    DWORD style = WS_CHILD | ES_AUTOVSCROLL | ES_NOHIDESEL | shownStyle;
    if (multiLine) style |= ES_MULTILINE;
    if (vscroll) style |= WS_VSCROLL;
    if (wantReturn && multiLine) style |= ES_WANTRETURN;
    if (readOnly) style |= ES_READONLY;
    HWND h = ::CreateWindowExW(0, L"RichEdit20W", L"", style, rc.left, rc.top,
                               rc.right - rc.left, rc.bottom - rc.top, parentWindow, nullptr,
                               CPaintManagerUI::GetInstance(), nullptr);
    if (!h) return nullptr;
    native = h;
    ::SendMessageW(h, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_LINK | ENM_UPDATE);
    if (limitText > 0) ::SendMessageW(h, EM_EXLIMITTEXT, 0, limitText);
    // Nothing typed into a read-only view is ever undone: what it appends
    // would be kept only for that (under Wine about 3 KB a message).
    if (readOnly) ::SendMessageW(h, EM_SETUNDOLIMIT, 0, 0);
    if (bkColor) ::SendMessageW(h, EM_SETBKGNDCOLOR, 0, render::ToColorRef(bkColor));
    ApplyFont();
    if (!text.empty()) ::SetWindowTextW(h, kit::ToWide(text).c_str());
    return h;
}

// A rich edit takes font and text colour from its character format. It is set for the text already
// there and as the default for later text.
void CRichEditUI::ApplyFont() {
    if (!native || !manager) return;
    const TFontInfo& f = manager->GetFontInfo(font);
    CHARFORMAT2W cf = {};
    cf.cbSize = sizeof cf;
    // An effect named in the mask but not set in dwEffects is switched off, so a font that is not
    // bold also clears earlier bold.
    cf.dwMask =
        CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_CHARSET;
    std::wstring face = kit::ToWide(f.face);
    // Copies at most 31 characters; the zeroed structure supplies the terminator when a longer
    // name is cut.
    wcsncpy(cf.szFaceName, face.c_str(), LF_FACESIZE - 1);
    cf.yHeight = PixelsToTwips(native, f.size);
    cf.bCharSet = DEFAULT_CHARSET;
    cf.crTextColor = render::ToColorRef(CurrentTextColor());
    if (f.bold) cf.dwEffects |= CFE_BOLD;
    if (f.italic) cf.dwEffects |= CFE_ITALIC;
    if (f.underline) cf.dwEffects |= CFE_UNDERLINE;
    ::SendMessageW(native, EM_SETCHARFORMAT, SCF_ALL, (LPARAM)&cf);
    ::SendMessageW(native, EM_SETCHARFORMAT, SCF_DEFAULT, (LPARAM)&cf);
}

// Without a window the answer is 0, so callers need no check of their own where 0 suits them.
LRESULT CRichEditUI::SendRichMessage(UINT msg, WPARAM wp, LPARAM lp) const {
    return native ? ::SendMessageW(native, msg, wp, lp) : 0;
}

std::wstring CRichEditUI::GetTextW() const {
    if (!native) return kit::ToWide(text);
    return GetTextRange(0, -1);
}

std::string CRichEditUI::GetText() const { return kit::ToAnsi(GetTextW()); }

void CRichEditUI::SetText(const std::string& value) {
    text = value;
    if (native) ::SetWindowTextW(native, kit::ToWide(value).c_str());
}

long CRichEditUI::GetTextLength() const {
    if (!native) return (long)kit::ToWide(text).size();
    // Counts UTF-16 characters (code page 1200), with a paragraph break as one, which matches the
    // offsets of selections and ranges. "a\r\nb" counts 3 here, but 4 in the stored text used
    // without a window.
    GETTEXTLENGTHEX gl = {GTL_NUMCHARS | GTL_PRECISE, 1200};
    return (long)::SendMessageW(native, EM_GETTEXTLENGTHEX, (WPARAM)&gl, 0);
}

void CRichEditUI::SetSel(long start, long end) {
    CHARRANGE cr = {start, end};
    SendRichMessage(EM_EXSETSEL, 0, (LPARAM)&cr);
}

void CRichEditUI::GetSel(long& start, long& end) const {
    // Stays 0, 0 without a window, so the caller gets an empty selection.
    CHARRANGE cr = {0, 0};
    SendRichMessage(EM_EXGETSEL, 0, (LPARAM)&cr);
    start = cr.cpMin;
    end = cr.cpMax;
}

void CRichEditUI::SetSelNone() {
    // The end found at once: an offset the rich edit finds by walking its
    // paragraphs from the first.
    SetSel(-1, -1);
}

std::string CRichEditUI::GetSelText() const {
    long s, e;
    GetSel(s, e);
    return kit::ToAnsi(GetTextRange(s, e));
}

void CRichEditUI::ReplaceSel(const std::string& value, bool canUndo) {
    ReplaceSelW(kit::ToWide(value), canUndo);
}

void CRichEditUI::ReplaceSelW(const std::wstring& value, bool canUndo) {
    // Replaces the selection, or inserts at the caret when nothing is selected.
    SendRichMessage(EM_REPLACESEL, canUndo, (LPARAM)value.c_str());
}

// A negative end means the end of the text, so 0, -1 reads everything. A negative start counts as
// 0, and an empty or reversed range gives an empty string.
std::wstring CRichEditUI::GetTextRange(long start, long end) const {
    if (!native) return std::wstring();
    if (end < 0) end = GetTextLength();
    if (start < 0) start = 0;
    if (end <= start) return std::wstring();
    // Must hold the range and the terminator the rich edit adds: 2 to 5 is 3 characters in a
    // buffer of 5.
    std::vector<wchar_t> buf(end - start + 2, L'\0');
    TEXTRANGEW tr;
    tr.chrg.cpMin = start;
    tr.chrg.cpMax = end;
    tr.lpstrText = buf.data();
    LRESULT n = SendRichMessage(EM_GETTEXTRANGE, 0, (LPARAM)&tr);
    // Takes the count the rich edit reports, which is smaller than the range if that reaches past
    // the text.
    return std::wstring(buf.data(), n > 0 ? (size_t)n : 0);
}

void CRichEditUI::SetReadOnly(bool value) {
    readOnly = value;
    SendRichMessage(EM_SETREADONLY, value, 0);
    // Follows the flag as CreateNative does: no undo while read-only, 100 steps again when editing
    // is allowed.
    SendRichMessage(EM_SETUNDOLIMIT, value ? 0 : kUndoLimit, 0);
}

void CRichEditUI::SetLimitText(int count) {
    limitText = count;
    SendRichMessage(EM_EXLIMITTEXT, 0, count);
}

DWORD CRichEditUI::GetEventMask() const { return (DWORD)SendRichMessage(EM_GETEVENTMASK); }

// Returns the mask that was set before, so a caller can silence notifications and restore them
// later.
DWORD CRichEditUI::SetEventMask(DWORD mask) {
    return (DWORD)SendRichMessage(EM_SETEVENTMASK, 0, mask);
}

bool CRichEditUI::SetAutoURLDetect(bool value) {
    // This message answers 0 for success, unlike the format messages below.
    return SendRichMessage(EM_AUTOURLDETECT, value, 0) == 0;
}

bool CRichEditUI::GetDefaultCharFormat(CHARFORMAT2W& cf) const {
    // The size tells the rich edit which version of the structure it gets, so it is set here for
    // the caller.
    cf.cbSize = sizeof cf;
    return SendRichMessage(EM_GETCHARFORMAT, SCF_DEFAULT, (LPARAM)&cf) != 0 || native;
}

bool CRichEditUI::SetDefaultCharFormat(CHARFORMAT2W& cf) {
    // Only the attributes the caller names in dwMask are changed.
    cf.cbSize = sizeof cf;
    return SendRichMessage(EM_SETCHARFORMAT, SCF_DEFAULT, (LPARAM)&cf) != 0;
}

bool CRichEditUI::GetSelectionCharFormat(CHARFORMAT2W& cf) const {
    cf.cbSize = sizeof cf;
    // The answer is a mask of the attributes that are the same throughout the selection. It can be
    // 0 for mixed text without being a failure, so only a lacking window gives false.
    return SendRichMessage(EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf) != 0 || native;
}

bool CRichEditUI::SetSelectionCharFormat(CHARFORMAT2W& cf) {
    cf.cbSize = sizeof cf;
    return SendRichMessage(EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf) != 0;
}

bool CRichEditUI::SetParaFormat(PARAFORMAT2& pf) {
    pf.cbSize = sizeof pf;
    return SendRichMessage(EM_SETPARAFORMAT, 0, (LPARAM)&pf) != 0;
}

int CRichEditUI::GetLineCount() const { return (int)SendRichMessage(EM_GETLINECOUNT); }

void CRichEditUI::LineScroll(int lines) { SendRichMessage(EM_LINESCROLL, 0, lines); }

void CRichEditUI::ScrollCaret() { SendRichMessage(EM_SCROLLCARET); }

void CRichEditUI::EndDown() {
    // While drawing is off the scroll is only noted; RedrawNow does it once, however often it was
    // asked for.
    if (redrawDeferred) {
        endDownOnRedraw = true;
        return;
    }
    SendRichMessage(WM_VSCROLL, SB_BOTTOM, 0);
}

void CRichEditUI::DeferRedraw() {
    if (redrawDeferred || !native || !::IsWindowVisible(native)) return;
    if (!::PostMessageW(native, BatchEndMessage(), 0, 0)) return;
    barAtBatchStart = ScrollBar(native);
    windowPaintsAtBatchStart = manager ? manager->GetPaintCount() : 0;
    ::SendMessageW(native, WM_SETREDRAW, FALSE, 0);
    redrawDeferred = true;
}

void CRichEditUI::OnBatchEnd(int waits) {
    if (!redrawDeferred) return;
    // Posted messages still waiting belong to the batch: its end goes behind them.
    if (waits < kMaxBatchWaits && HIWORD(::GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE &&
        ::PostMessageW(native, BatchEndMessage(), waits + 1, 0))
        return;
    RedrawNow();
}

void CRichEditUI::RedrawNow() {
    if (!redrawDeferred) return;
    redrawDeferred = false;
    if (!native) return;
    // Scrolled before it draws again, so that it draws once.
    if (endDownOnRedraw) {
        endDownOnRedraw = false;
        EndDown();
    }
    ::SendMessageW(native, WM_SETREDRAW, TRUE, 0);
    // Hidden meanwhile by its layout, it stays hidden.
    SyncNativeState();
    // The frame (the scroll bar) only when it moved or changed, or when the
    // window painted meanwhile over the view, which was not visible then.
    const SCROLLBARINFO bar = ScrollBar(native);
    const bool frameKept = std::memcmp(&bar, &barAtBatchStart, sizeof bar) == 0 && manager &&
                           manager->GetPaintCount() == windowPaintsAtBatchStart;
    ::RedrawWindow(native, nullptr, nullptr,
                   RDW_ERASE | RDW_INVALIDATE | (frameKept ? 0 : RDW_FRAME));
}

void CRichEditUI::HomeUp() { SendRichMessage(WM_VSCROLL, SB_TOP, 0); }

IRichEditOle* CRichEditUI::GetRichEditOle() const {
    IRichEditOle* ole = nullptr;
    SendRichMessage(EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
    return ole;
}

void CRichEditUI::SetAttribute(const std::string& n, const std::string& v) {
    DWORD c;
    if (n == "readonly")
        SetReadOnly(kit::ParseBool(v));
    else if (n == "multiline")
        multiLine = kit::ParseBool(v);
    else if (n == "vscrollbar")
        vscroll = kit::ParseBool(v);
    else if (n == "autovscroll")
        autoVScroll = kit::ParseBool(v);
    else if (n == "wantreturn")
        wantReturn = kit::ParseBool(v);
    else if (n == "maxchar" || n == "limittext")
        SetLimitText(kit::ParseInt(v));
    else if (n == "bkcolor") {
        // A value that does not parse leaves the old colour.
        if (kit::ParseColor(v, c)) SetBkColor(c);
    } else if (n == "font" || n == "textcolor") {
        CNativeHostUI::SetAttribute(n, v);
        // The base only stores the value; the rich edit shows it once its character format is set
        // again.
        ApplyFont();
    } else {
        CNativeHostUI::SetAttribute(n, v);
    }
}

void CRichEditUI::SetBkColor(DWORD color) {
    CNativeHostUI::SetBkColor(color);
    // 0 gives the system colour back.
    if (native)
        SendRichMessage(EM_SETBKGNDCOLOR, color == 0, color ? render::ToColorRef(color) : 0);
}

void CRichEditUI::DoEvent(TEventUI& event) {
    // The wheel over a view that has not the focus still scrolls it.
    if (event.type == UIEVENT_SCROLLWHEEL && native) {
        for (int i = 0; i < 3; ++i)
            SendRichMessage(WM_VSCROLL, event.wParam == SB_LINEUP ? SB_LINEUP : SB_LINEDOWN, 0);
        return;
    }
    CNativeHostUI::DoEvent(event);
}

void CRichEditUI::OnNativeCommand(UINT code) {
    if (code == EN_CHANGE) {
        // The derived class hears of the change before the manager's listeners. The text member is
        // not refreshed, since GetText reads the window while it exists.
        OnTextHostNotify(EN_CHANGE, nullptr);
        if (manager) manager->SendNotify(this, "textchanged");
    } else if (code == EN_UPDATE || code == EN_VSCROLL) {
        OnTextHostViewChange();
    }
}

LRESULT CRichEditUI::OnNativeNotify(NMHDR* header) {
    OnTextHostNotify((int)header->code, header);
    return 0;
}

bool CRichEditUI::OnNativeKey(UINT msg, WPARAM key, LPARAM lParam) {
    // The window sees the keys of its rich edits first, as if they were its
    // own; a non-zero result consumes the key.
    if (msg == WM_KEYDOWN && manager && manager->GetPaintWindow()) {
        LRESULT r = ::SendMessageW(manager->GetPaintWindow(), WM_KEYDOWN, key, lParam);
        if (r != 0) {
            // The WM_CHAR for Return is a message of its own and still arrives after the key was
            // consumed. The flag lets the branch below drop it, or a line break would be inserted
            // anyway.
            if (key == VK_RETURN) swallowReturnChar = true;
            return true;
        }
        // Without wantReturn the key becomes a notification instead of a new line.
        if (key == VK_RETURN && !wantReturn) {
            if (manager) manager->SendNotify(this, "return");
            swallowReturnChar = true;
            return true;
        }
        return false;
    }
    if (msg == WM_CHAR && (key == '\r' || key == '\n') && swallowReturnChar) {
        // Good for one character only, so the next Return that nobody consumes breaks the line as
        // usual.
        swallowReturnChar = false;
        return true;
    }
    return false;
}
