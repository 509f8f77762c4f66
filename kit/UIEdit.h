#pragma once
// Text input hosted in native child windows of the paint window: a one-line
// EDIT and a RichEdit 2.0 control ("RichEdit20W" from Riched20.dll).
#include <ole2.h>
#include <richedit.h>
#include <richole.h>

#include "kit/UICommonControls.h"
#include "kit/UIContainer.h"

// Base of the controls that own a native child window placed over their area.
class CNativeHostUI : public CLabelUI {
public:
    ~CNativeHostUI() override;
    HWND GetNativeWindow() const { return native; }
    void SetPos(const RECT& rc) override;
    void SetVisible(bool value = true) override;
    void SetEnabled(bool value = true) override;
    void SetFocus() override;
    void SetBkColor(DWORD color) override;
    void SetManager(CPaintManagerUI* m, CControlUI* parentControl, bool init = true) override;
    void DoInit() override;
    // Called by the manager for WM_COMMAND and WM_NOTIFY from the native window.
    virtual void OnNativeCommand(UINT code) { (void)code; }
    // The end of a batch of changes begun by the control (`waits`: how often
    // it was put behind later posts).
    virtual void OnBatchEnd(int waits) { (void)waits; }
    virtual LRESULT OnNativeNotify(NMHDR* header) {
        (void)header;
        return 0;
    }
    // Brush for WM_CTLCOLOR*; null lets the system paint.
    HBRUSH OnCtlColor(HDC hdc);
    // The object that owns a native window made by the kit, or null.
    static CNativeHostUI* FromNative(HWND h);

protected:
    // Made at `rc` with `shownStyle` (WS_VISIBLE, WS_DISABLED) when made as it
    // shows, else empty and hidden.
    virtual HWND CreateNative(HWND parentWindow, const RECT& rc, DWORD shownStyle) = 0;
    // The native window is made the first time the control shows, not when
    // it joins the window: each costs ~1 ms under Wine, and most windows keep
    // some edits hidden (the main window's before the sign-on).
    virtual bool MadeWhenShown() const { return false; }
    void MakeNative(const RECT& rc = RECT{}, DWORD shownStyle = 0);
    virtual RECT NativeRect() const;
    // Keyboard handling of the subclassed native window; true swallows the key.
    virtual bool OnNativeKey(UINT msg, WPARAM key, LPARAM lParam) {
        (void)msg;
        (void)key;
        (void)lParam;
        return false;
    }
    // Sees every message of the native window before it is handled.
    virtual void BeforeNativeMessage(UINT msg, WPARAM wp, LPARAM lp) {
        (void)msg;
        (void)wp;
        (void)lp;
    }
    void SyncNativeState();
    void Subclass();
    static LRESULT CALLBACK NativeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
    HWND native = nullptr;
    WNDPROC oldProc = nullptr;
    HBRUSH bkBrush = nullptr;
    DWORD brushColor = 0;
    // The focus was given while the native window was not shown (not yet
    // laid out): it goes there once it shows, if the control still has it.
    bool focusWhenShown = false;
    // Drawing of the native window is switched off for a while (see
    // CRichEditUI::DeferRedraw): layout passes must not show it again meanwhile.
    bool redrawDeferred = false;
};

class CEditUI : public CNativeHostUI {
public:
    CEditUI();
    std::string GetClass() const override { return "EditUI"; }
    std::string GetText() const override;
    void SetText(const std::string& value) override;
    bool IsPasswordMode() const { return password; }
    void SetPasswordMode(bool value);
    bool IsReadOnly() const { return readOnly; }
    void SetReadOnly(bool value);
    void SetMaxChar(int count);
    void SetSel(int start, int end);
    void SetAttribute(const std::string& name, const std::string& value) override;
    void OnNativeCommand(UINT code) override;
    void PaintText(HDC hdc) override {}

protected:
    bool MadeWhenShown() const override { return true; }
    HWND CreateNative(HWND parentWindow, const RECT& rc, DWORD shownStyle) override;
    RECT NativeRect() const override;
    bool OnNativeKey(UINT msg, WPARAM key, LPARAM lParam) override;
    void BeforeNativeMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    // Puts a caret that waits for the first key at the end of the text.
    void PlaceDeferredCaret();
    bool password = false;
    bool readOnly = false;
    bool numberOnly = false;
    int maxChar = 255;
    bool settingText = false;
    // Text set from code while the edit has not the focus shows from its start
    // (the caret there keeps the view home); the caret goes to the end once
    // the user types into it.
    bool caretToEnd = false;
};

// A RichEdit 2.0 window owned by the control. EN_* notifications from it end
// in OnTextHostNotify; the texts are ANSI at this interface.
class CRichEditUI : public CNativeHostUI, public IContainerUI, public IMessageFilterUI {
public:
    CRichEditUI();
    ~CRichEditUI() override;
    std::string GetClass() const override { return "RichEditUI"; }

    std::string GetText() const override;
    void SetText(const std::string& value) override;
    std::wstring GetTextW() const;
    long GetTextLength() const;
    void SetSel(long start, long end);
    void GetSel(long& start, long& end) const;
    void SetSelAll() { SetSel(0, -1); }
    void SetSelNone();
    std::string GetSelText() const;
    void ReplaceSel(const std::string& value, bool canUndo = false);
    void ReplaceSelW(const std::wstring& value, bool canUndo = false);
    std::wstring GetTextRange(long start, long end) const;
    bool IsReadOnly() const { return readOnly; }
    void SetReadOnly(bool value);
    bool IsWantReturn() const { return wantReturn; }
    void SetWantReturn(bool value) { wantReturn = value; }
    void SetLimitText(int count);
    DWORD GetEventMask() const;
    DWORD SetEventMask(DWORD mask);
    bool SetAutoURLDetect(bool value);
    bool GetDefaultCharFormat(CHARFORMAT2W& cf) const;
    bool SetDefaultCharFormat(CHARFORMAT2W& cf);
    bool GetSelectionCharFormat(CHARFORMAT2W& cf) const;
    bool SetSelectionCharFormat(CHARFORMAT2W& cf);
    bool SetParaFormat(PARAFORMAT2& pf);
    int GetLineCount() const;
    void LineScroll(int lines);
    void ScrollCaret();
    // Scrolls the view to the end of the text (when drawing is deferred,
    // as it is drawn again).
    void EndDown();
    // Switches drawing off until the messages queued for this thread are
    // handled: a run of inserts (the messages of one dispatch and those
    // queued behind it) is then drawn once, as soon as the queue is empty,
    // instead of once per insert. No effect while not shown.
    void DeferRedraw();
    // Ends the batch now (scrolled to the end if EndDown was asked).
    void RedrawNow();
    void OnBatchEnd(int waits) override;
    bool IsRedrawDeferred() const { return redrawDeferred; }
    void HomeUp();
    // The rich edit's OLE interface (AddRef'ed; the caller releases), or null.
    IRichEditOle* GetRichEditOle() const;
    LRESULT SendRichMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const;

    // IContainerUI: a rich edit holds no child controls.
    CControlUI* GetItemAt(int) const override { return nullptr; }
    int GetItemIndex(CControlUI*) const override { return -1; }
    bool SetItemIndex(CControlUI*, int) override { return false; }
    int GetCount() const override { return 0; }
    bool Add(CControlUI*) override { return false; }
    bool AddAt(CControlUI*, int) override { return false; }
    bool Remove(CControlUI*) override { return false; }
    bool RemoveAt(int) override { return false; }
    void RemoveAll() override {}
    // IMessageFilterUI: nothing is filtered by default.
    LRESULT MessageHandler(UINT, WPARAM, LPARAM, bool& handled) override {
        handled = false;
        return 0;
    }

    void SetAttribute(const std::string& name, const std::string& value) override;
    void SetBkColor(DWORD color) override;
    void DoEvent(TEventUI& event) override;
    void OnNativeCommand(UINT code) override;
    LRESULT OnNativeNotify(NMHDR* header) override;
    void PaintText(HDC hdc) override {}

    // Text-host callbacks: a change of the view, and every EN_* notification
    // (EN_CHANGE with no data; the others with their NMHDR-based structure).
    virtual bool OnTextHostViewChange() { return true; }
    virtual void OnTextHostNotify(int code, void* data) {
        (void)code;
        (void)data;
    }

protected:
    HWND CreateNative(HWND parentWindow, const RECT& rc, DWORD shownStyle) override;
    bool OnNativeKey(UINT msg, WPARAM key, LPARAM lParam) override;
    void ApplyFont();
    bool readOnly = false;
    bool wantReturn = true;
    bool multiLine = true;
    bool vscroll = true;
    bool autoVScroll = true;
    int limitText = 0;
    bool swallowReturnChar = false;
    bool endDownOnRedraw = false;

private:
    // The scroll bar as the batch found it: under Wine drawing it costs about
    // four times a repaint of the text, so it is drawn again only when it changed.
    SCROLLBARINFO barAtBatchStart = {};
    unsigned windowPaintsAtBatchStart = 0;
};
