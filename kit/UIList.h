#pragma once
// The list with its optional header and its items (label elements that show
// a text, container elements built from a row layout), and the combo list.
#include "kit/UICommonControls.h"
#include "kit/UIContainer.h"

class IListItemUI;

// What a list item needs of the list (or combo) that owns it.
class IListOwnerUI {
public:
    virtual int GetCurSel() const = 0;
    virtual bool SelectItem(int index, bool takeFocus = false) = 0;
    virtual void OnItemEvent(IListItemUI* item, TEventUI& event) = 0;
    // Look of the items.
    DWORD itemTextColor = 0;
    DWORD itemHotBkColor = 0xFFE8F0FB;
    DWORD itemSelectedBkColor = 0xFFCFE0F7;
    DWORD itemSelectedTextColor = 0;
    int itemFont = -1;
    UINT itemTextStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    RECT itemTextPadding = {6, 0, 6, 0};
    bool itemShowHtml = false;
    int itemHeight = 24;
    // Takes an attribute of the items' look; false when `name` is none of them.
    bool SetItemAttribute(const std::string& name, const std::string& value);

protected:
    ~IListOwnerUI() = default;
    // What an owner does as rows come and go: the selection stays on its row
    // and each row knows its place from `from` on.
    static int SelectionAfterInsert(int sel, int index) { return sel >= index ? sel + 1 : sel; }
    static int SelectionAfterRemove(int sel, int index);
    static void NumberRows(const std::vector<CControlUI*>& rows, int from);
};

class IListUI : public IListOwnerUI {
public:
    virtual bool IsItemShowHtml() const { return itemShowHtml; }
    virtual void SetItemShowHtml(bool value = true) { itemShowHtml = value; }

protected:
    ~IListUI() = default;
};

class IListItemUI {
public:
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int index) = 0;
    virtual IListOwnerUI* GetOwner() const = 0;
    virtual void SetOwner(IListOwnerUI* owner) = 0;
    virtual bool IsSelected() const = 0;
    virtual bool Select(bool value = true) = 0;

protected:
    ~IListItemUI() = default;
};

// What both kinds of row share: their place in the owner, selection and hover.
template <class Base>
class CListElementUI : public Base, public IListItemUI {
public:
    int GetIndex() const override { return index; }
    void SetIndex(int i) override { index = i; }
    IListOwnerUI* GetOwner() const override { return owner; }
    void SetOwner(IListOwnerUI* o) override { owner = o; }
    bool IsSelected() const override { return selected; }
    bool Select(bool value = true) override;
    UINT GetState() const override;
    SIZE EstimateSize(SIZE available) override;
    void PaintBkColor(HDC hdc) override;

protected:
    // Presses go to the owner and hover is tracked; false for any other event.
    bool DoItemEvent(TEventUI& event);
    int index = -1;
    IListOwnerUI* owner = nullptr;
    bool selected = false;
    bool hot = false;
};
extern template class CListElementUI<CLabelUI>;
extern template class CListElementUI<CVerticalLayoutUI>;

// One text row; its text and user data are what lists and combos read.
class CListLabelElementUI : public CListElementUI<CLabelUI> {
public:
    std::string GetClass() const override { return "ListLabelElementUI"; }
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const std::string& name, const std::string& value) override;
    void PaintText(HDC hdc) override;
    bool IsInitiallySelected() const { return initiallySelected; }

private:
    bool initiallySelected = false;
};

// A row made of child controls (built from a row layout).
class CListContainerElementUI : public CListElementUI<CVerticalLayoutUI> {
public:
    std::string GetClass() const override { return "ListContainerElementUI"; }
    void DoEvent(TEventUI& event) override;
};

class CListHeaderItemUI : public CLabelUI {
public:
    CListHeaderItemUI();
    std::string GetClass() const override { return "ListHeaderItemUI"; }
};

class CListHeaderUI : public CHorizontalLayoutUI {
public:
    std::string GetClass() const override { return "ListHeaderUI"; }
    SIZE EstimateSize(SIZE available) override;
};

// Rows stacked top down (items are the rows); the header, when the layout
// gives one, stays above them. Notifies "itemselect" (sender the list, wParam
// the new index, lParam the old), "itemclick" and "itemactivate" (sender the row).
class CListUI : public CVerticalLayoutUI, public IListUI {
public:
    CListUI();
    std::string GetClass() const override { return "ListUI"; }
    CListHeaderUI* GetHeader() const { return header; }

    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    bool SetItemIndex(CControlUI* control, int newIndex) override;

    int GetCurSel() const override { return curSel; }
    bool SelectItem(int index, bool takeFocus = false) override;
    void OnItemEvent(IListItemUI* item, TEventUI& event) override;
    // Scrolls so that the row is in view.
    void EnsureVisible(int index);

    void SetManager(CPaintManagerUI* m, CControlUI* parentControl, bool init = true) override;
    void SetPos(const RECT& rc) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const std::string& name, const std::string& value) override;
    CControlUI* FindControlAt(POINT pt, bool mouseOnly) override;
    CControlUI* FindByName(const std::string& controlName) override;
    void DoPaint(HDC hdc, const RECT& paint) override;
    ~CListUI() override;

protected:
    CListHeaderUI* header = nullptr;
    int curSel = -1;
};

class CComboWnd;

// A drop-down list whose items (list label elements) carry text and user data.
// Notifies "dropdown" when opened and "itemselect" when the selection changes.
class CComboUI : public CContainerUI, public IListOwnerUI {
public:
    CComboUI();
    ~CComboUI() override;
    std::string GetClass() const override { return "ComboUI"; }
    std::string GetText() const override;

    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;

    int GetCurSel() const override { return curSel; }
    bool SelectItem(int index, bool takeFocus = false) override;
    void OnItemEvent(IListItemUI* item, TEventUI& event) override;
    bool Activate() override;
    void CloseDropDown();
    bool IsDroppedDown() const { return dropWindow != nullptr; }
    SIZE GetDropBoxSize() const { return dropBoxSize; }
    RECT GetTextPadding() const { return rcTextPadding; }
    int GetFont() const { return font; }
    void SetDropBoxSize(SIZE size) { dropBoxSize = size; }

    void SetPos(const RECT& rc) override;
    void DoInit() override;
    void DoEvent(TEventUI& event) override;
    UINT GetState() const override;
    void SetAttribute(const std::string& name, const std::string& value) override;
    CControlUI* FindControlAt(POINT pt, bool mouseOnly) override;
    void DoPaint(HDC hdc, const RECT& paint) override;

private:
    friend class CComboWnd;
    int curSel = -1;
    int initialSel = -1;
    UINT buttonState = 0;
    SIZE dropBoxSize = {0, 150};
    std::string normalImage, hotImage, pushedImage, disabledImage;
    RECT rcTextPadding = {6, 0, 20, 0};
    DWORD textColor = 0;
    int font = -1;
    CComboWnd* dropWindow = nullptr;
};
