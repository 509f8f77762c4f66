#pragma once
// The disclaimer of the expert consultation, a small pop-up of its own that
// is tied to no contact and no session.
#include "kit/UIlib.h"

class CDisclaimerDialog : public CWindowWnd, public INotifyUI, public IMessageFilterUI {
public:
    const char* GetWindowClassName() const override { return "CDisclaimerDialog"; }
    UINT GetClassStyle() const override { return 0x80B; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hwnd) override;
    void Notify(TNotifyUI& msg) override;
    // Enter and Esc close the window.
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;

    CPaintManagerUI paintManager;

private:
    LRESULT OnCreate();
    void ClipTopCorners();
    LRESULT HitTest(LPARAM lParam);
};

// The open disclaimer, or null; cleared when it closes.
extern CDisclaimerDialog* g_disclaimerDialog;

// Opens the single disclaimer, or brings the open one to the front.
void ShowDisclaimerDialog();
