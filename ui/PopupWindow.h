#pragma once
// Message handling shared by the small pop-up windows (menus and pickers).
#include <string>

#include "kit/UIlib.h"

// Builds the pop-up's layout into the paint manager on WM_CREATE, listens to
// it and asks for corners of 3 pixels.
void LoadPopupLayout(CPaintManagerUI& paintManager, HWND hwnd, const std::string& layout,
                     INotifyUI* notifier);

// Handles what every pop-up does the same way: WM_SIZE cuts the window to
// the paint manager's round corners, losing the focus to another window
// closes it, the mouse wheel is swallowed and Esc closes it; everything else
// goes to the paint manager, then to CWindowWnd. The window handles its own
// WM_CREATE before calling this.
LRESULT HandlePopupMessage(CWindowWnd& window, CPaintManagerUI& paintManager, UINT uMsg,
                           WPARAM wParam, LPARAM lParam);
