#include "windows/ChatWinDialog.h"

#include "core/AppContext.h"
#include "core/SessionState.h"
#include "core/WindowMessages.h"
#include "service/ChatCalls.h"
#include "service/HttpTransport.h"
#include "windows/ServiceWindowParts.h"

const char kChatSecurityTip[] = "交谈中请勿发送密码,勿轻信汇款、中奖信息,勿轻易拨打陌生电话.";

namespace {

const char kStaffRefused[] = "内部员工不能使用该功能!";
const char kOfflineSend[] = "离线状态不能发送消息!";

bool SameNoCase(const std::string& a, const char* b) { return _stricmp(a.c_str(), b) == 0; }

}  // namespace

std::string ChatBaseTitle(const Contact& contact) {
    std::string title = "与";
    if (contact.userCategory == 1) title += "客服　";
    if (contact.userCategory == 3) title += "客户经理　";
    title += contact.entryType == 1 ? std::string("73164客服") : contact.realName;
    return title + "　交谈中";
}

CChatWinDialog::CChatWinDialog(const UserProfile& profile, const std::string& image, DWORD bkColor,
                               const Contact& peer)
    : skinImage(image), skinBkColor(bkColor), userProfile(profile), contact(peer) {}

// Covers a window object destroyed without a final message. After OnFinalMessage the call finds no
// workers left.
CChatWinDialog::~CChatWinDialog() { StopTransfers(); }

std::string CChatWinDialog::GetSkinFolder() {
    return AppContext::GetInstance().GetClientSkinFolder() + "\\";
}

// Lets the skin's ImageRichEdit elements become the control type that InitWindow looks up for the
// message, send and history boxes. Null means this class makes no control for the name.
CControlUI* CChatWinDialog::CreateControl(const std::string& className) {
    if (SameNoCase(className, "ImageRichEdit")) return new CImageRichEditUI;
    return nullptr;
}

void CChatWinDialog::OnFinalMessage(HWND hwnd) {
    StopTransfers();
    // Has to precede the delete below, or a later broadcast would reach a destroyed window.
    RemoveFromObservers();
    WindowImplBase::OnFinalMessage(hwnd);
    // The window owns itself, so it must be created with new, and nothing may touch a member after
    // this line.
    delete this;
}

void CChatWinDialog::StopTransfers() {
    StopSending();
    // The workers hold only copies and the window handle; they are let go.
    for (auto* worker : {&uploadThread, &downloadThread}) {
        if (!*worker) continue;
        (*worker)->interrupt();
        (*worker)->detach();
        worker->reset();
    }
    for (boost::thread& worker : screenshotThreads) {
        worker.interrupt();
        worker.detach();
    }
    screenshotThreads.clear();
}

// The title drawn in the skin and the native window text, which the taskbar shows, are separate
// and have to be set together.
void CChatWinDialog::SetTitleText(const std::string& text) {
    if (CControlUI* title = Find("title")) title->SetText(text);
    ::SetWindowTextA(GetHWND(), text.c_str());
}

void CChatWinDialog::InitWindow() {
    SetIcon(133);
    msgView = Find<CImageRichEditUI>("msg_textVBox");
    sendBox = Find<CImageRichEditUI>("sendContentTextArea");
    historyView = Find<CImageRichEditUI>("viewKhlyVbox");
    if (sendBox) {
        sendBox->SetAutoConvertFaces(true);
        sendBox->SetAutoURLDetect(true);
    }
    if (msgView) msgView->SetAutoURLDetect(true);

    if (CControlUI* start = Find("sDate")) start->SetText(FormatDateMonthsFromNow(-1));
    if (CControlUI* end = Find("eDate")) end->SetText(FormatDateMonthsFromNow(0));

    LoadHotKey();
    LoadUserFont();

    baseTitle = ChatBaseTitle(contact);
    SetTitleText(contact.onlineStatus == 0 ? baseTitle + " (离线)" : baseTitle);

    if (CControlUI* details = Find("detailInfoBtn")) {
        details->SetText(contact.userCategory == 1   ? "工作人员详细信息"
                         : contact.userCategory == 3 ? "客户经理详细信息"
                                                     : "");
    }
    const std::pair<const char*, const std::string*> labels[] = {
        {"realName", &contact.realName},
        {"employeeId", &contact.employeeId},
        {"certificatenum", &contact.certificatenum},
        {"branchName", &contact.branchName}};
    for (const auto& label : labels) {
        if (CControlUI* control = Find(label.first)) {
            control->SetText(*label.second);
            control->SetToolTip(*label.second);
        }
    }
    if (CControlUI* introduce = Find("introduce")) introduce->SetText(contact.introduce);

    ShowTips(kChatSecurityTip);
}

void CChatWinDialog::Notify(TNotifyUI& msg) {
    const std::string name = msg.sender ? msg.sender->GetName() : std::string();
    if (SameNoCase(msg.type, "windowinit")) {
        ApplySkinBackground();
    } else if (SameNoCase(msg.type, "setfocus")) {
        if (userProfile.isInternalStaff)
            ShowTips(kStaffRefused);
        else if (contact.onlineStatus == 0 && name == "sendContentTextArea")
            ShowTips(kOfflineSend);
    } else if (msg.type == "click") {
        OnClick(msg);
    } else if (msg.type == "itemselect") {
        OnItemSelect(msg);
    } else if (msg.type == "selectchanged") {
        OnSelectChanged(msg);
    } else if (msg.type == "timer") {
        if (msg.sender && msg.sender == msgView && msg.wParam == kHeldTimer)
            ExpireHeldScreenshots();
        else
            OnTimer(msg);
    }
}

void CChatWinDialog::OnClick(TNotifyUI& msg) {
    const std::string name = msg.sender->GetName();
    if (SameNoCase(name, "closebtn")) {
        Close(1);
    } else if (SameNoCase(name, "minbtn")) {
        ::SendMessageA(GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (SameNoCase(name, "maxbtn")) {
        ::SendMessageA(GetHWND(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (SameNoCase(name, "restorebtn")) {
        ::SendMessageA(GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
    } else if (name == "sendBtn") {
        SendContent();
    } else if (name == "clearSC") {
        std::lock_guard<std::mutex> hold(viewLock);
        if (msgView) msgView->SetText("");
    } else if (name == "tipsclosebtn") {
        tipsTick = 100;
    } else if (name == "upload_file" || name == "screenBtn" || name == "filesendclosebtn" ||
               name == "cancelSend" || name == "agreeSend" || name == "filerecvclosebtn" ||
               name == "agreeRecv" || name == "cancelRecv") {
        OnTransferClick(name);
    } else {
        // Names not handled above are passed on to the history handler.
        OnHistoryClick(name);
    }
}

CChatWinDialog::Peer CChatWinDialog::CurrentPeer() const {
    Peer peer;
    AppContext& app = AppContext::GetInstance();
    peer.db = app.GetMsgDb();
    peer.session = SessionState::GetInstance().CurrentSession();
    peer.cookieFile = app.GetCookieFilePath();
    peer.visitorId = userProfile.id;
    peer.visitorName = userProfile.realName;
    peer.visitorDisplay = userProfile.display;
    peer.contactId = contact.id;
    peer.contactName = contact.realName;
    peer.userCategory = contact.userCategory;
    peer.entryType = contact.entryType;
    peer.offline = contact.onlineStatus == 0;
    return peer;
}

ChatSend PeerSend(const ChatPeer& peer, const std::string& msgType, const std::string& body,
                  const std::string& time, bool offline, const std::string& appraisalLevel) {
    ChatSend send;
    send.msgFromId = peer.visitorId;
    send.msgFromName = peer.visitorName;
    send.msgToId = peer.contactId;
    send.msgToName = peer.contactName;
    send.msgBody = body;
    send.visitorDisplay = peer.visitorDisplay;
    send.userCategory = peer.userCategory;
    send.time = time;
    send.entryType = peer.entryType;
    send.peerOffline = offline;
    send.msgType = msgType;
    send.appraisalLevel = appraisalLevel;
    send.cookieFile = peer.cookieFile;
    return send;
}

bool CChatWinDialog::SendToPeer(const Peer& peer, const std::string& msgType,
                                const std::string& body, const std::string& time, bool offline,
                                const std::string& appraisalLevel) {
    const ChatSend send = PeerSend(peer, msgType, body, time, offline, appraisalLevel);
    StoreSentChatRow(peer.db, send);
    return PostChatMessage(peer.db, send);
}

void CChatWinDialog::SendContent() {
    if (userProfile.isInternalStaff) {
        ShowTips(kStaffRefused);
        return;
    }
    std::vector<SendQueue::Item> items;
    if (EchoContent(items)) QueueSends(items);
}

bool CChatWinDialog::EchoContent(std::vector<SendQueue::Item>& items) {
    std::lock_guard<std::mutex> hold(viewLock);
    if (contact.onlineStatus == 0) {
        ShowTips(kOfflineSend);
        return false;
    }
    if (!sendBox) return false;
    sendBox->SetFocus();
    const std::string whole = sendBox->GetTextWithTokens();
    if (whole.size() > 200) {
        ShowTips("一次只能发送200个字符!");
        return false;
    }
    const std::vector<ContentPart> parts = sendBox->GetContentParts();
    if (parts.empty()) {
        ShowTips("请输入内容再发送!");
        return false;
    }
    int images = 0;
    for (const ContentPart& part : parts)
        if (part.kind == "2") ++images;
    if (whole.empty() && images == 0) {
        ShowTips("请输入内容再发送!");
        return false;
    }
    if (images > 1) {
        ShowTips("一次只能发送一个截屏图片!");
        return false;
    }
    if (!msgView) return false;

    const std::string now = FormatNow();
    RichTextAppend(msgView)
        .Add("我", 0x0000DC, true)
        .Add(" 说:  ", 0, false)
        .Add(now + "\n", 0xDC0000, true)
        .Append();
    const COLORREF color = RGB((textColor >> 16) & 0xFF, (textColor >> 8) & 0xFF, textColor & 0xFF);
    const Peer peer = CurrentPeer();
    SendQueue::Item line;
    line.time = now;
    line.peer = peer;
    // The one line of the send goes where its text begins: before a
    // screenshot that follows that text, after one before it.
    size_t lineAt = std::string::npos;
    for (size_t i = 0; i < parts.size(); ++i) {
        const ContentPart& part = parts[i];
        if (part.kind == "2") {
            SendScreenshotPart(part.content);
            // What follows the picture starts a line, as after a received one.
            if (i + 1 < parts.size() && !parts[i + 1].content.empty())
                AppendRichText(msgView, "\n", 0, false);
            SendQueue::Item shot;
            shot.screenshot = true;
            shot.content = part.content;
            shot.peer = peer;
            items.push_back(shot);
        } else {
            if (lineAt == std::string::npos) lineAt = items.size();
            line.content += part.content;
            AppendStyledText(msgView, part.content, fontSize, fontFace, fontBold, fontItalic,
                             fontUnderline, false, color, true);
        }
    }
    AppendRichText(msgView, "\n\n", 0, false);
    msgView->EndDown();
    sendBox->SetText("");
    if (!line.content.empty()) items.insert(items.begin() + lineAt, line);
    return true;
}

void CChatWinDialog::ShowSendFailed(const WorkerResult& result) {
    std::lock_guard<std::mutex> hold(viewLock);
    if (!msgView) return;
    AppendSendFailure(msgView, result, 0x0000DC, 0x808080);
}

void CChatWinDialog::ShowNotice(const std::string& text, int noticeKind, const std::string& time) {
    std::lock_guard<std::mutex> hold(viewLock);
    if (!msgView) return;
    const COLORREF color = noticeKind == 0   ? 0x0000DC
                           : noticeKind == 1 ? 0xFF8000
                           : noticeKind == 2 ? 0xDC0000
                                             : 0x808080;
    AppendRichText(msgView, (time.empty() ? FormatNow() : time) + "\n", color, true);
    const std::string icon = AppContext::GetInstance().GetNoticeIconPath(noticeKind);
    if (!icon.empty()) {
        msgView->SetSel(-1, -1);
        msgView->InsertFace(icon, "");
    }
    AppendRichText(msgView, text + "\n", color, false);
}

void CChatWinDialog::OnReceiveMessage(ChatMessage message) {
    HoldReceived(message);
    ShowHeldMessages();
}

void CChatWinDialog::OnReceiveMessages(const std::vector<ChatMessage>& messages) {
    for (const ChatMessage& message : messages) HoldReceived(message);
    ShowHeldMessages();
}

void CChatWinDialog::HandleReceived(const ChatMessage& message, const std::string& arrived) {
    // Chat lines are shown in runs by ShowHeldMessages.
    const std::string& type = message.msgType;
    if (type == "hmd_zxjl_customerService") {
        ShowNotice("您被打入黑名单", 1, arrived);
    } else if (type == "customservice_refuse") {
        ShowNotice("客服拒绝", 1, arrived);
    } else if (type == "customservice_accept") {
        ShowNotice("客服同意", 1, arrived);
    } else if (type == "customservice_tran") {
        ShowNotice("转接客服", 1, arrived);
    } else if (type == "fileUpload_accept") {
        ShowNotice("客服已成功接收您的文件!", 2, arrived);
    } else if (type == "fileUpload_refuse") {
        ShowNotice("客服拒绝接收您的文件!", 0, arrived);
    } else if (type == "fileUpload") {
        OfferFile(message.msgBody);
    }
}

// The range is half-open: last itself is not read. All entries are collected in one append under a
// single hold of the lock, so nothing can be written between them.
void CChatWinDialog::ShowReceivedChats(const ChatMessage* first, const ChatMessage* last) {
    std::lock_guard<std::mutex> hold(viewLock);
    if (!msgView) return;
    RichTextAppend append(msgView);
    for (const ChatMessage* m = first; m != last; ++m) {
        append.Add(m->msgFromName, 0x0000DC, true)
            .Add(" 说:  ", 0, false)
            .Add(m->time + "\n", 0xDC0000, true)
            .Add(ShownMessageText(m->msgBody) + "\n\n", 0, false,
                 RichTextAppend::Text::PeerWithFaces);
    }
    append.Append();
    msgView->EndDown();
}

LRESULT CChatWinDialog::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam,
                                            bool& handled) {
    if (uMsg == WM_SEND_FAILED) {
        std::unique_ptr<WorkerResult> result(reinterpret_cast<WorkerResult*>(lParam));
        if (!result) return 0;
        // A failure with a wording of its own is a failure notice.
        if (!result->failureNotice.empty())
            ShowNotice(result->failureNotice, 0);
        else
            ShowSendFailed(*result);
        return 0;
    }
    if (uMsg == WM_UPLOAD_DONE || uMsg == WM_DOWNLOAD_DONE) {
        const bool upload = uMsg == WM_UPLOAD_DONE;
        auto& worker = upload ? uploadThread : downloadThread;
        // A cancelled transfer's late report belongs to nobody any more.
        if (!worker || wParam != (upload ? uploadSerial : downloadSerial) || !lParam) return 0;
        worker->detach();
        worker.reset();
        const WorkerResult& result = *reinterpret_cast<const WorkerResult*>(lParam);
        if (upload) {
            ShowNotice(result.resultText, result.succeeded ? 2 : 0);
            SetSendPending(false);
        } else {
            OnFileReceived(result.resultText, result.succeeded);
            SetReceivePending(false);
        }
        return 0;
    }
    if (uMsg == WM_SCREENSHOT_FETCHED) {
        std::unique_ptr<ReceivedScreenshot> shot(reinterpret_cast<ReceivedScreenshot*>(lParam));
        if (shot) OnScreenshotFetched((unsigned)wParam, *shot);
        return 0;
    }
    if (uMsg == WM_TRANSFER_PROGRESS) {
        for (const char* name : {"fileprogress", "recvfileprogress"}) {
            auto* bar = Find<CProgressUI>(name);
            if (bar && reinterpret_cast<LPARAM>(bar) == lParam) bar->SetValue((int)wParam);
        }
        return 0;
    }
    handled = false;
    return 0;
}
