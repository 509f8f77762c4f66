#include "windows/AnalystsWinDialog.h"

#include <chrono>
#include <thread>

#include "core/AppContext.h"
#include "core/WindowMessages.h"
#include "service/ConsultCalls.h"
#include "ui/ImageRichEdit.h"
#include "windows/DisclaimerDialog.h"
#include "windows/ServiceWindowParts.h"

namespace {

// These are timer ids, not intervals: OnTimer tells the two timers apart by them.
const UINT kTipsTimer = 5000;
const UINT kScrollTimer = 6000;
// A COLORREF holds blue, green and red from high to low, so 0x0080FF is red 255, green 128 and
// blue 0.
const COLORREF kOrange = 0x0080FF;
const COLORREF kBlue = 0xFF0000;
const COLORREF kGrey = 0x7D7D7D;
const COLORREF kFailureGrey = 0x808080;
const COLORREF kDarkRed = 0x0000DC;
const COLORREF kBlack = 0;
const char* const kInternalStaffTip = "内部员工不能使用该功能!";
const char* const kSecurityTip = "交谈中请勿发送密码,勿轻信汇款、中奖信息,勿轻易拨打陌生电话.";
const char* const kAnswerNote = "[专家意见，仅供参考，据此操作，风险自负]\n\n";

// Room for the longest fade image text with any number.
std::string Formatted(const char* format, int a, int b = -1) {
    char text[128];
    // A negative b means that the format takes one number, so a real second value must be 0 or
    // more.
    if (b < 0) snprintf(text, sizeof text, format, a);
    else snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

WindowImplBase* MakeAnalystsWindow(const UserProfile& profile, const std::string& skinImage,
                                   DWORD skinBkColor, const Contact& contact) {
    // Once its native window exists, the object deletes itself in OnFinalMessage, so the caller
    // must not delete it then.
    return new CAnalystsWinDialog(profile, skinImage, skinBkColor, contact);
}

CAnalystsWinDialog::CAnalystsWinDialog(const UserProfile& profile, const std::string& skinImage,
                                       DWORD skinBkColor, const Contact& contact)
    : skinImage(skinImage),
      skinBkColor(skinBkColor),
      titleBase("您正在对专家 " + contact.realName + "　进行咨询"),
      profile(profile),
      contact(contact) {
    // Workers find the window through this pointer, which OnFinalMessage sets back to null.
    link->dialog = this;
}

std::string CAnalystsWinDialog::GetSkinFolder() {
    return AppContext::GetInstance().GetClientSkinFolder() + "\\";
}

CControlUI* CAnalystsWinDialog::CreateControl(const std::string& className) {
    // InitWindow casts the message view and the send box to this type, so without it both would be
    // null and the chat could neither show nor send text.
    if (kit::EqualsNoCase(className, "ImageRichEdit")) return new CImageRichEditUI;
    return nullptr;
}

void CAnalystsWinDialog::OnFinalMessage(HWND window) {
    // The order matters: stop the poll, cut the workers off, leave the skin observer, release the
    // layout, and only then delete.
    StopPoll();
    {
        // From here no worker reaches this object.
        std::lock_guard<std::mutex> lock(viewLock);
        // A worker uses dialog only while holding the lock, so it is either finished with this
        // object by now or will find null.
        link->dialog = nullptr;
    }
    RemoveFromObservers();
    WindowImplBase::OnFinalMessage(window);
    delete this;
}

void CAnalystsWinDialog::ResetDates() {
    const char* starts[] = {"sDate", "sDate_my"};
    const char* ends[] = {"eDate", "eDate_my"};
    for (const char* n : starts)
        if (CControlUI* c = paintManager.FindControl(n)) c->SetText(FormatDateMonthsFromNow(-1));
    for (const char* n : ends)
        if (CControlUI* c = paintManager.FindControl(n)) c->SetText(FormatDateMonthsFromNow(0));
}

// Status 0 adds the offline mark and 2 the busy mark; any other value shows the bare title. The
// text goes to the drawn title and to the native one, which the taskbar shows.
void CAnalystsWinDialog::ShowTitle(int onlineStatus) {
    std::string text = titleBase;
    if (onlineStatus == 0) text += " (离线)";
    else if (onlineStatus == 2) text += " (忙碌)";
    if (CControlUI* title = paintManager.FindControl("title")) title->SetText(text);
    ::SetWindowTextA(hwnd, text.c_str());
}

void CAnalystsWinDialog::InitWindow() {
    SetIcon(133);
    // Must be set before StartPoll, because the workers post their results to this handle.
    link->window = hwnd;
    // Any of these pointers is null when the layout lacks the control or it has another type, so
    // each use checks first.
    msgView = dynamic_cast<CImageRichEditUI*>(paintManager.FindControl("msg_textVBox"));
    sendBox = dynamic_cast<CImageRichEditUI*>(paintManager.FindControl("sendContentTextArea"));
    rightChatLayout = paintManager.FindControl("rightChatLayoutID");
    rightInfoLayout = paintManager.FindControl("rightInfoLayoutID");
    myHistoryView = paintManager.FindControl("my_historyView");
    allHistoryView = paintManager.FindControl("all_historyView");
    myHistoryEdit = dynamic_cast<CRichEditUI*>(paintManager.FindControl("myHistoryEdit"));
    allHistoryEdit = dynamic_cast<CRichEditUI*>(paintManager.FindControl("allHistoryEdit"));
    questionType = paintManager.Find<CComboUI>("questionType");
    stockcode = paintManager.FindControl("stockcode");
    sendBtn = paintManager.FindControl("sendBtn");
    if (sendBox) sendBox->SetAutoURLDetect(true);
    if (msgView) msgView->SetAutoURLDetect(true);
    ResetDates();

    std::string hotKey = AppContext::GetInstance().ReadUserIni("UserHotKey", "UserHotKey");
    if (!hotKey.empty()) {
        if (auto* option = paintManager.Find<COptionUI>(hotKey)) option->Selected(true, false);
        // Only "altSBtn" gives the send button a shortcut letter; 0 takes it away for the other
        // choices.
        if (sendBtn) sendBtn->SetShortcut(hotKey == "altSBtn" ? 'S' : 0);
    }
    // Busy is shown only on a presence change.
    ShowTitle(contact.onlineStatus == 0 ? 0 : 1);
    const std::pair<const char*, std::string> labels[] = {{"realName", contact.realName},
                                                          {"certificatenum", contact.certificatenum},
                                                          {"branchName", contact.branchName}};
    for (const auto& l : labels) {
        if (CControlUI* c = paintManager.FindControl(l.first)) {
            c->SetText(l.second);
            c->SetToolTip(l.second);
        }
    }
    if (CControlUI* intro = paintManager.FindControl("introduce")) intro->SetText(contact.introduce);
    // There is one tip box, so for internal staff the second tip replaces this one at once. They
    // get no poll either.
    ShowTips(kSecurityTip);
    if (profile.isInternalStaff) ShowTips(kInternalStaffTip);
    else StartPoll();
}

unsigned CAnalystsWinDialog::Opening() {
    // The mutex is not recursive, so code already holding viewLock must read link->opening
    // directly.
    std::lock_guard<std::mutex> lock(viewLock);
    return link->opening;
}

void CAnalystsWinDialog::StartPoll() {
    // An earlier poll is stopped first, so at most one unstopped poll serves the window.
    StopPoll();
    // Each poll gets a flag of its own: resetting a shared one could revive an old thread that had
    // not yet noticed its stop.
    pollThread = std::make_shared<std::atomic<bool>>(false);
    // The thread is detached and may outlive the window, so it receives copies and the shared
    // link, never this object.
    std::thread(&CAnalystsWinDialog::PollThread, link, pollThread, Opening(),
                AppContext::GetInstance().GetMsgDb(), profile.visitorCode, contact.id)
        .detach();
}

void CAnalystsWinDialog::StopPoll() {
    // The thread keeps its own reference to the flag, so dropping ours is fine. Nothing waits for
    // the thread; it ends at its next check.
    if (pollThread) *pollThread = true;
    pollThread.reset();
}

void CAnalystsWinDialog::Activate() {
    if (profile.isInternalStaff) {
        ShowTips(kInternalStaffTip);
        return;
    }
    // A visible window keeps its conversation. Only a hidden one is cleared and loaded anew.
    if (::IsWindowVisible(hwnd)) return;
    if (msgView) msgView->SetText("");
    // Failures that arrived while the window was hidden are written again, since the line above
    // has just cleared the text.
    for (const WorkerResult& failed : failedWhileClosed) ShowSendFailure(failed);
    failedWhileClosed.clear();
    ResetDates();
    ShowHistoryPanel(false);
    ShowWindow(true, true);
    ShowTips(kSecurityTip);
    StartPoll();
}

LRESULT CAnalystsWinDialog::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
    // The poll is stopped before the number goes up. Entries it has already posted carry the old
    // number, and HandleCustomMessage drops them.
    StopPoll();
    {
        // The inner block releases the lock before ClearPendingQuestions takes it again.
        std::lock_guard<std::mutex> lock(viewLock);
        ++link->opening;
    }
    ClearPendingQuestions();
    // Declining here lets the default handling destroy the window; otherwise it is only hidden and
    // can be reopened by Activate.
    if (forceClose) {
        handled = false;
        return 0;
    }
    // The window is restored before it is hidden, because restoring shows a window. It then
    // reopens at its normal size.
    if (sendBox) sendBox->SetText("");
    ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    ShowWindow(false, false);
    handled = true;
    return 0;
}

void CAnalystsWinDialog::UpdateContact(Contact& fresh) {
    const std::tuple<const char*, const std::string*, const std::string*> labels[] = {
        {"realName", &contact.realName, &fresh.realName},
        {"certificatenum", &contact.certificatenum, &fresh.certificatenum},
        {"branchName", &contact.branchName, &fresh.branchName}};
    for (const auto& l : labels) {
        // Only changed fields are written, so the comparison needs the old contact, which is
        // replaced last.
        if (*std::get<1>(l) == *std::get<2>(l)) continue;
        if (CControlUI* c = paintManager.FindControl(std::get<0>(l))) {
            c->SetText(*std::get<2>(l));
            c->SetToolTip(*std::get<2>(l));
        }
    }
    if (fresh.introduce != contact.introduce)
        if (CControlUI* intro = paintManager.FindControl("introduce"))
            intro->SetText(fresh.introduce);
    // Unlike InitWindow, this passes the raw status, so a change to 2 shows the busy mark.
    if (fresh.onlineStatus != contact.onlineStatus) ShowTitle(fresh.onlineStatus);
    contact = fresh;
}

void CAnalystsWinDialog::ComposeQuestion() {
    // The text is rebuilt from both fields on each change and replaces whatever was in the send
    // box.
    if (composerBusy || !sendBox) return;
    std::string text = "请问：" + (stockcode ? stockcode->GetText() : std::string()) + "，";
    // Entry 0 of the list adds no type: code 600000 alone gives "请问：600000，？".
    if (questionType && questionType->GetCurSel() != 0) text += questionType->GetText();
    sendBox->SetText(text + "？");
}

void CAnalystsWinDialog::ResetComposer() {
    // Clearing the fields can raise the notifications that lead to ComposeQuestion; the flag keeps
    // them from refilling the send box just emptied.
    composerBusy = true;
    if (questionType && questionType->GetCount() > 0) questionType->SelectItem(0, false);
    if (stockcode) stockcode->SetText("");
    composerBusy = false;
}

void CAnalystsWinDialog::SendContent() {
    if (profile.isInternalStaff) {
        ShowTips(kInternalStaffTip);
        return;
    }
    // Held to the end, so the new thread cannot look up its question before savingQuestions has
    // it.
    std::lock_guard<std::mutex> lock(viewLock);
    if (contact.onlineStatus == 0) {
        ShowTips("对方离线,您不能对专家 " + contact.realName + " 进行咨询!");
        return;
    }
    if (!sendBox) return;
    sendBox->SetFocus();
    // Empty input ends quietly here; the tip further down is for content whose token form is
    // empty.
    if (sendBox->GetText().empty() || !msgView) return;
    std::string text = sendBox->GetTextWithTokens();
    if (text.size() > 200) {
        ShowTips("一次只能发送200个字符!");
        return;
    }
    if (text.empty()) {
        ShowTips("请输入内容再发送!");
        return;
    }
    // One time string serves both the shown line and the saved record, so they agree.
    std::string time = FormatNow();
    AppendRichText(msgView, "您  问:", kOrange, false);
    AppendRichText(msgView, time, kOrange, false);
    AppendRichText(msgView, "\n", kBlack, false);
    AppendRichText(msgView, text, kBlack, false);
    sendBox->SetText("");
    AppendRichText(msgView, "\n", kBlack, false);
    msgView->EndDown();
    ResetComposer();
    // The database id is not known until the save returns, so a local number stands for the
    // question meanwhile.
    unsigned send = ++sends;
    // The length after the question and its line break is the place where its answer will be
    // inserted.
    savingQuestions.emplace(send, msgView->GetTextLength());
    // link->opening is read directly, because Opening() would lock the mutex held here a second
    // time.
    std::thread(&CAnalystsWinDialog::SendQuestionThread, link, link->opening,
                AppContext::GetInstance().GetMsgDb(), profile, contact, text, time, send)
        .detach();
}

void CAnalystsWinDialog::SendQuestionThread(std::shared_ptr<WorkerLink> link, unsigned opening,
                                            MsgDbHandle db, UserProfile p, Contact adviser,
                                            std::string text, std::string time, unsigned send) {
    try {
        std::string answer = SaveExpertConsult(db, p.id, p.visitorCode, p.realName, p.branchId,
                                               adviser.id, adviser.realName, text, p.from, p.ip,
                                               time, adviser.onlineStatus == 0);
        bool saved = !answer.empty() && answer != "isFilter";
        bool heldQuestions = false;
        {
            std::lock_guard<std::mutex> lock(link->lock);
            CAnalystsWinDialog* d = link->dialog;
            if (d && link->opening == opening) {
                auto place = d->savingQuestions.find(send);
                if (place != d->savingQuestions.end()) {
                    if (saved) d->pendingQuestions.emplace(answer, place->second);
                    d->savingQuestions.erase(place);
                }
                heldQuestions = !d->heldQuestions.empty();
            }
        }
        if (saved && heldQuestions) {
            // The window shows the entries it held for this save once it has this
            // question's id; the question itself it already shows.
            auto* question = new Consult;
            question->id = answer;
            question->type = "问";
            question->realName = p.realName;
            question->content = text;
            question->time = time;
            if (!::PostMessageW(link->window, WM_MESSAGE_RECEIVED, opening, (LPARAM)question))
                delete question;
        }
        if (!saved) {
            auto* result = new WorkerResult;
            result->resultText = text;
            if (!answer.empty()) result->failureNotice = "您输入了非法字符,请重新输入!";
            if (!::PostMessageW(link->window, WM_SEND_FAILED, opening, (LPARAM)result))
                delete result;
        }
    } catch (...) {
        // Nothing thrown here may reach the thread's end.
    }
}

void CAnalystsWinDialog::PostEntries(HWND window, unsigned opening, const ConsultPage& page) {
    const auto& r = page.results;
    for (size_t i = 0; i < r.size(); ++i) {
        // A question followed by its answer: the answer goes first.
        bool pair = i + 1 < r.size() && r[i + 1].id == r[i].id;
        // Of two neighbours with the same id, the later one is posted first: ids 7, 7, 5 go out as
        // r[1], r[0], r[2].
        const Consult* order[] = {pair ? &r[i + 1] : &r[i], pair ? &r[i] : nullptr};
        for (const Consult* c : order) {
            if (!c) continue;
            // The page is gone by the time the window handles the message, so each entry travels
            // as a heap copy owned by the receiver.
            auto* copy = new Consult(*c);
            if (!::PostMessageW(window, WM_MESSAGE_RECEIVED, opening, (LPARAM)copy)) delete copy;
        }
        if (pair) ++i;
    }
}

void CAnalystsWinDialog::PollThread(std::shared_ptr<WorkerLink> link, StopFlag stop,
                                    unsigned opening, MsgDbHandle db, std::string customerCode,
                                    std::string expertId) {
    try {
        // The flag is checked around each database call, so a poll stopped meanwhile posts nothing
        // more.
        if (*stop) return;
        ConsultPage latest = GetExpertConsult(db, customerCode, expertId, "", 1, 2, "", "");
        if (*stop) return;
        PostEntries(link->window, opening, latest);
        for (;;) {
            // The pause ends early when the poll is stopped.
            for (int waited = 0; waited < 5000 && !*stop; waited += 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (*stop) return;
            std::string ids;
            {
                std::lock_guard<std::mutex> lock(link->lock);
                if (!link->dialog) return;
                // Only the copying of the ids needs the lock; the query below runs without it.
                ids = link->dialog->GetPendingIds();
            }
            // With no question waiting, the round ends without asking the database.
            if (ids.empty()) continue;
            ConsultPage answers = GetFxsLyAnswers(db, ids, expertId);
            if (*stop) return;
            PostEntries(link->window, opening, answers);
        }
    } catch (...) {
        // Any failure ends the poll silently.
    }
}

std::string CAnalystsWinDialog::GetPendingIds() {
    // Reads pendingQuestions without locking, so the caller must hold the lock, as PollThread
    // does.
    std::string ids;
    int n = 0;
    for (const auto& q : pendingQuestions) {
        // A query asks for at most 20 ids. With 25 waiting, the last 5 are reached only as earlier
        // ones are answered and erased.
        if (n++ == 20) break;
        ids += q.first + ",";
    }
    // Ids 12 and 15 build "12,15," and the last comma is cut off.
    if (!ids.empty()) ids.pop_back();
    return ids;
}

void CAnalystsWinDialog::AddPendingQuestion(const std::string& id, long position) {
    std::lock_guard<std::mutex> lock(viewLock);
    pendingQuestions.emplace(id, position);
}

void CAnalystsWinDialog::ClearPendingQuestions() {
    std::lock_guard<std::mutex> lock(viewLock);
    pendingQuestions.clear();
    savingQuestions.clear();
    heldQuestions.clear();
    answeredQuestions.clear();
}

void CAnalystsWinDialog::OnConsultReceived(const Consult& c) {
    if (c.type == "答") {
        InsertAnswer(c);
        return;
    }
    std::lock_guard<std::mutex> lock(viewLock);
    ShowQuestion(c);
    ShowHeldQuestions();
}

void CAnalystsWinDialog::ShowHeldQuestions() {
    if (!savingQuestions.empty() || heldQuestions.empty()) return;
    std::vector<Consult> held;
    held.swap(heldQuestions);
    for (const Consult& q : held) ShowQuestion(q);
}

void CAnalystsWinDialog::ShowQuestion(const Consult& c) {
    if (!msgView) return;
    // A question sent while the latest entries were loading comes back in
    // them; it is shown already, and its answer goes (or, when it came with
    // them, went) under it.
    if (!c.id.empty() && (pendingQuestions.count(c.id) || answeredQuestions.count(c.id))) return;
    // While a question's id has not come back, any question may be that one.
    if (!savingQuestions.empty()) {
        heldQuestions.push_back(c);
        return;
    }
    RichTextAppend(msgView)
        .Add(c.realName + " " + c.type + ":  " + c.time + "\n", kOrange, false)
        .Add(ShownMessageText(c.content) + "\n", kBlack, false, RichTextAppend::Text::Peer)
        .Append();
    pendingQuestions.emplace(c.id, msgView->GetTextLength());
}

void CAnalystsWinDialog::InsertAnswer(const Consult& a) {
    std::lock_guard<std::mutex> lock(viewLock);
    auto it = pendingQuestions.find(a.id);
    if (it == pendingQuestions.end() || !msgView) return;
    long p = it->second;
    long n = InsertRichText(msgView, a.realName + " " + a.type + ":  " + a.time + "\n", p, kBlue,
                            false);
    n += InsertRichText(msgView, ShownMessageText(a.content), p + n, kBlack, false);
    n += InsertRichText(msgView, kAnswerNote, p + n, kGrey, false);
    pendingQuestions.erase(it);
    answeredQuestions.insert(a.id);
    if (n > 0) {
        // Questions below the answer, whether their id has come back or not.
        auto moveDown = [&](auto& places) {
            for (auto& q : places)
                if (q.second > p) q.second += n;
        };
        moveDown(pendingQuestions);
        moveDown(savingQuestions);
    }
}

void CAnalystsWinDialog::ShowSendFailure(const WorkerResult& result) {
    std::lock_guard<std::mutex> lock(viewLock);
    if (!msgView) return;
    AppendSendFailure(msgView, result, kDarkRed, kFailureGrey);
}

LRESULT CAnalystsWinDialog::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam,
                                                bool& handled) {
    handled = false;
    if (uMsg == WM_MESSAGE_RECEIVED && lParam) {
        // Entries loaded for an earlier opening are dropped unseen.
        auto* c = reinterpret_cast<Consult*>(lParam);
        if (wParam == Opening()) OnConsultReceived(*c);
        delete c;
        handled = true;
    } else if (uMsg == WM_SEND_FAILED && lParam) {
        // Told even after a reopening: the line names the question, and
        // nothing else would say that it was not sent.
        auto* r = reinterpret_cast<WorkerResult*>(lParam);
        ShowSendFailure(*r);
        {
            std::lock_guard<std::mutex> lock(viewLock);
            ShowHeldQuestions();
        }
        if (!::IsWindowVisible(hwnd)) failedWhileClosed.push_back(*r);
        delete r;
        handled = true;
    }
    return 0;
}

void CAnalystsWinDialog::ShowTips(const std::string& text) {
    CControlUI* box = paintManager.FindControl("tipsBox");
    if (!box) return;
    // A tip still showing is cut short, so the new one starts its fade from the beginning.
    paintManager.KillTimer(box, kTipsTimer);
    box->SetVisible(false);
    if (CControlUI* t = paintManager.FindControl("tipsText")) t->SetText(text);
    // The box stays hidden until the first tick has set its faded look and shows it.
    tipsTick = 0;
    paintManager.SetTimer(box, kTipsTimer, 100);
}

void CAnalystsWinDialog::OnTimer(TNotifyUI& msg) {
    if (!msg.sender) return;
    if (msg.wParam == kScrollTimer) {
        // Killed at its first tick, so it scrolls the history to the end just once.
        paintManager.KillTimer(msg.sender, kScrollTimer);
        if (auto* edit = dynamic_cast<CRichEditUI*>(msg.sender)) edit->EndDown();
        return;
    }
    if (msg.wParam != kTipsTimer) return;
    int g = ++tipsTick;
    // Ticks 1 to 10 fade in, 11 to 100 hold, 101 to 110 fade out, and tick 111 hides the box and
    // stops the timer.
    if (g > 110) {
        paintManager.KillTimer(msg.sender, kTipsTimer);
        msg.sender->SetVisible(false);
        tipsTick = 0;
        return;
    }
    if (g > 10 && g < 101) return;
    bool in = g <= 10;
    // Alpha climbs from 2 to 20 and falls back from 18 to 0, while the text value c runs from 200
    // down to 20 and later from 30 up to 165.
    int alpha = in ? 2 * g : (110 - g) * 2;
    int c = in ? (11 - g) * 20 : (g - 99) * 15;
    int iconFade = in ? 25 * g + 5 : (110 - g) * 25 + 5;
    int closeFade = in ? 25 * g : (110 - g) * 25;
    // A one-digit alpha is padded with a space, which stoul skips: 2 gives " 2000000", read as
    // 0x02000000.
    if (CControlUI* bk = paintManager.FindControl("tipsBoxBk"))
        bk->SetBkColor(std::stoul(Formatted("%2X000000", alpha), nullptr, 16));
    // Here padding would fall inside the number and cut it short, so c must keep two hex digits.
    // Its range of 20 to 200 gives 14 to C8.
    if (auto* text = paintManager.Find<CLabelUI>("tipsText"))
        text->SetTextColor(std::stoul(Formatted("FFFF%2X%2X", c, c), nullptr, 16));
    if (CControlUI* icon = paintManager.FindControl("tipsBoxIcon"))
        icon->SetBkImage(Formatted("file='images\\icon_safe.png' fade='%d'", iconFade));
    if (auto* close = paintManager.Find<CButtonUI>("tipsclosebtn")) {
        close->SetNormalImage(Formatted("file='close.png' source='0,0,12,12' fade='%d'", closeFade));
        close->SetHotImage(Formatted("file='close.png' source='12,0,24,12' fade='%d'", closeFade));
        close->SetPushedImage(Formatted("file='close.png' source='24,0,36,12' fade='%d'", closeFade));
    }
    if (in) msg.sender->SetVisible(true);
}

void CAnalystsWinDialog::Notify(TNotifyUI& msg) {
    std::string name = msg.sender ? msg.sender->GetName() : std::string();
    if (kit::EqualsNoCase(msg.type, "windowinit")) {
        ApplySkinBackground(paintManager, skinImage, skinBkColor);
    } else if (kit::EqualsNoCase(msg.type, "setfocus")) {
        if (profile.isInternalStaff) ShowTips(kInternalStaffTip);
        else if (contact.onlineStatus == 0 && kit::EqualsNoCase(name, "sendContentTextArea"))
            ShowTips("对方离线,您不能对专家 " + contact.realName + " 进行咨询!");
    } else if (msg.type == "click") {
        OnClick(name);
    } else if ((msg.type == "itemselect" && name == "questionType") ||
               (msg.type == "textchanged" && name == "stockcode")) {
        // Either field rebuilds the whole question.
        ComposeQuestion();
    } else if (msg.type == "selectchanged" && msg.sender) {
        auto* option = dynamic_cast<COptionUI*>(msg.sender);
        std::string group = option ? option->GetGroup() : "";
        // The option's own name is stored as the setting, and InitWindow later finds the option by
        // that name.
        if (group == "hotKey" && (name == "enterBtn" || name == "ctrlEnterBtn" || name == "altSBtn")) {
            AppContext::GetInstance().WriteUserIni("UserHotKey", "UserHotKey", name);
            if (sendBtn) sendBtn->SetShortcut(name == "altSBtn" ? 'S' : 0);
        } else if (group == "TabHistory") {
            OnTabSelected(name);
        }
    } else if (msg.type == "timer") {
        OnTimer(msg);
    }
}

void CAnalystsWinDialog::OnClick(const std::string& name) {
    // The caption buttons come first; a name they do not take goes on to the chat's buttons and
    // finally to the history panel.
    if (HandleCaptionClick(*this, name)) return;
    // The tip's close button sets the tick to 100, so the next tick, 101, starts the fade-out
    // instead of hiding the box abruptly.
    if (name == "sendBtn") SendContent();
    else if (name == "disclaimerBtn") ShowDisclaimerDialog();
    else if (name == "tipsclosebtn") tipsTick = 100;
    else OnHistoryClick(name);
}

int CAnalystsWinDialog::Receive(SkinChangedParam param) {
    // The fields are updated even while the window is hidden, so it reopens in the current skin.
    return ReceiveSkinChange(paintManager, param, skinImage, skinBkColor);
}
