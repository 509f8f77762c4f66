// The consultation window's history panel: the customer's own consultations
// with this adviser from msg.db ("my") and everyone's from the server ("all").
#include <algorithm>

#include "core/AppContext.h"
#include "service/ConsultCalls.h"
#include "store/MsgDbQueries.h"
#include "ui/DatePicker.h"
#include "ui/ImageRichEdit.h"
#include "ui/TipsBox.h"
#include "windows/AnalystsWinDialog.h"
#include "windows/ServiceWindowParts.h"

namespace {
const UINT kScrollTimer = 6000;
}  // namespace

void CAnalystsWinDialog::ShowHistoryPanel(bool open) {
    if (open == historyOpen) return;
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi);
    int workWidth = mi.rcWork.right - mi.rcWork.left;
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    bool zoomed = ::IsZoomed(hwnd) != FALSE;
    // Our windows have no frame: the client is the whole window. Closing takes
    // back what opening added, so a toggle gives back the size it found.
    if (open) {
        historyWidthAdded = 0;
        if (!zoomed) {
            ResizeClient(std::min(w + 235, workWidth), h);
            historyWidthAdded = ClientWidth(hwnd) - w;
        }
        paintManager.SetMinInfo(808, 489);
    } else {
        w = std::max(w - historyWidthAdded, 573);
        paintManager.SetMinInfo(573, 489);
        if (!zoomed) ResizeClient(w, h);
    }
    if (rightChatLayout) rightChatLayout->SetVisible(open);
    if (rightInfoLayout) rightInfoLayout->SetVisible(!open);
    historyOpen = open;
}

void CAnalystsWinDialog::ToggleHistoryPanel() {
    std::lock_guard<std::mutex> lock(historyLock);
    ShowHistoryPanel(!historyOpen);
}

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
    if (historyOpen) LoadVisibleTab();
}

bool CAnalystsWinDialog::OnHistoryClick(const std::string& name) {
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
    } else if (name == "lbtnFirst") {
        LoadHistoryPage(1, "all");
    } else if (name == "lbtnPrevious") {
        LoadHistoryPage(allPage - 1, "all");
    } else if (name == "lbtnNext") {
        LoadHistoryPage(allPage + 1, "all");
    } else if (name == "lbtnLast") {
        LoadHistoryPage(allPages, "all");
    } else if (name == "lbtnFirst_my") {
        LoadHistoryPage(1, "my");
    } else if (name == "lbtnPrevious_my") {
        LoadHistoryPage(myPage - 1, "my");
    } else if (name == "lbtnNext_my") {
        LoadHistoryPage(myPage + 1, "my");
    } else if (name == "lbtnLast_my") {
        LoadHistoryPage(myPages, "my");
    } else {
        return false;
    }
    return true;
}

void CAnalystsWinDialog::SearchHistory(const std::string& which) {
    LoadHistoryPage(1, which);
    UpdatePager(which);
}

void CAnalystsWinDialog::LoadHistoryPage(int page, const std::string& which) {
    bool mine = which == "my";
    CRichEditUI* view = mine ? myHistoryEdit : allHistoryEdit;
    ConsultPage result;
    if (mine) {
        myPage = std::max(page, 1);
        result = QueryExpertConsultMsg(AppContext::GetInstance().GetMsgDb(), contact.id, myPage,
                                       pageSize, myStartDate, myEndDate);
        myTotal = result.total;
        myPage = result.page;
    } else {
        allPage = std::max(page, 1);
        result = GetExpertConsult("", contact.id, "", allPage, pageSize, allStartDate, allEndDate);
        allTotal = result.total;
        allPage = result.page;
    }
    if (view) view->SetText("");
    const auto& r = result.results;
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
    UpdatePager(which);
    if (view) paintManager.SetTimer(view, kScrollTimer, 1000);
}

void CAnalystsWinDialog::UpdatePager(const std::string& which) {
    bool mine = which == "my";
    int total = mine ? myTotal : allTotal;
    int page = mine ? myPage : allPage;
    int pages = PageCount(total, pageSize);
    (mine ? myPages : allPages) = pages;
    std::string suffix = mine ? "_my" : "";
    auto find = [&](const char* name) { return paintManager.FindControl(name + suffix); };
    ShowPager(find("lbtnText"), FormatPageLabel(pages - page + 1, pages, total), find("lbtnFirst"),
              find("lbtnPrevious"), find("lbtnNext"), find("lbtnLast"), page, pages);
}

void CAnalystsWinDialog::AppendConsultEntry(CRichEditUI* view, const Consult& c) {
    bool answer = c.type == "答";
    AppendRichText(view, c.realName + " " + c.type + ":  " + c.time + "\n",
                   answer ? 0xFF0000 : 0x0080FF, false);
    AppendRichText(view, ShownMessageText(c.content), 0, false);
    if (answer) AppendRichText(view, "[专家意见，仅供参考，据此操作，风险自负]\n", 0x7D7D7D, false);
    AppendRichText(view, "\n", 0, false);
}
