/*
 * Shows a popup palette of 40 colours above an anchor point and passes the clicked one to its
 * owner. The constructor creates the window, InitWindow builds the swatches from the table, and
 * Notify applies the choice. Losing the focus closes the popup, and OnFinalMessage then deletes
 * the object, so it has to be created with new.
 */
#include "ui/ColorPicker.h"

#include "core/AppContext.h"

// clang-format off
const DWORD g_textColors[5][8] = {
    {0xFF000000, 0xFFA52A00, 0xFF004040, 0xFF005500, 0xFF00005E, 0xFF00008B, 0xFF4B0082, 0xFF282828},
    {0xFF8B0000, 0xFFFF6820, 0xFF8B8B00, 0xFF009300, 0xFF388E8E, 0xFF0000FF, 0xFF7B7BC0, 0xFF666666},
    {0xFFFF0000, 0xFFFFAD5B, 0xFF32CD32, 0xFF3CB371, 0xFF7FFFD4, 0xFF7D9EC0, 0xFF800080, 0xFF7F7F7F},
    {0xFFFFC0CB, 0xFFFFD700, 0xFFFFFF00, 0xFF00FF00, 0xFF40E0D0, 0xFFC0FFFF, 0xFF480048, 0xFFC0C0C0},
    {0xFFFFE4E1, 0xFFD2B48C, 0xFFFFFFE0, 0xFF98FB98, 0xFFAFEEEE, 0xFF68838B, 0xFFE6E6FA, 0xFFA020F0},
};
// clang-format on

CColorPicker::CColorPicker(IColorPickerOwner* owner, int x, int y)
    : anchorX(x), anchorY(y), owner(owner) {
    // The anchor and owner are set in the initialiser list because InitWindow needs the anchor to
    // place the window.
    Create(nullptr, "color", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0);
    ShowWindow(true, true);
}

std::string CColorPicker::GetSkinFolder() {
    return AppContext::GetInstance().GetClientSkinFolder() + "\\";
}

void CColorPicker::InitWindow() {
    if (auto* box = paintManager.Find<CContainerUI>("color")) {
        for (const auto& colors : g_textColors) {
            auto* line = new CHorizontalLayoutUI;
            // A 10 pixel swatch plus 2 pixels of space, matching the gap between columns.
            line->SetFixedHeight(12);
            box->Add(line);
            for (DWORD color : colors) {
                auto* swatch = new CButtonUI;
                swatch->ApplyAttributeList(
                    "bordersize=\"1\" bordercolor=\"#FF000000\" width=\"10\" height=\"10\"");
                swatch->SetBkColor(color);
                line->Add(swatch);
                auto* gap = new CControlUI;
                gap->SetFixedWidth(2);
                line->Add(gap);
            }
        }
    }
    // Centres the window on the anchor with its bottom edge there: an anchor of (500, 400) and a
    // size of 100 by 70 give a top left corner of (450, 330).
    SIZE size = paintManager.GetInitSize();
    ::MoveWindow(hwnd, anchorX - size.cx / 2, anchorY - size.cy, size.cx, size.cy, FALSE);
}

void CColorPicker::UnselectColorButton() {
    if (!owner) return;
    if (auto* button = owner->GetColorOwnerManager().Find<COptionUI>("colorbtn"))
        button->Selected(false);
}

void CColorPicker::Notify(TNotifyUI& msg) {
    if (msg.type != "click") return;
    CControlUI* swatch = paintManager.FindControl(msg.mouse);
    // Clicks on the gaps or the background are ignored, as those are not buttons.
    if (!swatch || swatch->GetClass() != "ButtonUI") return;
    DWORD color = swatch->GetBkColor();
    // Painted at once through UpdateWindow, since the sleep that follows blocks this thread's
    // messages.
    if (CControlUI* box = paintManager.FindControl("color")) box->SetBkColor(color);
    ::InvalidateRect(hwnd, nullptr, FALSE);
    ::UpdateWindow(hwnd);
    // The chosen colour stays in view a moment before the owner takes it.
    ::Sleep(500);
    if (!owner) return;
    auto* button = owner->GetColorOwnerManager().Find<COptionUI>("colorbtn");
    if (!button) return;
    button->Selected(false);
    // Every table colour has a full alpha byte and so is not 0; a button without a background
    // colour changes nothing.
    if (color != 0) {
        owner->SetTextColor(color);
        owner->ApplyUserFont();
    }
}

LRESULT CColorPicker::OnKillFocus(UINT, WPARAM, LPARAM, bool& handled) {
    UnselectColorButton();
    Close();
    handled = true;
    return 0;
}

void CColorPicker::OnFinalMessage(HWND h) {
    WindowImplBase::OnFinalMessage(h);
    // Nothing may touch the object after this, so the base class call comes first.
    delete this;
}
