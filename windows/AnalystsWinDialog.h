#pragma once
// The expert consultation window: questions to one investment adviser, the
// answers inserted under their questions as the answer poll brings them, a
// history panel of the customer's own and of all consultations.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/LoggedInState.h"
#include "core/MsgDb.h"
#include "core/Records.h"
#include "ui/SkinBroadcast.h"
#include "windows/HistoryPager.h"
#include "windows/SendKeyWindow.h"
#include "windows/WorkerResult.h"

class CImageRichEditUI;
class CRichEditUI;

class CAnalystsWinDialog : public CSendKeyWindow, public ReceiverImpl<int, SkinChangedParam> {
    // What the workers share with the window: its handle, the view lock, and
    // the window itself until it is destroyed (cleared under the lock).
    // `opening` counts the closes: a worker's result from an earlier opening
    // of the window refers to a conversation that is gone.
    struct WorkerLink {
        HWND window = nullptr;
        std::mutex lock;
        CAnalystsWinDialog* dialog = nullptr;
        unsigned opening = 0;
    };

public:
    CAnalystsWinDialog(const UserProfile& profile, const std::string& skinImage,
                       DWORD skinBkColor, const Contact& contact);

    const char* GetWindowClassName() const override { return "CAnalystsWinDialog"; }
    UINT GetClassStyle() const override { return kDialogClassStyle; }
    void OnFinalMessage(HWND hwnd) override;
    void InitWindow() override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        return RestoreButtonSysCommand(uMsg, wParam, lParam, handled);
    }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void Activate() override;
    void UpdateContact(Contact& fresh) override;
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "AnalystsWinDialog.xml"; }
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override { return SwallowedEscKeyEvent(key); }
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(const std::string& className) override;
    int Receive(SkinChangedParam param) override;

    void SendContent() override;
    void ShowTips(const std::string& text);
    void OnConsultReceived(const Consult& c);
    void InsertAnswer(const Consult& a);
    void ClearPendingQuestions();
    // Ids of the first 20 pending questions joined by ","; "" for none.
    std::string GetPendingIds();
    // An id already pending keeps its first position.
    void AddPendingQuestion(const std::string& id, long position);

    // History panel.
    void ShowHistoryPanel(bool open);
    void ToggleHistoryPanel();
    void SearchHistory(const std::string& which);
    void LoadHistoryPage(int page, const std::string& which);
    static void AppendConsultEntry(CRichEditUI* view, const Consult& c);

    bool historyOpen = false;
    int historyWidthAdded = 0;  // by the last opening of the panel
    std::mutex historyLock;
    int tipsTick = 0;
    std::map<std::string, long> pendingQuestions;
    // Under viewLock: questions of the latest entries whose id is not known
    // here, held while a question is being saved (it may be that one), and
    // shown once no save is left; and the ids whose answer is shown.
    std::vector<Consult> heldQuestions;
    std::set<std::string> answeredQuestions;
    HistoryPager allPager{paintManager};
    HistoryPager myPager{paintManager, "_my"};
    std::string skinImage;
    DWORD skinBkColor;
    std::string titleBase;
    std::string allStartDate, allEndDate, myStartDate, myEndDate;
    bool composerBusy = false;
    UserProfile profile;
    Contact contact;
    // Guards the pending questions and the conversation view; shared with
    // the workers, which may outlive the window.
    std::shared_ptr<WorkerLink> link = std::make_shared<WorkerLink>();
    std::mutex& viewLock = link->lock;

private:
    using StopFlag = std::shared_ptr<std::atomic<bool>>;
    // db: the session's history, taken when the work starts, so a worker that
    // outlives its session never writes into the next one's.
    static void PollThread(std::shared_ptr<WorkerLink> link, StopFlag stop, unsigned opening,
                           MsgDbHandle db, std::string customerCode, std::string expertId);
    static void SendQuestionThread(std::shared_ptr<WorkerLink> link, unsigned opening,
                                   MsgDbHandle db, UserProfile profile, Contact adviser,
                                   std::string text, std::string time, unsigned send);
    // Each posted with the opening it belongs to as wParam.
    static void PostEntries(HWND window, unsigned opening, const ConsultPage& page);
    unsigned Opening();

    void StartPoll();
    void StopPoll();
    void ResetDates();
    void ShowTitle(int onlineStatus);
    void ComposeQuestion();
    void ResetComposer();
    void ShowSendFailure(const WorkerResult& result);
    void OnTimer(TNotifyUI& msg);
    void OnClick(const std::string& name);
    bool OnHistoryClick(const std::string& name);
    void OnTabSelected(const std::string& name);
    void LoadVisibleTab();

    StopFlag pollThread;  // the running poll's stop flag, or none
    // Under viewLock: the places of the questions whose id has not come back
    // yet, by send number; answers inserted meanwhile move them as they move
    // the pending ones.
    std::map<unsigned, long> savingQuestions;
    // Under viewLock.
    void ShowQuestion(const Consult& c);
    void ShowHeldQuestions();
    // Failed questions told while the window was closed: reopening empties
    // the view, so they are told again in the new one.
    std::vector<WorkerResult> failedWhileClosed;
    unsigned sends = 0;

    CImageRichEditUI* msgView = nullptr;
    CImageRichEditUI* sendBox = nullptr;
    CControlUI* rightChatLayout = nullptr;
    CControlUI* rightInfoLayout = nullptr;
    CControlUI* myHistoryView = nullptr;
    CControlUI* allHistoryView = nullptr;
    CRichEditUI* myHistoryEdit = nullptr;
    CRichEditUI* allHistoryEdit = nullptr;
    CComboUI* questionType = nullptr;
    CControlUI* stockcode = nullptr;
    CControlUI* sendBtn = nullptr;
};

// The window of an adviser, for the contact-window registry (not yet created
// as a native window).
WindowImplBase* MakeAnalystsWindow(const UserProfile& profile, const std::string& skinImage,
                                   DWORD skinBkColor, const Contact& contact);
