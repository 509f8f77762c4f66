#pragma once
// The face menu of the chat window's input bar: a grid of faces whose click
// puts the face's token into the send box.
#include "kit/UIlib.h"

class CFaceMenuWnd : public CWindowWnd, public INotifyUI {
public:
    // Opens the menu for `owner` with its bottom-left corner at screen point
    // x, y; nothing without an owner. The menu deletes itself when closed.
    static void ShowAt(CRichEditUI* owner, int x, int y);

    const char* GetWindowClassName() const override { return "MenuWnd"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hwnd) override;
    void Notify(TNotifyUI& msg) override;

    CPaintManagerUI paintManager;
    CRichEditUI* owner = nullptr;
    int anchorX = 0;
    int anchorY = 0;
};
