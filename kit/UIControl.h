#pragma once
// The base of every drawn control: position and size rules, colours, images,
// text, state, user data, events and attributes.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/UIBase.h"

// Button-like states, also read by tests.
enum UIState {
    UISTATE_FOCUSED = 0x01,
    UISTATE_SELECTED = 0x02,
    UISTATE_DISABLED = 0x04,
    UISTATE_HOT = 0x08,
    UISTATE_PUSHED = 0x10,
    UISTATE_CAPTURED = 0x40,
};

class CContainerUI;

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    // "ControlUI", "ButtonUI", "OptionUI", "ListContainerElementUI", ...
    virtual std::string GetClass() const { return "ControlUI"; }

    const std::string& GetName() const { return name; }
    void SetName(const std::string& value) { name = value; }

    CPaintManagerUI* GetManager() const { return manager; }
    CControlUI* GetParent() const { return parent; }
    virtual void SetManager(CPaintManagerUI* m, CControlUI* parentControl, bool init = true);

    // Text in the ANSI code page.
    virtual std::string GetText() const { return text; }
    virtual void SetText(const std::string& value);
    const std::string& GetToolTip() const { return toolTip; }
    void SetToolTip(const std::string& value) { toolTip = value; }
    const std::string& GetUserData() const { return userData; }
    void SetUserData(const std::string& value) { userData = value; }
    UINT_PTR GetTag() const { return tag; }
    void SetTag(UINT_PTR value) { tag = value; }
    char GetShortcut() const { return shortcut; }
    void SetShortcut(char key) { shortcut = key; }

    // Colours are ARGB (0xAARRGGBB); 0 means none.
    DWORD GetBkColor() const { return bkColor; }
    virtual void SetBkColor(DWORD color);
    DWORD GetBorderColor() const { return borderColor; }
    void SetBorderColor(DWORD color);
    int GetBorderSize() const { return borderSize; }
    void SetBorderSize(int size);
    SIZE GetBorderRound() const { return borderRound; }
    void SetBorderRound(SIZE round);
    const std::string& GetBkImage() const { return bkImage; }
    void SetBkImage(const std::string& image);

    // Position in client coordinates of the paint window.
    const RECT& GetPos() const { return rcItem; }
    virtual void SetPos(const RECT& rc);
    int GetWidth() const { return rcItem.right - rcItem.left; }
    int GetHeight() const { return rcItem.bottom - rcItem.top; }
    // Outer margins inside the parent layout.
    RECT GetPadding() const { return rcPadding; }
    void SetPadding(const RECT& rc);
    // 0 means: stretched by the parent layout.
    int GetFixedWidth() const { return cxyFixed.cx; }
    void SetFixedWidth(int cx);
    int GetFixedHeight() const { return cxyFixed.cy; }
    void SetFixedHeight(int cy);
    int GetMinWidth() const { return cxyMin.cx; }
    void SetMinWidth(int cx);
    int GetMaxWidth() const { return cxyMax.cx; }
    void SetMaxWidth(int cx);
    int GetMinHeight() const { return cxyMin.cy; }
    void SetMinHeight(int cy);
    int GetMaxHeight() const { return cxyMax.cy; }
    void SetMaxHeight(int cy);
    // Placed by `floatPos` relative to the parent's top-left, out of the flow.
    bool IsFloat() const { return isFloat; }
    void SetFloat(bool value);
    const RECT& GetFloatPos() const { return floatPos; }
    void SetFloatPos(const RECT& rc);
    // What the control asks of its parent layout (0 for a stretched side).
    virtual SIZE EstimateSize(SIZE available);

    // Visible when this control and all its parents are.
    virtual bool IsVisible() const;
    bool IsOwnVisible() const { return visible; }
    virtual void SetVisible(bool value = true);
    virtual bool IsEnabled() const;
    virtual void SetEnabled(bool value = true);
    bool IsMouseEnabled() const { return mouseEnabled; }
    virtual void SetMouseEnabled(bool value = true) { mouseEnabled = value; }
    bool IsKeyboardEnabled() const { return keyboardEnabled; }
    void SetKeyboardEnabled(bool value) { keyboardEnabled = value; }
    bool IsFocused() const { return focused; }
    // A right click sends "menu" when set (layout attribute menu="true").
    bool IsContextMenuUsed() const { return contextMenu; }
    void SetContextMenuUsed(bool value) { contextMenu = value; }
    virtual void SetFocus();
    // Combination of UIState flags as it stands now.
    virtual UINT GetState() const;

    // A click from the keyboard or the mouse; false when the control cannot act.
    virtual bool Activate();

    // Event handlers run before the control's own handling; one that returns
    // false stops the event. A handler added under a key replaces the one
    // that key had (adding the same handler again keeps one).
    void AddEventHandler(std::function<bool(TEventUI&)> handler);
    void AddEventHandler(const void* key, std::function<bool(TEventUI&)> handler);
    void RemoveEventHandler(const void* key);
    void Event(TEventUI& event);
    virtual void DoEvent(TEventUI& event);

    virtual void SetAttribute(const std::string& name, const std::string& value);
    // "name1=\"v1\" name2=\"v2\"" as in a layout file.
    void ApplyAttributeList(const std::string& list);

    // Called once, when the control first joins a manager's tree; an
    // override calls the base first. DoInit is the kit's own hook inside it.
    virtual void Init();
    virtual void DoInit() {}

    virtual CControlUI* FindControlAt(POINT pt, bool mouseOnly);
    virtual CControlUI* FindByName(const std::string& controlName);

    void Invalidate();
    void NeedUpdate();
    void NeedParentUpdate();

    virtual void DoPaint(HDC hdc, const RECT& paint);
    virtual void PaintBkColor(HDC hdc);
    virtual void PaintBkImage(HDC hdc);
    virtual void PaintStatusImage(HDC hdc) { (void)hdc; }
    virtual void PaintText(HDC hdc) { (void)hdc; }
    virtual void PaintBorder(HDC hdc);
    // Draws an image description over `rc` (the control's rectangle by default).
    bool DrawImage(HDC hdc, const std::string& image, const RECT* rc = nullptr);

protected:
    std::string name;
    std::string text;
    std::string toolTip;
    std::string userData;
    UINT_PTR tag = 0;
    char shortcut = 0;
    CPaintManagerUI* manager = nullptr;
    CControlUI* parent = nullptr;
    RECT rcItem = {0, 0, 0, 0};
    RECT rcPadding = {0, 0, 0, 0};
    SIZE cxyFixed = {0, 0};
    SIZE cxyMin = {0, 0};
    SIZE cxyMax = {9999, 9999};
    bool isFloat = false;
    RECT floatPos = {0, 0, 0, 0};
    bool visible = true;
    bool enabled = true;
    bool mouseEnabled = true;
    bool keyboardEnabled = true;
    bool focused = false;
    bool contextMenu = false;
    bool initialised = false;
    DWORD bkColor = 0;
    DWORD borderColor = 0;
    int borderSize = 0;
    SIZE borderRound = {0, 0};
    std::string bkImage;
    std::vector<std::pair<const void*, std::function<bool(TEventUI&)>>> eventHandlers;
};
