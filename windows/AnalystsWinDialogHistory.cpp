// The consultation window's history panel: the customer's own consultations
// with this adviser from msg.db ("my") and everyone's from the server ("all").

#include "core/AppContext.h"
#include "service/ConsultCalls.h"
#include "store/MsgDbQueries.h"
#include "ui/DatePicker.h"
#include "ui/ImageRichEdit.h"
#include "ui/TipsBox.h"
#include "windows/AnalystsWinDialog.h"
#include "windows/HistoryColumn.h"

namespace {
// Identifies the timer set on the history view; the interval is the separate 1000 ms argument in
// LoadHistoryPage.
const UINT kScrollTimer = 6000;
}  // namespace

void CAnalystsWinDialog::ShowHistoryPanel(bool open) {
    if (open == historyOpen) return;
    // The columns first, the window's width after: one layout, at the new
    // width, in which the conversation keeps its own.
    if (rightChatLayout) rightChatLayout->SetVisible(open);
    if (rightInfoLayout) rightInfoLayout->SetVisible(!open);
    ResizeForHistoryColumn(*this, open, {235, 573, 573}, historyWidthAdded);
    historyOpen = open;
}

void CAnalystsWinDialog::ToggleHistoryPanel() {
    // Held across both the read of historyOpen and the flip, so two toggles cannot act on the same
    // old state. ShowHistoryPanel does not take this lock itself, which a non-recursive mutex
    // would not allow here.
    std::lock_guard<std::mutex> lock(historyLock);
    ShowHistoryPanel(!historyOpen);
}

// Copies the date fields into the members that LoadHistoryPage reads, so paging keeps the range of
// the last load even if the fields are edited afterwards. A missing or hidden "my" view means the
// "all" tab is loaded.
void CAnalystsWinDialog::LoadVisibleTab() {
    auto text = [this](const char* name) {
        CControlUI* c = paintManager.FindControl(name);
        return c ? c->GetText() : std::string();
    };
    if (myHistoryView && myHistoryView->IsVisible()) {
        myStartDate = text("sDate_my");
        myEndDate = text("eDate_my");
        SearchHistory("my");
    } else {
        allStartDate = text("sDate");
        allEndDate = text("eDate");
        SearchHistory("all");
    }
}

void CAnalystsWinDialog::OnTabSelected(const std::string& name) {
    bool mine = name == "myHistoryViewbtn";
    if (myHistoryView) myHistoryView->SetVisible(mine);
    if (allHistoryView) allHistoryView->SetVisible(!mine);
    // With the panel closed nothing is queried; the showHistory click loads whichever tab is
    // visible once the panel opens.
    if (historyOpen) LoadVisibleTab();
}

bool CAnalystsWinDialog::OnHistoryClick(const std::string& name) {
    int page = 0;
    auto text = [this](const std::string& n) {
        CControlUI* c = paintManager.FindControl(n);
        return c ? c->GetText() : std::string();
    };
    if (name == "showHistory") {
        ToggleHistoryPanel();
        if (historyOpen) LoadVisibleTab();
    } else if (name == "search" || name == "search_my") {
        bool mine = name == "search_my";
        std::string from = text(mine ? "sDate_my" : "sDate");
        std::string to = text(mine ? "eDate_my" : "eDate");
        if (from > to) {
            ModalRun run(*this);
            ShowTipsBox(hwnd, 3, 0, "开始日期不能大于截止日期！", "提示");
            return true;
        }
        (mine ? myStartDate : allStartDate) = from;
        (mine ? myEndDate : allEndDate) = to;
        SearchHistory(mine ? "my" : "all");
    } else if (name == "sDateBtn" || name == "eDateBtn" || name == "sDateBtn_my" ||
               name == "eDateBtn_my") {
        std::string edit = name;
        edit.erase(edit.find("Btn"), 3);
        CDatePickerMenuWnd::ShowBelow(hwnd, paintManager.FindControl(edit));
    } else if (allPager.ButtonPage(name, page)) {
        LoadHistoryPage(page, "all");
    } else if (myPager.ButtonPage(name, page)) {
        LoadHistoryPage(page, "my");
    } else {
        return false;
    }
    return true;
}

void CAnalystsWinDialog::SearchHistory(const std::string& which) { LoadHistoryPage(1, which); }

void CAnalystsWinDialog::LoadHistoryPage(int page, const std::string& which) {
    bool mine = which == "my";
    CRichEditUI* view = mine ? myHistoryEdit : allHistoryEdit;
    HistoryPager& pager = mine ? myPager : allPager;
    // Must come before the query, which takes its page number from the pager and not from the
    // argument.
    pager.Request(page);
    ConsultPage result;
    {
        // A failed read, or a failed filing of the server's page, shows the store's box.
        ModalRun run(*this);
        result = mine ? QueryExpertConsultMsg(AppContext::GetInstance().GetMsgDb(), contact.id,
                                              pager.page, pager.pageSize, myStartDate, myEndDate)
                      : GetExpertConsult(AppContext::GetInstance().GetMsgDb(), "", contact.id, "",
                                         pager.page, pager.pageSize, allStartDate, allEndDate);
    }
    pager.Answered(result.total, result.page);
    if (view) view->SetText("");
    const auto& r = result.results;
    // Pairs only neighbours with equal ids. Ids 7, 7, 5 show the second 7, the first 7, then 5;
    // the extra ++i keeps the pair's second record from being shown again.
    for (size_t i = 0; i < r.size(); ++i) {
        // A question followed by its answer is shown answer first: newest on top.
        if (i + 1 < r.size() && r[i + 1].id == r[i].id) {
            AppendConsultEntry(view, r[i + 1]);
            AppendConsultEntry(view, r[i]);
            ++i;
        } else {
            AppendConsultEntry(view, r[i]);
        }
    }
    pager.Show();
    if (view) paintManager.SetTimer(view, kScrollTimer, 1000);
}

void CAnalystsWinDialog::AppendConsultEntry(CRichEditUI* view, const Consult& c) {
    // Any type other than this one is laid out as a question, without the disclaimer line.
    bool answer = c.type == "答";
    RichTextAppend append(view);
    append
        .Add(c.realName + " " + c.type + ":  " + c.time + "\n", answer ? 0xFF0000 : 0x0080FF, false)
        .Add(ShownMessageText(c.content), 0, false, RichTextAppend::Text::Peer);
    if (answer) append.Add("[专家意见，仅供参考，据此操作，风险自负]\n", 0x7D7D7D, false);
    append.Add("\n", 0, false).Append();
}
