#pragma once
// The colour skin picker of the main window: swatches and three sliders,
// each change applied at once through the main window.
#include "ui/WindowImplBase.h"

// What the picker needs of the main window: its colour skin.
class IColorSkinTarget {
public:
    virtual void ApplyColorSkin(DWORD color) = 0;

protected:
    ~IColorSkinTarget() = default;
};

class ColorSkinWindow : public WindowImplBase {
public:
    // Creates and shows the picker right-aligned with the anchor, at its top;
    // it deletes itself when its window is gone.
    ColorSkinWindow(IColorSkinTarget* mainWindow, RECT anchorRect);

    const char* GetWindowClassName() const override { return "ColorSkinWindow"; }
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "ColorWnd.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void OnFinalMessage(HWND hwnd) override;

    IColorSkinTarget* mainWindow;
    RECT anchorRect;
};

// The opaque colour 0xFFRRGGBB of the low bytes of three slider values.
DWORD SliderColor(int r, int g, int b);
