#pragma once
// Labels, texts, buttons, options, check boxes, progress bars and sliders.
#include "kit/UIControl.h"

class CLabelUI : public CControlUI {
public:
    std::string GetClass() const override { return "LabelUI"; }
    void SetText(const std::string& value) override;
    // 0 means the manager's default colour.
    DWORD GetTextColor() const { return textColor; }
    void SetTextColor(DWORD color);
    DWORD GetDisabledTextColor() const { return disabledTextColor; }
    void SetDisabledTextColor(DWORD color);
    // Index into the manager's fonts; -1 the default font.
    int GetFont() const { return font; }
    void SetFont(int index);
    UINT GetTextStyle() const { return textStyle; }
    void SetTextStyle(UINT style);
    RECT GetTextPadding() const { return rcTextPadding; }
    void SetTextPadding(const RECT& rc);
    // Inline markup in the text: {b}..{/b}, {u}..{/u}, {c #RRGGBB}..{/c},
    // {x N} (a gap), {i file [count index]} (an image), {n} (a line break),
    // also written with <> instead of {}.
    bool IsShowHtml() const { return showHtml; }
    void SetShowHtml(bool value = true);
    void PaintText(HDC hdc) override;
    void SetAttribute(const std::string& name, const std::string& value) override;

protected:
    DWORD CurrentTextColor() const;
    DWORD textColor = 0;
    DWORD disabledTextColor = 0;
    int font = -1;
    UINT textStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    RECT rcTextPadding = {0, 0, 0, 0};
    bool showHtml = false;
};

// A label whose text wraps over several lines.
class CTextUI : public CLabelUI {
public:
    CTextUI();
    std::string GetClass() const override { return "TextUI"; }
};

class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    std::string GetClass() const override { return "ButtonUI"; }
    bool Activate() override;
    void SetEnabled(bool value = true) override;
    void DoEvent(TEventUI& event) override;
    UINT GetState() const override;

    const std::string& GetNormalImage() const { return normalImage; }
    void SetNormalImage(const std::string& image);
    const std::string& GetHotImage() const { return hotImage; }
    void SetHotImage(const std::string& image);
    const std::string& GetPushedImage() const { return pushedImage; }
    void SetPushedImage(const std::string& image);
    void SetFocusedImage(const std::string& image);
    void SetDisabledImage(const std::string& image);
    void SetHotTextColor(DWORD color) {
        hotTextColor = color;
        Invalidate();
    }
    void SetPushedTextColor(DWORD color) {
        pushedTextColor = color;
        Invalidate();
    }
    void SetHotBkColor(DWORD color) {
        hotBkColor = color;
        Invalidate();
    }

    void SetAttribute(const std::string& name, const std::string& value) override;
    void PaintBkColor(HDC hdc) override;
    void PaintStatusImage(HDC hdc) override;
    void PaintText(HDC hdc) override;

protected:
    UINT buttonState = 0;
    std::string normalImage, hotImage, pushedImage, focusedImage, disabledImage;
    DWORD hotTextColor = 0, pushedTextColor = 0, focusedTextColor = 0;
    DWORD hotBkColor = 0, pushedBkColor = 0;
};

// A button with a selected state; options of one group select one at a time.
class COptionUI : public CButtonUI {
public:
    ~COptionUI() override;
    std::string GetClass() const override { return "OptionUI"; }
    void SetManager(CPaintManagerUI* m, CControlUI* parentControl, bool init = true) override;
    const std::string& GetGroup() const { return group; }
    void SetGroup(const std::string& groupName);
    bool IsSelected() const { return selected; }
    // Sends "selectchanged" when the state changes and `notify` is set; in a
    // group only the option that becomes selected notifies.
    virtual void Selected(bool value, bool notify = true);
    bool Activate() override;
    UINT GetState() const override;

    void SetSelectedImage(const std::string& image);
    void SetSelectedHotImage(const std::string& image);
    void SetSelectedTextColor(DWORD color);
    void SetSelectedBkColor(DWORD color);
    void SetAttribute(const std::string& name, const std::string& value) override;
    void PaintBkColor(HDC hdc) override;
    void PaintStatusImage(HDC hdc) override;
    void PaintText(HDC hdc) override;

protected:
    bool selected = false;
    std::string group;
    std::string selectedImage, selectedHotImage, foreImage;
    DWORD selectedTextColor = 0, selectedBkColor = 0;
};

class CCheckBoxUI : public COptionUI {
public:
    std::string GetClass() const override { return "CheckBoxUI"; }
    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool value) { Selected(value); }
};

class CProgressUI : public CLabelUI {
public:
    std::string GetClass() const override { return "ProgressUI"; }
    bool IsHorizontal() const { return horizontal; }
    void SetHorizontal(bool value = true);
    int GetMinValue() const { return minValue; }
    void SetMinValue(int value);
    int GetMaxValue() const { return maxValue; }
    void SetMaxValue(int value);
    int GetValue() const { return value; }
    void SetValue(int v);
    void SetForeImage(const std::string& image);
    void SetForeColor(DWORD color);
    void SetAttribute(const std::string& name, const std::string& value) override;
    void PaintStatusImage(HDC hdc) override;

protected:
    // The part of the control that shows the value.
    RECT ValueRect() const;
    bool horizontal = true;
    int minValue = 0;
    int maxValue = 100;
    int value = 0;
    std::string foreImage;
    DWORD foreColor = 0;
};

// A progress bar with a thumb; the user's changes send "valuechanged"
// (SetValue from code does not).
class CSliderUI : public CProgressUI {
public:
    std::string GetClass() const override { return "SliderUI"; }
    void SetThumbSize(SIZE size) { thumbSize = size; }
    RECT GetThumbRect() const;
    int GetChangeStep() const { return step; }
    void SetChangeStep(int s) { step = s; }
    void DoEvent(TEventUI& event) override;
    UINT GetState() const override;
    void SetAttribute(const std::string& name, const std::string& value) override;
    void PaintStatusImage(HDC hdc) override;

private:
    int ValueAt(POINT pt) const;
    void ChangeByUser(int v);
    SIZE thumbSize = {10, 10};
    int step = 1;
    UINT sliderState = 0;
    std::string thumbImage, thumbHotImage, thumbPushedImage;
    DWORD thumbColor = 0xFF4A7BC8;
};
