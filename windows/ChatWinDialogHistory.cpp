// The chat window's side functions: the stored history by pages, the rating,
// the user's font, the send hot keys and the face menu.
#include <cstdlib>

#include "core/AppContext.h"
#include "service/ChatCalls.h"
#include "store/MsgDbQueries.h"
#include "ui/DatePicker.h"
#include "ui/FaceMenu.h"
#include "ui/TipsBox.h"
#include "windows/ChatWinDialog.h"
#include "windows/HistoryColumn.h"

namespace {

const int kNarrowWidth = 573;
const int kHistoryWidth = 235;

bool SameNoCase(const std::string& a, const char* b) { return _stricmp(a.c_str(), b) == 0; }

// Only an exact text match selects: a font size of 12 picks the item reading "12". Without a match
// the combo keeps the selection it had.
void SelectComboText(CComboUI* combo, const std::string& text) {
    if (!combo) return;
    for (int i = 0; i < combo->GetCount(); ++i) {
        CControlUI* item = combo->GetItemAt(i);
        if (item && item->GetText() == text) {
            combo->SelectItem(i);
            return;
        }
    }
}

}  // namespace

// The column and the window's width change only when the state really flips. A call with the
// current state still runs the middle part, which works out anew from the two pending flags which
// side panel shows.
void CChatWinDialog::ShowHistoryPanel(bool show) {
    const bool toggled = show != historyShown;
    if (toggled) {
        if (CControlUI* column = Find("rightChatLayoutID")) column->SetVisible(show);
        historyShown = show;
    }
    CControlUI* transfer = Find("filesendLayoutID");
    CControlUI* info = Find("rightInfoLayoutID");
    // The open history hides both side panels. Otherwise exactly one of them is visible: with
    // receivePending set and sendPending clear, the transfer panel shows and the contact details
    // are hidden.
    if (historyShown) {
        if (transfer) transfer->SetVisible(false);
        if (info) info->SetVisible(false);
    } else {
        if (transfer) transfer->SetVisible(sendPending || receivePending);
        if (info) info->SetVisible(!sendPending && !receivePending);
    }
    // The columns first, the window's width after: one layout, at the new
    // width, in which the conversation keeps its own.
    if (toggled)
        ResizeForHistoryColumn(*this, show, {kHistoryWidth, kNarrowWidth, kNarrowWidth},
                               historyWidthAdded);
}

void CChatWinDialog::ToggleHistoryPanel() {
    // Held through the whole switch. The mutex is not recursive, so nothing that ShowHistoryPanel
    // reaches may toggle the panel again on this thread.
    std::lock_guard<std::mutex> hold(panelLock);
    ShowHistoryPanel(!historyShown);
}

// Loads one page of the stored history into the view. The range comes from queryStartDate and
// queryEndDate, not from the date fields, so callers set those two first.
void CChatWinDialog::ShowHistoryPage(int page) {
    pager.Request(page);
    const MsgDbHandle db = AppContext::GetInstance().GetMsgDb();
    ChatHistoryPage result;
    {
        ModalRun run(*this);  // a failed query shows the store's box
        // The contact decides the query. A category other than 1 is looked up by contact id, and
        // so is category 1 with an entry type other than 1. Category 1 with entry type 1 passes no
        // contact id, so only the dates and the page narrow it.
        if (contact.userCategory != 1)
            result = QueryClientManagerMsg(db, contact.id, pager.page, pager.pageSize,
                                           queryStartDate, queryEndDate);
        else if (contact.entryType == 1)
            result = QueryOnlineService73164Msg(db, pager.page, pager.pageSize, queryStartDate,
                                                queryEndDate);
        else
            result = QueryOnlineServiceMsg(db, contact.id, pager.page, pager.pageSize,
                                           queryStartDate, queryEndDate);
    }
    // The pager takes the total and the page number from the answer before Show is called, so what
    // it displays follows the result rather than the request.
    pager.Answered(result.total, result.page);
    if (historyView) historyView->SetText("");
    // The rows are appended from the last to the first: a result of A, B, C reads C, B, A from top
    // to bottom.
    for (auto it = result.results.rbegin(); it != result.results.rend(); ++it) AppendHistoryRow(*it);
    pager.Show();
    // Fires once: OnTimer kills timer 6000 at its first tick, a second later, and then calls
    // EndDown on the view. The number 6000 must stay the same in both places.
    if (historyView) paintManager.SetTimer(historyView, 6000, 1000);
}

void CChatWinDialog::AppendHistoryRow(const ChatHistoryRow& row) {
    if (historyView) {
        RichTextAppend(historyView)
            .Add(row.msgFromName, 0x0000DC, false)
            .Add(" 说:  ", 0x0000DC, false)
            .Add(row.time, 0xDC0000, false)
            .Add("\n" + ShownMessageText(row.msgBody) + "\n", 0, false,
                 RichTextAppend::Text::PeerWithFaces)
            .Append();
    }
}

void CChatWinDialog::SearchHistory() {
    CControlUI* start = Find("sDate");
    CControlUI* end = Find("eDate");
    const std::string from = start ? start->GetText() : std::string();
    const std::string to = end ? end->GetText() : std::string();
    // Compared as text, which matches date order only for year-first dates with padded fields:
    // "2024-09-30" sorts before "2024-10-01", but "2024-9-30" sorts after it. Equal dates pass,
    // and an empty end date is refused when a start date is given.
    if (from > to) {
        ModalRun run(*this);
        ShowTipsBox(GetHWND(), 3, 0, "开始日期不能大于截止日期！", "提示");
        return;
    }
    // Stored only once the check has passed, so a refused search leaves the earlier range in
    // force. The pager's buttons keep using this range even if the date fields are edited
    // afterwards.
    queryStartDate = from;
    queryEndDate = to;
    ShowHistoryPage(1);
}

void CChatWinDialog::RateContact() {
    if (userProfile.isInternalStaff) {
        ShowTips("内部员工不能使用该功能!");
        return;
    }
    const std::string today = FormatDateMonthsFromNow(0);
    int remaining = 0;
    {
        ModalRun run(*this);  // a failed count shows the store's box
        remaining = GetRemainingAppraisalCount(AppContext::GetInstance().GetMsgDb(),
                                               contact.userCategory, contact.id, today);
    }
    // The box may have run a message loop of its own, in which a close can arrive. Nothing more is
    // shown or sent then.
    if (ClosePending()) return;
    if (remaining <= 0) {
        ShowTips("您今天已经对该客服人员做了评价。");
        return;
    }
    COptionUI* levels[3];
    for (int i = 0; i < 3; ++i) {
        // The names run from satisfactionBtn1 to satisfactionBtn3. If one of them is absent from
        // the skin, the method ends here without sending.
        levels[i] = Find<COptionUI>(("satisfactionBtn" + std::to_string(i + 1)).c_str());
        if (!levels[i]) return;
    }
    // The level sent is the selected option's user data; its caption is kept for the failure line.
    // With none selected, "0" goes out with an empty caption.
    std::string level = "0";
    std::string levelText;
    for (COptionUI* option : levels) {
        if (option->IsSelected()) {
            level = option->GetUserData();
            levelText = option->GetText();
            break;
        }
    }
    bool sent = false;
    {
        ModalRun run(*this);  // so does a failed write of the rating
        // Runs on the window's own thread, as the result is needed at once. The body is empty: the
        // rating travels in the last argument and today's date in the time.
        sent = SendToPeer(CurrentPeer(), "visitor_appraisal", "", today, false, level);
    }
    if (ClosePending()) return;
    if (sent) {
        ShowTips("谢谢您的参与。");
        return;
    }
    // Not counted for the day: the user may rate again.
    WorkerResult failed;
    failed.resultText = levelText;
    ShowSendFailed(failed);
}

void CChatWinDialog::OnHistoryClick(const std::string& name) {
    if (name == "showHistory") {
        ToggleHistoryPanel();
        // ToggleHistoryPanel has already flipped the flag, so this is true only after an opening.
        // The range is then read afresh from the date fields and the first page is loaded; closing
        // queries nothing.
        if (historyShown) {
            CControlUI* start = Find("sDate");
            CControlUI* end = Find("eDate");
            queryStartDate = start ? start->GetText() : std::string();
            queryEndDate = end ? end->GetText() : std::string();
            ShowHistoryPage(1);
        }
    } else if (name == "search") {
        SearchHistory();
    } else if (name == "sDateBtn" || name == "eDateBtn") {
        CDatePickerMenuWnd::ShowBelow(GetHWND(), Find(name == "sDateBtn" ? "sDate" : "eDate"));
    } else if (int target = 0; pager.ButtonPage(name, target)) {
        ShowHistoryPage(target);
    } else if (name == "detailInfoBtn" || name == "satisfactionBtn") {
        const bool details = name == "detailInfoBtn";
        if (CControlUI* page = Find("detailInfoLayout")) page->SetVisible(details);
        if (CControlUI* page = Find("satisfactionLayout")) page->SetVisible(!details);
    } else if (name == "optionBtn") {
        RateContact();
    } else if (name == "faceBtn") {
        CControlUI* button = Find("faceBtn");
        if (!button || !sendBox) return;
        RECT rc = button->GetPos();
        // GetPos is relative to the window, while the menu is placed on the screen, so the corner
        // is converted first.
        POINT corner = {rc.left, rc.top};
        ::ClientToScreen(GetHWND(), &corner);
        CFaceMenuWnd::ShowAt(sendBox, corner.x, corner.y);
    }
}

void CChatWinDialog::OnItemSelect(TNotifyUI& msg) {
    const std::string name = msg.sender->GetName();
    if (SameNoCase(name, "font_type")) {
        fontFace = msg.sender->GetText();
    } else if (SameNoCase(name, "font_size")) {
        fontSize = std::atoi(msg.sender->GetText().c_str());
    } else {
        // Selections in other lists must not reach ApplyUserFont, which may write the settings and
        // reformats the send box.
        return;
    }
    ApplyUserFont();
}

void CChatWinDialog::OnSelectChanged(TNotifyUI& msg) {
    const std::string name = msg.sender->GetName();
    auto* option = dynamic_cast<COptionUI*>(msg.sender);
    const bool selected = option && option->IsSelected();
    if (SameNoCase(name, "fontbtn")) {
        // An option: the font bar is open exactly while it is selected, which
        // is also when font changes are saved.
        CControlUI* bar = Find("fontbar");
        if (!bar) return;
        bar->SetVisible(selected);
        if (selected) {
            // LoadUserFont sets only the style buttons, so the two combos are brought in line with
            // the font fields here, each time the bar opens.
            SelectComboText(Find<CComboUI>("font_type"), fontFace);
            SelectComboText(Find<CComboUI>("font_size"), std::to_string(fontSize));
        }
    } else if (SameNoCase(name, "boldbtn") || SameNoCase(name, "italicbtn") ||
        SameNoCase(name, "underlinebtn")) {
        // A reference to the matching field, so the assignment below changes the window's own
        // flag.
        bool& style = SameNoCase(name, "boldbtn")     ? fontBold
                      : SameNoCase(name, "italicbtn") ? fontItalic
                                                      : fontUnderline;
        style = selected;
        ApplyUserFont();
    } else if (SameNoCase(name, "colorbtn")) {
        CControlUI* bar = Find("fontbar");
        RECT window = {};
        ::GetWindowRect(GetHWND(), &window);
        RECT button = msg.sender->GetPos();
        // The middle of the button: with the window at 100 and the button from 40 to 60, x is 100
        // + 40 + 10 = 150. The height is the font bar's top, or the button's own when there is no
        // bar.
        const int x = window.left + button.left + (button.right - button.left) / 2;
        const int y = window.top + (bar ? bar->GetPos().top : button.top);
        // The choice comes back through IColorPickerOwner: SetTextColor only stores the colour,
        // and ApplyUserFont saves and shows it.
        new CColorPicker(this, x, y);
    } else if (name == "enterBtn" || name == "ctrlEnterBtn" || name == "altSBtn") {
        // The control's name is itself the stored value, and LoadHotKey finds the option by it.
        // Renaming one of these buttons in the skin would orphan a saved choice.
        AppContext::GetInstance().WriteUserIni("UserHotKey", "UserHotKey", name);
        if (CControlUI* send = Find("sendBtn")) send->SetShortcut(name == "altSBtn" ? 'S' : 0);
    }
}

// Saving depends on the font button being selected; formatting the send box does not.
void CChatWinDialog::ApplyUserFont() {
    auto* fontButton = Find<COptionUI>("fontbtn");
    if (fontButton && fontButton->IsSelected()) {
        const AppContext& app = AppContext::GetInstance();
        app.WriteUserIni("UserFont", "bold", fontBold ? "true" : "false");
        app.WriteUserIni("UserFont", "italic", fontItalic ? "true" : "false");
        app.WriteUserIni("UserFont", "underline", fontUnderline ? "true" : "false");
        app.WriteUserIni("UserFont", "font_face_name", fontFace);
        // Written as a signed number because LoadUserFont reads it with strtol, whose long has 32
        // bits on Windows. Opaque black, 0xFF000000, is stored as -16777216 and casts back to the
        // same value; the unsigned 4278190080 would be clamped on reading.
        app.WriteUserIni("UserFont", "text_color", std::to_string((int)textColor));
        app.WriteUserIni("UserFont", "font_size", std::to_string(fontSize));
    }
    if (!sendBox) return;
    // textColor holds alpha, red, green and blue from the top byte down, while RGB builds a value
    // with red lowest. 0xFFFF8000 gives RGB(255, 128, 0), which is 0x000080FF; the alpha is
    // dropped.
    FormatWholeRichText(sendBox, fontFace, fontSize, fontBold, fontItalic, fontUnderline,
                        RGB((textColor >> 16) & 0xFF, (textColor >> 8) & 0xFF, textColor & 0xFF));
}

// Fills the font fields and the style buttons, with a default for each empty setting: black, size
// 12, the standard face. A style is on only when stored as exactly "true". The send box gets its
// format from ApplyUserFont, which is not called directly here.
void CChatWinDialog::LoadUserFont() {
    const AppContext& app = AppContext::GetInstance();
    const std::string color = app.ReadUserIni("UserFont", "text_color");
    textColor = color.empty() ? 0xFF000000 : (DWORD)std::strtol(color.c_str(), nullptr, 10);
    fontBold = app.ReadUserIni("UserFont", "bold") == "true";
    fontItalic = app.ReadUserIni("UserFont", "italic") == "true";
    fontUnderline = app.ReadUserIni("UserFont", "underline") == "true";
    const std::string size = app.ReadUserIni("UserFont", "font_size");
    fontSize = size.empty() ? 12 : std::atoi(size.c_str());
    const std::string face = app.ReadUserIni("UserFont", "font_face_name");
    fontFace = face.empty() ? std::string("微软雅黑") : face;
    const std::pair<const char*, bool> styles[] = {
        {"boldbtn", fontBold}, {"italicbtn", fontItalic}, {"underlinebtn", fontUnderline}};
    for (const auto& style : styles)
        if (auto* option = Find<COptionUI>(style.first)) option->Selected(style.second);
}

void CChatWinDialog::LoadHotKey() {
    const std::string key = AppContext::GetInstance().ReadUserIni("UserHotKey", "UserHotKey");
    // With nothing stored, the skin's own selection and the send button's shortcut stay as they
    // are.
    if (key.empty()) return;
    if (auto* option = Find<COptionUI>(key.c_str())) option->Selected(true);
    if (CControlUI* send = Find("sendBtn")) send->SetShortcut(key == "altSBtn" ? 'S' : 0);
}
