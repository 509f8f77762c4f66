/*
 * Turns a click on a swatch or a move of one of three sliders into a colour and hands it to the
 * main window at once. Both paths end in ApplyColorSkin: a swatch passes its own background
 * colour, a slider the colour SliderColor builds from all three values. The picker closes when it
 * loses the focus and then deletes itself, so it must be created with new.
 */
#include "shell/ColorSkinWindow.h"

#include <cstdio>
#include <cstdlib>

#include "core/AppContext.h"

// SliderColor(255, 128, 0) writes "FFFF8000" and returns 0xFFFF8000. The parse has to be unsigned:
// with the leading FF the value is beyond a 32-bit signed long.
DWORD SliderColor(int r, int g, int b) {
    char text[16];
    std::snprintf(text, sizeof text, "FF%02X%02X%02X", r & 0xFF, g & 0xFF, b & 0xFF);
    return (DWORD)std::strtoul(text, nullptr, 16);
}

ColorSkinWindow::ColorSkinWindow(IColorSkinTarget* mainWindow, RECT anchorRect)
    : mainWindow(mainWindow), anchorRect(anchorRect) {
    Create(nullptr, "colorskin", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0);
    ShowWindow(true, true);
}

std::string ColorSkinWindow::GetSkinFolder() {
    return AppContext::GetInstance().GetClientSkinFolder() + "\\";
}

void ColorSkinWindow::InitWindow() {
    SIZE size = paintManager.GetInitSize();
    ::MoveWindow(hwnd, anchorRect.right - size.cx, anchorRect.top, size.cx, size.cy, FALSE);
}

LRESULT ColorSkinWindow::OnKillFocus(UINT, WPARAM, LPARAM, bool&) {
    Close();
    return 0;
}

void ColorSkinWindow::Notify(TNotifyUI& msg) {
    if (!msg.sender) return;
    const std::string& name = msg.sender->GetName();
    auto* r = paintManager.Find<CSliderUI>("AdjustColorSliderR");
    auto* g = paintManager.Find<CSliderUI>("AdjustColorSliderG");
    auto* b = paintManager.Find<CSliderUI>("AdjustColorSliderB");
    if (kit::EqualsNoCase(msg.type, "click") && name.find("colour_") != std::string::npos) {
        if (!r || !g || !b) return;
        DWORD c = msg.sender->GetBkColor();
        // The sliders follow the swatch, so the next drag starts from its colour: 0xFF336699 sets
        // 51, 102 and 153.
        r->SetValue((c >> 16) & 0xFF);
        g->SetValue((c >> 8) & 0xFF);
        b->SetValue(c & 0xFF);
        if (mainWindow) mainWindow->ApplyColorSkin(c);
    } else if (kit::EqualsNoCase(msg.type, "valuechanged")) {
        if (!r || !g || !b) return;
        if (msg.sender != r && msg.sender != g && msg.sender != b) return;
        if (mainWindow) mainWindow->ApplyColorSkin(SliderColor(r->GetValue(), g->GetValue(), b->GetValue()));
    } else if (kit::EqualsNoCase(msg.type, "selectchanged")) {
        auto* tabs = paintManager.Find<CTabLayoutUI>("tabs");
        if (!tabs) return;
        if (name == "adjcolor" && tabs->GetCurSel() != 0) tabs->SelectItem(0);
        else if (name == "adjbk" && tabs->GetCurSel() != 1) tabs->SelectItem(1);
    }
}

void ColorSkinWindow::OnFinalMessage(HWND window) {
    WindowImplBase::OnFinalMessage(window);
    delete this;
}
