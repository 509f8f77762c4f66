#pragma once
// The window in which the customer talks with one contact: customer service,
// the hotline entry or the account manager. One per contact and session;
// closing hides it. The class is split by concern over ChatWinDialog*.cpp.
#include <windows.h>

#include <boost/thread.hpp>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/LoggedInState.h"
#include "core/MsgDb.h"
#include "core/Records.h"
#include "core/SessionState.h"
#include "service/ChatCalls.h"
#include "store/MsgDbQueries.h"
#include "ui/ColorPicker.h"
#include "ui/ImageRichEdit.h"
#include "ui/SkinBroadcast.h"
#include "windows/HistoryPager.h"
#include "windows/SendKeyWindow.h"
#include "windows/WorkerResult.h"

// What the workers need of a chat window, copied when the user sends: the
// session it was sent in goes with it.
struct ChatPeer {
    MsgDbHandle db;
    SessionState::SessionId session = 0;
    std::string cookieFile;
    std::string visitorId, visitorName, visitorDisplay;
    std::string contactId, contactName;
    int userCategory = 0;
    int entryType = 0;
    bool offline = false;
};

// What the user sent in one window, text lines and screenshots, sent in that
// order by one worker at a time, so that the staff get them as they were
// sent whichever request is slow. Shared with the worker, which may outlive
// the window.
struct SendQueue {
    struct Item {
        bool screenshot = false;
        std::string content;  // the text, or the picture's path
        std::string time;     // the text's, as echoed
        ChatPeer peer;
        DWORD queuedAt = 0;   // tick of the send
    };
    std::mutex lock;
    std::deque<Item> items;
    bool running = false;  // a worker drains it
    bool stopped = false;  // the window is gone: nothing more goes out
};

// How long a sent line or screenshot may take from the send to its outcome
// (the request timeout: a line behind a slow one gets what is left of it),
// and how long received messages wait for a screenshot being fetched before
// them. Tests shorten them.
struct ChatTiming {
    std::atomic<unsigned> sendDeadlineMs{300000};
    std::atomic<unsigned> screenshotWaitMs{30000};
};
ChatTiming& GetChatTiming();

// A screenshot the contact sent, as its download worker hands it back.
struct ReceivedScreenshot {
    std::string fromName;
    std::string name;  // on the server
    std::string time;  // of its message
    std::string path;  // saved here; "" when it could not be fetched
};

// A received message in the window's order: those after a screenshot still
// being fetched wait for it.
struct HeldMessage {
    ChatMessage message;
    std::string arrived;  // the time it came
    bool screenshot = false;
    unsigned serial = 0;  // of its fetch
    bool ready = false;   // fetched, failed or waited for long enough
    DWORD deadline = 0;   // tick after which its failure takes its place
    std::string path;     // of the fetched picture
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
    static constexpr UINT kHeldTimer = 7000;  // on the conversation view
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
    // Kind 0 failure, 1 information, 2 success; time "" is now.
    void ShowNotice(const std::string& text, int noticeKind, const std::string& time = "");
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
    // Fetched on a worker, so that a slow server never holds the window;
    // the messages after it wait for it (HeldMessage).
    void FetchScreenshot(const ChatMessage& message, unsigned serial);
    void ShowReceivedScreenshot(const ReceivedScreenshot& shot);
    void OfferFile(const std::string& serverName);

    using Peer = ChatPeer;
    Peer CurrentPeer() const;
    static bool SendToPeer(const Peer& peer, const std::string& msgType, const std::string& body,
                           const std::string& time, bool offline,
                           const std::string& appraisalLevel);

    // WM_SEND_FAILED with a new record: the text that did not go out, or a
    // notice of its own that the window shows instead of its failure line.
    static void PostFailure(HWND window, const std::string& text, const std::string& notice);
    // Sends the queue's items in order until it is empty.
    static void SendQueueThread(std::shared_ptr<SendQueue> queue, HWND window);
    // One text line; its row was stored when the user sent it.
    static void SendTextLine(const SendQueue::Item& line, HWND window, unsigned long timeoutMs);
    static void UploadFileThread(std::string path, void* progressBar, HWND window, Peer peer,
                                 unsigned transfer);
    static void DownloadFileThread(std::string serverName, void* progressBar, HWND window,
                                   Peer peer, unsigned transfer);
    // One screenshot: uploaded, then announced while its session lasts.
    static void SendScreenshot(const SendQueue::Item& shot, HWND window);
    static void FetchScreenshotThread(ReceivedScreenshot shot, HWND window, unsigned serial);

    bool fiveMinInformPending = true;
    bool historyShown = false;
    int historyWidthAdded = 0;  // by the last opening of the history column
    bool sendPending = false;
    bool receivePending = false;
    std::mutex panelLock;
    int tipsTick = 0;
    bool tipsFading = false;  // the tips bar's timer runs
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
    std::shared_ptr<SendQueue> sendQueue = std::make_shared<SendQueue>();
    boost::thread sendThread;  // the queue's last worker

    CImageRichEditUI* msgView = nullptr;
    CImageRichEditUI* sendBox = nullptr;
    CImageRichEditUI* historyView = nullptr;

    std::unique_ptr<boost::thread> downloadThread;
    std::unique_ptr<boost::thread> uploadThread;
    // Screenshot downloads still running; interrupted with the other transfers.
    std::vector<boost::thread> screenshotThreads;
    // Received messages in the order the server gave them, from the first
    // screenshot still being fetched on.
    std::deque<HeldMessage> heldMessages;
    bool showingHeld = false;  // a pass is under way further up the stack
    unsigned screenshotsAsked = 0;
    // Serials of the running transfers: a report of an abandoned one is dropped.
    unsigned uploadSerial = 0;
    unsigned downloadSerial = 0;

private:
    // The echoed send's items, in the order of its parts; false when refused.
    bool EchoContent(std::vector<SendQueue::Item>& items);
    void QueueSends(std::vector<SendQueue::Item>& items);
    void StopSending();
    // Received messages, shown in order as far as no screenshot holds them.
    void HoldReceived(const ChatMessage& message);
    void ShowHeldMessages();
    void HandleReceived(const ChatMessage& message, const std::string& arrived);
    void OnScreenshotFetched(unsigned serial, const ReceivedScreenshot& shot);
    // A screenshot fetched for longer than the wait gives way to its failure.
    void ExpireHeldScreenshots();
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

// Shown when the window opens and after received chat lines.
extern const char kChatSecurityTip[];

// The chat service's send of what the peer's window sends.
ChatSend PeerSend(const ChatPeer& peer, const std::string& msgType, const std::string& body,
                  const std::string& time, bool offline, const std::string& appraisalLevel);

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
