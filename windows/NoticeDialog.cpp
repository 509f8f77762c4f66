#include "windows/NoticeDialog.h"

#include "core/AppContext.h"
#include "service/NoticeCalls.h"
#include "ui/DatePicker.h"
#include "ui/TipsBox.h"
#include "windows/NoticeDetailDialog.h"
#include "windows/ServiceWindowParts.h"

CNoticeDialog* g_noticeDialog = nullptr;

namespace {

const DWORD kDialogStyle = 0x10CF0000;    // WS_OVERLAPPEDWINDOW | WS_VISIBLE
const DWORD kDialogExStyle = 0x60000;     // WS_EX_APPWINDOW | WS_EX_STATICEDGE
const char* const kRowFields[] = {"id", "subject", "notice", "noticeTime", "realName", "khh"};

// Maps a control name to its field, so that one table of names serves both filling a row and
// reading it back. A name without its own line ends at khh, so a new entry in kRowFields needs a
// line here too.
std::string* NoticeField(Notice& n, const std::string& name) {
    if (name == "id") return &n.id;
    if (name == "subject") return &n.subject;
    if (name == "notice") return &n.notice;
    if (name == "noticeTime") return &n.noticeTime;
    if (name == "realName") return &n.realName;
    return &n.khh;
}

}  // namespace

void ShowNoticeDialog(const std::string& skinImage, DWORD skinBkColor) {
    // While a list is open, a further call only restores it and brings it to the front; the skin
    // arguments are then unused.
    if (!g_noticeDialog) {
        g_noticeDialog = new CNoticeDialog(skinImage, skinBkColor);
        if (!g_noticeDialog->Create(nullptr, "通知公告", kDialogStyle, kDialogExStyle, 0, 0, 0,
                                    0)) {
            delete g_noticeDialog;
            // Without this the next call would take the freed object for an open list.
            g_noticeDialog = nullptr;
            return;
        }
        g_noticeDialog->CenterWindow();
        g_skinObserver.AddReceiver(g_noticeDialog);
    }
    HWND window = g_noticeDialog->GetHWND();
    if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
    g_noticeDialog->ShowWindow(true, true);
    ::SetForegroundWindow(window);
}

void CloseNoticeDialog() {
    CNoticeDialog* dialog = g_noticeDialog;
    // Forgotten at once: the notice button of the next session opens its own.
    g_noticeDialog = nullptr;
    // A notice open in full or a box over the list closes with the session's
    // pop-ups; the list goes once their runs have returned.
    if (dialog) dialog->Close(1);
}

CNoticeDialog::CNoticeDialog(const std::string& skinImage, DWORD skinBkColor)
    : skinImage(skinImage), skinBkColor(skinBkColor), profile(GetUserProfile()) {}

std::string CNoticeDialog::GetSkinFolder() {
    return AppContext::GetInstance().GetClientSkinFolder() + "\\";
}

void CNoticeDialog::InitWindow() {
    SetIcon(133);
    minBtn = paintManager.FindControl("minBtn");
    closeBtn = paintManager.FindControl("closeBtn");
    bg = paintManager.FindControl("bg");
    lbtnText = paintManager.FindControl("lbtnText");
    lbtnFirst = paintManager.FindControl("lbtnFirst");
    lbtnPrevious = paintManager.FindControl("lbtnPrevious");
    lbtnNext = paintManager.FindControl("lbtnNext");
    lbtnLast = paintManager.FindControl("lbtnLast");
    sDate = paintManager.FindControl("sDate");
    eDate = paintManager.FindControl("eDate");
    noticelist = paintManager.Find<CListUI>("noticelist");
    // Presets the range from one month ago to today. The query dates stay as they are until a
    // search takes these over.
    if (sDate) sDate->SetText(FormatDateMonthsFromNow(-1));
    if (eDate) eDate->SetText(FormatDateMonthsFromNow(0));
}

LRESULT CNoticeDialog::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
    // Compared first, because CloseNoticeDialog may have cleared the pointer already and a newer
    // list may have taken its place.
    if (g_noticeDialog == this) g_noticeDialog = nullptr;
    // Lets the normal handling of the close go on.
    handled = false;
    return 0;
}

void CNoticeDialog::OnFinalMessage(HWND window) {
    // Covers a window that is destroyed without passing through OnClose.
    if (g_noticeDialog == this) g_noticeDialog = nullptr;
    RemoveFromObservers();
    WindowImplBase::OnFinalMessage(window);
    delete this;
}

void CNoticeDialog::Notify(TNotifyUI& msg) {
    if (msg.type == "windowinit") ApplySkinBackground(paintManager, skinImage, skinBkColor);
    else if (msg.type == "click" && msg.sender) OnClick(msg);
}

void CNoticeDialog::OnClick(TNotifyUI& msg) {
    const std::string& name = msg.sender->GetName();
    if (HandleCaptionClick(*this, name)) return;
    if (name == "search") {
        std::string from = sDate ? sDate->GetText() : "";
        std::string to = eDate ? eDate->GetText() : "";
        // The dates are compared as text, which gives their true order only while both have the
        // year first and padded months and days. Equal dates pass, for a search of a single day.
        if (from > to) {
            ModalRun run(*this);
            ShowTipsBox(hwnd, 3, 0, "开始日期不能大于截止日期！", "提示");
            return;
        }
        startDate = from;
        endDate = to;
        LoadNoticePage(1);
        UpdateNoticePager();
    } else if (name == "lbtnFirst") {
        LoadNoticePage(1);
    } else if (name == "lbtnPrevious") {
        // On page 1 this asks for page 0, which LoadNoticePage raises to 1.
        LoadNoticePage(page - 1);
    } else if (name == "lbtnNext") {
        LoadNoticePage(page + 1);
    } else if (name == "lbtnLast") {
        LoadNoticePage(pages);
    } else if (name == "sDateBtn") {
        CDatePickerMenuWnd::ShowBelow(hwnd, sDate);
    } else if (name == "eDateBtn") {
        CDatePickerMenuWnd::ShowBelow(hwnd, eDate);
    } else if (name == "showview") {
        // The fields are looked up below the button's direct parent, so the button must sit right
        // in the row's container.
        OpenDetail(msg.sender->GetParent());
    }
}

void CNoticeDialog::OpenDetail(CControlUI* row) {
    if (!row) return;
    Notice n;
    // The notice is read back from the row's controls and not from the query result; a field
    // without a control in the row stays empty.
    for (const char* field : kRowFields)
        if (CControlUI* c = paintManager.FindSubControlByName(row, field))
            *NoticeField(n, field) = c->GetText();
    auto* detail = new CNoticeDetailDialog(n, skinImage, skinBkColor);
    if (!detail->Create(hwnd, "查看完整信息", kDialogStyle, kDialogExStyle, 0, 0, 0, 0)) {
        delete detail;
        return;
    }
    detail->CenterWindow();
    g_skinObserver.AddReceiver(detail);
    // The end of the session may close the list meanwhile.
    ModalRun run(*this);
    // The detail window deletes itself when it closes, so its pointer must not be used after this
    // call.
    detail->ShowModal();
}

void CNoticeDialog::LoadNoticePage(int p) {
    page = p < 1 ? 1 : p;
    NoticePage result;
    {
        // A failed filing of the page shows the store's box, which leaves the
        // list open to the user's close and to the end of the session.
        ModalRun run(*this);
        result = GetHistoryNotices(profile.visitorCode, page, pageSize, startDate, endDate);
    }
    if (ClosePending()) return;
    total = result.total;
    page = result.page;
    if (noticelist) noticelist->RemoveAll();
    for (const Notice& n : result.results) AddNoticeRow(n);
    UpdateNoticePager();
}

void CNoticeDialog::AddNoticeRow(const Notice& n) {
    if (!noticelist) return;
    // The row markup is read from its file for the first row; once parsed, it is reused for the
    // later ones.
    CControlUI* row = rowBuilder.IsMarkupValid()
                          ? rowBuilder.Create(nullptr, &paintManager)
                          : rowBuilder.Create("notice_list_item.xml", "", nullptr, &paintManager);
    if (!row) return;
    // NoticeField gives out a writable pointer, so it needs a copy of the const record.
    Notice copy = n;
    for (const char* field : kRowFields)
        if (CControlUI* c = paintManager.FindSubControlByName(row, field))
            c->SetText(*NoticeField(copy, field));
    noticelist->Add(row);
}

void CNoticeDialog::UpdateNoticePager() {
    pages = PageCount(total, pageSize);
    // The label takes the page as it is, unlike HistoryPager: page 2 of 5 shows as 2, not 4.
    ShowPager(lbtnText, FormatPageLabel(page, pages, total), lbtnFirst, lbtnPrevious, lbtnNext,
              lbtnLast, page, pages);
}

int CNoticeDialog::Receive(SkinChangedParam param) {
    return ReceiveSkinChange(paintManager, param, skinImage, skinBkColor);
}
