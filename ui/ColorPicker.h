#pragma once
// The colour picker of the chat window's input bar: 40 swatches; a click
// makes that colour the text colour of the window's messages.
#include "ui/WindowImplBase.h"

// The text colours offered, 5 rows of 8, ARGB, in display order.
extern const DWORD g_textColors[5][8];

// What the picker needs of the window that opened it.
class IColorPickerOwner {
public:
    // The owner's paint manager, where its "colorbtn" option is found.
    virtual CPaintManagerUI& GetColorOwnerManager() = 0;
    // Sets the owner's textColor.
    virtual void SetTextColor(DWORD color) = 0;
    virtual void ApplyUserFont() = 0;

protected:
    ~IColorPickerOwner() = default;
};

class CColorPicker : public WindowImplBase {
public:
    // Creates and shows the picker with the middle of its bottom edge at x, y.
    // It deletes itself when its window is gone.
    CColorPicker(IColorPickerOwner* owner, int x, int y);

    const char* GetWindowClassName() const override { return "ColorWindow"; }
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "color.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void OnFinalMessage(HWND hwnd) override;

    int anchorX;
    int anchorY;
    IColorPickerOwner* owner;

private:
    void UnselectColorButton();
};
