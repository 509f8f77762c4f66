#pragma once
// The window in which the customer talks with one contact: customer service,
// the hotline entry or the account manager. One per contact and session;
// closing hides it. The class is split by concern over ChatWinDialog*.cpp.
#include <boost/thread.hpp>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/LoggedInState.h"
#include "core/MsgDb.h"
#include "core/Records.h"
#include "store/MsgDbQueries.h"
#include "ui/ColorPicker.h"
#include "ui/ImageRichEdit.h"
#include "ui/SkinBroadcast.h"
#include "windows/HistoryPager.h"
#include "windows/SendKeyWindow.h"
#include "windows/WorkerResult.h"

// The sent lines of one window take turns, so that they reach the staff and
// the history in the order they were sent, whichever request is slow.
struct SendTurns {
    std::mutex lock;
    std::condition_variable changed;
    unsigned given = 0;    // turns handed out, on the GUI thread
    unsigned serving = 0;  // the turn whose line is sent now
};

// A screenshot the contact sent, as its download worker hands it back.
struct ReceivedScreenshot {
    std::string fromName;
    std::string name;  // on the server
    std::string path;  // saved here; "" when it could not be fetched
};

class CChatWinDialog : public CSendKeyWindow,
                       public ReceiverImpl<int, SkinChangedParam>,
                       public IColorPickerOwner {
public:
    CChatWinDialog(const UserProfile& profile, const std::string& skinImage, DWORD skinBkColor,
                   const Contact& contact);
    ~CChatWinDialog() override;

    const char* GetWindowClassName() const override { return "CChatWinDialog"; }
    UINT GetClassStyle() const override { return kDialogClassStyle; }
    void InitWindow() override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void Activate() override;
    void UpdateContact(Contact& contact) override;
    void OnReceiveMessage(ChatMessage message) override;
    void OnReceiveMessages(const std::vector<ChatMessage>& messages) override;
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "ChatWinDialog.xml"; }
    void OnFinalMessage(HWND hwnd) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        return RestoreButtonSysCommand(uMsg, wParam, lParam, handled);
    }
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override { return SwallowedEscKeyEvent(key); }
    CControlUI* CreateControl(const std::string& className) override;
    void Notify(TNotifyUI& msg) override;
    int Receive(SkinChangedParam param) override;

    // IColorPickerOwner
    CPaintManagerUI& GetColorOwnerManager() override { return paintManager; }
    void SetTextColor(DWORD color) override { textColor = color; }
    void ApplyUserFont() override;

    // Conversation.
    void ShowTips(const std::string& text);
    // Kind 0 failure, 1 information, 2 success.
    void ShowNotice(const std::string& text, int noticeKind);
    void SendContent() override;
    void ShowSendFailed(const WorkerResult& result);
    // Chat messages [first, last) added to the conversation in one go.
    void ShowReceivedChats(const ChatMessage* first, const ChatMessage* last);
    void ApplySkinBackground();

    // History, rating, font, hot keys.
    void ShowHistoryPanel(bool show);
    void ToggleHistoryPanel();
    void ShowHistoryPage(int page);
    void AppendHistoryRow(const ChatHistoryRow& row);

    // Files and screenshots.
    void ChooseFileToSend();
    // The file chosen for sending, as from the open-file dialog; tested as
    // ChooseFileToSend tests it.
    void TakeFileToSend(const std::string& path);
    void CancelFileSend();
    void AcceptFile();
    void RefuseFile();
    void SetSendPending(bool pending);
    void SetReceivePending(bool pending);
    void OnFileReceived(const std::string& text, bool succeeded);
    void CaptureScreen();
    void SendScreenshotPart(const std::string& picturePath);
    // Fetched on a worker: the server may be slow, and the window goes on
    // with its messages meanwhile.
    void FetchScreenshot(const ChatMessage& message);
    void ShowReceivedScreenshot(const ReceivedScreenshot& shot);
    void OfferFile(const std::string& serverName);

    // What the workers need of the window, copied when they start.
    struct Peer {
        MsgDbHandle db;
        std::string visitorId, visitorName, visitorDisplay;
        std::string contactId, contactName;
        int userCategory = 0;
        int entryType = 0;
        bool offline = false;
    };
    Peer CurrentPeer() const;
    static bool SendToPeer(const Peer& peer, const std::string& msgType, const std::string& body,
                           const std::string& time, bool offline,
                           const std::string& appraisalLevel);

    // WM_SEND_FAILED with a new record: the text that did not go out, or a
    // notice of its own that the window shows instead of its failure line.
    static void PostFailure(HWND window, const std::string& text, const std::string& notice);
    static void SendTextThread(std::string text, std::string time, HWND window, Peer peer,
                               std::shared_ptr<SendTurns> turns, unsigned turn);
    static void UploadFileThread(std::string path, void* progressBar, HWND window, Peer peer,
                                 unsigned transfer);
    static void DownloadFileThread(std::string serverName, void* progressBar, HWND window,
                                   Peer peer, unsigned transfer);
    static void UploadScreenshotThread(std::string path, HWND window, Peer peer);
    static void FetchScreenshotThread(ReceivedScreenshot shot, HWND window, unsigned serial);

    bool fiveMinInformPending = true;
    bool historyShown = false;
    int historyWidthAdded = 0;  // by the last opening of the history column
    bool sendPending = false;
    bool receivePending = false;
    std::mutex panelLock;
    int tipsTick = 0;
    HistoryPager pager{paintManager};
    std::string queryStartDate;
    std::string queryEndDate;
    bool fontBold = false;
    bool fontItalic = false;
    bool fontUnderline = false;
    DWORD textColor = 0xFF000000;
    int fontSize = 12;
    std::string fontFace = "微软雅黑";
    std::string skinImage;
    DWORD skinBkColor;
    std::string baseTitle;
    UserProfile userProfile;
    Contact contact;
    std::mutex viewLock;
    // Shared with the send workers, which may outlive the window.
    std::shared_ptr<SendTurns> sendTurns = std::make_shared<SendTurns>();

    CImageRichEditUI* msgView = nullptr;
    CImageRichEditUI* sendBox = nullptr;
    CImageRichEditUI* historyView = nullptr;

    std::unique_ptr<boost::thread> downloadThread;
    std::unique_ptr<boost::thread> uploadThread;
    // Screenshot uploads and downloads still running; interrupted with the
    // other transfers.
    std::vector<boost::thread> screenshotThreads;
    // Received screenshots are shown in the order they came, whichever
    // download ends first: the serials asked for and shown, and those fetched
    // ahead of their turn.
    unsigned screenshotsAsked = 0;
    unsigned screenshotsShown = 0;
    std::map<unsigned, std::unique_ptr<ReceivedScreenshot>> screenshotsFetched;
    // Serials of the running transfers: a report of an abandoned one is dropped.
    unsigned uploadSerial = 0;
    unsigned downloadSerial = 0;

private:
    void OnTimer(TNotifyUI& msg);
    // The tips bar's colours and images at tick t of its fade.
    void ApplyTipsLook(int t);
    void OnClick(TNotifyUI& msg);
    void OnSelectChanged(TNotifyUI& msg);
    void OnItemSelect(TNotifyUI& msg);
    void OnTransferClick(const std::string& name);
    void OnHistoryClick(const std::string& name);
    void LoadUserFont();
    void LoadHotKey();
    void SetTitleText(const std::string& text);
    void RateContact();
    void SearchHistory();
    void StopTransfers();
    // Forgets the screenshot workers that have ended.
    void PruneScreenshotThreads();
    template <typename T = CControlUI>
    T* Find(const char* name) const {
        return dynamic_cast<T*>(paintManager.FindControl(name));
    }
};

// "about 12 KB": the size text of a file to send.
std::string FormatFileSize(long long bytes);
// The lower-case extension after the last ".", "" when there is none.
std::string FileExtension(const std::string& path);
bool IsRefusedExtension(const std::string& lowerExtension);
// The offered name without the server's 15-byte prefix.
std::string ShownOfferName(const std::string& serverName);
// A received file that the shell would run as a program.
bool IsProgramFile(const std::string& path);
// The picture path up to its last "." plus "_Thum.jpg"; "" without a "." after the first character.
std::string ThumbnailPath(const std::string& picturePath);
// The window title: "与" + group + name + "　交谈中".
std::string ChatBaseTitle(const Contact& contact);
