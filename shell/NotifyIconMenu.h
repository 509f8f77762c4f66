#pragma once
// The pop-up menu of the tray icon and of the main window's system-menu
// button; the chosen entry goes back to the main window's owner control.
#include <string>

#include "kit/UIlib.h"

class CNotifyIconMenuWnd : public CWindowWnd, public INotifyUI {
public:
    explicit CNotifyIconMenuWnd(bool systemMenu);

    // Nothing without an owner control; otherwise opens the menu with its
    // bottom-left corner at the screen point x, y. It deletes itself when closed.
    void ShowAt(CControlUI* ownerControl, int x, int y);

    const char* GetWindowClassName() const override { return "MenuWnd"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hwnd) override;
    void Notify(TNotifyUI& msg) override;

    bool systemMenu;
    std::string layoutFile;
    CControlUI* ownerControl = nullptr;
    int anchorX = 0;
    int anchorY = 0;

private:
    void Place();
    CPaintManagerUI paintManager;
};

// The menu's top-left corner: its bottom-left at the anchor, moved up by its
// height when it would leave the monitor at the bottom and left by its width
// when it would leave it on the right (to the monitor's edge when it is larger
// than the monitor); one that would then pass the top of the work area opens
// below the anchor (at the work area's top when it does not fit there either),
// one that would pass its left edge starts at it. The work area leaves out a
// taskbar at the top or left, over which the tray's menu would otherwise open.
POINT PlaceMenu(POINT anchor, SIZE menu, const RECT& monitor, const RECT& work);

// The monitor nearest a screen point and its work area; false when unknown.
using MonitorLookup = bool (*)(POINT point, RECT* monitor, RECT* work);
// The menus ask the system; a test may set its own monitors (null: the
// system again). Returns the lookup it replaces.
MonitorLookup SetMenuMonitorLookup(MonitorLookup lookup);
