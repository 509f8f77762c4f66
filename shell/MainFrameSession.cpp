// The main window as the hub of a session: the login worker, the take-over
// after sign-on, received messages and presence, the single-instance reply,
// the end of a session and the way back to the login window.
#include <memory>

#include "core/AppContext.h"
#include "core/SessionState.h"
#include "core/WindowMessages.h"
#include "service/NoticeLibrary.h"
#include "service/SsoLibrary.h"
#include "service/VisitorCalls.h"
#include "shell/LoginFrame.h"
#include "shell/LoginWorker.h"
#include "shell/MainFrame.h"
#include "shell/SessionWorkers.h"
#include "shell/SingleInstance.h"
#include "shell/WorkerExit.h"
#include "ui/FriendsList.h"
#include "ui/SessionPopups.h"
#include "ui/SkinBroadcast.h"
#include "windows/ContactWindowRegistry.h"
#include "windows/NoticeDialog.h"

namespace {

constexpr UINT kIconOffline = 137;
constexpr UINT kIconOnline = 138;

// A slot takes a new thread; the one it held (of an ended session) is let go,
// not waited for now, but the end of the process waits for it.
template <typename F>
void StartInSlot(boost::thread& slot, F body, HWND window) {
    LetWorkerGo(slot);
    slot = boost::thread(body, window);
}

}  // namespace

bool MainFrame::OpenLoginWindow(bool autoLogin, bool showAnyway) {
    auto* login = new CUCLoginFrame(g_skinImage, g_skinBkColor, autoLogin);
    login->ownerWindow = hwnd;
    login->showAnyway = showAnyway;
    // A hidden start makes it without WS_VISIBLE, so that it never flashes up.
    bool show = showAnyway || !AppContext::GetInstance().IsStartHidden();
    DWORD style = show ? 0x10CF0000 : (0x10CF0000 & ~WS_VISIBLE);
    // Its first paint decodes the images of its buttons and boxes (~4 ms under
    // Wine): they are decoded while the window is made.
    if (show) CPaintManagerUI::PrefetchImages(login->PrepareLayout());
    HWND made = login->CreateCentred(nullptr, "登录", style, 0x60000, 600, 800);
    if (!made) {
        delete login;
        loginWindow = nullptr;
        return false;
    }
    loginWindow = made;
    if (show) login->ShowWindow(true, true);
    return true;
}

LRESULT MainFrame::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    switch (uMsg) {
        case WM_COPYDATA: return OnCopyData(lParam);
        case WM_LOGIN_REQUEST:
            if (lParam) StartLoginThread(*reinterpret_cast<const LoginInfo*>(lParam));
            return 0;
        case WM_LOGIN_CANCEL: return CancelLoginThread(handled);
        case WM_LOGIN_FAILED:
            // The login window deletes the text; without one, nobody would. A
            // cancelled pass's text would free the form of the login after it.
            if (wParam != loginPass || !loginWindow ||
                !::PostMessageW(loginWindow, WM_LOGIN_FAILED, wParam, lParam))
                delete reinterpret_cast<std::string*>(lParam);
            return 0;
        case WM_LOGIN_SUCCEEDED:
            if (askingToQuit) loginSucceededWhileAsking = true;
            else OnLoginSucceeded();
            return 0;
        // A report of an ended session goes nowhere: the records are dropped.
        case WM_MESSAGE_RECEIVED: OnMessagesReceived(wParam, lParam); return 0;
        case WM_CONTACT_CHANGED:
            if (IsThisSession(wParam))
                OnContactChanged(lParam);
            else
                delete reinterpret_cast<Contact*>(lParam);
            return 0;
        case WM_EXIT_REQUEST: QuitWithConfirmation(false); return 0;
        case WM_SESSION_LOST:
            if (IsThisSession(wParam)) ReturnToLogin();
            return 0;
        case WM_INSTANCE_EXIT: EndProgram(); return 0;
        case WM_START_PARAM: {
            // Posted while signed on; a session that ended meanwhile opens no
            // window of its own, and the command waits for the next sign-on.
            std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
            if (text && !HandleStartParam(*text, loggedIn) && !loggedIn)
                AppContext::GetInstance().SetStartParam(*text);
            return 0;
        }
        case WM_NEW_INSTANCE: return OnNewInstance(wParam);
        case WM_TRAY_NOTIFY: OnTrayNotify(lParam); return 0;
        case WM_TIMER:
            if (wParam != kTrayIconTimer) break;
            AddTrayIcon();
            return 0;
        default: break;
    }
    handled = false;
    return 0;
}

void MainFrame::StartLoginThread(const LoginInfo& info) {
    std::lock_guard<std::mutex> hold(loginLock);
    LoginInfo copy = info;
    loginThread.detach();
    loginThread = boost::thread(&LoginThreadProc, hwnd, copy, ++loginPass);
}

LRESULT MainFrame::CancelLoginThread(bool& handled) {
    std::lock_guard<std::mutex> hold(loginLock);
    loginThread.interrupt();
    handled = true;
    return 0;
}

void MainFrame::OnLoginSucceeded() {
    UserProfile profile = GetUserProfile();
    if (CControlUI* name = paintManager.FindControl("userName")) name->SetText(profile.realName);
    if (CControlUI* org = paintManager.FindControl("userOrgName")) {
        org->SetText(profile.branchName);
        org->SetToolTip(profile.branchName);
    }
    if (CControlUI* bg = paintManager.FindControl("bg")) bg->Invalidate();
    FillContactList();
    g_contactWindows.reset(new ContactWindowRegistry(profile));

    // A new session: what the last one left queued is dropped.
    sessionId =
        SessionState::GetInstance().BeginSession(profile.id, profile.khjlTime, profile.ywzxTime);
    StartInSlot(pollThread, &MessagePollThreadProc, hwnd);
    StartInSlot(dispatchThread, &PushMessageThreadProc, hwnd);
    StartInSlot(presenceThread, &ContactStatusThreadProc, hwnd);

    if (loginWindow && ::IsWindow(loginWindow)) {
        bool loginZoomed = ::IsZoomed(loginWindow) != FALSE;
        bool mainZoomed = ::IsZoomed(hwnd) != FALSE;
        if (loginZoomed != mainZoomed) {
            ::PostMessageW(hwnd, WM_SYSCOMMAND, loginZoomed ? SC_MAXIMIZE : SC_RESTORE, 0);
        } else if (!loginZoomed) {
            RECT r;
            ::GetWindowRect(loginWindow, &r);
            ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    loggedIn = true;
    if (loginWindow) ::SendMessageW(loginWindow, WM_LOGIN_SUCCEEDED, 0, 0);
    SetTrayIcon(kIconOnline, false);
    loginWindow = nullptr;
    if (!AppContext::GetInstance().IsStartHidden()) ShowWindow(true, true);
}

void MainFrame::OnMessagesReceived(WPARAM session, LPARAM lParam) {
    // The records already queued behind this one are taken with it, so that
    // a window adds a whole poll's messages to its conversation in one go.
    std::vector<ChatMessage> batch;
    auto take = [&](WPARAM from, LPARAM record) {
        std::unique_ptr<ChatMessage> message(reinterpret_cast<ChatMessage*>(record));
        // A record of an ended session goes nowhere.
        if (message && IsThisSession(from)) batch.push_back(std::move(*message));
    };
    take(session, lParam);
    MSG next;
    while (batch.size() < kMaxMessageBatch &&
           ::PeekMessageW(&next, hwnd, WM_MESSAGE_RECEIVED, WM_MESSAGE_RECEIVED, PM_REMOVE))
        take(next.wParam, next.lParam);
    // Each window gets the messages for it that come in a row.
    std::vector<ChatMessage> run;
    WindowImplBase* runWindow = nullptr;
    auto handOver = [&] {
        if (runWindow && !run.empty()) {
            runWindow->OnReceiveMessages(run);
            ::FlashWindow(runWindow->GetHWND(), TRUE);
        }
        run.clear();
        runWindow = nullptr;
    };
    for (ChatMessage& message : batch) {
        WindowImplBase* window = WindowForMessage(message);
        if (window != runWindow && !run.empty()) {
            // Handing over may run a message loop: the window is looked up again after it.
            handOver();
            window = WindowForMessage(message);
        }
        if (!window) continue;
        runWindow = window;
        run.push_back(std::move(message));
    }
    handOver();
}

WindowImplBase* MainFrame::WindowForMessage(const ChatMessage& message) {
    if (!g_contactWindows) return nullptr;
    Contact contact = FindContact(message.channel, 3, message.msgFromId);
    // The hotline's staff member is listed as the hotline entry only.
    if (contact.id.empty()) contact = FindContact(message.channel, 1, message.msgFromId);
    if (contact.id.empty()) return nullptr;
    WindowImplBase* window =
        g_contactWindows->OpenContactWindow(contact, GetSkinImagePath(), BgColor(), false);
    if (!window) return nullptr;
    // As when the user opens it: the hotline keeps this staff member.
    if (contact.entryType == 1) SetHotlineChatPeerId(contact.id);
    return window;
}

void MainFrame::OnContactChanged(LPARAM lParam) {
    std::unique_ptr<Contact> received(reinterpret_cast<Contact*>(lParam));
    if (!received) return;
    Contact contact = *received;
    contact.icon.clear();
    contact.noExpandIcon = false;
    if (CFriendsUI* friends = Friends()) {
        if (FriendNode* group = GroupNode(contact.userCategory))
            friends->UpdateContactNode(contact, group);
    }
    WindowImplBase* window =
        g_contactWindows ? g_contactWindows->OpenContactWindow(contact, "", 0, true) : nullptr;
    if (contact.entryType == 1)
        SetHotlineChatPeerId(window && ::IsWindowVisible(window->GetHWND()) ? contact.id : "");
}

LRESULT MainFrame::OnNewInstance(WPARAM showIt) {
    LRESULT reply = loginWindow ? kInstanceGivesWay : CheckSsoSameUser();
    if (reply != kInstanceStays) {
        reply = kInstanceGivesWay;
        ::PostMessageW(hwnd, WM_INSTANCE_EXIT, 0, 0);
    }
    if (showIt == 1) ShowInFront();
    return reply;
}

void MainFrame::EndSession() {
    std::lock_guard<std::mutex> hold(sessionLock);
    if (!loggedIn) return;
    try {
        pollThread.interrupt();
        dispatchThread.interrupt();
        presenceThread.interrupt();
        // Late answers of its workers move no cursor and queue nothing.
        SessionState::GetInstance().EndSession();
        LogoutVisitor(GetUserProfile().id);
        if (g_noticeLoaded && g_noticeCheckBegun) NoticeEndCheck();
        if (g_ssoAvailable) {
            LoginInfo info = GetLoginInfo();
            SsoMorvekLogout(std::atoi(info.userType.c_str()), info.custId);
        }
    } catch (...) {
        // What is left of the session is closed below in any case.
    }
    // Before the windows they were opened over: their runs return first.
    CloseSessionPopups();
    if (g_contactWindows) g_contactWindows->CloseAll();
    CloseNoticeDialog();
    // Forgotten, so that nothing of the GUI takes it up again. A worker of this
    // session that still holds a copy (a poll whose answer is yet to come)
    // files what it gets in this customer's history; the last holder closes it.
    AppContext::GetInstance().SetMsgDb(nullptr);
    loggedIn = false;
    sessionId = 0;
}

void MainFrame::ReturnToLogin() {
    // Once per session: a second report of the same loss finds it ended, or
    // the login window already open.
    if (!loggedIn || (loginWindow && ::IsWindow(loginWindow))) return;
    EndSession();
    SetTrayIcon(kIconOffline, false);
    ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    ::ShowWindow(hwnd, SW_HIDE);
    ::SetWindowTextA(hwnd, "KQ");
    // The user has to sign on again, so the login window shows even after a
    // hidden start; startHidden stays, and the main window stays hidden after
    // the new sign-on.
    if (!OpenLoginWindow(false, true)) Close(1);
}
