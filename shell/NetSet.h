#pragma once
// The modeless network settings dialog: no proxy, the system proxy, or an
// HTTP, SOCKS4 or SOCKS5 proxy, stored with AppContext::SaveProxySettings.
#include <string>

#include "ui/SkinBroadcast.h"
#include "ui/WindowImplBase.h"

class CNetSet : public WindowImplBase, public ReceiverImpl<int, SkinChangedParam> {
public:
    CNetSet(std::string skinImage, DWORD skinBkColor, SkinObserver* skinObserver);

    const char* GetWindowClassName() const override { return "CNetSet"; }
    UINT GetClassStyle() const override { return kDialogClassStyle; }
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "NetSet.xml"; }
    void InitWindow() override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hwnd) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        return RestoreButtonSysCommand(uMsg, wParam, lParam, handled);
    }
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override { return SwallowedEscKeyEvent(key); }
    int Receive(SkinChangedParam param) override;

    std::string skinImage;
    DWORD skinBkColor;
    SkinObserver* skinObserver;

private:
    // Grey and disabled, or white and enabled, by the selected proxy type.
    void SetFieldStates();
    void Save();

    CControlUI* closeBtn = nullptr;
    CComboUI* proxyType = nullptr;
    CControlUI* address = nullptr;
    CControlUI* port = nullptr;
    CControlUI* acount = nullptr;
    CControlUI* pwd = nullptr;
    CControlUI* domain = nullptr;
};

// The open dialog, or null; cleared when the dialog gets WM_CLOSE.
extern CNetSet* g_netSetDialog;

// Opens the dialog, or brings the open one to the front.
void ShowNetSet(SkinObserver* skinObserver, std::string skinImage, DWORD skinBkColor);
