#include "shell/MainFrame.h"

#include <cstdlib>

#include "core/AppContext.h"
#include "core/TextConv.h"
#include "core/WindowMessages.h"
#include "service/NoticeLibrary.h"
#include "service/SsoLibrary.h"
#include "shell/AboutDialog.h"
#include "shell/NotifyIconMenu.h"
#include "shell/WorkerExit.h"
#include "ui/FriendsList.h"
#include "ui/SkinBroadcast.h"
#include "ui/TipsBox.h"
#include "windows/ContactWindowRegistry.h"
#include "windows/NoticeDialog.h"

namespace {

const char kTrayTip[] = "星川汇达K.Q.助手";
// Names the tray entry to the shell and stays the same while SetTrayIcon changes the picture.
constexpr UINT kTrayIconId = 133;
constexpr UINT kIconOffline = 137;

// Index 2 gives "Skin\bg2.png".
std::string SkinImageOf(int index) { return "Skin\\bg" + std::to_string(index) + ".png"; }

}  // namespace

MainFrame::MainFrame() = default;

// The window is gone with its object: the tray icon goes and the message loop
// ends. Workers still running are let go; the program waits a moment for them
// once the loop has ended (WinMain).
MainFrame::~MainFrame() {
    RemoveTrayIcon();
    loginThread.interrupt();
    loginThread.detach();
    LetSessionWorkersGo();
    ::PostQuitMessage(0);
}

void MainFrame::LetSessionWorkersGo() {
    for (boost::thread* t : {&pollThread, &dispatchThread, &presenceThread}) LetWorkerGo(*t);
}

std::string MainFrame::GetSkinFolder() {
    return AppContext::GetInstance().GetClientSkinFolder() + "\\";
}

void MainFrame::InitWindow() {
    // The tray icon, and the window's own (~3 ms under Wine; the window hides
    // before anyone sees it), come once the start has nothing more urgent to
    // do (a timer message waits for every posted one and for the paints): they
    // must not hold up the login window.
    trayIconId = kIconOffline;
    ::SetTimer(hwnd, kTrayIconTimer, USER_TIMER_MINIMUM, nullptr);
    closeButton = paintManager.FindControl("closebtn");
    maxButton = paintManager.FindControl("maxbtn");
    sysMenuButton = paintManager.FindControl("sysMenuButton");
    minButton = paintManager.FindControl("minbtn");
}

CControlUI* MainFrame::CreateControl(const std::string& className) {
    // The skin file's FriendList element has no stock control, so it is built here; null is the
    // answer for every other class name.
    if (kit::EqualsNoCase(className, "FriendList")) return new CFriendsUI(paintManager);
    return nullptr;
}

// Looked up on each call and null when the skin has no such list, so callers test the result.
CFriendsUI* MainFrame::Friends() const { return paintManager.Find<CFriendsUI>("friends"); }

DWORD MainFrame::BgColor() const {
    CControlUI* bg = paintManager.FindControl("bg");
    return bg ? bg->GetBkColor() : 0;
}

void MainFrame::AddTrayIcon() {
    ::KillTimer(hwnd, kTrayIconTimer);
    SetIcon(133);
    if (trayIcon.cbSize == 0) SetTrayIcon(trayIconId, true);
}

void MainFrame::SetTrayIcon(UINT iconId, bool add) {
    trayIconId = iconId;
    // Not added yet: the icon waits for its turn and then shows this one.
    if (!add && trayIcon.cbSize == 0) return;
    trayIcon.cbSize = sizeof(trayIcon);
    trayIcon.hWnd = hwnd;
    trayIcon.uID = kTrayIconId;
    trayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    trayIcon.uCallbackMessage = WM_TRAY_NOTIFY;
    HICON icon =
        static_cast<HICON>(::LoadImageA(CPaintManagerUI::GetInstance(), MAKEINTRESOURCEA(iconId),
                                        IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    trayIcon.hIcon = icon;
    // Cuts a tip that is too long for the field and still ends it with a zero.
    lstrcpynA(trayIcon.szTip, kTrayTip, sizeof(trayIcon.szTip));
    ::Shell_NotifyIconA(add ? NIM_ADD : NIM_MODIFY, &trayIcon);
    // The shell keeps its own copy of the picture, so the loaded icon is destroyed here; otherwise
    // each change of icon would leak a handle. The field is then cleared so that no dead handle
    // stays in the structure.
    if (icon) ::DestroyIcon(icon);
    trayIcon.hIcon = nullptr;
}

void MainFrame::RemoveTrayIcon() {
    // Makes repeated calls harmless: EndProgram removes the icon, and the destructor calls this
    // again.
    if (trayIcon.cbSize == 0) return;
    ::Shell_NotifyIconA(NIM_DELETE, &trayIcon);
    trayIcon.cbSize = 0;
}

std::string MainFrame::GetSkinImagePath() const {
    CControlUI* bg = paintManager.FindControl("bg");
    // An empty background image means that a colour skin is active. skinImageIndex keeps its last
    // value then, so it alone cannot tell which kind is shown.
    if (!bg || bg->GetBkImage().empty()) return "";
    return SkinImageOf(skinImageIndex);
}

void MainFrame::ApplySavedSkin() {
    CControlUI* bg = paintManager.FindControl("bg");
    if (!bg) return;
    const IniSection skin = AppContext::GetInstance().ReadUserIniSection("Skin");
    std::string color = skin.Get("BkColor");
    if (!color.empty() && color != "0") {
        bg->SetBkImage("");
        bg->SetBkColor(static_cast<DWORD>(std::strtol(color.c_str(), nullptr, 10)));
        bg->Invalidate();
        return;
    }
    std::string image = skin.Get("BkImage");
    if (!image.empty()) skinImageIndex = std::atoi(image.c_str());
    bg->SetBkImage(SkinImageAttribute(SkinImageOf(skinImageIndex)));
}

void MainFrame::ApplyColorSkin(DWORD color) {
    CControlUI* bg = paintManager.FindControl("bg");
    if (!bg) return;
    // The image must be emptied as well, since GetSkinImagePath reads an empty image as the sign
    // of a colour skin.
    bg->SetBkImage("");
    bg->SetBkColor(color);
    bg->Invalidate();
    // The globals serve windows opened later, the broadcast those already open. The parameter's
    // image stays empty, which marks a colour skin for the receivers.
    g_skinImage = "";
    g_skinBkColor = color;
    SkinChangedParam param;
    param.bkColor = bg->GetBkColor();
    g_skinObserver.Broadcast(param);
    AppContext& app = AppContext::GetInstance();
    app.WriteUserIni("Skin", "BkColor", std::to_string(static_cast<int>(color)));
    app.WriteUserIni("Skin", "BkImage", "");
}

void MainFrame::ApplyImageSkin(int index) {
    CControlUI* bg = paintManager.FindControl("bg");
    if (!bg) return;
    skinImageIndex = index;
    bg->SetBkImage(SkinImageAttribute(SkinImageOf(index)));
    SkinChangedParam param;
    param.bkColor = bg->GetBkColor();
    param.bkImage = SkinImageOf(index);
    g_skinObserver.Broadcast(param);
    g_skinImage = param.bkImage;
    g_skinBkColor = bg->GetBkColor();
    AppContext& app = AppContext::GetInstance();
    // The saved colour has to be emptied, because ApplySavedSkin would otherwise prefer it over
    // the image at the next start.
    app.WriteUserIni("Skin", "BkColor", "");
    app.WriteUserIni("Skin", "BkImage", std::to_string(index));
}

void MainFrame::OnWindowInit() {
    // Comes first, as the two skin globals set below are read from the background control it
    // changes.
    ApplySavedSkin();
    AppContext& app = AppContext::GetInstance();
    std::string pending = app.TakeStartParam();
    // A parameter that HandleStartParam does not accept now is stored again instead of being lost.
    if (!pending.empty() && !HandleStartParam(pending, false)) app.SetStartParam(pending);
    g_skinImage = GetSkinImagePath();
    g_skinBkColor = BgColor();
    // The login window's first paint is the skin image (~20 ms to decode
    // under Wine): it is decoded while that window is made.
    if (!g_skinImage.empty()) CPaintManagerUI::PrefetchImage(g_skinImage);
    ::ShowWindow(hwnd, SW_HIDE);
    // A start command may have ended the program already.
    if (closing) return;
    // Without a login window the user would have no way on, as this window is hidden, so the
    // program closes.
    if (!OpenLoginWindow(true, false)) Close(1);
}

FriendNode* MainFrame::GroupNode(int userCategory) {
    CFriendsUI* friends = Friends();
    // Points at the member that belongs to the category, so the code below can both test and fill
    // it. Any category other than 1, 2 or 3 gives null.
    FriendNode** slot = userCategory == 1   ? &serviceGroupNode
                        : userCategory == 2 ? &adviserGroupNode
                        : userCategory == 3 ? &managerGroupNode
                                            : nullptr;
    if (!friends || !slot) return nullptr;
    // The heading is made at first need and then reused: the second contact of category 2 goes
    // under the same node as the first. A category without contacts gets no heading from
    // FillContactList.
    if (*slot) return *slot;
    Contact header;
    header.isFolder = true;
    header.userCategory = userCategory;
    if (userCategory == 1) {
        header.id = "0";
        header.realName = "{i icon_people_duihuakuang.png 1 1}{x 4}我的客服";
    } else if (userCategory == 2) {
        header.id = "4";
        header.realName = "{i fxsIcon.png 1 1}{x 4}我的投资顾问";
    } else {
        header.id = "6";
        header.realName = "{i khjlIcon.png 1 1}{x 4}我的客户经理";
    }
    *slot = friends->AddContactNode(header);
    return *slot;
}

void MainFrame::FillContactList() {
    CFriendsUI* friends = Friends();
    if (!friends) return;
    if (friends->GetCount() > 0) {
        friends->RemoveAll();
        // RemoveAll drops the heading nodes too. Without this reset GroupNode would hand out
        // pointers to nodes that are gone.
        serviceGroupNode = adviserGroupNode = managerGroupNode = nullptr;
    }
    for (const Contact& contact : GetContactList()) {
        // Contacts of any other category have no group and are not listed.
        if (contact.userCategory < 1 || contact.userCategory > 3) continue;
        if (FriendNode* group = GroupNode(contact.userCategory))
            friends->AddContactNode(contact, group);
    }
}

void MainFrame::ShowInFront() {
    // As long as a login window exists, it comes to the front in place of the main window, which
    // stays as it is.
    if (loginWindow) {
        ::ShowWindow(loginWindow, SW_SHOWNORMAL);
        ::SetForegroundWindow(loginWindow);
        return;
    }
    ::ShowWindow(hwnd, SW_SHOW);
    ::ShowWindow(hwnd, SW_RESTORE);
    ::SetForegroundWindow(hwnd);
}

void MainFrame::OpenMenu(bool systemMenu, POINT anchor) {
    // The button is handed to the menu even when it opens from the tray, so without that control
    // neither menu can open.
    if (!sysMenuButton) return;
    auto* menu = new CNotifyIconMenuWnd(systemMenu);
    menu->ShowAt(sysMenuButton, anchor.x, anchor.y);
}

void MainFrame::OpenWebPage(const char* key) {
    std::string url = AppContext::GetInstance().ReadDomainIni("sys", key);
    // Only a web page: a value naming a file or program is not run.
    if (!IsWebAddress(url)) return;
    ::ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The signature and search fields are each a pair of an edit control and a label. Leaving the edit
// hides it and shows its text in the label, or a prompt when it is empty; OnClick does the
// reverse.
void MainFrame::OnKillFocus(TNotifyUI& msg) {
    const std::string& name = msg.sender->GetName();
    const char* tipName = nullptr;
    const char* emptyText = nullptr;
    if (kit::EqualsNoCase(name, "signature")) {
        tipName = "signaturetip";
        emptyText = "编辑个性签名";
    } else if (kit::EqualsNoCase(name, "search_edit")) {
        tipName = "search_tip";
        emptyText = "搜索联系人，网页信息";
    } else {
        return;
    }
    msg.sender->SetVisible(false);
    if (CControlUI* tip = paintManager.FindControl(tipName)) {
        std::string text = msg.sender->GetText();
        tip->SetText(text.empty() ? emptyText : text);
        tip->SetVisible(true);
    }
}

void MainFrame::OnClick(TNotifyUI& msg) {
    const std::string& name = msg.sender->GetName();
    auto is = [&](const char* n) { return kit::EqualsNoCase(name, n); };
    if (is("closebtn") || is("minbtn")) {
        // Both only hide the window; the program stays in the tray.
        ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        ::ShowWindow(hwnd, SW_HIDE);
    } else if (is("restorebtn")) {
        ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    } else if (is("maxbtn")) {
        ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (is("bkskinbtn")) {
        // Steps through the images 0 to 4 and starts over: 3 gives 4, 4 gives 0.
        if (paintManager.FindControl("bg"))
            ApplyImageSkin(skinImageIndex >= 4 ? 0 : skinImageIndex + 1);
    } else if (is("colorskinbtn")) {
        RECT anchor;
        ::GetWindowRect(hwnd, &anchor);
        // The picker opens below the button: with the window's top at 100 and the button's bottom
        // at 30, its top is at 130. The right edge stays that of the window.
        anchor.top += msg.sender->GetPos().bottom;
        new ColorSkinWindow(this, anchor);
    } else if (name == "websiteBtn") {
        OpenWebPage("websiteUrl");
    } else if (name == "stockBtn") {
        OpenWebPage("stockUrl");
    } else if (name == "tradeBtn") {
        OpenWebPage("tradeUrl");
    } else if (name == "noticeMsgBtn") {
        ShowNoticeDialog(GetSkinImagePath(), BgColor());
    } else if (name == "sysMenuButton") {
        const RECT& pos = msg.sender->GetPos();
        POINT anchor = {pos.left - 1, pos.bottom + 1};
        ::ClientToScreen(hwnd, &anchor);
        OpenMenu(true, anchor);
    } else if (is("signaturetip") || is("search_tip")) {
        msg.sender->SetVisible(false);
        if (CControlUI* edit =
                paintManager.FindControl(is("signaturetip") ? "signature" : "search_edit")) {
            edit->SetVisible(true);
            // The edit needs the focus, as losing it is what makes OnKillFocus bring the label
            // back.
            edit->SetFocus();
        }
    }
}

void MainFrame::OnTreeItem(TNotifyUI& msg, bool activated) {
    CFriendsUI* friends = Friends();
    // Events of other lists and controls also arrive here; only a row that is in the contact list
    // goes on.
    if (!friends || msg.sender->GetClass() != "ListContainerElementUI" ||
        friends->GetItemIndex(msg.sender) < 0)
        return;
    FriendNode* node = CFriendsUI::NodeOf(msg.sender);
    if (!node) return;
    // A group folds or unfolds on a click and ignores activation; a contact ignores the click and
    // opens on activation.
    if (node->hasChild) {
        if (!activated) friends->SetChildVisible(node, !node->expanded);
        return;
    }
    if (!activated) return;
    // A copy, so it stays valid even if the list is refilled while a message box is up.
    Contact contact = node->contact;
    if (contact.entryType == 1 && contact.id == "-1") {
        ShowTipsBox(hwnd, 3, 0, "73164客服目前不在线，请稍后再试！", "提示");
        return;
    }
    if (contact.onlineStatus == 2) {
        ShowTipsBox(hwnd, 3, 0, "对方为忙碌状态，请稍后再试！", "提示");
        return;
    }
    if (!g_contactWindows) return;
    WindowImplBase* window =
        g_contactWindows->OpenContactWindow(contact, GetSkinImagePath(), BgColor(), false);
    if (!window) return;
    ::SetForegroundWindow(window->GetHWND());
    // Set only once the window is open, so a refused or failed attempt leaves the previous peer in
    // place.
    if (contact.entryType == 1) SetHotlineChatPeerId(contact.id);
}

void MainFrame::Notify(TNotifyUI& msg) {
    if (kit::EqualsNoCase(msg.type, "windowinit")) {
        OnWindowInit();
        return;
    }
    if (!msg.sender) return;
    if (kit::EqualsNoCase(msg.type, "killfocus")) {
        OnKillFocus(msg);
    } else if (kit::EqualsNoCase(msg.type, "click")) {
        OnClick(msg);
    } else if (msg.type == "itemactivate") {
        OnTreeItem(msg, true);
    } else if (msg.type == "itemclick") {
        OnTreeItem(msg, false);
    } else if (msg.type == "menu_aboutBtn") {
        ShowAboutDialog();
    } else if (msg.type == "menu_openBtn") {
        ShowInFront();
    } else if (msg.type == "menu_quitBtn") {
        // Leaves without ending the session: no logout, the database stays
        // open. Its workers and the notice check stop all the same, before the
        // libraries they use are freed.
        RemoveTrayIcon();
        LetSessionWorkersGo();
        // What they still report on their way out is dropped: no toast or
        // window of a session the program is leaving.
        sessionId = 0;
        if (g_noticeLoaded && g_noticeCheckBegun) NoticeEndCheck();
        ::PostQuitMessage(0);
    }
}

void MainFrame::OnTrayNotify(LPARAM mouseMessage) {
    if (mouseMessage == WM_LBUTTONDBLCLK) {
        // Opening from the tray ends a hidden start, so the login form is no longer kept hidden.
        AppContext::GetInstance().SetStartHidden(false);
        ShowInFront();
    } else if (mouseMessage == WM_RBUTTONUP) {
        POINT cursor;
        ::GetCursorPos(&cursor);
        OpenMenu(false, cursor);
    }
}

void MainFrame::QuitWithConfirmation(bool quitWithoutAsking) {
    if (!quitWithoutAsking) {
        if (askingToQuit) return;  // the box is open already
        // The box belongs to the login window, which a login that succeeds
        // meanwhile would close under it: that login waits for the answer.
        askingToQuit = true;
        const bool quit = ShowTipsBox(loginWindow, 1, 1, "确定退出吗?", "提示") == 1;
        askingToQuit = false;
        const bool signedOn = loginSucceededWhileAsking;
        loginSucceededWhileAsking = false;
        if (!quit) {
            if (signedOn) OnLoginSucceeded();
            return;
        }
        // The login's session, whose workers never started, ends as any does.
        if (signedOn) loggedIn = true;
    }
    EndProgram();
}

void MainFrame::EndProgram() {
    // The session ends while the window still exists. The closing flag is set before Close, so
    // that code still running, such as OnWindowInit after a start command, does not open a login
    // window.
    EndSession();
    RemoveTrayIcon();
    closing = true;
    Close(1);
}

void MainFrame::OnFinalMessage(HWND window) {
    WindowImplBase::OnFinalMessage(window);
    delete this;
}

// Returns 2 only when the sign-on library's current user has the trade id of the logged-in
// account. Everything else gives 1, a missing library or a failed call included, so 1 does not
// prove that another user is signed on.
int CheckSsoSameUser() {
    if (!g_ssoAvailable) return 1;
    AppContext& app = AppContext::GetInstance();
    // Set again on each call, so that a changed server or proxy takes effect.
    SsoSetServerUrl("http://" + app.ReadDomainIni("sso", "server"));
    SsoSetProxyServer(app.GetProxySettings());
    std::string user, err, codeErr;
    int found = SsoGetCurrentUser(user, err);
    int code = SsoGetCurrentUserCD(codeErr);
    if (found != 0) return 1;
    std::string tradeId;
    if (SsoGetTradeId(user, code, tradeId, err) != 0) return 1;
    return tradeId == GetLoginInfo().custId ? 2 : 1;
}
