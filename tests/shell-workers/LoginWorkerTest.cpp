// The login worker against the fake servers and our sign-on and notice
// stand-ins: what a good login leaves behind, every failure text, and a
// cancelled login that reports nothing.
#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>
#include <functional>
#include <string>
#include <vector>

#include "WorkerTestSupport.h"
#include "core/AppContext.h"
#include "core/WindowMessages.h"
#include "service/NoticeLibrary.h"
#include "service/SsoLibrary.h"
#include "shell/LoginWorker.h"
#include "shell/SessionWorkers.h"

// Bound as VARA.exe binds them, from the folder of the program.
static SsoLibraryBinding ssoBinding;
static NoticeLibraryBinding noticeBinding;

namespace workertest {
namespace {

using testsupport::FileExists;
using testsupport::ReadFile;

const char kPudong[] = "上海浦东营业部";

// Builds the request of a user who typed an account. The default password is the one the fake
// server accepts for account 10001; the failure table uses 654321 to be refused.
LoginInfo Typed(const std::string& branchId, const std::string& branchName,
                const std::string& userType, const std::string& custId,
                const std::string& password = "123456", bool isSave = true) {
    LoginInfo info;
    info.branchId = branchId;
    info.branchName = branchName;
    info.userType = userType;
    info.custId = custId;
    info.password = password;
    info.isSave = isSave;
    return info;
}

// A request with no account in it sends the worker to the session cached by the sign-on library,
// through CheckCache and MorvekLogin, instead of a sign-on with a password through MorvekLoginQb.
LoginInfo Cached() { return LoginInfo(); }

// Error("051") gives "ERROR-051:" and then the text these failures share, so only the code tells
// which step of the login went wrong.
std::string Error(const char* code) {
    return std::string("ERROR-") + code + ":网络连接失败或服务器异常";
}

// Sign-on library entry points a test puts in place of the stand-in's, for
// answers the stand-in never gives.
std::string g_fakeOut;
// Reports success with 0 and hands over g_fakeOut, so that the worker gets past the call and has
// to judge the answer itself. The caller's buffer must hold 2048 bytes; a longer answer is cut to
// 2047 and a null.
int __stdcall FakeLoginQb(int, int, const char*, const char*, const char*, const char*, char* out,
                          char*) {
    lstrcpynA(out, g_fakeOut.c_str(), 2048);
    return 0;
}
// Says that a cached session exists, so that a cached login goes on to FakeLogin instead of ending
// for want of a session.
int __stdcall FakeCheckCache(char*) { return 1; }
int __stdcall FakeLogin(int, const char*, const char*, const char*, const char*, char* out, char*) {
    lstrcpynA(out, g_fakeOut.c_str(), 2048);
    return 0;
}

// The tests with a table call SetUp and TearDown around each row, on top of the calls gtest makes
// itself. Both must therefore stand being run twice in a row. When an ASSERT leaves the loop
// early, gtest's own TearDown still cleans up.
class LoginWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server().ok()) << Server().LastError();
        ProgramFolder();
        ASSERT_TRUE(g_ssoAvailable);
        // Copied while the entry points are still the bound ones. A test may replace members only
        // after this, or TearDown would restore its fake.
        savedExports_ = g_ssoExports;
        ASSERT_TRUE(Server().Reset());
        // A new folder for each run means a new calls.log, so a count such as one BeginCheck
        // covers the current row alone.
        scratch_.reset(new testsupport::TempDir("vara_login"));
        SetEnv("VARA_STANDIN_LOG", *scratch_ / "calls.log");
        SetEnv("VARA_STANDIN_SSO_DIR", scratch_->path());
        AppContext& app = AppContext::GetInstance();
        // Closed before the User tree is removed below, since an open msg.db could keep its folder
        // from being deleted.
        app.CloseUserMsgDb();
        DeleteFileA(ConfigFile("user.ini").c_str());
        DeleteFileA(ConfigFile("branch.ini").c_str());
        testsupport::RemoveTree(ProgramFolder() + "\\User");
        // Clears the proxy an earlier row may have saved, such as type 9. It has to follow the
        // deletion of user.ini, because it writes to that file again.
        app.SaveProxySettings("", "", "", "", "", "");
        SetLoginInfo(LoginInfo());
        SetUserProfile(UserProfile());
        SetContactList(ContactList());
        app.SetTimeBase(TimeBase());
        // Differs from 0 on purpose: a finished login must reset the count, and a 0 found
        // afterwards proves that it did.
        g_heartbeatFailures = 7;
    }

    void TearDown() override {
        // Takes back the fakes and the "library missing" switch. The next SetUp asserts
        // g_ssoAvailable and copies g_ssoExports, so both must be right again by then.
        g_ssoExports = savedExports_;
        g_ssoAvailable = true;
        NoticeEndCheck();
        AppContext::GetInstance().CloseUserMsgDb();
        SetEnv("VARA_STANDIN_LOG", "");
        SetEnv("VARA_STANDIN_SSO_DIR", "");
    }

    // Runs one pass to its end and returns everything it sent.
    std::vector<Received> Login(const LoginInfo& request,
                                const std::function<void(boost::thread&)>& whileRunning = {}) {
        window_.Clear();
        // The thread gets its own copy of the request, so nothing that whileRunning does can
        // change what the worker reads from it.
        boost::thread worker(LoginThreadProc, window_.hwnd(), request, 1u);
        if (whileRunning) whileRunning(worker);
        // Polls the join with no wait and pumps in between. The window belongs to this thread, so
        // a plain join would leave a message that the worker sends to it unanswered. A worker
        // still running after 60 seconds fails the test.
        EXPECT_TRUE(testsupport::PumpUntil(
            [&] { return worker.try_join_for(boost::chrono::milliseconds(0)); }, 60000));
        // A message posted just before the worker ended may still be queued, so the queue is
        // emptied before the list is read.
        DrainMessages();
        return window_.received();
    }

    // The stand-ins' calls, one line each, fields joined by blanks.
    std::vector<std::string> LibraryCalls(const std::string& prefix) {
        std::vector<std::string> lines;
        std::string text = ReadFile(*scratch_ / "calls.log");
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            // Done before the prefix is compared, so that callers can write "notice BeginCheck"
            // with a blank although the log separates its fields with tabs. The prefix "notice"
            // alone picks out the calls of that whole library.
            for (char& c : line)
                if (c == '\t') c = ' ';
            if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
            // Skips the CR LF. For a last line without one, end is the text's size, so start lies
            // beyond it and the loop stops.
            start = end + 2;
        }
        return lines;
    }

    std::string UserIni(const std::string& key) {
        return AppContext::GetInstance().ReadUserIni("UserInfo", key);
    }

    // Any [UserInfo] key written (the proxy settings keep user.ini itself).
    bool HasUserInfo() {
        // A key that is absent and one saved empty both read as empty. An empty branchId alone
        // would therefore go unnoticed, which is why several keys are tried.
        for (const char* key : {"isSave", "branchId", "branchName", "userType", "custId"})
            if (!UserIni(key).empty()) return true;
        return false;
    }

    RecordingWindow window_;
    std::unique_ptr<testsupport::TempDir> scratch_;
    SsoExports savedExports_ = {};
};

// Exactly one message may have come, so a success or a second failure beside the expected one is
// caught too. The ASSERT leaves only this function; the calling test goes on with its own checks.
void ExpectOnlyFailure(const std::vector<Received>& got, const std::string& text,
                       const std::string& name) {
    ASSERT_EQ(1u, got.size()) << name;
    EXPECT_EQ(WM_LOGIN_FAILED, got[0].message) << name;
    // Compared as hex so that a mismatch prints readable bytes whatever the code page of the
    // console.
    EXPECT_EQ(testsupport::Hex(text), testsupport::Hex(got[0].text)) << name;
}

TEST_F(LoginWorkerTest, TypedLoginPublishesTheSessionBeforeReportingSuccess) {
    const struct {
        LoginInfo request;
        const char* levelCode;
        bool internalStaff;
        const char* isSave;
    } cases[] = {
        {Typed("3101", kPudong, "1", "10001"), "3", false, "1"},
        {Typed("3101", kPudong, "1", "10002", "123456", false), "10", false, "0"},
        {Typed("1101", "北京朝阳营业部", "16", "90001"), "1", true, "1"},
    };
    for (const auto& c : cases) {
        SetUp();
        const LoginInfo& r = c.request;
        std::vector<Received> got = Login(r);
        ASSERT_EQ(1u, got.size()) << r.custId << (got.empty() ? "" : " " + got[0].text);
        ASSERT_EQ(WM_LOGIN_SUCCEEDED, got[0].message) << r.custId;
        // This is the login info as it stood when the message arrived. Reading GetLoginInfo now
        // would not show whether it was set before or after the report.
        const LoginInfo& published = got[0].loginAtArrival;
        EXPECT_EQ(r.custId, published.custId);
        EXPECT_EQ(r.userType, published.userType);
        EXPECT_EQ(r.branchId, published.branchId);
        EXPECT_EQ(r.branchName, published.branchName);
        EXPECT_EQ(r.password, published.password);
        EXPECT_EQ(r.isSave, published.isSave);

        std::string user = UserFolder(r.custId);
        for (const char* sub : {"\\FileRecv", "\\Image", "\\TmpImage", "\\msg.db"})
            EXPECT_TRUE(FileExists(user + sub)) << r.custId << sub;
        EXPECT_TRUE(AppContext::GetInstance().GetMsgDb());

        // The account and branch are remembered even when isSave is false, as for 10002; the flag
        // itself is then saved as 0.
        EXPECT_EQ(c.isSave, UserIni("isSave")) << r.custId;
        EXPECT_EQ(r.branchId, UserIni("branchId"));
        EXPECT_EQ(r.branchName, UserIni("branchName"));
        EXPECT_EQ(r.userType, UserIni("userType"));
        EXPECT_EQ(r.custId, UserIni("custId"));
        // Searches the whole file, not one key: the password must not be there under any name,
        // even when isSave is 1.
        EXPECT_EQ(std::string::npos, ReadFile(ConfigFile("user.ini")).find(r.password));
        EXPECT_EQ(r.branchId + "," + r.branchName,
                  AppContext::GetInstance().ReadBranchIni("MY", "id0"));

        UserProfile profile = GetUserProfile();
        EXPECT_FALSE(profile.id.empty());
        EXPECT_EQ(c.internalStaff, profile.isInternalStaff) << r.custId;
        // SetUp stored a default time base, so a value here has to come from this login.
        EXPECT_NE(0, AppContext::GetInstance().GetTimeBase().baseSeconds);
        EXPECT_EQ(0, g_heartbeatFailures.load());
        EXPECT_EQ(1u, Server().Log("K", "/visitorAction.do", "insertVisitor").size());
        ContactList contacts = GetContactList();
        EXPECT_FALSE(contacts.empty()) << r.custId;

        EXPECT_TRUE(g_noticeCheckBegun);
        std::vector<std::string> begin = LibraryCalls("notice BeginCheck");
        ASSERT_EQ(1u, begin.size()) << r.custId;
        // For the first row this is "notice BeginCheck 75 10001 3 3101 window": the account, its
        // level code and its branch, in that order.
        EXPECT_EQ(
            "notice BeginCheck 75 " + r.custId + " " + c.levelCode + " " + r.branchId + " window",
            begin[0]);
        std::vector<std::string> url = LibraryCalls("sso SetServerUrl");
        ASSERT_EQ(1u, url.size());
        EXPECT_EQ("sso SetServerUrl http://" + Server().Host("SSO"), url[0]);
        TearDown();
    }
}

TEST_F(LoginWorkerTest, UserFolderIsNamedAfterTheSignOnAccountAndUserIniKeepsTheTypedOne) {
    Json::Value account;
    account["custId"] = "20001";
    account["ssoCustId"] = "8820001";
    account["branchId"] = "3101";
    // JSON text is UTF-8 while the literal is in the ANSI code page, so the name is converted
    // before it goes to the fake server.
    account["branchName"] = testsupport::AnsiToUtf8Text(kPudong);
    account["userType"] = "1";
    account["password"] = "123456";
    account["tradeLevel"] = "1";
    account["realName"] = "x";
    ASSERT_FALSE(Server().Call("/account", account).isNull()) << Server().LastError();

    std::vector<Received> got = Login(Typed("3101", kPudong, "1", "20001"));
    ASSERT_EQ(1u, got.size());
    ASSERT_EQ(WM_LOGIN_SUCCEEDED, got[0].message) << got[0].text;
    // The sign-on answer replaces the typed account: 20001 was typed, 8820001 is what the session,
    // the folder and the web login use. Only user.ini keeps 20001.
    EXPECT_EQ("8820001", got[0].loginAtArrival.custId);
    EXPECT_TRUE(FileExists(UserFolder("8820001") + "\\msg.db"));
    EXPECT_FALSE(FileExists(UserFolder("20001")));
    EXPECT_EQ("20001", UserIni("custId"));
    // at(0) throws when no such request was logged, so a missing web login fails the test instead
    // of reading beyond the list.
    EXPECT_EQ("8820001",
              Server().Log("W", "/visitorAction.do", "loginForAir").at(0).Param("custId"));
}

TEST_F(LoginWorkerTest, CachedSignOnTakesTheSessionsAccountAndRemembersNothing) {
    std::string out, err;
    // Signs on directly through the library and so leaves a session behind. The cached request
    // carries no account, so the 90001 and 16 found below can come only from that session.
    ASSERT_EQ(0, SsoMorvekLoginQb(16, "1101", "90001", "123456", out, err)) << err;

    std::vector<Received> got = Login(Cached());
    ASSERT_EQ(1u, got.size());
    ASSERT_EQ(WM_LOGIN_SUCCEEDED, got[0].message) << got[0].text;
    EXPECT_EQ("90001", got[0].loginAtArrival.custId);
    EXPECT_EQ("16", got[0].loginAtArrival.userType);
    EXPECT_FALSE(got[0].loginAtArrival.isSave);
    EXPECT_TRUE(GetUserProfile().isInternalStaff);
    // The sign-on above used a password, but none was typed for this pass, so the web server must
    // not get one.
    EXPECT_EQ("", Server().Log("W", "/visitorAction.do", "loginForAir").at(0).Param("pwd"));
    EXPECT_FALSE(HasUserInfo());
    EXPECT_FALSE(FileExists(ConfigFile("branch.ini")));
}

TEST_F(LoginWorkerTest, CachedSignOnWithoutASessionFailsWithAnEmptyTextAndWritesNothing) {
    ExpectOnlyFailure(Login(Cached()), "", "no cached session");
    EXPECT_FALSE(FileExists(ProgramFolder() + "\\User"));
    EXPECT_FALSE(HasUserInfo());
    EXPECT_FALSE(FileExists(ConfigFile("branch.ini")));
    EXPECT_TRUE(Server().Log("W").empty());
}

TEST_F(LoginWorkerTest, EachFailureReportsItsText) {
    const std::string pudong = kPudong;
    const struct {
        const char* name;
        // Run after SetUp, whose resets would undo it, and right before the login.
        std::function<void()> arrange;
        LoginInfo request;
        std::string text;
    } cases[] = {
        {"sign-on library missing", [] { g_ssoAvailable = false; },
         Typed("3101", kPudong, "1", "10001"), Error("051")},
        {"wrong password", [] {}, Typed("3101", kPudong, "1", "10001", "654321"), "账号或密码错误"},
        {"other branch", [] {}, Typed("1101", "x", "1", "10001"), "营业部与账号不符"},
        {"sign-on server fails", [] { Server().FailNext("SSO", "/sso/login", "", 500); },
         Typed("3101", kPudong, "1", "10001"), Error("059")},
        {"sign-on answer unreadable",
         [] { Server().AnswerNext("SSO", "/sso/login", "", "not json"); },
         Typed("3101", kPudong, "1", "10001"), Error("060")},
        {"cached answer not JSON",
         [] {
             g_fakeOut = "CustId=10001";
             // Both entry points are needed: the answer of MorvekLogin matters only once
             // CheckCache has said that there is a session.
             g_ssoExports.CheckCache = FakeCheckCache;
             g_ssoExports.MorvekLogin = FakeLogin;
         },
         Cached(), Error("052")},
        {"typed answer not JSON",
         [] {
             g_fakeOut = "";
             g_ssoExports.MorvekLoginQb = FakeLoginQb;
         },
         Typed("3101", kPudong, "1", "10001"), Error("053")},
        {"answer member not a string",
         [] {
             // This is valid JSON, but CustId is an object where a string is wanted. It gets 058,
             // as an answer that is an array does, and not the 053 of text that cannot be parsed.
             g_fakeOut = "{\"CustId\":{\"id\":\"10001\"},\"usertype\":\"1\"}";
             g_ssoExports.MorvekLoginQb = FakeLoginQb;
         },
         Typed("3101", kPudong, "1", "10001"), Error("058")},
        {"answer not an object",
         [] {
             g_fakeOut = "[\"10001\"]";
             g_ssoExports.MorvekLoginQb = FakeLoginQb;
         },
         Typed("3101", kPudong, "1", "10001"), Error("058")},
        {"account is no folder name",
         [] {
             // With the C++ and JSON escapes removed the account reads ..\10001. Used as a folder
             // name it would lead out of User, so it is refused with 054, the same code as a
             // missing account.
             g_fakeOut = "{\"CustId\":\"..\\\\10001\",\"usertype\":\"1\"}";
             g_ssoExports.MorvekLoginQb = FakeLoginQb;
         },
         Typed("3101", kPudong, "1", "10001"), Error("054")},
        {"answer without an account",
         [] {
             g_fakeOut = "{\"usertype\":\"1\"}";
             g_ssoExports.MorvekLoginQb = FakeLoginQb;
         },
         Typed("3101", kPudong, "1", "10001"), Error("054")},
        {"msg.db cannot be opened",
         [] {
             // A directory takes the name msg.db, so no database file can be opened there. Three
             // calls are needed because CreateDirectoryA makes one level at a time.
             CreateDirectoryA((ProgramFolder() + "\\User").c_str(), nullptr);
             CreateDirectoryA(UserFolder("10001").c_str(), nullptr);
             CreateDirectoryA((UserFolder("10001") + "\\msg.db").c_str(), nullptr);
         },
         Typed("3101", kPudong, "1", "10001"), Error("055")},
        {"web login fails", [] { Server().FailNext("W", "/visitorAction.do", "loginForAir", 500); },
         Typed("3101", kPudong, "1", "10001"), Error("056")},
        {"registration fails",
         [] { Server().FailNext("K", "/visitorAction.do", "insertVisitor", 500); },
         Typed("3101", kPudong, "1", "10001"), Error("057")},
    };
    for (const auto& c : cases) {
        SetUp();
        c.arrange();
        ExpectOnlyFailure(Login(c.request), c.text, c.name);
        // In the rows for msg.db, the web login and the registration the sign-on itself succeeds;
        // even then no session may be published and no account remembered.
        EXPECT_EQ("", GetLoginInfo().custId) << c.name;
        EXPECT_FALSE(HasUserInfo()) << c.name;
        TearDown();
    }
}

TEST_F(LoginWorkerTest, RefusedVersionOpensTheUpdatePageButRunsNoProgram) {
    std::string log = testsupport::UnixToWindowsPath(testsupport::Env("VARA_BROWSER_LOG"));
    ASSERT_FALSE(log.empty()) << "VARA_BROWSER_LOG is not set";
    const std::string ini = ConfigFile("domain.ini");
    const std::string pageUrl =
        AppContext::GetInstance().ReadDomainIni("domain", "UPDATE_PACK_URL");
    ASSERT_FALSE(pageUrl.empty());
    // A value naming a program instead of a page: running it leaves a mark.
    testsupport::TempDir folder("vara_update");
    // The batch file creates this file when it runs, so its absence shows that the program was not
    // started.
    const std::string mark = folder / "ran.txt";
    const std::string program = folder / "update.bat";
    ASSERT_TRUE(testsupport::WriteFile(program, "@echo ran>\"" + mark + "\"\r\n"));
    const struct {
        const char* name;
        std::string url;
        bool opened;
    } cases[] = {{"the firm's page", pageUrl, true}, {"a program", program, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Json::Value config;
        // Has to follow SetUp, which resets the fake server.
        config["forceversion"] = true;
        ASSERT_FALSE(Server().Call("/config", config).isNull()) << Server().LastError();
        ASSERT_TRUE(
            ::WritePrivateProfileStringA("domain", "UPDATE_PACK_URL", c.url.c_str(), ini.c_str()));
        ExpectOnlyFailure(Login(Typed("3101", kPudong, "1", "10001")),
                          "您的版本太低，请先更新后再登录!", c.name);
        ::WritePrivateProfileStringA("domain", "UPDATE_PACK_URL", pageUrl.c_str(), ini.c_str());
        if (c.opened) {
            // The page is logged by the browser, possibly after the login has already reported its
            // failure, so the entry is waited for.
            EXPECT_TRUE(testsupport::WaitUntil([&] {
                return ReadFile(log).find(c.url) != std::string::npos;
            })) << c.url;
        } else {
            // Run, it would have left its mark by now: the page above opens in less.
            EXPECT_FALSE(testsupport::WaitUntil(
                [&] { return ::GetFileAttributesA(mark.c_str()) != INVALID_FILE_ATTRIBUTES; },
                3000));
        }
        // The refusal must come before the visitor is registered.
        EXPECT_TRUE(Server().Log("K", "/visitorAction.do", "insertVisitor").empty());
        TearDown();
    }
}

TEST_F(LoginWorkerTest, TypedLoginWithoutABranchRemembersAnEmptyOne) {
    // The stand-in's server wants a branch; the library itself does not.
    g_fakeOut = "{\"CustId\":\"10001\",\"usertype\":\"1\"}";
    g_ssoExports.MorvekLoginQb = FakeLoginQb;
    std::vector<Received> got = Login(Typed("", "", "1", "10001"));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(WM_LOGIN_SUCCEEDED, got[0].message) << got[0].text;
    // Number and name are joined by a comma even when both are empty, so a bare comma is left,
    // where a normal login stores 3101, a comma and the name.
    EXPECT_EQ(",", AppContext::GetInstance().ReadBranchIni("MY", "id0"));
    EXPECT_EQ("", UserIni("branchId"));
    EXPECT_EQ("10001", UserIni("custId"));
}

TEST_F(LoginWorkerTest, LoginSucceedsWithoutTheNoticeLibrary) {
    HMODULE notice = g_noticeModule;
    // A null module makes the worker see no notice library. The handle is put back before the
    // first ASSERT, which could otherwise leave the test with the library still missing for those
    // that follow.
    g_noticeModule = nullptr;
    std::vector<Received> got = Login(Typed("3101", kPudong, "1", "10001"));
    g_noticeModule = notice;
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(WM_LOGIN_SUCCEEDED, got[0].message) << got[0].text;
    EXPECT_FALSE(g_noticeCheckBegun);
    EXPECT_TRUE(LibraryCalls("notice").empty());
    // The trade level comes from the sign-on library and is asked for even though there is no
    // notice check to pass it to.
    EXPECT_EQ(1u, LibraryCalls("sso GetTradeLevel").size());
}

TEST_F(LoginWorkerTest, ProxyGoesToBothLibrariesOnlyForTheFourTypes) {
    const struct {
        const char* type;
        size_t calls;  // SetProxyServer calls of each library
    } cases[] = {{"", 0}, {"0", 0}, {"7", 0}, {"9", 1}};
    for (const auto& c : cases) {
        SetUp();
        // Only the type differs between the rows. 0 and 7 are saved just as 9 is, but 9 alone
        // leads to a call, one in each library.
        AppContext::GetInstance().SaveProxySettings(c.type, "", "", "", "", "");
        std::vector<Received> got = Login(Typed("3101", kPudong, "1", "10001"));
        ASSERT_EQ(1u, got.size()) << c.type;
        EXPECT_EQ(WM_LOGIN_SUCCEEDED, got[0].message) << c.type << " " << got[0].text;
        EXPECT_EQ(c.calls, LibraryCalls("sso SetProxyServer").size()) << c.type;
        EXPECT_EQ(c.calls, LibraryCalls("notice SetProxyServer").size()) << c.type;
        TearDown();
    }
}

TEST_F(LoginWorkerTest, CancelledLoginReportsNothingOnceTheCallInProgressSucceeds) {
    const struct {
        const char* name;
        const char* server;
        const char* route;
        const char* method;
        LoginInfo request;
        bool reported;  // the call in progress failed, so its text still comes
        // The user folder is made after the sign-on and before the web login, so of these rows
        // only the last leaves one.
        bool foldersMade;
    } cases[] = {
        {"during sign-on", "SSO", "/sso/login", "", Typed("3101", kPudong, "1", "10001"), false,
         false},
        {"during a refused sign-on", "SSO", "/sso/login", "",
         Typed("3101", kPudong, "1", "10001", "bad"), true, false},
        {"during the web login", "W", "/visitorAction.do", "loginForAir",
         Typed("3101", kPudong, "1", "10001"), false, true},
    };
    for (const auto& c : cases) {
        SetUp();
        // Holds the next matching request until Release is called with this rule; 0 means that the
        // rule could not be set.
        int rule = Server().HangNext(c.server, c.route, c.method);
        ASSERT_NE(0, rule) << Server().LastError();
        std::vector<Received> got = Login(c.request, [&](boost::thread& worker) {
            // Waits until the request has reached the server. An interrupt sent earlier could stop
            // the worker before the call this row is about.
            EXPECT_EQ(1u, Server().WaitForRequests(c.server, c.route, c.method).size()) << c.name;
            // Only marks the thread: boost acts on it at the worker's next interruption point.
            // Releasing the answer afterwards ensures that the call returns to a worker already
            // cancelled.
            worker.interrupt();
            Server().Release(rule);
        });
        if (c.reported) {
            // A refusal that was already under way is still reported, though the pass was
            // cancelled; a call that succeeds is followed by silence.
            ExpectOnlyFailure(got, "账号或密码错误", c.name);
        } else {
            EXPECT_TRUE(got.empty()) << c.name;
        }
        EXPECT_EQ(c.foldersMade, FileExists(UserFolder("10001"))) << c.name;
        EXPECT_EQ("", GetLoginInfo().custId) << c.name;
        EXPECT_FALSE(HasUserInfo()) << c.name;
        TearDown();
    }
}

// A pass cancelled while a request is held, and a later login that has
// published its own session before the held answer comes.
TEST_F(LoginWorkerTest, CancelledLoginLeavesALaterLoginsSessionAlone) {
    const struct {
        const char* name;
        // The last two rows share route and method, so only the server, W or K, tells the contact
        // list from the presence request.
        const char* server;
        const char* route;
        const char* method;
    } cases[] = {
        {"web login", "W", "/visitorAction.do", "loginForAir"},
        {"registration", "K", "/visitorAction.do", "insertVisitor"},
        {"contact list", "W", "/customServiceAction.do", "searchCustomServciesForAir"},
        {"presence", "K", "/customServiceAction.do", "searchCustomServciesForAir"},
    };
    UserProfile later;
    later.id = "800001";
    later.visitorCode = "KH10002";
    Contact listed;
    listed.id = "1001";
    listed.userCategory = 1;
    listed.entryType = 3;
    for (const auto& c : cases) {
        SetUp();
        int rule = Server().HangNext(c.server, c.route, c.method);
        ASSERT_NE(0, rule) << Server().LastError();
        std::vector<Received> got =
            Login(Typed("3101", kPudong, "1", "10001"), [&](boost::thread& worker) {
                EXPECT_EQ(1u, Server().WaitForRequests(c.server, c.route, c.method).size())
                    << c.name;
                worker.interrupt();
                // Plays the part of the later login. It has to happen between the interrupt and
                // the release, so that the held answer finds a newer session in place and could
                // overwrite it.
                SetUserProfile(later);
                SetContactList({listed});
                g_heartbeatFailures = 2;
                Server().Release(rule);
            });
        EXPECT_TRUE(got.empty()) << c.name;
        EXPECT_EQ(later.id, GetUserProfile().id) << c.name;
        EXPECT_EQ(later.visitorCode, GetUserProfile().visitorCode) << c.name;
        ContactList contacts = GetContactList();
        ASSERT_EQ(1u, contacts.size()) << c.name;
        EXPECT_EQ(listed.id, contacts[0].id) << c.name;
        // 2 differs both from SetUp's 7 and from the 0 a finished login sets, so it survives only
        // if the cancelled pass leaves the count alone.
        EXPECT_EQ(2, g_heartbeatFailures.load()) << c.name;
        // Nobody would end a check the cancelled pass had begun.
        EXPECT_FALSE(g_noticeCheckBegun) << c.name;
        // Equal counts allow for either course: the pass stopped before it began a check, or it
        // began one and ended it itself.
        EXPECT_EQ(LibraryCalls("notice BeginCheck").size(), LibraryCalls("notice EndCheck").size())
            << c.name;
        TearDown();
    }
}

}  // namespace
}  // namespace workertest
