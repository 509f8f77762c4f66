/*
 * Lets the user pick a branch from grouped lists and writes the choice into two target controls.
 * Selecting a group option sets currentGroup and refills the list; each row shows a name and
 * carries the branch's id as user data. Confirm copies both into the targets and closes. An
 * upgrade downloads a newer branch list and redraws the current group from it. The window deletes
 * itself on its final message.
 */
#include "shell/BranchChooser.h"

#include "core/AppContext.h"
#include "service/BranchCalls.h"

namespace {

// The region groups that "ALL" shows, in this order.
const char* const kAllGroups[] = {"HD", "HN", "HZ", "HB", "DB", "XB", "XN"};

}  // namespace

CBranchChooser::CBranchChooser(std::string skinImage, DWORD skinBkColor, SkinObserver* skinObserver)
    : skinImage(std::move(skinImage)), skinBkColor(skinBkColor), skinObserver(skinObserver) {}

std::string CBranchChooser::GetSkinFolder() {
    return AppContext::GetInstance().GetClientSkinFolder() + "\\";
}

void CBranchChooser::InitWindow() {
    SetIcon(133);
    closeBtn = paintManager.FindControl("closebtn");
    branchList = paintManager.Find<CListUI>("branchList");
    errLabel = paintManager.FindControl("errLabel");

    // A stored "MY" group with a first entry is shown at once. Otherwise only the "all" option is
    // selected, and filling the list is left to the selectchanged notification.
    if (!AppContext::GetInstance().ReadBranchIni("MY", "id0").empty()) {
        currentGroup = "MY";
        FillBranchList("MY");
    } else if (auto* all = paintManager.Find<COptionUI>("branchAll")) {
        all->Selected(true);
    }
}

// Appends without clearing, which is what lets ShowGroup put several groups one after another.
// Callers that replace the content must empty the list first.
void CBranchChooser::FillBranchList(const std::string& group) {
    if (!branchList) return;
    for (const auto& entry : ReadBranchGroup(group)) {
        auto* row = new CListLabelElementUI;
        row->SetText(entry.second);
        row->SetUserData(entry.first);
        branchList->Add(row);
    }
}

void CBranchChooser::ShowGroup() {
    if (!branchList) return;
    branchList->RemoveAll();
    if (currentGroup == "ALL") {
        for (const char* group : kAllGroups) FillBranchList(group);
    } else {
        FillBranchList(currentGroup);
    }
}

void CBranchChooser::ShowError(const std::string& text) {
    if (errLabel) errLabel->SetText(text);
}

void CBranchChooser::Confirm() {
    // A missing list and a list without selection both end as -1, and so in the error text with
    // the window still open.
    int sel = branchList ? branchList->GetCurSel() : -1;
    CControlUI* row = sel >= 0 ? branchList->GetItemAt(sel) : nullptr;
    if (!row) return ShowError("请选择营业部");
    // Either target may be null and is then skipped.
    if (branchTarget) branchTarget->SetText(row->GetUserData());
    if (branchNameTarget) branchNameTarget->SetText(row->GetText());
    Close(1);
}

void CBranchChooser::Upgrade() {
    std::string version = AppContext::GetInstance().ReadBranchIni("VERSION", "version");
    // A false result is reported as "already up to date", and nothing is downloaded.
    if (!GetBranchVersion(version)) return ShowError("营业部为最新版本！");
    if (DownloadLastBranch()) {
        ShowError("更新营业部成功！");
        // The rows on screen came from the old data, so the current group is read again.
        ShowGroup();
    } else {
        ShowError("更新营业部失败！");
    }
}

void CBranchChooser::Notify(TNotifyUI& msg) {
    // Without a sender the name is empty and no button matches.
    const std::string& name = msg.sender ? msg.sender->GetName() : std::string();
    if (msg.type == "windowinit") {
        ApplySkinBackground(paintManager, skinImage, skinBkColor);
    } else if (msg.type == "selectchanged") {
        if (!msg.sender) return;
        // The option's user data is the group key, either "ALL" or the name of a single group.
        currentGroup = msg.sender->GetUserData();
        ShowGroup();
    } else if (msg.type == "click") {
        // Confirm closes with the same code 1, so the code does not tell a choice from a cancel;
        // only the targets do.
        if (name == "closebtn") Close(1);
        else if (name == "minbtn") ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        else if (name == "maxbtn") ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        else if (name == "restorebtn") ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        else if (name == "search") Confirm();
        else if (name == "upgrade") Upgrade();
    }
}

void CBranchChooser::OnFinalMessage(HWND window) {
    // Must precede the delete, or a later skin change would be sent to a destroyed window.
    RemoveFromObservers();
    WindowImplBase::OnFinalMessage(window);
    delete this;
}

// Works on the same two skin members that windowinit draws the background from.
int CBranchChooser::Receive(SkinChangedParam param) {
    return ReceiveSkinChange(paintManager, param, skinImage, skinBkColor);
}
