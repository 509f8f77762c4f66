#pragma once
// The program's main window: it lives as long as the process, hides itself as
// soon as its layout is ready, and answers the single-instance protocol.
#include <string>

#include "ui/WindowImplBase.h"

class MainFrame : public WindowImplBase {
public:
    MainFrame();
    ~MainFrame() override;

    const char* GetWindowClassName() const override { return "KQMainFrame"; }
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "mainFrame.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hwnd) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    // The caption buttons follow maximising and restoring; the system's Close
    // (Alt+F4) does nothing, as the close button only hides the window.
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        if ((wParam & 0xFFF0) == SC_CLOSE) return 0;
        return RestoreButtonSysCommand(uMsg, wParam, lParam, handled);
    }
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override { return SwallowedEscKeyEvent(key); }
    CControlUI* CreateControl(const std::string& className) override;

    // "Skin\bg%d.png" with skinImageIndex when "bg" shows an image, else "".
    std::string GetSkinImagePath() const;

    // The open login window, null while none is open.
    HWND loginWindow = nullptr;
    // A session is active.
    bool loggedIn = false;
    int skinImageIndex = 0;

private:
    void OnWindowInit();
    void ApplySavedSkin();
    LRESULT OnNewInstance(WPARAM showIt);
    void ShowInFront();

    CControlUI* closeButton = nullptr;
    CControlUI* maxButton = nullptr;
    CControlUI* sysMenuButton = nullptr;
    CControlUI* minButton = nullptr;
};
