#pragma once
// The leave-a-message window of a contact-list leave-message entry: to the
// branch office (userCategory 1) or to the account manager (userCategory 3),
// with the two latest records loaded on opening and a paged history.
#include <mutex>
#include <string>
#include <vector>

#include "core/LoggedInState.h"
#include "core/MsgDb.h"
#include "core/Records.h"
#include "service/LeaveMessageCalls.h"
#include "ui/SkinBroadcast.h"
#include "windows/HistoryPager.h"
#include "windows/SendKeyWindow.h"
#include "windows/WorkerResult.h"

class CRichEditUI;
class CImageRichEditUI;
class CComboUI;

// The province code under which a branch is listed.
std::string ProvinceCodeOfBranch(const std::string& branchId);

class CFeedBackDialog : public CSendKeyWindow, public ReceiverImpl<int, SkinChangedParam> {
public:
    CFeedBackDialog(const UserProfile& profile, const std::string& skinImage, DWORD skinBkColor,
                    const Contact& contact);

    const char* GetWindowClassName() const override { return "CChatWinDialog"; }
    UINT GetClassStyle() const override { return kDialogClassStyle; }
    void OnFinalMessage(HWND hwnd) override;
    void InitWindow() override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        return RestoreButtonSysCommand(uMsg, wParam, lParam, handled);
    }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void Activate() override;
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "FeedBackDialog.xml"; }
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override { return SwallowedEscKeyEvent(key); }
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(const std::string& className) override;
    int Receive(SkinChangedParam param) override;

    bool IsBranchMode() const { return contact.userCategory == 1; }
    void SendContent() override;
    void ShowTips(const std::string& text);
    void ShowHistoryPage(int page);
    void ToggleHistoryPanel();

    static void AppendFeedback(CRichEditUI* edit, const Feedback& record);
    static void AppendLeaveMessage(CRichEditUI* edit, const LeaveMessage& record);

    HistoryPager pager{paintManager};
    std::mutex viewLock;
    int tipTicks = 0;
    bool historyShown = false;
    int historyWidthAdded = 0;  // by the last opening of the history column
    std::string skinImage;
    DWORD skinBkColor;
    UserProfile profile;
    Contact contact;
    std::string queryStartDate;
    std::string queryEndDate;

private:
    // What the workers need, copied when they start: they never touch the window.
    struct WorkerArgs {
        HWND window = nullptr;
        bool branchMode = true;
        UserProfile profile;
        // The session's history, taken when the work starts.
        MsgDbHandle db;
    };
    // Its records are posted with the opening they were loaded for as wParam.
    static void LoadRecentThread(WorkerArgs args, unsigned opening);
    static void SendThread(WorkerArgs args, std::string managerId, std::string branchValue,
                           std::string telephone, std::string email, std::string text,
                           std::string time);

    void StartLoader();
    void FindControls();
    void ResetDates();
    void FillBranchList(const std::string& code);
    void PreselectBranch();
    void ShowSendFailed(const WorkerResult& result);
    void OnClick(const std::string& name);
    void OnTimer(TNotifyUI& msg);

    // Counts the reopenings: a load of an earlier one belongs to a view emptied since.
    unsigned opening = 0;
    // Failed sends told while the window was closed: reopening empties the
    // view, so they are told again in the new one.
    std::vector<WorkerResult> failedWhileClosed;
    CControlUI* bg = nullptr;
    CControlUI* title = nullptr;
    CImageRichEditUI* msgView = nullptr;
    CImageRichEditUI* sendBox = nullptr;
    CControlUI* rightChatLayout = nullptr;
    CImageRichEditUI* historyView = nullptr;
    CComboUI* cboDept = nullptr;
    CComboUI* cboProvince = nullptr;
    CControlUI* txtEmail = nullptr;
    CControlUI* txtTelphone = nullptr;
    CControlUI* personalInfoView = nullptr;
    CComboUI* cboManager = nullptr;
    CControlUI* sDate = nullptr;
    CControlUI* eDate = nullptr;
    CControlUI* labelTips = nullptr;
    CControlUI* sendBtn = nullptr;
    CControlUI* minBtn = nullptr;
    CControlUI* closeBtn = nullptr;
};

// The window of a leave-message entry, for the contact-window registry (not
// yet created as a native window).
WindowImplBase* MakeFeedBackWindow(const UserProfile& profile, const std::string& skinImage,
                                   DWORD skinBkColor, const Contact& contact);
