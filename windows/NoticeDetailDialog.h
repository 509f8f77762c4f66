#pragma once
// One notice in full, modal over the notice list.
#include <string>

#include "core/Records.h"
#include "ui/SkinBroadcast.h"
#include "ui/WindowImplBase.h"

// Holds its own copy of a notice and of the skin settings. It must live on the heap, because
// OnFinalMessage deletes it when its native window is gone; if Create fails, the caller deletes it
// instead.
class CNoticeDetailDialog : public WindowImplBase, public ReceiverImpl<int, SkinChangedParam> {
public:
    CNoticeDetailDialog(const Notice& notice, const std::string& skinImage, DWORD skinBkColor);

    const char* GetWindowClassName() const override { return "CNoticeDetailDialog"; }
    UINT GetClassStyle() const override { return kDialogClassStyle; }
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "NoticeDetailDialog.xml"; }
    void InitWindow() override;
    void OnFinalMessage(HWND hwnd) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        return RestoreButtonSysCommand(uMsg, wParam, lParam, handled);
    }
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override { return SwallowedEscKeyEvent(key); }
    void Notify(TNotifyUI& msg) override;
    int Receive(SkinChangedParam param) override;

    // Start as the opener's skin and are handed to ReceiveSkinChange with each broadcast.
    std::string skinImage;
    DWORD skinBkColor;
    // A copy, so it does not depend on the list row it was read from.
    Notice notice;

private:
    CControlUI* minBtn = nullptr;
    CControlUI* closeBtn = nullptr;
    CControlUI* bg = nullptr;
};
