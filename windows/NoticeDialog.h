#pragma once
// The notice list: the firm's notices of a date range, six a page as the
// server pages them, each row opening the notice in full.
#include <string>

#include "core/LoggedInState.h"
#include "core/Records.h"
#include "ui/SkinBroadcast.h"
#include "ui/WindowImplBase.h"

class CNoticeDialog : public WindowImplBase, public ReceiverImpl<int, SkinChangedParam> {
public:
    CNoticeDialog(const std::string& skinImage, DWORD skinBkColor);

    const char* GetWindowClassName() const override { return "CNoticeDialog"; }
    UINT GetClassStyle() const override { return kDialogClassStyle; }
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "NoticeDialog.xml"; }
    void InitWindow() override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void OnFinalMessage(HWND hwnd) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        return RestoreButtonSysCommand(uMsg, wParam, lParam, handled);
    }
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override { return SwallowedEscKeyEvent(key); }
    void Notify(TNotifyUI& msg) override;
    int Receive(SkinChangedParam param) override;

    void LoadNoticePage(int page);
    void AddNoticeRow(const Notice& n);
    void UpdateNoticePager();

    // The range of the last accepted search; paging keeps it.
    std::string startDate;
    std::string endDate;
    std::string skinImage;
    DWORD skinBkColor;
    UserProfile profile;
    int total = 0;
    int page = 1;
    int pages = 1;
    int pageSize = 6;

private:
    void OnClick(TNotifyUI& msg);
    void OpenDetail(CControlUI* row);

    // Keeps the row markup after the first build.
    CDialogBuilder rowBuilder;
    CControlUI* minBtn = nullptr;
    CControlUI* closeBtn = nullptr;
    CControlUI* bg = nullptr;
    CControlUI* lbtnText = nullptr;
    CControlUI* lbtnFirst = nullptr;
    CControlUI* lbtnPrevious = nullptr;
    CControlUI* lbtnNext = nullptr;
    CControlUI* lbtnLast = nullptr;
    CControlUI* sDate = nullptr;
    CControlUI* eDate = nullptr;
    CListUI* noticelist = nullptr;
};

// The open notice list, or null; cleared when it closes.
extern CNoticeDialog* g_noticeDialog;

// Opens the single notice list, or brings the open one to the front.
void ShowNoticeDialog(const std::string& skinImage, DWORD skinBkColor);
// Closes the open list at the end of its session: it shows, and files in the
// history, the notices of the customer who opened it.
void CloseNoticeDialog();
