#pragma once
// The login form. It signs nobody on itself: it posts the request to its
// owner, the main window, which runs the login worker and passes the answer
// back as WM_LOGIN_FAILED or WM_LOGIN_SUCCEEDED.
#include <string>

#include "core/LoggedInState.h"
#include "ui/SkinBroadcast.h"
#include "ui/WindowImplBase.h"

class CUCLoginFrame : public WindowImplBase, public ReceiverImpl<int, SkinChangedParam> {
public:
    // The window deletes itself when its native window is gone.
    CUCLoginFrame(std::string skinImage, DWORD skinBkColor, bool autoLogin);

    const char* GetWindowClassName() const override { return "CUCLoginFrame"; }
    UINT GetClassStyle() const override { return kDialogClassStyle; }
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "LoginFrame.xml"; }
    void InitWindow() override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override;
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hwnd) override;
    int Receive(SkinChangedParam param) override;

    // Starts a login with the form's values (or, automatic, with the cached
    // sign-on session), or cancels the pending one.
    void DoLogin(bool automatic);

    std::string skinImage;
    DWORD skinBkColor;
    // Where the dialogs opened from this window register for skin changes.
    SkinObserver* skinObserver = &g_skinObserver;
    bool autoLogin;
    bool loginPending = false;
    int progressStep = 0;
    // The main window; set before the native window is created.
    HWND ownerWindow = nullptr;
    // Shown even when the program was started hidden (the way back after a lost session).
    bool showAnyway = false;
    // Posted by address with WM_LOGIN_REQUEST; the main window copies it.
    LoginInfo request;

private:
    // Apart from the kit's control timers, which count up from 1.
    static constexpr UINT_PTR kIconTimer = 0xFE02;

    void SetBusy(bool busy);
    void ResetLoginButton();
    void ShowMessage(const std::string& text);
    void OpenBranchChooser();
    void OpenWebLogin();
    std::string SelectedTypeCode() const;

    CControlUI* branch = nullptr;
    CControlUI* branchNum = nullptr;
    CControlUI* yybselect = nullptr;
    CComboUI* acountType = nullptr;
    CControlUI* account = nullptr;
    CControlUI* password = nullptr;
    COptionUI* isChecked = nullptr;
    CControlUI* loginButton = nullptr;
    CControlUI* msgShow = nullptr;
    CProgressUI* loginProgress = nullptr;
};
