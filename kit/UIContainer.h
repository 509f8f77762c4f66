#pragma once
// Containers: the generic one, vertical and horizontal layouts, tab layout,
// and the scroll bar that a container shows when its content overflows.
#include <vector>

#include "kit/UIControl.h"

class IContainerUI {
public:
    virtual CControlUI* GetItemAt(int index) const = 0;
    virtual int GetItemIndex(CControlUI* control) const = 0;
    virtual bool SetItemIndex(CControlUI* control, int newIndex) = 0;
    virtual int GetCount() const = 0;
    virtual bool Add(CControlUI* control) = 0;
    virtual bool AddAt(CControlUI* control, int index) = 0;
    virtual bool Remove(CControlUI* control) = 0;
    virtual bool RemoveAt(int index) = 0;
    virtual void RemoveAll() = 0;

protected:
    ~IContainerUI() = default;
};

class CScrollBarUI : public CControlUI {
public:
    std::string GetClass() const override { return "ScrollBarUI"; }
    void SetOwner(CContainerUI* owner) { this->owner = owner; }
    bool IsHorizontal() const { return horizontal; }
    void SetHorizontal(bool value) { horizontal = value; }
    int GetScrollRange() const { return range; }
    void SetScrollRange(int value);
    int GetScrollPos() const { return pos; }
    void SetScrollPos(int value);
    int GetLineSize() const { return lineSize; }
    // The thumb's rectangle for the present range and position.
    RECT GetThumbRect() const;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const std::string& name, const std::string& value) override;
    void PaintBkColor(HDC hdc) override;
    void PaintStatusImage(HDC hdc) override;
    UINT GetState() const override;

private:
    CContainerUI* owner = nullptr;
    bool horizontal = false;
    int range = 0;
    int pos = 0;
    int lineSize = 16;
    DWORD thumbColor = 0xFFC4C9D0;
    DWORD thumbHotColor = 0xFFA8AFB8;
    std::string thumbImage;
    UINT thumbState = 0;
    POINT dragStart = {0, 0};
    int dragStartPos = 0;
};

class CContainerUI : public CControlUI, public IContainerUI {
public:
    CContainerUI();
    ~CContainerUI() override;
    std::string GetClass() const override { return "ContainerUI"; }

    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(CControlUI* control) const override;
    bool SetItemIndex(CControlUI* control, int newIndex) override;
    int GetCount() const override { return (int)items.size(); }
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    // Takes a child out without destroying it.
    bool Detach(CControlUI* control);

    RECT GetInset() const { return rcInset; }
    void SetInset(const RECT& rc);
    int GetChildPadding() const { return childPadding; }
    void SetChildPadding(int padding);
    bool IsMouseChildEnabled() const { return mouseChildEnabled; }
    void SetMouseChildEnabled(bool value) { mouseChildEnabled = value; }

    // Scrolling of content taller (or wider) than the container.
    void EnableScrollBar(bool vertical, bool horizontal = false);
    CScrollBarUI* GetVerticalScrollBar() const { return verticalScrollBar; }
    CScrollBarUI* GetHorizontalScrollBar() const { return horizontalScrollBar; }
    SIZE GetScrollPos() const;
    SIZE GetScrollRange() const;
    virtual void SetScrollPos(SIZE pos);
    void LineUp();
    void LineDown();
    void PageUp();
    void PageDown();
    void HomeUp();
    void EndDown();

    void SetManager(CPaintManagerUI* m, CControlUI* parentControl, bool init = true) override;
    void SetPos(const RECT& rc) override;
    void SetVisible(bool value = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const std::string& name, const std::string& value) override;
    CControlUI* FindControlAt(POINT pt, bool mouseOnly) override;
    CControlUI* FindByName(const std::string& controlName) override;
    void DoPaint(HDC hdc, const RECT& paint) override;

protected:
    // The area the children share: position minus inset and scroll bars.
    RECT ContentRect(const RECT& rc) const;
    void PlaceFloat(CControlUI* child, const RECT& rc);
    // Sets the scroll bars for content of `needed` size shown in `content`.
    void ProcessScrollBars(const RECT& content, int neededHeight, int neededWidth);
    // Lays the children out one after the other, top down or left to right;
    // children without a fixed size share what the fixed ones leave.
    void FlowLayout(const RECT& rc, bool horizontal);

    std::vector<CControlUI*> items;
    RECT rcInset = {0, 0, 0, 0};
    int childPadding = 0;
    bool mouseChildEnabled = true;
    CScrollBarUI* verticalScrollBar = nullptr;
    CScrollBarUI* horizontalScrollBar = nullptr;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    std::string GetClass() const override { return "VerticalLayoutUI"; }
    void SetPos(const RECT& rc) override;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    std::string GetClass() const override { return "HorizontalLayoutUI"; }
    void SetPos(const RECT& rc) override;
};

// Shows one child at a time, each over the whole area.
class CTabLayoutUI : public CContainerUI {
public:
    std::string GetClass() const override { return "TabLayoutUI"; }
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    void RemoveAll() override;
    int GetCurSel() const { return curSel; }
    virtual bool SelectItem(int index);
    bool SelectItem(CControlUI* control) { return SelectItem(GetItemIndex(control)); }
    void SetPos(const RECT& rc) override;
    void SetAttribute(const std::string& name, const std::string& value) override;
    void DoInit() override;

private:
    int curSel = -1;
    int initialSel = 0;
};

// Shares `total` among `count` stretched children, each held within its
// min/max; what a clamped child cannot take goes to the others.
std::vector<int> DistributeStretch(int total, const std::vector<int>& mins,
                                   const std::vector<int>& maxs);
