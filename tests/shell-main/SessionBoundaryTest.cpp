// Two customers signing on one after the other in the same program, against
// the fake servers: work of the first session, or of a login cancelled before
// the second sign-on, that finishes after it shows nothing in the second
// session's windows, history or state, and the way back to the login window
// keeps a hidden start hidden.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/AppContext.h"
#include "core/LoggedInState.h"
#include "core/SessionState.h"
#include "core/WindowMessages.h"
#include "kit/UITest.h"
#include "service/NoticeLibrary.h"
#include "service/SsoLibrary.h"
#include "shell/LoginWorker.h"
#include "shell/MainFrame.h"
#include "shell/SessionTiming.h"
#include "shell/WorkerExit.h"
#include "store/MsgDbSchema.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"
#include "ui/FriendsList.h"
#include "ui/SkinBroadcast.h"
#include "windows/ChatWinDialog.h"
#include "windows/ContactWindowRegistry.h"
#include "windows/NoticeDialog.h"

// Bound from the test's folder, as VARA.exe binds them.
static SsoLibraryBinding ssoBinding;
static NoticeLibraryBinding noticeBinding;

namespace {

using testsupport::FakeServer;
using testsupport::PumpUntil;

const char kMsgRoute[] = "/parlinoMsgAction.do";
const char kVisitorRoute[] = "/visitorAction.do";
const char kFirst[] = "10001";  // has account manager 4001
const char kSecond[] = "10002";

FakeServer& Server() {
    static FakeServer server;
    return server;
}

// The local time to the second, as the servers write their times.
std::string NowText() {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond);
    return text;
}

// Rows of a table of a session's msg.db holding the text, read through the
// program's own handle so that no write of the program meets a reader's lock.
int RowsHolding(const MsgDbHandle& db, const char* table, const std::string& text) {
    if (!db) return -1;
    auto hold = db->Lock();
    std::string sql = std::string("SELECT * FROM ") + table;
    sqlite3_stmt* stmt = nullptr;
    if (!db->Raw() || sqlite3_prepare_v2(db->Raw(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return -1;
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char* v = sqlite3_column_text(stmt, i);
            if (v &&
                std::string(reinterpret_cast<const char*>(v)).find(text) != std::string::npos) {
                ++rows;
                break;
            }
        }
    }
    sqlite3_finalize(stmt);
    return rows;
}

// The same in the signed-on customer's msg.db.
int RowsHolding(const char* table, const std::string& text) {
    return RowsHolding(AppContext::GetInstance().GetMsgDb(), table, text);
}

BOOL CALLBACK CollectWindow(HWND h, LPARAM found) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(h);
    return TRUE;
}

// Every top-level window of this thread.
std::vector<HWND> ThreadWindows() {
    std::vector<HWND> found;
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The conversations of every shown window of this thread.
std::string ShownConversations() {
    std::string all;
    for (HWND h : ThreadWindows())
        if (::IsWindowVisible(h)) all += uitest::Text(h, "msg_textVBox") + "\n";
    return all;
}

// The subjects the notice list shows.
std::string ListedNotices(HWND list) {
    auto* rows = dynamic_cast<CListUI*>(uitest::Find(list, "noticelist"));
    if (!rows) return "";
    std::string subjects;
    for (int i = 0; i < rows->GetCount(); ++i)
        if (CControlUI* subject =
                rows->GetManager()->FindSubControlByName(rows->GetItemAt(i), "subject"))
            subjects += subject->GetText() + "\n";
    return subjects;
}

// A notice published now, for one customer or (khh "") for all.
bool PublishNotice(const std::string& subject, const std::string& khh) {
    Json::Value notice;
    notice["subject"] = testsupport::AnsiToUtf8Text(subject);
    notice["notice"] = testsupport::AnsiToUtf8Text("正文：" + subject);
    notice["khh"] = khh;
    return !Server().Call("/notice", notice).isNull();
}

// The notice list of the signed-on customer, opened with the main window's button and
// filled with the last month's notices.
HWND SearchNotices(HWND main) {
    if (!uitest::Click(main, "noticeMsgBtn")) return nullptr;
    HWND list = nullptr;
    PumpUntil([&] {
        list = g_noticeDialog ? g_noticeDialog->GetHWND() : nullptr;
        return list && uitest::IsShown(list, "search");
    });
    if (!list) return nullptr;
    const size_t before = Server().Log("W", "/parlinoNoticeAction.do", "", 0, false).size();
    if (!uitest::Click(list, "search")) return nullptr;
    PumpUntil([&] {
        return Server().Log("W", "/parlinoNoticeAction.do", "", 0, false).size() > before &&
               uitest::Text(list, "lbtnText").find("共") != std::string::npos;
    });
    return list;
}

class SessionBoundary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server().ok()) << Server().LastError();
        ASSERT_TRUE(Server().Reset()) << Server().LastError();
        ASSERT_TRUE(
            testsupport::CopyTree(testsupport::SourceDir() + "\\ClientSkin", dir / "ClientSkin"));
        ::CreateDirectoryA((dir / "Config").c_str(), nullptr);
        ASSERT_TRUE(::CopyFileA(Server().DomainIniPath().c_str(),
                                (dir / "Config\\domain.ini").c_str(), FALSE));
        ASSERT_TRUE(testsupport::WriteFile(dir / "Config\\user.ini", "[Skin]\r\n"));
        // No signed-on session cached: the login window waits for the form.
        ::SetEnvironmentVariableA("VARA_STANDIN_SSO_DIR", dir.path().c_str());
        AppContext& app = AppContext::GetInstance();
        app.LoadConfiguration(dir.path());
        app.TakeStartParam();
        SetMsgDbOpener(&OpenMsgDb);

        SessionTiming fast;
        fast.pollPauseMs = 20;
        fast.presencePauseMs = 50;
        fast.contactPauseMs = 1;
        fast.keepAlivePolls = 1000000;
        SetSessionTiming(fast);
    }

    void TearDown() override {
        Server().Release();
        Server().ClearRules();
        if (frame && ::IsWindow(main)) {
            frame->EndSession();
            if (frame->loginWindow && ::IsWindow(frame->loginWindow))
                ::DestroyWindow(frame->loginWindow);
            ::DestroyWindow(main);
        }
        WaitForLoginWorkers(60000);
        uitest::Pump();
        MSG m;
        while (::PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        for (HWND h : ThreadWindows()) ::DestroyWindow(h);
        uitest::Pump();
        g_contactWindows.reset();
        SetSessionTiming(SessionTiming());
        AppContext::GetInstance().SetStartHidden(false);
        ::SetEnvironmentVariableA("VARA_STANDIN_SSO_DIR", nullptr);
    }

    // The program's main window, made as WinMain makes it, with its login window.
    void Start(bool hidden) {
        AppContext::GetInstance().SetStartHidden(hidden);
        g_skinImage = "<unset>";
        frame = new MainFrame();
        DWORD style = hidden ? (0x10CF0000 & ~WS_VISIBLE) : 0x10CF0000;
        main = frame->Create(nullptr, "KQ", style, 0x60000, 0, 0, 600, 800);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(
            PumpUntil([&] { return frame->loginWindow && ::IsWindow(frame->loginWindow); }));
    }

    // Types the account into the login window and clicks its button; the
    // session has begun when it returns.
    void SignOn(const std::string& account) {
        Submit(account);
        ASSERT_TRUE(PumpUntil([&] { return frame->loggedIn && !frame->loginWindow; }, 60000))
            << account;
        ASSERT_EQ(GetUserProfile().visitorCode, std::string("KH") + account);
    }

    // Types the account into the login window once its form is ready, and clicks the button.
    void Submit(const std::string& account) {
        HWND login = frame->loginWindow;
        ASSERT_TRUE(login && ::IsWindow(login));
        ASSERT_TRUE(PumpUntil([&] {
            CControlUI* edit = uitest::Find(login, "account_loginForm");
            return edit && edit->IsEnabled() &&
                   uitest::Text(login, "loginButton_loginForm") == "登录";
        }));
        uitest::Find(login, "branch")->SetText("3101");
        uitest::Find(login, "branchNum")->SetText("上海浦东营业部");
        auto* combo = dynamic_cast<CComboUI*>(uitest::Find(login, "acountType"));
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->GetCount(); ++i)
            if (combo->GetItemAt(i)->GetUserData() == "1") combo->SelectItem(i);
        uitest::Find(login, "account_loginForm")->SetText(account);
        uitest::Find(login, "password_loginForm")->SetText("123456");
        ASSERT_TRUE(uitest::Click(login, "loginButton_loginForm"));
    }

    // The presence worker's report of a lost session, back to the login window.
    void LoseSession() {
        ::PostMessageW(main, WM_SESSION_LOST, frame->sessionId, 0);
        ASSERT_TRUE(PumpUntil([&] {
            return !frame->loggedIn && frame->loginWindow && ::IsWindow(frame->loginWindow);
        }));
    }

    size_t Requests(const char* server, const char* route, const char* method) {
        return Server().Log(server, route, method, 0, false).size();
    }

    // Waits until every request of the route was answered and `more` further
    // ones came after the last of them.
    void WaitForAnswersAndMore(const char* server, const char* route, const char* method,
                               size_t more) {
        size_t seen = Requests(server, route, method);
        ASSERT_TRUE(PumpUntil(
            [&] {
                std::vector<testsupport::FakeRequest> log =
                    Server().Log(server, route, method, 0, false);
                for (size_t i = 0; i < seen && i < log.size(); ++i)
                    if (log[i].status == 0) return false;
                return log.size() >= seen + more;
            },
            30000));
    }

    testsupport::TempDir dir{"vara-sessions"};
    MainFrame* frame = nullptr;
    HWND main = nullptr;
};

// The first customer's poll, held at the server until the session ends.
class LatePoll : public SessionBoundary {
protected:
    // Held across the end of the session; its logout never reaches the
    // server, so the poll's answer still carries that customer's message when
    // it is let go in the second session. The second customer's polls fail
    // meanwhile.
    void HoldFirstPollAcrossSessions(const std::string& firstText) {
        Start(false);
        SignOn(kFirst);
        int held = Server().HangNext("M", kMsgRoute, "recvMsgYwzx");
        ASSERT_NE(held, 0) << Server().LastError();
        ASSERT_FALSE(Server()
                         .WaitForRequests("M", kMsgRoute, "recvMsgYwzx",
                                          Requests("M", kMsgRoute, "recvMsgYwzx") + 1)
                         .empty());
        ASSERT_TRUE(Server().QueueMessage(1, "1001", firstText, "customservice_chat", kFirst));
        ASSERT_NE(Server().FailNext("K", kVisitorRoute, "logout"), 0);
        LoseSession();

        failing = Server().FailNext("M", kMsgRoute, "recvMsgYwzx", 500, "", 0);
        ASSERT_NE(failing, 0);
        SignOn(kSecond);
        firstHeld = held;
    }

    int firstHeld = 0;
    int failing = 0;
};

}  // namespace

TEST_F(LatePoll, AMessageOfTheEndedSessionReachesNeitherTheNextWindowsNorItsHistory) {
    const std::string first = "给第一位客户的消息";
    HoldFirstPollAcrossSessions(first);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Server().Release(firstHeld));
    WaitForAnswersAndMore("M", kMsgRoute, "recvMsgYwzx", 2);
    // The held answer took the message off the server.
    Json::Value inbox = Server().Call("/state")["inbox"];
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_TRUE(inbox[0]["delivered"].asBool());

    // A message of the second session, dispatched after anything queued before it.
    ASSERT_TRUE(Server().ClearRules());
    const std::string second = "给第二位客户的消息";
    ASSERT_TRUE(Server().QueueMessage(1, "1001", second, "customservice_chat", kSecond));
    ASSERT_TRUE(
        PumpUntil([&] { return ShownConversations().find(second) != std::string::npos; }, 30000));
    EXPECT_EQ(g_contactWindows->Count(), 1u);
    EXPECT_EQ(ShownConversations().find(first), std::string::npos);
    EXPECT_EQ(RowsHolding("TB_OnlineService_Msg", first), 0);
    EXPECT_EQ(RowsHolding("TB_OnlineService_Msg", second), 1);
}

// The session is lost (its heartbeats fail) while its poll is held at the
// server. The held answer hands the customer's message over while the end of
// the session is still logging out: the message cannot be shown any more, but
// the server will not send it again, so it stays in that customer's history.
TEST_F(LatePoll, AMessageAnsweredAsTheSessionEndsStaysInItsOwnHistory) {
    Start(false);
    SignOn(kFirst);
    const int poll = Server().HangNext("M", kMsgRoute, "recvMsgYwzx");
    ASSERT_NE(poll, 0) << Server().LastError();
    ASSERT_FALSE(Server()
                     .WaitForRequests("M", kMsgRoute, "recvMsgYwzx",
                                      Requests("M", kMsgRoute, "recvMsgYwzx") + 1)
                     .empty());
    const std::string text = "会话结束时到达的消息";
    ASSERT_TRUE(Server().QueueMessage(1, "1001", text, "customservice_chat", kFirst));
    const int logout = Server().HangNext("K", kVisitorRoute, "logout");
    ASSERT_NE(logout, 0);
    const MsgDbHandle history = AppContext::GetInstance().GetMsgDb();
    ASSERT_TRUE(history);

    // The main window waits in the logout request; this thread lets the poll
    // answer meanwhile, then the logout once the message is filed (or not).
    int filed = -1;
    std::thread releaser([&] {
        FakeServer server;
        if (!server.WaitForRequests("K", kVisitorRoute, "logout", 1, 60000).empty()) {
            server.Release(poll);
            testsupport::WaitUntil(
                [&] { return RowsHolding(history, "TB_OnlineService_Msg", text) == 1; });
            filed = RowsHolding(history, "TB_OnlineService_Msg", text);
        }
        server.Release();
    });
    ASSERT_NE(Server().FailNext("K", kVisitorRoute, "detection", 500, "", 0), 0);
    const bool back = PumpUntil(
        [&] { return !frame->loggedIn && frame->loginWindow && ::IsWindow(frame->loginWindow); },
        60000);
    releaser.join();
    ASSERT_TRUE(back);
    Json::Value inbox = Server().Call("/state")["inbox"];
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_TRUE(inbox[0]["delivered"].asBool());
    EXPECT_EQ(filed, 1);
    EXPECT_EQ(ShownConversations().find(text), std::string::npos);
}

TEST_F(LatePoll, TheEndedSessionsAnswerMovesNoCursorOfTheNextOne) {
    HoldFirstPollAcrossSessions("旧会话的消息");
    if (HasFatalFailure()) return;
    // A message for the second customer, older than the held poll's answer.
    const std::string text = "第二位客户的消息";
    ASSERT_TRUE(Server().QueueMessage(1, "1001", text, "customservice_chat", kSecond));
    const std::string queuedBy = NowText();
    ASSERT_TRUE(PumpUntil([&] { return NowText() > queuedBy; }, 5000));
    ASSERT_TRUE(Server().Release(firstHeld));
    WaitForAnswersAndMore("M", kMsgRoute, "recvMsgYwzx", 2);
    ASSERT_TRUE(Server().ClearRules());

    // The next polls ask from the second session's own cursor and get it.
    ASSERT_TRUE(
        PumpUntil([&] { return ShownConversations().find(text) != std::string::npos; }, 30000));
    EXPECT_EQ(RowsHolding("TB_OnlineService_Msg", text), 1);
}

namespace {

// A service window's send, held at the server across the end of the session.
struct HeldSend {
    const char* name;
    const char* startCommand;  // opens the window
    const char* server;
    const char* route;
    const char* method;
    const char* table;  // where the sent text is filed
};

const HeldSend kHeldSends[] = {
    {"question to an adviser", "3001,tzzx", "W", "/consult.do", "saveExpertConsult",
     "TB_ExpertConsult_Msg"},
    {"leave-message to the branch", "null,zxly", "F", "/userFeedBackAction.do", "saveForKQ",
     "TB_Feedback_Msg"},
};

class LateServiceWorker : public SessionBoundary {
protected:
    // Opens the window by its start command, sends the text, and waits until
    // the server has it.
    void Send(const HeldSend& c, const std::string& text) {
        size_t before = Requests(c.server, c.route, c.method);
        // Questions go only to an adviser known to be online.
        ASSERT_TRUE(PumpUntil([] { return FindContact(2, 3, "3001").onlineStatus != 0; }));
        ASSERT_TRUE(frame->HandleStartParam(c.startCommand, true));
        HWND w = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            for (HWND h : ThreadWindows())
                if (h != main && ::IsWindowVisible(h) && uitest::IsShown(h, "sendBtn")) w = h;
            return w != nullptr;
        }));
        uitest::Find(w, "sendContentTextArea")->SetText(text);
        ASSERT_TRUE(uitest::Click(w, "sendBtn"));
        ASSERT_TRUE(PumpUntil([&] { return Requests(c.server, c.route, c.method) > before; }))
            << uitest::Text(w, "labelTips") << uitest::Text(w, "tipsText");
    }
};

}  // namespace

TEST_F(LateServiceWorker, ASendOfTheEndedSessionIsNotFiledInTheNextHistory) {
    for (const HeldSend& c : kHeldSends) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Start(false);
        SignOn(kFirst);
        int held = Server().HangNext(c.server, c.route, c.method);
        ASSERT_NE(held, 0);
        const std::string first = "第一位客户的留言内容";
        Send(c, first);
        // Whoever still holds the first session's history is one of its workers.
        std::weak_ptr<MsgDb> firstDb = AppContext::GetInstance().GetMsgDb();
        LoseSession();
        SignOn(kSecond);
        ASSERT_TRUE(Server().Release(held));
        ASSERT_TRUE(PumpUntil([&] {
            std::vector<testsupport::FakeRequest> log = Server().Log(c.server, c.route, c.method);
            return !log.empty() && log.back().status != 0;
            ;
        }));
        ASSERT_TRUE(PumpUntil([&] { return firstDb.expired(); }));
        // The second customer's own send is filed as before.
        const std::string second = "第二位客户的留言内容";
        Send(c, second);
        ASSERT_TRUE(PumpUntil([&] { return RowsHolding(c.table, second) == 1; }));
        EXPECT_EQ(RowsHolding(c.table, first), 0);
        EXPECT_EQ(ShownConversations().find(first), std::string::npos);
    }
}

// Three lines sent while the server holds the first; the session is then lost
// (its heartbeats fail) and another customer signs on before the server lets
// the first line go. All three are in the first customer's history; the two
// that waited never go out, neither after the logout nor for the second
// customer, whose history and windows hold none of them.
TEST_F(SessionBoundary, ChatLinesWaitingWhenTheSessionEndsAreFiledAndNeverSent) {
    Start(false);
    SignOn(kFirst);
    ASSERT_TRUE(PumpUntil([] { return FindContact(1, 3, "1001").onlineStatus != 0; }));
    Contact staff = FindContact(1, 3, "1001");
    auto* chat = dynamic_cast<CChatWinDialog*>(
        g_contactWindows->OpenContactWindow(staff, "", 0, false));
    ASSERT_NE(chat, nullptr);
    HWND w = chat->GetHWND();
    const int held = Server().HangNext("M", "/morvekpost", "");
    ASSERT_NE(held, 0);
    const std::string lines[] = {"第一行：先买一千股", "第二行：不，先别买", "第三行：等我电话"};
    for (const std::string& line : lines) {
        uitest::Find(w, "sendContentTextArea")->SetText(line);
        ASSERT_TRUE(uitest::Click(w, "sendBtn"));
        ASSERT_TRUE(PumpUntil([&] { return uitest::Text(w, "sendContentTextArea").empty(); }));
    }
    ASSERT_FALSE(Server().WaitForRequests("M", "/morvekpost", "", 1).empty());
    const std::string firstDbPath = AppContext::GetInstance().GetUserFolder() + "\\msg.db";
    std::weak_ptr<MsgDb> firstDb = AppContext::GetInstance().GetMsgDb();

    ASSERT_NE(Server().FailNext("K", kVisitorRoute, "detection", 500, "",
                                GetSessionTiming().heartbeatFailureLimit),
              0);
    ASSERT_TRUE(PumpUntil(
        [&] { return !frame->loggedIn && frame->loginWindow && ::IsWindow(frame->loginWindow); },
        60000));
    SignOn(kSecond);
    const std::string secondVisitor = GetUserProfile().id;
    ASSERT_TRUE(Server().Release(held));
    // The first line is answered, and whatever held the first session's lines has let go.
    ASSERT_TRUE(PumpUntil([&] {
        std::vector<testsupport::FakeRequest> posts = Server().Log("M", "/morvekpost", "", 0, false);
        return !posts.empty() && posts[0].status != 0 && firstDb.expired();
    }, 30000));

    std::vector<testsupport::FakeRequest> logouts = Server().Log("K", kVisitorRoute, "logout");
    ASSERT_FALSE(logouts.empty());
    std::vector<testsupport::FakeRequest> posts;
    for (const testsupport::FakeRequest& r : Server().Log("M", "/morvekpost"))
        if (r.Form("msgType") != "five_min_inform") posts.push_back(r);
    ASSERT_EQ(posts.size(), 1u) << posts.back().Form("msgType") << posts.back().Form("msgBody");
    EXPECT_EQ(posts[0].Form("msgBody"), testsupport::AnsiToUtf8Text(lines[0]));
    EXPECT_LT(posts[0].seq, logouts[0].seq);
    EXPECT_NE(posts[0].Form("msgFromId"), secondVisitor);

    MsgDbHandle first;
    ASSERT_TRUE(OpenMsgDb(first, firstDbPath));
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(RowsHolding(first, "TB_OnlineService_Msg", line), 1);
        EXPECT_EQ(RowsHolding("TB_OnlineService_Msg", line), 0);
        EXPECT_EQ(ShownConversations().find(line), std::string::npos);
    }
}

TEST_F(SessionBoundary, AHiddenStartStaysHiddenAfterSigningOnAgain) {
    // A signed-on session cached by the sign-on library: the hidden start signs on by itself.
    SsoSetServerUrl("http://" + AppContext::GetInstance().ReadDomainIni("sso", "server"));
    std::string out, err;
    ASSERT_EQ(SsoMorvekLoginQb(1, "3101", kFirst, "123456", out, err), 0) << err;
    Start(true);
    ASSERT_TRUE(PumpUntil([&] { return frame->loggedIn; }, 60000));
    EXPECT_FALSE(::IsWindowVisible(main));

    LoseSession();
    EXPECT_TRUE(::IsWindowVisible(frame->loginWindow));
    SignOn(kSecond);
    EXPECT_FALSE(::IsWindowVisible(main));
    EXPECT_TRUE(AppContext::GetInstance().IsStartHidden());
}

// The login window reads the saved account each time it opens: back after a
// lost session, it shows the account that session signed on with.
TEST_F(SessionBoundary, TheLoginWindowBackAfterALostSessionShowsTheAccountJustSaved) {
    Start(false);
    EXPECT_EQ(uitest::Text(frame->loginWindow, "account_loginForm"), "");
    for (const char* account : {kFirst, kSecond}) {
        SCOPED_TRACE(account);
        SignOn(account);
        LoseSession();
        HWND login = frame->loginWindow;
        EXPECT_TRUE(PumpUntil([&] { return uitest::Text(login, "account_loginForm") == account; }))
            << uitest::Text(login, "account_loginForm");
        EXPECT_EQ(uitest::Text(login, "branch"), "3101");
        EXPECT_EQ(uitest::Text(login, "branchNum"), "上海浦东营业部");
    }
}

// The notice list shows the notices of the customer who opened it. Once that
// session has ended and another customer has signed on, the notice button
// shows the new customer's notices: the first one's own notice is neither
// shown to the second nor filed in the second one's history.
TEST_F(SessionBoundary, TheNoticeButtonShowsTheSignedOnCustomersNoticesOnly) {
    const std::string subject = "只给第一位客户的通知";
    ASSERT_TRUE(PublishNotice(subject, kFirst)) << Server().LastError();
    Start(false);
    SignOn(kFirst);
    HWND list = SearchNotices(main);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(ListedNotices(list).find(subject), std::string::npos);

    LoseSession();
    SignOn(kSecond);
    list = SearchNotices(main);
    ASSERT_NE(list, nullptr);
    std::vector<testsupport::FakeRequest> asked =
        Server().Log("W", "/parlinoNoticeAction.do", "getHistoryNotices", 0, false);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().Param("customCode"), "KH" + std::string(kSecond));
    EXPECT_EQ(ListedNotices(list).find(subject), std::string::npos);
    EXPECT_EQ(RowsHolding("TB_Notice_Msg", subject), 0);
}

// The end of a session while one of the list's notices is open in full: the
// notice closes with it, and the list goes once the notice's run has
// returned, not under it.
TEST_F(SessionBoundary, ANoticeOpenInFullWhenTheSessionEndsClosesWithTheList) {
    ASSERT_TRUE(PublishNotice("营业时间调整", "")) << Server().LastError();
    Start(false);
    SignOn(kFirst);
    HWND list = SearchNotices(main);
    ASSERT_NE(list, nullptr);
    bool closedWithIt = false;
    bool listWaited = false;
    uitest::WhenWindowShown("CNoticeDetailDialog", [&](HWND notice) {
        ::PostMessageW(main, WM_SESSION_LOST, frame->sessionId, 0);
        closedWithIt = PumpUntil([&] { return !::IsWindow(notice); });
        listWaited = ::IsWindow(list) && !::IsWindowVisible(list) && !g_noticeDialog;
        if (!closedWithIt) ::DestroyWindow(notice);
    });
    ASSERT_TRUE(uitest::Click(list, "showview"));
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(list); }));
    EXPECT_TRUE(closedWithIt);
    EXPECT_TRUE(listWaited);
    EXPECT_FALSE(frame->loggedIn);
}

// The quit box is open when a login held at the server succeeds under it:
// the box stays for its answer; quitting ends that login's session as a quit
// does, cancelling signs the customer on.
TEST_F(SessionBoundary, ALoginThatSucceedsUnderTheQuitBoxWaitsForItsAnswer) {
    const struct {
        const char* button;
        bool quits;
    } cases[] = {{"BtnOK", true}, {"BtnCancel", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        TearDown();
        SetUp();
        Start(false);
        int held = Server().HangNext("W", kVisitorRoute, "loginForAir");
        ASSERT_NE(held, 0) << Server().LastError();
        Submit(kFirst);
        ASSERT_TRUE(PumpUntil(
            [&] { return Requests("W", kVisitorRoute, "loginForAir") == 1; }, 30000));
        bool answered = false, boxStayed = false, signedOff = false;
        uitest::WhenWindowShown("CTipsBox", [&](HWND box) {
            Server().Release(held);
            WaitForLoginWorkers(60000);
            uitest::Pump();  // what the login posted
            boxStayed = ::IsWindowVisible(box) != FALSE;
            signedOff = !frame->loggedIn;
            if (boxStayed) uitest::Click(box, c.button);
            answered = true;
        });
        ASSERT_TRUE(uitest::Click(frame->loginWindow, "closebtn"));
        ASSERT_TRUE(PumpUntil([&] { return answered; }, 60000));
        EXPECT_TRUE(boxStayed);
        EXPECT_TRUE(signedOff);
        if (c.quits) {
            EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(main); }, 30000));
            EXPECT_EQ(Requests("K", kVisitorRoute, "logout"), 1u);
            EXPECT_EQ(AppContext::GetInstance().GetMsgDb(), nullptr);
        } else {
            EXPECT_TRUE(PumpUntil([&] { return frame->loggedIn && !frame->loginWindow; }, 30000));
            EXPECT_EQ(GetUserProfile().visitorCode, std::string("KH") + kFirst);
            EXPECT_TRUE(::IsWindow(main));
        }
    }
}

// A login cancelled while one of its requests is held at the server, then a
// sign-on with another account: the held answer, when it comes at last,
// leaves the signed-on customer's session as it was.
TEST_F(SessionBoundary, ACancelledLoginsLateAnswerLeavesTheNextSessionAlone) {
    const struct {
        const char* name;
        const char* server;
        const char* route;
        const char* method;
        bool refused;  // the held answer refuses the first account
    } cases[] = {
        {"web login answers", "W", kVisitorRoute, "loginForAir", false},
        {"web login refuses", "W", kVisitorRoute, "loginForAir", true},
        {"presence answers", "K", "/customServiceAction.do", "searchCustomServciesForAir", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The session's presence walk would put its own list back over
        // whatever the cancelled pass left; here it waits.
        SessionTiming timing;
        timing.presencePauseMs = 600000;
        SetSessionTiming(timing);
        Start(false);
        int held = Server().HangNext(c.server, c.route, c.method);
        ASSERT_NE(held, 0) << Server().LastError();
        Submit(kFirst);
        ASSERT_TRUE(PumpUntil(
            [&] { return Server().Log(c.server, c.route, c.method, 0, false).size() == 1; },
            30000));
        // The same button cancels the pass that is held.
        ASSERT_TRUE(uitest::Click(frame->loginWindow, "loginButton_loginForm"));
        SignOn(kSecond);
        const UserProfile second = GetUserProfile();
        ASSERT_FALSE(second.id.empty());

        if (c.refused) {
            Json::Value account;
            account["custId"] = kFirst;
            account["password"] = "changed";
            ASSERT_FALSE(Server().Call("/account", account).isNull()) << Server().LastError();
        }
        ASSERT_TRUE(Server().Release(held));
        ASSERT_TRUE(WaitForLoginWorkers(60000));
        uitest::Pump();

        UserProfile now = GetUserProfile();
        EXPECT_EQ(now.id, second.id);
        EXPECT_EQ(now.visitorCode, second.visitorCode);
        EXPECT_EQ(FindContact(3, 3, "4001").id, "");  // the first customer's manager
        EXPECT_TRUE(g_noticeCheckBegun);              // the second customer's check goes on
        frame->EndSession();
        std::vector<testsupport::FakeRequest> logouts = Server().Log("K", kVisitorRoute, "logout");
        ASSERT_EQ(logouts.size(), 1u);
        EXPECT_EQ(logouts[0].Param("visitorId"), second.id);
    }
}

// A login cancelled while its web login is held, then a second login, held as
// well: the first one's refusal, when it comes, leaves the second one's form
// busy and tells nothing; the second then signs on.
TEST_F(SessionBoundary, ACancelledLoginsLateRefusalLeavesTheLoginUnderWayBusy) {
    Start(false);
    HWND login = frame->loginWindow;
    int first = Server().HangNext("W", kVisitorRoute, "loginForAir");
    ASSERT_NE(first, 0) << Server().LastError();
    Submit(kFirst);
    auto held = [&](size_t n) {
        return PumpUntil(
            [&] { return Server().Log("W", kVisitorRoute, "loginForAir", 0, false).size() == n; },
            30000);
    };
    ASSERT_TRUE(held(1));
    ASSERT_TRUE(uitest::Click(login, "loginButton_loginForm"));
    int second = Server().HangNext("W", kVisitorRoute, "loginForAir");
    ASSERT_NE(second, 0) << Server().LastError();
    Submit(kSecond);
    ASSERT_TRUE(held(2));

    Json::Value account;
    account["custId"] = kFirst;
    account["password"] = "changed";
    ASSERT_FALSE(Server().Call("/account", account).isNull()) << Server().LastError();
    ASSERT_TRUE(Server().Release(first));
    // What the first pass posted is in the queues once it has ended.
    ASSERT_TRUE(PumpUntil([] { return LoginWorkersRunning() == 1; }, 60000));
    uitest::Pump();
    EXPECT_EQ(uitest::Text(login, "msg_show_loginForm"), "");
    EXPECT_EQ(uitest::Text(login, "loginButton_loginForm"), "取消登录");
    EXPECT_FALSE(uitest::Find(login, "account_loginForm")->IsEnabled());

    ASSERT_TRUE(Server().Release(second));
    ASSERT_TRUE(PumpUntil([&] { return frame->loggedIn && !frame->loginWindow; }, 60000));
    EXPECT_EQ(GetUserProfile().visitorCode, std::string("KH") + kSecond);
}

namespace {

const char kStatusRoute[] = "/customServiceAction.do";
const char kStatusMethod[] = "searchCustomServciesForAir";

// Whether every request of the route so far has its answer.
bool AllAnswered(const char* server, const char* route, const char* method) {
    for (const testsupport::FakeRequest& r : Server().Log(server, route, method, 0, false))
        if (r.status == 0) return false;
    return true;
}

}  // namespace

// A heartbeat of the first session, held at the server across its end, fails
// while the next session is under way. The next session's own failures alone
// lose it: at its fifth failed heartbeat, not at its fourth. Each presence
// cycle of the next session is let through at its status fetch, one by one.
TEST_F(SessionBoundary, ALateHeartbeatOfAnEndedSessionCountsNotForTheNextOne) {
    Start(false);
    // The first session's first heartbeat.
    const int late = Server().HangNext("K", kVisitorRoute, "detection");
    ASSERT_NE(late, 0) << Server().LastError();
    SignOn(kFirst);
    ASSERT_TRUE(PumpUntil([&] { return Requests("K", kVisitorRoute, "detection") == 1; }));
    LoseSession();  // its logout makes the held heartbeat fail once let go

    ASSERT_NE(Server().FailNext("K", kVisitorRoute, "detection", 500, "", 0), 0);
    // The login's own presence fetch, then the next session's cycles 1 to 5.
    std::vector<int> fetches;
    for (int i = 0; i <= 5; ++i) {
        fetches.push_back(Server().HangNext("K", kStatusRoute, kStatusMethod));
        ASSERT_NE(fetches.back(), 0);
    }
    const size_t base = Requests("K", kStatusRoute, kStatusMethod);
    // Fetch n (0 the login's) is held at the server, or the session has ended.
    auto fetchHeld = [&](size_t n) {
        return PumpUntil(
            [&] {
                return Requests("K", kStatusRoute, kStatusMethod) > base + n || !frame->loggedIn;
            },
            30000);
    };
    Submit(kSecond);
    ASSERT_TRUE(
        PumpUntil([&] { return Requests("K", kStatusRoute, kStatusMethod) > base; }, 30000));
    ASSERT_TRUE(Server().Release(fetches[0]));
    ASSERT_TRUE(PumpUntil([&] { return frame->loggedIn && !frame->loginWindow; }, 60000));
    const std::string second = GetUserProfile().id;

    for (int cycle = 1; cycle <= 4; ++cycle) {
        ASSERT_TRUE(fetchHeld(cycle));
        ASSERT_TRUE(frame->loggedIn) << "lost before heartbeat " << cycle;
        if (cycle == 2) {
            // The first session's heartbeat comes back, failed, after the next one's first.
            ASSERT_TRUE(Server().Release(late));
            ASSERT_TRUE(
                PumpUntil([&] { return AllAnswered("K", kVisitorRoute, "detection"); }, 30000));
        }
        ASSERT_TRUE(Server().Release(fetches[cycle]));
    }
    // Four failed heartbeats of its own: the session goes on to its fifth cycle.
    ASSERT_TRUE(fetchHeld(5));
    uitest::Pump();
    EXPECT_TRUE(frame->loggedIn);
    ASSERT_TRUE(Server().Release(fetches[5]));
    EXPECT_TRUE(PumpUntil([&] { return !frame->loggedIn; }, 30000));
    size_t failed = 0;
    for (const testsupport::FakeRequest& r :
         Server().Log("K", kVisitorRoute, "detection", 0, false))
        if (r.Param("visitorId") == second && r.status == 500) ++failed;
    EXPECT_EQ(failed, 5u);
}

// An error page with a status other than 200 whose body parses and holds a
// time: the poll failed. The cursor stays, so the next poll asks again from
// where the failed one asked and gets the staff line queued there; nothing of
// the page is shown or filed. The next poll is held until the server's clock
// has passed the failed poll's cursor, so that a cursor moved by the page
// would skip the line for good.
TEST_F(SessionBoundary, APollAnsweredWithAnErrorStatusIsAskedAgain) {
    Start(false);
    SignOn(kFirst);
    const std::string pageLine = "错误页里的消息";
    const std::string page =
        "{\"time\":\"2099-01-01 00:00:00\",\"messages\":{\"message\":[{\"msgBody\":\"" +
        testsupport::AnsiToUtf8Text(pageLine) +
        "\",\"msgFromId\":\"1001\",\"msgType\":\"customservice_chat\"}]}}";
    const size_t failed = Requests("M", kMsgRoute, "recvMsgYwzx");
    ASSERT_NE(Server().AnswerNext("M", kMsgRoute, "recvMsgYwzx", page, 500), 0);
    const int next = Server().HangNext("M", kMsgRoute, "recvMsgYwzx");
    ASSERT_NE(next, 0);
    // A poll already under way takes neither rule: the error page's is found by its status.
    std::vector<testsupport::FakeRequest> log;
    size_t at = 0;
    ASSERT_TRUE(PumpUntil([&] {
        log = Server().Log("M", kMsgRoute, "recvMsgYwzx", 0, false);
        for (at = failed; at < log.size(); ++at)
            if (log[at].status == 500) return log.size() > at + 1;
        return false;
    }));
    const std::string cursor = log[at].Param("msgTime");
    ASSERT_EQ(cursor.size(), 19u);
    ASSERT_TRUE(PumpUntil([&] { return NowText() > cursor; }, 5000));

    const std::string text = "错误页之后的消息";
    Json::Value line;
    line["channel"] = 1;
    line["from"] = "1001";
    line["msgBody"] = testsupport::AnsiToUtf8Text(text);
    line["account"] = kFirst;
    line["time"] = cursor;
    ASSERT_FALSE(Server().Call("/message", line).isNull()) << Server().LastError();
    ASSERT_TRUE(Server().Release(next));
    EXPECT_TRUE(
        PumpUntil([&] { return ShownConversations().find(text) != std::string::npos; }, 30000));
    EXPECT_EQ(Server().Log("M", kMsgRoute, "recvMsgYwzx", 0, false)[at + 1].Param("msgTime"),
              cursor);
    EXPECT_EQ(ShownConversations().find(pageLine), std::string::npos);
    EXPECT_EQ(RowsHolding("TB_OnlineService_Msg", text), 1);
    EXPECT_EQ(RowsHolding("TB_OnlineService_Msg", pageLine), 0);
}

namespace {

// Rows holding the text in a table of a customer's msg.db, read through a
// connection of its own by the file's path: what is on disk, whoever wrote it.
int RowsInFile(const std::string& path, const char* table, const std::string& text) {
    sqlite3* db = nullptr;
    std::string utf8 = testsupport::AnsiToUtf8Text(path);
    if (sqlite3_open_v2(utf8.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_busy_timeout(db, 5000);
    std::string sql = std::string("SELECT count(*) FROM ") + table + " WHERE msgBody = ?";
    sqlite3_stmt* stmt = nullptr;
    int rows = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW) rows = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

}  // namespace

// The first customer's poll is held at the server while the session's
// heartbeats fail, and a staff line for that customer comes meanwhile. Once
// the session is lost and a customer has signed on again (another one, or
// the same one), the held answer hands the line over: it is filed in the
// first customer's own msg.db, once, and the session signed on shows nothing
// of it.
TEST_F(LatePoll, ALineHeldAcrossALostSessionIsFiledInItsOwnCustomersHistory) {
    const struct {
        const char* name;
        const char* next;  // who signs on after the lost session
        const char* text;
    } cases[] = {{"another customer signs on", kSecond, "心跳失败时到达的消息"},
                 {"the same customer again", kFirst, "同一客户心跳失败时到达的消息"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Start(false);
        // The first session's first poll.
        const int held = Server().HangNext("M", kMsgRoute, "recvMsgYwzx");
        ASSERT_NE(held, 0) << Server().LastError();
        SignOn(kFirst);
        const std::string firstDb = dir / "User\\10001\\msg.db";
        ASSERT_FALSE(Server().WaitForRequests("M", kMsgRoute, "recvMsgYwzx", 1).empty());
        const std::string text = c.text;
        ASSERT_TRUE(Server().QueueMessage(1, "1001", text, "customservice_chat", kFirst));
        // The visitor stays known to the server, which hands the line to the held poll.
        ASSERT_NE(Server().FailNext("K", kVisitorRoute, "logout"), 0);
        ASSERT_NE(Server().FailNext("K", kVisitorRoute, "detection", 500, "", 5), 0);
        ASSERT_TRUE(PumpUntil(
            [&] {
                return !frame->loggedIn && frame->loginWindow && ::IsWindow(frame->loginWindow);
            },
            60000));

        // The next session's polls fail until the held one has answered.
        ASSERT_NE(Server().FailNext("M", kMsgRoute, "recvMsgYwzx", 500, "", 0), 0);
        SignOn(c.next);
        ASSERT_TRUE(Server().Release(held));
        EXPECT_TRUE(PumpUntil(
            [&] { return RowsInFile(firstDb, "TB_OnlineService_Msg", text) == 1; }, 30000))
            << RowsInFile(firstDb, "TB_OnlineService_Msg", text);
        ASSERT_TRUE(PumpUntil([&] { return AllAnswered("M", kMsgRoute, "recvMsgYwzx"); }));
        Json::Value inbox = Server().Call("/state")["inbox"];
        ASSERT_EQ(inbox.size(), 1u);
        EXPECT_TRUE(inbox[0]["delivered"].asBool());

        // A line of the session signed on comes after whatever the held answer queued.
        ASSERT_TRUE(Server().ClearRules());
        const std::string next = "新会话的消息";
        ASSERT_TRUE(Server().QueueMessage(1, "1001", next, "customservice_chat", c.next));
        ASSERT_TRUE(
            PumpUntil([&] { return ShownConversations().find(next) != std::string::npos; }, 30000));
        EXPECT_EQ(ShownConversations().find(text), std::string::npos);
        const bool same = std::string(c.next) == kFirst;
        EXPECT_EQ(RowsHolding("TB_OnlineService_Msg", text), same ? 1 : 0);
        EXPECT_EQ(RowsInFile(firstDb, "TB_OnlineService_Msg", text), 1);
    }
}

// Quit from the tray menu leaves without a logout, but the session's workers
// and the notice check stop before the program frees what they use: a poll
// and a presence cycle held at the servers end once their answers come, and
// the session asks the servers nothing more.
TEST_F(SessionBoundary, QuitFromTheTrayMenuStopsTheSessionsWorkersAndItsNoticeCheck) {
    // Offline at sign-on, online in the held presence answer: a report the
    // quit let through would pop up the online toast.
    const char* const staff[] = {"1001", "2001", "3001", "4001"};
    for (const char* id : staff) ASSERT_TRUE(Server().SetPresence(id, "offline"));
    Start(false);
    SignOn(kFirst);
    ASSERT_TRUE(g_noticeCheckBegun);
    const struct {
        const char *server, *route, *method;
    } held[] = {{"M", kMsgRoute, "recvMsgYwzx"},
                {"K", "/customServiceAction.do", "searchCustomServciesForAir"}};
    for (const auto& h : held) ASSERT_NE(Server().HangNext(h.server, h.route, h.method), 0);
    auto holding = [&](const char* server, const char* route, const char* method) {
        for (const testsupport::FakeRequest& r : Server().Log(server, route, method, 0, false))
            if (r.status == 0) return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const auto& h : held)
                if (!holding(h.server, h.route, h.method)) return false;
            return true;
        },
        30000));

    ::PostMessageW(main, WM_TRAY_NOTIFY, 0, WM_RBUTTONUP);
    HWND menu = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (menu = uitest::FindShownWindow("MenuWnd")) != nullptr; }));
    ASSERT_TRUE(uitest::Click(menu, "quitBtn"));
    bool quit = false;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        MSG m;
        while (!quit && ::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) quit = true;
            else ::DispatchMessageW(&m);
        }
        return quit;
    }));
    EXPECT_FALSE(g_noticeCheckBegun);
    EXPECT_EQ(Requests("K", kVisitorRoute, "logout"), 0u);

    for (const char* id : staff) ASSERT_TRUE(Server().SetPresence(id, "online"));
    ASSERT_TRUE(Server().Release());
    EXPECT_TRUE(WaitForWorkersLetGo(30000));
    uitest::Pump();
    EXPECT_EQ(uitest::FindShownWindow("COnlineTipsBox"), nullptr);
    auto sessionRequests = [&] {
        return Requests("M", kMsgRoute, "") + Requests("K", "", "");
    };
    const size_t asked = sessionRequests();
    EXPECT_FALSE(PumpUntil([&] { return sessionRequests() > asked; }, 2000));
}

namespace {

BOOL CALLBACK CollectShownOfProcess(HWND h, LPARAM found) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(h))
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(h);
    return TRUE;
}

// This process's shown top-level windows other than `login`.
std::vector<HWND> ShownWindowsBesides(HWND login) {
    std::vector<HWND> shown;
    ::EnumWindows(CollectShownOfProcess, reinterpret_cast<LPARAM>(&shown));
    shown.erase(std::remove(shown.begin(), shown.end(), login), shown.end());
    return shown;
}

std::string ClassNames(const std::vector<HWND>& windows) {
    std::string names;
    for (HWND h : windows) {
        char name[64] = "";
        ::GetClassNameA(h, name, sizeof name);
        names += std::string(names.empty() ? "" : " ") + name;
    }
    return names;
}

// Dismisses what a failed run left on the screen, so that its loop returns.
void Dismiss(const std::vector<HWND>& windows) {
    for (HWND h : windows) {
        char name[64] = "";
        ::GetClassNameA(h, name, sizeof name);
        if (std::string(name) == "#32770")
            ::PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
        else
            ::PostMessageW(h, WM_CLOSE, 0, 0);
    }
}

CControlUI* ContactRow(CFriendsUI* friends, const std::string& id) {
    for (int i = 0; i < friends->GetCount(); ++i) {
        FriendNode* node = CFriendsUI::NodeOf(friends->GetItemAt(i));
        if (node && !node->isFolder && node->contact.id == id) return node->row;
    }
    return nullptr;
}

POINT Centre(CControlUI* control) {
    const RECT& r = control->GetPos();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool ShowHistoryWith(HWND w, const char* search) {
    return uitest::Click(w, "showHistory") && PumpUntil([&] { return uitest::IsShown(w, search); });
}

// A start date after the end date, then the search: the date-error box.
bool SearchInvertedRange(HWND w, const std::string& suffix) {
    if (!ShowHistoryWith(w, ("search" + suffix).c_str())) return false;
    uitest::Find(w, "sDate" + suffix)->SetText("2030-01-02");
    uitest::Find(w, "eDate" + suffix)->SetText("2030-01-01");
    return uitest::Click(w, "search" + suffix);
}

// What a window of the session opens over it, open when the session is lost.
struct SessionPopup {
    const char* name;
    const char* startCommand;  // opens the contact window; "" for the main window's own
    const char* popupClass;
    bool storeFails;  // msg.db is held elsewhere, so the store shows its box
    bool waits;       // the window waits in a modal run of its own meanwhile
    std::function<void(HWND window)> open;
};

}  // namespace

// The heartbeats fail while a box, picker, dialog or capture of the session
// shows: the login window comes back, and nothing of that session is left on
// the screen for the next customer.
TEST_F(SessionBoundary, WhatTheSessionOpenedClosesWhenItsHeartbeatsFail) {
    const SessionPopup cases[] = {
        {"chat: date-error box of the history", "1001,ywzx", "CTipsBox", false, true,
         [](HWND w) { ASSERT_TRUE(SearchInvertedRange(w, "")); }},
        {"chat: date picker", "1001,ywzx", "MenuWnd", false, false,
         [](HWND w) {
             ASSERT_TRUE(ShowHistoryWith(w, "sDateBtn"));
             ASSERT_TRUE(uitest::Click(w, "sDateBtn"));
         }},
        {"chat: face menu", "1001,ywzx", "MenuWnd", false, false,
         [](HWND w) { ASSERT_TRUE(uitest::Click(w, "faceBtn")); }},
        {"chat: colour picker", "1001,ywzx", "ColorWindow", false, false,
         [](HWND w) {
             ASSERT_TRUE(uitest::Click(w, "fontbtn"));
             ASSERT_TRUE(PumpUntil([&] { return uitest::IsShown(w, "colorbtn"); }));
             ASSERT_TRUE(uitest::Click(w, "colorbtn"));
         }},
        {"chat: screen capture", "1001,ywzx", "CScreenCapture", false, true,
         [](HWND w) { ASSERT_TRUE(uitest::Click(w, "screenBtn")); }},
        {"chat: open-file dialog", "1001,ywzx", "#32770", false, true,
         [](HWND w) { ASSERT_TRUE(uitest::Click(w, "upload_file")); }},
        {"chat: store box of the rating", "1001,ywzx", "#32770", true, true,
         [](HWND w) { ASSERT_TRUE(uitest::Click(w, "optionBtn")); }},
        {"consultation: date-error box of the history", "3001,tzzx", "CTipsBox", false, true,
         [](HWND w) { ASSERT_TRUE(SearchInvertedRange(w, "_my")); }},
        {"consultation: disclaimer", "3001,tzzx", "CDisclaimerDialog", false, false,
         [](HWND w) { ASSERT_TRUE(uitest::Click(w, "disclaimerBtn")); }},
        {"leave-message: date-error box of the history", "null,zxly", "CTipsBox", false, true,
         [](HWND w) { ASSERT_TRUE(SearchInvertedRange(w, "")); }},
        {"main window: colour skins", "", "ColorSkinWindow", false, false,
         [](HWND main) { ASSERT_TRUE(uitest::Click(main, "colorskinbtn")); }},
        {"tray menu", "", "MenuWnd", false, false,
         [](HWND main) { ::PostMessageW(main, WM_TRAY_NOTIFY, 0, WM_RBUTTONUP); }},
        {"tray menu: about window", "", "CAboutDialog", false, false,
         [](HWND main) {
             ::PostMessageW(main, WM_TRAY_NOTIFY, 0, WM_RBUTTONUP);
             HWND menu = nullptr;
             ASSERT_TRUE(PumpUntil([&] { return (menu = uitest::FindShownWindow("MenuWnd")); }));
             ASSERT_TRUE(uitest::Click(menu, "aboutBtn"));
         }},
        // Last: the contact stays busy.
        {"main window: box of a busy contact", "", "CTipsBox", false, true,
         [this](HWND main) {
             ASSERT_TRUE(Server().SetPresence("1001", "busy"));
             ASSERT_TRUE(PumpUntil([] { return FindContact(1, 3, "1001").onlineStatus == 2; }));
             CFriendsUI* friends = frame->paintManager.Find<CFriendsUI>("friends");
             ASSERT_NE(friends, nullptr);
             CControlUI* row = ContactRow(friends, "1001");
             ASSERT_NE(row, nullptr);
             if (!row->IsVisible()) {
                 ASSERT_TRUE(uitest::ClickAt(main, Centre(CFriendsUI::NodeOf(row)->parent->row)));
                 ASSERT_TRUE(PumpUntil([&] { return row->IsVisible(); }));
             }
             uitest::Pump();
             ASSERT_TRUE(uitest::DoubleClickAt(main, Centre(row)));
         }},
    };
    Start(false);
    for (const SessionPopup& c : cases) {
        SCOPED_TRACE(c.name);
        SignOn(kFirst);
        ASSERT_TRUE(PumpUntil([] {
            return FindContact(1, 3, "1001").onlineStatus == 1 &&
                   FindContact(2, 3, "3001").onlineStatus != 0;
        }));
        HWND window = main;
        if (*c.startCommand) {
            ASSERT_TRUE(frame->HandleStartParam(c.startCommand, true));
            window = nullptr;
            ASSERT_TRUE(PumpUntil([&] {
                for (HWND h : ThreadWindows())
                    if (h != main && ::IsWindowVisible(h) && uitest::IsShown(h, "sendBtn"))
                        window = h;
                return window != nullptr;
            }));
        }
        std::unique_ptr<storetest::ExclusiveLocker> locker;
        if (c.storeFails) {
            ASSERT_TRUE(uitest::Click(window, "satisfactionBtn"));
            ASSERT_TRUE(PumpUntil([&] { return uitest::IsShown(window, "optionBtn"); }));
            locker.reset(new storetest::ExclusiveLocker(AppContext::GetInstance().GetUserFolder() +
                                                        "\\msg.db"));
        }
        bool shown = false, back = false, waited = false;
        std::string left = "(the session did not end)";
        uitest::WhenWindowShown(c.popupClass, [&](HWND) {
            shown = true;
            ASSERT_NE(Server().FailNext("K", kVisitorRoute, "detection", 500, "", 0), 0);
            back = PumpUntil([&] {
                return !frame->loggedIn && frame->loginWindow &&
                       ::IsWindowVisible(frame->loginWindow);
            });
            HWND login = frame->loginWindow;
            PumpUntil([&] { return ShownWindowsBesides(login).empty(); });
            left = ClassNames(ShownWindowsBesides(login));
            // Closed for good, but not under its run: it goes once the run returns.
            waited = ::IsWindow(window) && !::IsWindowVisible(window);
            Dismiss(ShownWindowsBesides(login));
            Server().ClearRules();
            if (locker) locker->Release();
        });
        c.open(window);
        ASSERT_TRUE(PumpUntil([&] { return shown && g_contactWindows->Count() == 0; }, 60000));
        EXPECT_TRUE(back);
        EXPECT_EQ(left, "");
        if (c.waits) {
            EXPECT_TRUE(waited);
        }
        // The runs of the ended session have returned, and left nothing either.
        ASSERT_TRUE(PumpUntil([&] { return ShownWindowsBesides(frame->loginWindow).empty(); }))
            << ClassNames(ShownWindowsBesides(frame->loginWindow));
        if (HasFatalFailure()) return;
    }
}

// The page of notices is filed while msg.db is held elsewhere, so the store
// shows its box; the list is closed meanwhile, by the user or by the end of
// the session. The list outlives the box, hidden, and goes once it is gone.
TEST_F(SessionBoundary, TheNoticeListOutlivesTheStoreBoxOfItsPage) {
    ASSERT_TRUE(PublishNotice("营业时间调整", "")) << Server().LastError();
    const struct {
        const char* name;
        bool sessionEnds;  // else the user closes the list
    } cases[] = {{"closed by the user", false}, {"closed by the end of the session", true}};
    Start(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignOn(kFirst);
        HWND list = SearchNotices(main);
        ASSERT_NE(list, nullptr);
        storetest::ExclusiveLocker locker(AppContext::GetInstance().GetUserFolder() + "\\msg.db");
        bool ran = false, aliveInBox = false, hiddenInBox = false;
        uitest::WhenWindowShown("#32770", [&](HWND box) {
            ran = true;
            if (c.sessionEnds) {
                ASSERT_NE(Server().FailNext("K", kVisitorRoute, "detection", 500, "", 0), 0);
                PumpUntil([&] { return !frame->loggedIn && frame->loginWindow; });
                Server().ClearRules();
            } else {
                ASSERT_TRUE(uitest::Click(list, "closeBtn"));
            }
            PumpUntil([&] { return !::IsWindowVisible(list); });
            aliveInBox = ::IsWindow(list) != FALSE;
            hiddenInBox = aliveInBox && !::IsWindowVisible(list);
            locker.Release();
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
        ASSERT_TRUE(uitest::Click(list, "search"));
        EXPECT_TRUE(PumpUntil([&] { return ran && !::IsWindow(list); }));
        EXPECT_TRUE(aliveInBox);
        EXPECT_TRUE(hiddenInBox);
        if (!c.sessionEnds) LoseSession();
        if (HasFatalFailure()) return;
    }
}

// A message arrives while msg.db is held elsewhere: the poll's worker shows the
// store's box on its own thread. The session then ends by failed heartbeats;
// the box goes with it, as those of the GUI thread do.
TEST_F(SessionBoundary, AWorkersStoreBoxClosesWhenItsSessionEnds) {
    Start(false);
    SignOn(kFirst);
    storetest::ExclusiveLocker locker(AppContext::GetInstance().GetUserFolder() + "\\msg.db");
    ASSERT_TRUE(Server().QueueMessage(1, "1001", "库被占用时到达的消息", "customservice_chat", kFirst));
    HWND box = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (HWND h : ShownWindowsBesides(nullptr))
                if (ClassNames({h}) == "#32770" &&
                    ::GetWindowThreadProcessId(h, nullptr) != ::GetCurrentThreadId())
                    box = h;
            return box != nullptr;
        },
        30000))
        << "no store box of a worker: " << ClassNames(ShownWindowsBesides(nullptr));
    ASSERT_NE(Server().FailNext("K", kVisitorRoute, "detection", 500, "", 0), 0);
    EXPECT_TRUE(PumpUntil([&] {
        return !frame->loggedIn && frame->loginWindow && ::IsWindowVisible(frame->loginWindow);
    }));
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindowVisible(box); }, 5000))
        << "the box of the ended session stayed";
    Server().ClearRules();
    locker.Release();
    if (::IsWindow(box)) ::PostMessageW(box, WM_COMMAND, IDOK, 0);
}
