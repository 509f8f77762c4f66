/*
 * Lets the user leave a message for a branch or for an account manager and read back earlier
 * messages with their replies. IsBranchMode() decides which controls are used, which service calls
 * are made and which record type the worker threads send. Recent messages are loaded and new ones
 * sent on detached threads, which work on copies and answer by posting heap records that
 * HandleCustomMessage shows and frees. Closing normally just hides the window; Activate clears it,
 * raises the opening number and loads again, so late records of an earlier opening can be told
 * apart. History pages are queried on the window's own thread, with dates captured when the search
 * was started.
 */
#include "windows/FeedBackDialog.h"

#include <thread>

#include "core/AppContext.h"
#include "core/WindowMessages.h"
#include "service/BranchCalls.h"
#include "service/FeedbackCalls.h"
#include "store/MsgDbQueries.h"
#include "ui/DatePicker.h"
#include "ui/ImageRichEdit.h"
#include "ui/TipsBox.h"
#include "windows/HistoryColumn.h"
#include "windows/ServiceWindowParts.h"

namespace {

// The two timer constants are timer ids, not durations: both timers are set with an interval of
// 1000 ms, and OnTimer tells them apart by these values.
const UINT kTipTimer = 5000;
const UINT kScrollTimer = 6000;
const COLORREF kRed = RGB(220, 0, 0);
const COLORREF kBlue = RGB(0, 0, 220);
const COLORREF kGrey = RGB(128, 128, 128);
const COLORREF kOrange = RGB(255, 128, 0);
const COLORREF kPureRed = RGB(255, 0, 0);
const COLORREF kPureBlue = RGB(0, 0, 255);
const COLORREF kBlack = 0;
const char* const kInternalStaffTip = "内部员工不能使用该功能!";

// Posts a new record to the window; the record is freed when the window is gone.
template <class T>
void PostRecord(HWND window, UINT message, WPARAM wParam, T* record) {
    // Once posted, the record belongs to HandleCustomMessage, which deletes it. The message does
    // not carry the type T: the receiver chooses it from the message number and IsBranchMode(), so
    // a new record type has to be matched there.
    if (!::PostMessageW(window, message, wParam, reinterpret_cast<LPARAM>(record))) delete record;
}

// The literal text "null" counts as no reply, just like an empty string.
bool IsReplyEmpty(const std::string& reply) { return reply.empty() || reply == "null"; }

}  // namespace

// Gives the code that InitWindow looks for in the user data of the cboDept entries. The exceptions
// must be tested before the general rule, which keeps two digits and adds "00": "4401" gives
// "4400", while "4404" is in the list and gives "4000". An empty id gives "00".
std::string ProvinceCodeOfBranch(const std::string& branchId) {
    if (branchId == "4000" || branchId == "5188") return branchId;
    static const char* const kShenzhen[] = {"4404", "4405", "4406", "4408", "4409", "4410",
                                            "4411", "4412", "4413", "4414", "4415", "4416"};
    for (const char* id : kShenzhen)
        if (branchId == id) return "4000";
    std::string head = branchId.substr(0, 2);
    // These three ids go to the "88" entry of their prefix, so "5107" becomes "5188" and not
    // "5100".
    if (branchId == "5107" || branchId == "5108" || branchId == "5110") return head + "88";
    return head + "00";
}

// The caller gets a plain pointer it must not delete, since the window deletes itself in
// OnFinalMessage.
WindowImplBase* MakeFeedBackWindow(const UserProfile& profile, const std::string& skinImage,
                                   DWORD skinBkColor, const Contact& contact) {
    return new CFeedBackDialog(profile, skinImage, skinBkColor, contact);
}

CFeedBackDialog::CFeedBackDialog(const UserProfile& profile, const std::string& skinImage,
                                 DWORD skinBkColor, const Contact& contact)
    : skinImage(skinImage), skinBkColor(skinBkColor), profile(profile), contact(contact) {}

std::string CFeedBackDialog::GetSkinFolder() {
    return AppContext::GetInstance().GetClientSkinFolder() + "\\";
}

CControlUI* CFeedBackDialog::CreateControl(const std::string& className) {
    // FindControls casts several controls to CImageRichEditUI, so the layout's "ImageRichEdit"
    // elements have to be created as that class here, or those pointers stay null.
    if (kit::EqualsNoCase(className, "ImageRichEdit")) return new CImageRichEditUI;
    return nullptr;
}

void CFeedBackDialog::OnFinalMessage(HWND window) {
    // Deregistered before the delete, so that no later skin change is delivered to a freed object.
    // Nothing may touch a member after the delete.
    RemoveFromObservers();
    WindowImplBase::OnFinalMessage(window);
    delete this;
}

// A control missing from the layout, or one of another class than the cast expects, leaves its
// pointer null. That is why the other methods test these pointers before use.
void CFeedBackDialog::FindControls() {
    auto find = [this](const char* name) { return paintManager.FindControl(name); };
    bg = find("bg");
    title = find("title");
    msgView = dynamic_cast<CImageRichEditUI*>(find("msg_textVBox"));
    sendBox = dynamic_cast<CImageRichEditUI*>(find("sendContentTextArea"));
    rightChatLayout = find("rightChatLayoutID");
    historyView = dynamic_cast<CImageRichEditUI*>(find("viewKhlyVbox"));
    cboDept = dynamic_cast<CComboUI*>(find("cboDept"));
    cboProvince = dynamic_cast<CComboUI*>(find("cboProvince"));
    txtEmail = find("txtEmail");
    txtTelphone = find("txtTelphone");
    personalInfoView = find("personalInfoView");
    cboManager = dynamic_cast<CComboUI*>(find("cboManager"));
    sDate = find("sDate");
    eDate = find("eDate");
    labelTips = find("labelTips");
    sendBtn = find("sendBtn");
    minBtn = find("minBtn");
    closeBtn = find("closeBtn");
}

// The default range runs from one month ago to today. It is set at creation and again at each
// reopening.
void CFeedBackDialog::ResetDates() {
    if (sDate) sDate->SetText(FormatDateMonthsFromNow(-1));
    if (eDate) eDate->SetText(FormatDateMonthsFromNow(0));
}

void CFeedBackDialog::InitWindow() {
    SetIcon(133);
    FindControls();
    ResetDates();
    if (IsBranchMode()) {
        std::string code = ProvinceCodeOfBranch(profile.branchId);
        if (cboDept) {
            for (int i = 0; i < cboDept->GetCount(); ++i) {
                CControlUI* item = cboDept->GetItemAt(i);
                if (item && item->GetUserData() == code) {
                    cboDept->SelectItem(i, false);  // its "itemselect" fills the branches
                    break;
                }
            }
        }
        // Has to follow the selection in cboDept, because it searches the branch list which that
        // selection filled.
        PreselectBranch();
    } else {
        if (personalInfoView) personalInfoView->SetVisible(false);
        if (cboManager) {
            for (const Contact& c : GetContactList()) {
                // Just the contacts with both values equal to 3 are offered as managers; the id
                // kept in the user data is what SendContent later passes on.
                if (c.userCategory != 3 || c.entryType != 3) continue;
                auto* item = new CListLabelElementUI;
                item->SetText(c.realName);
                item->SetUserData(c.id);
                cboManager->Add(item);
            }
            // The list is shown when there is a real choice. A single manager is selected all the
            // same, so that SendContent finds it although the list is not made visible here.
            if (cboManager->GetCount() >= 2) cboManager->SetVisible(true);
            if (cboManager->GetCount() >= 1) cboManager->SelectItem(0, false);
        }
    }
    std::string modeTitle = IsBranchMode() ? "给营业部留言" : "给客户经理留言";
    if (title) title->SetText(modeTitle);
    ::SetWindowTextA(hwnd, modeTitle.c_str());

    // The stored value is the name of the option control itself, as Notify wrote it, so it can be
    // looked up directly to tick that option again.
    std::string hotKey = AppContext::GetInstance().ReadUserIni("UserHotKey", "UserHotKey");
    if (!hotKey.empty()) {
        if (auto* option = paintManager.Find<COptionUI>(hotKey)) option->Selected(true, false);
        if (sendBtn) sendBtn->SetShortcut(hotKey == "altSBtn" ? 'S' : 0);
    }
    StartLoader();
}

// Looks for the user's own branch among the filled entries, whose user data has the form
// "branchNo,branchId,". The id is searched with a comma on both sides so that only a whole id
// matches: for "12,345," the key ",345," is found at position 2, while the key ",34," is not
// found. An entry that also has the user's branch name is preferred to one that matches by id
// alone.
void CFeedBackDialog::PreselectBranch() {
    if (!cboProvince) return;
    int candidate = -1, match = -1;
    std::string key = "," + profile.branchId + ",";
    for (int i = 0; i < cboProvince->GetCount(); ++i) {
        CControlUI* item = cboProvince->GetItemAt(i);
        if (!item || item->GetUserData().empty()) continue;
        size_t at = item->GetUserData().find(key);
        if (at == std::string::npos || at == 0) continue;
        candidate = i;
        if (item->GetText() == profile.branchName) match = i;
    }
    if (match > 0) cboProvince->SelectItem(match, false);
    else if (candidate > 0) cboProvince->SelectItem(candidate, false);
}

void CFeedBackDialog::StartLoader() {
    if (profile.isInternalStaff) {
        ShowTips(kInternalStaffTip);
        return;
    }
    // The thread gets everything by value, along with the current opening number, because the
    // window may be destroyed while it is still running.
    WorkerArgs args{hwnd, IsBranchMode(), profile, AppContext::GetInstance().GetMsgDb()};
    std::thread(&CFeedBackDialog::LoadRecentThread, args, opening).detach();
}

// Fetches the first page of two records with no date limits. Each record is copied to the heap
// since the page dies with this function, and each carries the opening number in wParam for
// HandleCustomMessage to check.
void CFeedBackDialog::LoadRecentThread(WorkerArgs args, unsigned opening) {
    try {
        if (args.branchMode) {
            FeedbackPage page = GetFeedBackForKQ(args.db, args.profile.visitorCode, 1, 2, "", "");
            for (const Feedback& f : page.results)
                PostRecord(args.window, WM_MESSAGE_RECEIVED, opening, new Feedback(f));
        } else {
            LeaveMessagePage page = GetAllMsg(args.profile.visitorCode, 1, 2, "", "");
            for (const LeaveMessage& m : page.results)
                PostRecord(args.window, WM_MESSAGE_RECEIVED, opening, new LeaveMessage(m));
        }
    } catch (...) {
        // A failed load shows nothing.
    }
}

// Does nothing for a window already visible, so what it shows and what is being typed stay.
void CFeedBackDialog::Activate() {
    if (::IsWindowVisible(hwnd)) return;
    if (msgView) msgView->SetText("");
    // Raised before the new load starts: a record still on its way from opening 3 arrives with
    // wParam 3, no longer equals 4 and is dropped, so it cannot appear twice beside the new load's
    // copy.
    ++opening;
    // These failures arrived while the window was hidden and their lines were wiped with the view
    // just above, so they are written again. The list is then emptied to show each one once more
    // only.
    for (const WorkerResult& failed : failedWhileClosed) ShowSendFailed(failed);
    failedWhileClosed.clear();
    ResetDates();
    if (txtEmail) txtEmail->SetText("");
    if (txtTelphone) txtTelphone->SetText("");
    if (historyShown) ToggleHistoryPanel();
    ShowWindow(true, true);
    StartLoader();
}

void CFeedBackDialog::SendContent() {
    if (profile.isInternalStaff) {
        ShowTips(kInternalStaffTip);
        return;
    }
    std::string managerId, branchValue;
    if (IsBranchMode()) {
        if (cboDept && cboDept->GetCurSel() >= 0)
            managerId = cboDept->GetItemAt(cboDept->GetCurSel())->GetUserData();
        if (cboProvince && cboProvince->GetCurSel() >= 0)
            branchValue = cboProvince->GetItemAt(cboProvince->GetCurSel())->GetUserData();
        size_t comma = branchValue.find(',');
        // Keeps the part before the first comma, the branchNo that FillBranchList put there:
        // "12,345," becomes "12".
        if (comma != std::string::npos && comma != 0) branchValue = branchValue.substr(0, comma);
        if (branchValue.empty()) {
            ShowTips("请选择营业部!");
            return;
        }
    } else if (cboManager && cboManager->GetCount() > 0) {
        int sel = cboManager->GetCurSel();
        // With nothing selected, the last manager in the list receives the message.
        if (sel < 0) sel = cboManager->GetCount() - 1;
        managerId = cboManager->GetItemAt(sel)->GetUserData();
    }
    if (!sendBox) return;
    std::string text = sendBox->GetTextWithTokens();
    // size() counts bytes, not characters. Both limits are inclusive: 5 and 2000 bytes pass, 4 and
    // 2001 are refused with a tip, and the text stays in the box.
    if (text.size() > 2000) {
        ShowTips("一次只能发送2000个字符!");
        return;
    }
    if (text.size() < 5) {
        ShowTips("输入内容太短，请输入要咨询的问题!");
        return;
    }
    sendBox->SetFocus();
    if (sendBox->GetText().empty()) return;
    std::string time = FormatNow();
    {
        // The message is shown at once, before the service has answered; a failure is added later
        // as a line of its own. The lock is the one ShowSendFailed takes, and it is not recursive,
        // so ShowSendFailed must not be called inside this block.
        std::lock_guard<std::mutex> lock(viewLock);
        AppendRichText(msgView, "我", kRed, false);
        AppendRichText(msgView, " 说:  ", kBlack, false);
        AppendRichText(msgView, time, kBlue, false);
        AppendRichText(msgView, "\n", kBlack, false);
        AppendRichText(msgView, text, kBlack, false);
        AppendRichText(msgView, "\n", kBlack, false);
        if (msgView) msgView->EndDown();
    }
    // The box is emptied without waiting for the result. The thread keeps its own copy of the
    // text, which comes back in the failure record.
    sendBox->SetText("");
    std::string email = txtEmail ? txtEmail->GetText() : "";
    std::string telephone = txtTelphone ? txtTelphone->GetText() : "";
    WorkerArgs args{hwnd, IsBranchMode(), profile, AppContext::GetInstance().GetMsgDb()};
    std::thread(&CFeedBackDialog::SendThread, args, managerId, branchValue, telephone, email, text,
                time)
        .detach();
}

void CFeedBackDialog::SendThread(WorkerArgs args, std::string managerId, std::string branchValue,
                                 std::string telephone, std::string email, std::string text,
                                 std::string time) {
    try {
        const UserProfile& p = args.profile;
        std::string answer =
            args.branchMode ? SaveForKQ(args.db, p.userId, branchValue, p.visitorCode, branchValue,
                                        p.realName, text, telephone, email, p.ip, p.account, time)
                            : SendParlinoKhjlMsgForKh(p.visitorCode, p.realName, managerId, text,
                                                      p.branchId, p.from);
        // Any other answer counts as sent and posts nothing. An empty answer is reported as a
        // plain failure, while "isFilter" also carries the notice that the text contained
        // forbidden characters.
        if (answer.empty() || answer == "isFilter") {
            auto* result = new WorkerResult;
            result->succeeded = false;
            result->resultText = text;
            if (!answer.empty()) result->failureNotice = "您输入了非法字符,请重新输入!";
            PostRecord(args.window, WM_SEND_FAILED, 0, result);
        }
    } catch (...) {
        // Nothing thrown here may reach the thread's end.
    }
}

// Takes over the records the worker threads posted and must delete each one, including those it
// does not show. The casts rely on IsBranchMode() giving the same result now as when the thread
// was started.
LRESULT CFeedBackDialog::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam,
                                             bool& handled) {
    handled = false;
    if (uMsg == WM_MESSAGE_RECEIVED && lParam) {
        // What a load of an earlier opening brings is dropped unseen.
        bool current = wParam == opening;
        if (IsBranchMode()) {
            auto* record = reinterpret_cast<Feedback*>(lParam);
            if (current) AppendFeedback(msgView, *record);
            delete record;
        } else {
            auto* record = reinterpret_cast<LeaveMessage*>(lParam);
            if (current) AppendLeaveMessage(msgView, *record);
            delete record;
        }
        handled = true;
    } else if (uMsg == WM_SEND_FAILED && lParam) {
        // Told even after a reopening: the line names the text, and nothing
        // else would say that it was not sent.
        auto* result = reinterpret_cast<WorkerResult*>(lParam);
        ShowSendFailed(*result);
        // A hidden window's view is cleared by the next Activate, so a copy is kept for that
        // moment. The copy has to be made before the delete below.
        if (!::IsWindowVisible(hwnd)) failedWhileClosed.push_back(*result);
        delete result;
        handled = true;
    }
    return 0;
}

void CFeedBackDialog::ShowSendFailed(const WorkerResult& result) {
    std::lock_guard<std::mutex> lock(viewLock);
    if (!msgView) return;
    AppendSendFailure(msgView, result, kRed, kGrey);
    msgView->EndDown();
}

// A delStatus of "0" marks the message as unanswered and "1" adds the reply below it; with any
// other value just the user's own message is shown.
void CFeedBackDialog::AppendFeedback(CRichEditUI* edit, const Feedback& r) {
    AppendRichText(edit, "我 说:  " + r.backTime, kOrange, false);
    if (r.delStatus == "0") AppendRichText(edit, "(未回复)", kPureRed, false);
    AppendRichText(edit, "\n", kBlack, false);
    AppendRichText(edit, r.backContent + "\n", kBlack, false);
    if (r.delStatus == "1") {
        AppendRichText(edit, r.delUserName + " 回复:  " + r.handleTime + "\n", kPureBlue, false);
        AppendRichText(edit, ShownMessageText(r.delNotion) + "\n", kBlack, false);
    }
    AppendRichText(edit, "\n", kBlack, false);
}

// "khly" is shown as the user's own message, with its reply or an unanswered mark, and "wdly" as a
// message from the manager. Any other type adds just an empty line.
void CFeedBackDialog::AppendLeaveMessage(CRichEditUI* edit, const LeaveMessage& r) {
    if (r.msgType == "khly") {
        AppendRichText(edit, "我 说:  " + r.msgTime, kOrange, false);
        if (IsReplyEmpty(r.msgReply)) AppendRichText(edit, "(未回复)", kPureRed, false);
        AppendRichText(edit, "\n", kBlack, false);
        AppendRichText(edit, r.msg + "\n", kBlack, false);
        if (!IsReplyEmpty(r.msgReply)) {
            AppendRichText(edit, "您的客户经理 " + r.realName + " 回复:" + r.msgReplyTime + "\n",
                           kPureBlue, false);
            AppendRichText(edit, ShownMessageText(r.msgReply) + "\n", kBlack, false);
        }
    } else if (r.msgType == "wdly") {
        AppendRichText(edit, "您的客户经理 " + r.realName + " 留言:" + r.msgTime + "\n", kPureBlue,
                       false);
        AppendRichText(edit, ShownMessageText(r.msg) + "\n", kBlack, false);
    }
    AppendRichText(edit, "\n", kBlack, false);
}

void CFeedBackDialog::Notify(TNotifyUI& msg) {
    if (msg.type == "windowinit") {
        ApplySkinBackground(paintManager, skinImage, skinBkColor);
    } else if (msg.type == "click" && msg.sender) {
        OnClick(msg.sender->GetName());
    } else if (msg.type == "itemselect" && msg.sender && msg.sender == cboDept) {
        int sel = cboDept->GetCurSel();
        std::string code = sel >= 0 ? cboDept->GetItemAt(sel)->GetUserData() : "";
        // Cleared first because FillBranchList only appends; otherwise the branches of the
        // previous choice would stay in the list.
        if (cboProvince) cboProvince->RemoveAll();
        FillBranchList(code);
        if (cboProvince && cboProvince->GetCount() > 0) cboProvince->SelectItem(0, false);
    } else if (msg.type == "selectchanged" && msg.sender) {
        const std::string& name = msg.sender->GetName();
        if (name == "enterBtn" || name == "ctrlEnterBtn" || name == "altSBtn")
            AppContext::GetInstance().WriteUserIni("UserHotKey", "UserHotKey", name);
        if (sendBtn) sendBtn->SetShortcut(name == "altSBtn" ? 'S' : 0);
    } else if (msg.type == "timer") {
        OnTimer(msg);
    }
}

void CFeedBackDialog::OnClick(const std::string& name) {
    if (HandleCaptionClick(*this, name)) return;
    if (name == "sendBtn") {
        SendContent();
    } else if (name == "sDateBtn") {
        CDatePickerMenuWnd::ShowBelow(hwnd, sDate);
    } else if (name == "eDateBtn") {
        CDatePickerMenuWnd::ShowBelow(hwnd, eDate);
    } else if (name == "showHistory") {
        ToggleHistoryPanel();
        // Tested after the toggle, so the query runs when the panel has just been opened and not
        // when it was closed.
        if (historyShown) {
            queryStartDate = sDate ? sDate->GetText() : "";
            queryEndDate = eDate ? eDate->GetText() : "";
            ShowHistoryPage(1);
        }
    } else if (name == "search") {
        std::string from = sDate ? sDate->GetText() : "";
        std::string to = eDate ? eDate->GetText() : "";
        // The dates are compared as text, which follows the calendar only while they are written
        // year first and with leading zeros. Equal dates are allowed and ask for a single day.
        if (from > to) {
            ModalRun run(*this);
            ShowTipsBox(hwnd, 3, 0, "开始日期不能大于截止日期！", "提示");
            return;
        }
        // The range is stored apart from the date fields, so the page buttons go on through the
        // results of the last search even if the user has since changed the fields.
        queryStartDate = from;
        queryEndDate = to;
        ShowHistoryPage(1);
    } else if (int page = 0; pager.ButtonPage(name, page)) {
        ShowHistoryPage(page);
    }
}

void CFeedBackDialog::OnTimer(TNotifyUI& msg) {
    if (!msg.sender) return;
    if (msg.wParam == kScrollTimer) {
        // The timer repeats by itself, so it is stopped at its first tick to scroll just once;
        // otherwise it would keep pulling the user back to the end.
        paintManager.KillTimer(msg.sender, kScrollTimer);
        if (auto* edit = dynamic_cast<CRichEditUI*>(msg.sender)) edit->EndDown();
    } else if (msg.wParam == kTipTimer && msg.sender == labelTips) {
        // The tip is cleared on the sixth tick, about six seconds after it was shown.
        if (++tipTicks > 5) {
            tipTicks = 0;
            labelTips->SetText("");
            labelTips->SetToolTip("");
            paintManager.KillTimer(labelTips, kTipTimer);
        }
    }
}

void CFeedBackDialog::FillBranchList(const std::string& code) {
    if (!cboProvince) return;
    for (const Branch& b : GetBranchListForKQ(code)) {
        auto* item = new CListLabelElementUI;
        item->SetText(b.branchName);
        // Both commas matter: SendContent cuts at the first one, and PreselectBranch needs the one
        // at the end to match a whole branch id.
        item->SetUserData(b.branchNo + "," + b.branchId + ",");
        cboProvince->Add(item);
    }
}

void CFeedBackDialog::ShowTips(const std::string& text) {
    if (!labelTips) return;
    // The count starts again for a new tip, so it gets its full time even if it replaces one about
    // to be cleared.
    paintManager.KillTimer(labelTips, kTipTimer);
    tipTicks = 0;
    labelTips->SetText(text);
    labelTips->SetToolTip(text);
    paintManager.SetTimer(labelTips, kTipTimer, 1000);
}

void CFeedBackDialog::ToggleHistoryPanel() {
    bool open = !historyShown;
    ResizeForHistoryColumn(*this, open, {400, 400, 408}, historyWidthAdded);
    if (rightChatLayout) rightChatLayout->SetVisible(open);
    historyShown = open;
}

// Queries on the window's own thread, so the window does not respond until the answer is there.
// The page and total that come back are handed to the pager before Show, which therefore works
// from the answer and not just from the request.
void CFeedBackDialog::ShowHistoryPage(int page) {
    pager.Request(page);
    if (historyView) historyView->SetText("");
    if (IsBranchMode()) {
        FeedbackPage result;
        {
            ModalRun run(*this);  // a failed query shows the store's box
            result = QueryFeedbackMsg(AppContext::GetInstance().GetMsgDb(), pager.page,
                                      pager.pageSize, queryStartDate, queryEndDate);
        }
        pager.Answered(result.total, result.page);
        for (const Feedback& f : result.results) AppendFeedback(historyView, f);
    } else {
        LeaveMessagePage result = GetAllMsg(profile.visitorCode, pager.page, pager.pageSize,
                                            queryStartDate, queryEndDate);
        pager.Answered(result.total, result.page);
        for (const LeaveMessage& m : result.results) AppendLeaveMessage(historyView, m);
    }
    if (historyView) paintManager.SetTimer(historyView, kScrollTimer, 1000);
    pager.Show();
}

LRESULT CFeedBackDialog::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
    // With forceClose set, the message is left unhandled and ordinary closing goes on, ending in
    // OnFinalMessage. Otherwise the window is only hidden.
    if (forceClose) {
        handled = false;
        return 0;
    }
    // The unsent draft is dropped, so the next opening starts with an empty box. The window is
    // then restored before it is hidden, so that it is not left minimized for the next Activate.
    if (sendBox) sendBox->SetText("");
    ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    ShowWindow(false, false);
    // Marking the message as handled keeps the default processing from destroying the window,
    // whose object must live on for Activate and for failures that arrive meanwhile.
    handled = true;
    return 0;
}

int CFeedBackDialog::Receive(SkinChangedParam param) {
    return ReceiveSkinChange(paintManager, param, skinImage, skinBkColor);
}
