#pragma once
// The single About window of the tray and system menu.
#include "kit/UIlib.h"

class CAboutDialog : public CWindowWnd, public INotifyUI, public IMessageFilterUI {
public:
    const char* GetWindowClassName() const override { return "CAboutDialog"; }
    UINT GetClassStyle() const override { return 0x80B; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hwnd) override;
    void Notify(TNotifyUI& msg) override;
    // Enter focuses the first empty "accountedit" or "pwdedit", else closes; Esc closes.
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    // HTCAPTION inside the layout's caption over anything but a button.
    LRESULT OnNcHitTest(LPARAM lParam);

private:
    void SetTopRoundedRegion();
    CPaintManagerUI paintManager;
};

// The open About window, or null.
extern CAboutDialog* g_aboutDialog;

// Opens the About window, or brings the open one to the front.
void ShowAboutDialog();
