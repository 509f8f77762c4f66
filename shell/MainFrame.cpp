#include "shell/MainFrame.h"

#include <cstdlib>

#include "core/AppContext.h"
#include "shell/SingleInstance.h"
#include "ui/SkinBroadcast.h"

MainFrame::MainFrame() = default;

// The window is gone with its object: the message loop ends with it.
MainFrame::~MainFrame() { ::PostQuitMessage(0); }

std::string MainFrame::GetSkinFolder() {
    return AppContext::GetInstance().GetClientSkinFolder() + "\\";
}

void MainFrame::InitWindow() {
    SetIcon(133);
    closeButton = paintManager.FindControl("closebtn");
    maxButton = paintManager.FindControl("maxbtn");
    sysMenuButton = paintManager.FindControl("sysMenuButton");
    minButton = paintManager.FindControl("minbtn");
}

CControlUI* MainFrame::CreateControl(const std::string&) {
    // The contact tree ("FriendList") comes with the contact list.
    return nullptr;
}

std::string MainFrame::GetSkinImagePath() const {
    CControlUI* bg = paintManager.FindControl("bg");
    if (!bg || bg->GetBkImage().empty()) return "";
    return "Skin\\bg" + std::to_string(skinImageIndex) + ".png";
}

void MainFrame::ApplySavedSkin() {
    CControlUI* bg = paintManager.FindControl("bg");
    if (!bg) return;
    AppContext& app = AppContext::GetInstance();
    std::string color = app.ReadUserIni("Skin", "BkColor");
    if (!color.empty() && color != "0") {
        bg->SetBkImage("");
        bg->SetBkColor(static_cast<DWORD>(std::strtol(color.c_str(), nullptr, 10)));
        bg->Invalidate();
        return;
    }
    std::string image = app.ReadUserIni("Skin", "BkImage");
    if (!image.empty()) skinImageIndex = std::atoi(image.c_str());
    bg->SetBkImage(SkinImageAttribute("Skin\\bg" + std::to_string(skinImageIndex) + ".png"));
}

void MainFrame::OnWindowInit() {
    ApplySavedSkin();
    // The pending start command stays stored; it is carried out once start
    // commands are handled.
    g_skinImage = GetSkinImagePath();
    CControlUI* bg = paintManager.FindControl("bg");
    g_skinBkColor = bg ? bg->GetBkColor() : 0;
    ::ShowWindow(hwnd, SW_HIDE);
    // The login window opens here once it exists; until then this instance
    // waits hidden.
}

void MainFrame::Notify(TNotifyUI& msg) {
    if (kit::EqualsNoCase(msg.type, "windowinit")) {
        OnWindowInit();
        return;
    }
    if (!kit::EqualsNoCase(msg.type, "click") || !msg.sender) return;
    const std::string& name = msg.sender->GetName();
    if (kit::EqualsNoCase(name, "closebtn") || kit::EqualsNoCase(name, "minbtn")) {
        // Both only hide the window; the program stays.
        ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        ::ShowWindow(hwnd, SW_HIDE);
    } else if (kit::EqualsNoCase(name, "restorebtn")) {
        ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    } else if (kit::EqualsNoCase(name, "maxbtn")) {
        ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    }
}

void MainFrame::ShowInFront() {
    if (loginWindow) {
        ::ShowWindow(loginWindow, SW_SHOWNORMAL);
        ::SetForegroundWindow(loginWindow);
        return;
    }
    ::ShowWindow(hwnd, SW_SHOW);
    ::ShowWindow(hwnd, SW_RESTORE);
    ::SetForegroundWindow(hwnd);
}

LRESULT MainFrame::OnNewInstance(WPARAM showIt) {
    // Outside a session the login window is what is open here, so this
    // instance gives way to the new process and closes.
    ::PostMessageW(hwnd, WM_INSTANCE_EXIT, 0, 0);
    if (showIt == 1 && loginWindow) ShowInFront();
    return kInstanceGivesWay;
}

LRESULT MainFrame::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& handled) {
    switch (uMsg) {
        case WM_NEW_INSTANCE:
            handled = true;
            return OnNewInstance(wParam);
        case WM_INSTANCE_EXIT:
            handled = true;
            // No session to end yet: the window closes, which ends the program.
            Close(1);
            return 0;
        default:
            handled = false;
            return 0;
    }
}

void MainFrame::OnFinalMessage(HWND window) {
    WindowImplBase::OnFinalMessage(window);
    delete this;
}
