#include "shell/LoginFrame.h"

#include <shellapi.h>

#include <memory>

#include "core/AppContext.h"
#include "core/TextConv.h"
#include "core/WindowMessages.h"
#include "shell/BranchChooser.h"
#include "shell/NetSet.h"

namespace {

// The timer's id, not its period: SetBusy passes the period, 100, separately and stops the timer
// by this id.
const UINT kProgressTimer = 500;
const char kLogin[] = "登录";
const char kCancelLogin[] = "取消登录";

}  // namespace

CUCLoginFrame::CUCLoginFrame(std::string skinImage, DWORD skinBkColor, bool autoLogin)
    : skinImage(std::move(skinImage)), skinBkColor(skinBkColor), autoLogin(autoLogin) {}

std::string CUCLoginFrame::GetSkinFolder() {
    return AppContext::GetInstance().GetClientSkinFolder() + "\\";
}

void CUCLoginFrame::InitWindow() {
    // The icon (~3 ms under Wine: an X property per size) is only the taskbar's;
    // it comes once the first paint is done (a timer waits for the paints).
    ::SetTimer(hwnd, kIconTimer, USER_TIMER_MINIMUM, nullptr);
    branch = paintManager.FindControl("branch");
    branchNum = paintManager.FindControl("branchNum");
    yybselect = paintManager.FindControl("yybselect");
    acountType = paintManager.Find<CComboUI>("acountType");
    account = paintManager.FindControl("account_loginForm");
    password = paintManager.FindControl("password_loginForm");
    isChecked = paintManager.Find<COptionUI>("isChecked_loginForm");
    loginButton = paintManager.FindControl("loginButton_loginForm");
    msgShow = paintManager.FindControl("msg_show_loginForm");
    loginProgress = paintManager.Find<CProgressUI>("loginprogress");

    // Read as the window opens, so it shows what was saved since the last time.
    const IniSection info = AppContext::GetInstance().ReadUserIniSection("UserInfo");
    bool remember = info.Get("isSave") != "0";
    if (isChecked) isChecked->Selected(remember, false);
    if (remember) {
        if (branch) branch->SetText(info.Get("branchId"));
        if (branchNum) branchNum->SetText(info.Get("branchName"));
        std::string userType = info.Get("userType");
        if (acountType) {
            for (int i = 0; i < acountType->GetCount(); ++i) {
                if (acountType->GetItemAt(i)->GetUserData() == userType) {
                    acountType->SelectItem(i);
                    break;
                }
            }
        }
        if (account) account->SetText(info.Get("custId"));
        std::string stored = info.GetSecret("password");
        if (password && !stored.empty()) password->SetText(stored);
    }
    if (autoLogin) DoLogin(true);
}

std::string CUCLoginFrame::SelectedTypeCode() const {
    if (!acountType || acountType->GetCurSel() < 0) return "";
    CControlUI* item = acountType->GetItemAt(acountType->GetCurSel());
    return item ? item->GetUserData() : "";
}

void CUCLoginFrame::ShowMessage(const std::string& text) {
    if (msgShow) msgShow->SetText(text);
}

// Also clears the message line, so a text meant to stay must be shown after this call, as the
// failure branch of HandleMessage does.
void CUCLoginFrame::SetBusy(bool busy) {
    ShowMessage("");
    if (busy) {
        progressStep = 0;
        if (loginProgress) {
            loginProgress->SetVisible(true);
            paintManager.SetTimer(loginProgress, kProgressTimer, 100);
        }
    } else if (loginProgress) {
        paintManager.KillTimer(loginProgress, kProgressTimer);
        loginProgress->SetVisible(false);
    }
    // The login button is left out of this list on purpose: while a login runs it is the cancel
    // button.
    for (CControlUI* c : {yybselect, static_cast<CControlUI*>(acountType), account, password,
                          static_cast<CControlUI*>(isChecked)})
        if (c) c->SetEnabled(!busy);
}

void CUCLoginFrame::ResetLoginButton() {
    if (loginButton) loginButton->SetEnabled(false);
    loginPending = false;
    if (loginButton) {
        loginButton->SetText(kLogin);
        loginButton->SetEnabled(true);
    }
}

void CUCLoginFrame::DoLogin(bool automatic) {
    // A second call while a login is pending cancels it. The cancel is sent, not posted, so the
    // owner has handled it before the button offers a new login.
    if (loginPending) {
        SetBusy(false);
        if (loginButton) loginButton->SetEnabled(false);
        ::SendMessageW(ownerWindow, WM_LOGIN_CANCEL, 0, 0);
        ResetLoginButton();
        return;
    }
    if (!automatic) {
        std::string branchId = branch ? branch->GetText() : "";
        std::string type = SelectedTypeCode();
        std::string custId = account ? account->GetText() : "";
        std::string pwd = password ? password->GetText() : "";
        // The first check that fails shows its text and ends the call before anything is posted.
        // Types "16" and "2" pass without a branch; type "1" with an empty branch stops here.
        if (branchId.empty() && type != "16" && type != "2") return ShowMessage("请选择营业部！");
        if (type == "0") return ShowMessage("请选择账户类型！");
        if (custId.empty()) return ShowMessage("请输入您的账号！");
        if (pwd.empty()) return ShowMessage("请输入您的服务密码！");

        if (loginButton) loginButton->SetEnabled(false);
        // The branch fields may still hold a remembered or earlier choice although type "16" uses
        // none, so they are emptied in the request.
        if (type == "16") {
            request.branchId.clear();
            request.branchName.clear();
        } else {
            request.branchId = branchId;
            request.branchName = branchNum ? branchNum->GetText() : "";
        }
        request.userType = type;
        request.custId = custId;
        request.password = pwd;
        request.isSave = isChecked && isChecked->IsSelected();
    }
    ::PostMessageW(ownerWindow, WM_LOGIN_REQUEST, 0, reinterpret_cast<LPARAM>(&request));
    // The post does not wait for the owner, so the pending state and the cancel button are set
    // here and not on an answer.
    loginPending = true;
    SetBusy(true);
    if (loginButton) {
        loginButton->SetText(kCancelLogin);
        loginButton->SetEnabled(true);
    }
}

void CUCLoginFrame::OpenBranchChooser() {
    auto* chooser = new CBranchChooser(skinImage, skinBkColor, skinObserver);
    // The chooser writes its result into these two controls, so they are set before its window
    // exists.
    chooser->branchTarget = branch;
    chooser->branchNameTarget = branchNum;
    if (!chooser->Create(hwnd, "营业部选择", 0x10CF0000, 0x60000, 0, 0, 0, 0)) {
        // Only a chooser whose window could not be created is deleted here.
        delete chooser;
        return;
    }
    chooser->CenterWindow();
    // Registered before ShowModal, so that a skin change while the dialog is open reaches it.
    if (skinObserver) skinObserver->AddReceiver(chooser);
    chooser->ShowModal();
}

void CUCLoginFrame::OpenWebLogin() {
    std::string url = AppContext::GetInstance().ReadDomainIni("domain", "webLongin");
    // Only a web page: a value naming a file or program is not run.
    if (!IsWebAddress(url)) return;
    ::ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CUCLoginFrame::Notify(TNotifyUI& msg) {
    // An event without a sender gets an empty name, which matches none of the names below. The
    // reference keeps the temporary string alive to the end of the method.
    const std::string& name = msg.sender ? msg.sender->GetName() : std::string();
    if (msg.type == "windowinit") {
        ApplySkinBackground(paintManager, skinImage, skinBkColor);
        // The creator's style makes the window visible; a hidden start keeps it hidden
        // until a failure report shows it.
        if (AppContext::GetInstance().IsStartHidden() && !showAnyway) ShowWindow(false, false);
        else ShowWindow(true, true);
    } else if (msg.type == "click") {
        // Closing the form means leaving the program, so the request goes to the owner and the
        // form stays open until the owner acts.
        if (name == "closebtn") ::PostMessageW(ownerWindow, WM_EXIT_REQUEST, 0, 0);
        else if (name == "minbtn") ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        else if (name == "maxbtn") ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        else if (name == "restorebtn") ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        else if (name == "loginButton_loginForm") DoLogin(false);
        else if (name == "yybselect") OpenBranchChooser();
        else if (name == "link_NetSetting") ShowNetSet(skinObserver, skinImage, skinBkColor);
        else if (name == "ykdj") OpenWebLogin();
    } else if (msg.type == "itemselect") {
        // Type "16" needs no branch, so its selector is hidden; DoLogin drops the branch for the
        // same type.
        if (name == "acountType" && yybselect) yybselect->SetVisible(SelectedTypeCode() != "16");
    } else if (msg.type == "timer") {
        if (msg.sender == loginProgress && loginProgress) {
            // Runs from 1 to 50 and starts over: 0 gives 1, 49 gives 50, 50 gives 1.
            progressStep = progressStep % 50 + 1;
            loginProgress->SetValue(progressStep);
        }
    }
}

LRESULT CUCLoginFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_TIMER && wParam == kIconTimer) {
        ::KillTimer(hwnd, kIconTimer);
        SetIcon(133);
        return 0;
    }
    if (uMsg == WM_LOGIN_FAILED) {
        std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
        SetBusy(false);
        AppContext::GetInstance().SetStartHidden(false);
        ShowWindow(true, true);
        ::SetForegroundWindow(hwnd);
        if (text) ShowMessage(*text);
        ResetLoginButton();
        return 0;
    }
    if (uMsg == WM_LOGIN_SUCCEEDED) {
        SetBusy(false);
        Close(1);
        return 0;
    }
    // Enter reaches DoLogin through the key filter (ResponseDefaultKeyEvent),
    // also while the window itself has the focus; acting on WM_KEYDOWN as well
    // would start and at once cancel the same login.
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CUCLoginFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) {
    // Windows uses the low four bits of the command itself, so they are masked off before
    // comparing: 0xF063 becomes 0xF060, which is SC_CLOSE.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        ::PostMessageW(ownerWindow, WM_EXIT_REQUEST, 0, 0);
        return 0;
    }
    return RestoreButtonSysCommand(uMsg, wParam, lParam, handled);
}

LRESULT CUCLoginFrame::ResponseDefaultKeyEvent(WPARAM key) {
    // Enter acts like the login button, so during a pending login it cancels. Escape is answered
    // with the same 1 but does nothing, so it does not close the form.
    if (key == VK_RETURN) {
        DoLogin(false);
        return 1;
    }
    return key == VK_ESCAPE ? 1 : 0;
}

void CUCLoginFrame::OnFinalMessage(HWND window) {
    // Must come before the delete, or the next skin broadcast would call a destroyed object.
    RemoveFromObservers();
    WindowImplBase::OnFinalMessage(window);
    delete this;
}

int CUCLoginFrame::Receive(SkinChangedParam param) {
    return ReceiveSkinChange(paintManager, param, skinImage, skinBkColor);
}
