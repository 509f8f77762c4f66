// Sign-on through the program's binding and our stand-in, against the fake
// sign-on server: typed accounts, refusals, the cached session across
// processes, its end, and the trade level handed on to the notice library.
#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>

#include "StandinTestSupport.h"
#include "core/AppContext.h"
#include "service/NoticeLibrary.h"
#include "service/SsoLibrary.h"
#include "tests/support/FakeServer.h"

using standintest::CallNames;
using standintest::HostFolder;
using standintest::HostRun;
using standintest::ReadCallLog;
using standintest::RunHost;
using standintest::ScopedEnv;

namespace {

// Parse errors are dropped. Text that is not JSON normally leaves a null value whose members read
// as empty strings, so the comparisons in the tests fail instead of the parse.
Json::Value ParseJson(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder rb;
    std::string errs;
    std::istringstream is(text);
    Json::parseFromStream(rb, is, &v, &errs);
    return v;
}

ProxySettings NoProxy() { return ProxySettings{"9", "", "", "", "", ""}; }

// An account whose trade level has no notice level code.
Json::Value LevelThreeAccount() {
    // The tests that add this account sign on as 20003 with branch 3101, user type 1 and this
    // password, so the values must stay in step with their calls.
    Json::Value account;
    account["custId"] = "20003";
    account["branchId"] = "3101";
    account["userType"] = "1";
    account["password"] = "123456";
    account["tradeLevel"] = "3";
    return account;
}

// Gives each test a reset fake server, its own call log and its own cache folder. The scratch
// folder has to be declared before the path and the variables that are built from it.
class SignOnTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs.ok()) << fs.LastError();
        ASSERT_TRUE(fs.Reset());
        ASSERT_TRUE(g_ssoAvailable);
        ssoUrl = "http://" + fs.Host("SSO");
        // The library stays loaded from one test to the next, so server and proxy are set anew
        // each time.
        SsoSetServerUrl(ssoUrl);
        SsoSetProxyServer(NoProxy());
    }
    // Ends a check that a failed assertion left running, while the fake server still exists.
    void TearDown() override { NoticeEndCheck(); }

    // A typed sign-on: the result, and out/err as the program reads them.
    int SignOn(const std::string& branch, int userType, const std::string& custId,
               const std::string& password) {
        // The library call takes the user type before the branch, the other way round from SignOn.
        return SsoMorvekLoginQb(userType, branch, custId, password, out, err);
    }

    testsupport::FakeServer fs;
    testsupport::TempDir scratch{"standin-sso"};
    std::string logPath = scratch / "calls.log";
    ScopedEnv log{"VARA_STANDIN_LOG", logPath};
    // The session cache goes into the scratch folder, so no test starts with a session left by
    // another.
    ScopedEnv cache{"VARA_STANDIN_SSO_DIR", scratch.path()};
    std::string ssoUrl;
    std::string out, err;
};

TEST_F(SignOnTest, TypedAccountIsCheckedAtTheServer) {
    // An unknown account, a wrong password and a wrong account type must give the same text; only
    // a branch that does not match has its own.
    const struct {
        const char* name;
        const char* branch;
        int userType;
        const char* custId;
        const char* password;
        const char* error;  // null: signed on
    } cases[] = {
        {"good password", "3101", 1, "10001", "123456", nullptr},
        {"internal staff", "1101", 16, "90001", "123456", nullptr},
        {"wrong password", "3101", 1, "10001", "654321", "账号或密码错误"},
        {"wrong account type", "3101", 16, "10001", "123456", "账号或密码错误"},
        {"unknown account", "3101", 1, "55555", "123456", "账号或密码错误"},
        {"another branch", "1101", 1, "10001", "123456", "营业部与账号不符"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of the last request so far. Passing it to Log below leaves out the requests
        // of earlier cases, so exactly one sign-on must remain.
        int since = fs.Log("SSO").empty() ? 0 : fs.Log("SSO").back().seq;
        int rc = SignOn(c.branch, c.userType, c.custId, c.password);
        if (c.error) {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(err, c.error) << testsupport::Hex(err);
        } else {
            EXPECT_EQ(rc, 0) << err;
            Json::Value answer = ParseJson(out);
            EXPECT_EQ(answer["CustId"].asString(), c.custId);
            EXPECT_EQ(answer["usertype"].asString(), std::to_string(c.userType));
        }
        // Refused sign-ons are checked as well: each case must have sent one request with the
        // values as typed.
        std::vector<testsupport::FakeRequest> sent = fs.Log("SSO", "/sso/login", "", since);
        ASSERT_EQ(sent.size(), 1u);
        Json::Value body = ParseJson(sent[0].body);
        EXPECT_EQ(body["custId"].asString(), c.custId);
        EXPECT_EQ(body["branchId"].asString(), c.branch);
        EXPECT_EQ(body["userType"].asString(), std::to_string(c.userType));
        EXPECT_EQ(body["clientType"].asString(), "03");
    }
    // The call log shows every sign-on, never a password.
    std::string logged = testsupport::ReadFile(logPath);
    // The fields of a log line are separated by tabs, with *** in place of the password. The two
    // searches below go through the whole log, so they cover the failed sign-ons too.
    EXPECT_NE(logged.find("MorvekLoginQb\t0\t1\t3101\t10001\t***\t03"), std::string::npos);
    EXPECT_EQ(logged.find("123456"), std::string::npos);
    EXPECT_EQ(logged.find("654321"), std::string::npos);
}

TEST_F(SignOnTest, AServerThatCannotBeReachedOrReadIsReportedAsSuch) {
    // Two kinds of failure are told apart. A request that gets no proper response, whether by a
    // dead port, a dropped connection, a status of 500 or a dead proxy, gives the sending error; a
    // response that arrives but cannot be parsed gives the format error.
    const struct {
        const char* name;
        const char* server;  // "" the fake server
        ProxySettings proxy;
        const char* rule;  // action of a rule on /sso/login, or null
        const char* error;
    } cases[] = {
        {"nothing listens", "http://127.0.0.1:1", NoProxy(), nullptr, "发送登录申请失败"},
        {"connection dropped", "", NoProxy(), "close", "发送登录申请失败"},
        {"server error page", "", NoProxy(), "fail", "发送登录申请失败"},
        {"not an answer", "", NoProxy(), "raw", "信息格式出错"},
        {"through a proxy that is down", "", ProxySettings{"1", "127.0.0.1", "1", "", "", ""},
         nullptr, "发送登录申请失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A rule that an earlier case set but did not use up would otherwise answer this one.
        ASSERT_TRUE(fs.ClearRules());
        SsoSetServerUrl(*c.server ? c.server : ssoUrl);
        SsoSetProxyServer(c.proxy);
        if (c.rule && std::string(c.rule) == "close") fs.DropNext("SSO", "/sso/login", "");
        if (c.rule && std::string(c.rule) == "fail")
            fs.FailNext("SSO", "/sso/login", "", 500, "<html>");
        // "OK" arrives as a successful response but is not JSON, which leads to the format error.
        if (c.rule && std::string(c.rule) == "raw") fs.AnswerNext("SSO", "/sso/login", "", "OK");
        EXPECT_NE(SignOn("3101", 1, "10001", "123456"), 0);
        EXPECT_EQ(err, c.error) << testsupport::Hex(err);
        // Keeps the dead proxy of the last row from staying set in the library.
        SsoSetProxyServer(NoProxy());
    }
}

TEST_F(SignOnTest, TheCachedSessionSurvivesANewProcessUntilLogout) {
    ASSERT_EQ(SignOn("3101", 1, "10001", "123456"), 0) << err;
    // Protected for the user: the account is not readable in the cache file.
    std::string cached = testsupport::ReadFile(scratch / "session.dat");
    // Checked first because the search below would also find nothing in an empty or absent file.
    ASSERT_FALSE(cached.empty());
    EXPECT_EQ(cached.find("10001"), std::string::npos);

    HostFolder host;
    host.Add("bin\\RuvoSso.dll");
    host.Add("bin\\ParlinoNotice.dll");
    // Both hosts run the same steps, so the logout between them is what makes their results
    // differ. No account is typed in, so the 10001 that the second host reports must come from the
    // cached session.
    const std::vector<std::string> steps = {"server", ssoUrl, "checkcache", "login", "tradeid"};
    HostRun second = RunHost(host, steps);
    ASSERT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.Value("checkcache"), "1");
    EXPECT_EQ(second.Value("login"), "0") << second.Value("err");
    Json::Value answer = ParseJson(second.Value("out"));
    EXPECT_EQ(answer["CustId"].asString(), "10001");
    EXPECT_EQ(answer["usertype"].asString(), "1");
    EXPECT_EQ(second.Value("tradeid"), "0");
    EXPECT_EQ(second.Value("id"), "10001");
    // Check, login and trade id together ask the server about the session only once.
    EXPECT_EQ(fs.Log("SSO", "/sso/session").size(), 1u);

    // The logout happens in this process, yet the third host must find no session: the cache they
    // share has to be cleared, not just the state in memory.
    SsoMorvekLogout(1, "10001");
    EXPECT_EQ(fs.Log("SSO", "/sso/logout").size(), 1u);
    HostRun third = RunHost(host, steps);
    EXPECT_EQ(third.Value("checkcache"), "0");
    EXPECT_NE(third.Value("login"), "0");
    EXPECT_NE(third.Value("tradeid"), "0");
    EXPECT_EQ(third.Value("id"), "");
}

TEST_F(SignOnTest, ASessionTheServerEndedIsRefusedAndForgotten) {
    ASSERT_EQ(SignOn("3101", 1, "10001", "123456"), 0) << err;
    ASSERT_TRUE(fs.Call("/sso/expire", Json::Value(Json::objectValue)).isObject());
    std::string checkErr;
    // Here a value other than 0 means that a session is cached, while for the sign-on calls 0 is
    // success. The cache still reports the session although the server has ended it; only the
    // login finds out.
    EXPECT_NE(SsoCheckCache(checkErr), 0);
    EXPECT_NE(SsoMorvekLogin(out, err), 0);
    EXPECT_EQ(err, "登录已失效,请重新登录");
    // The refused login must also have dropped the cached session, so the answer is now 0.
    EXPECT_EQ(SsoCheckCache(checkErr), 0);
}

TEST_F(SignOnTest, TheTradeLevelOfTheSessionGivesTheNoticeLevelCode) {
    ASSERT_TRUE(fs.Call("/account", LevelThreeAccount()).isObject());
    const struct {
        const char* branch;
        int userType;
        const char* custId;
        const char* code;
    } cases[] = {{"3101", 1, "10001", "3"},
                 {"3101", 1, "10002", "10"},
                 {"1101", 16, "90001", "1"},
                 {"3101", 1, "20003", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.custId);
        // Each row signs on first, because the trade level is read from the current session.
        // Account 20003 has level 3, which maps to an empty code.
        ASSERT_EQ(SignOn(c.branch, c.userType, c.custId, "123456"), 0) << err;
        EXPECT_EQ(NoticeLevelCodeFor(SsoGetTradeLevel(c.custId, c.userType)), c.code);
    }
}

// The whole conversation of a sign-on and its end, as the stand-ins saw it.
TEST_F(SignOnTest, TheStandInsSeeEveryCallInOrderWithItsArguments) {
    ASSERT_TRUE(fs.Call("/account", LevelThreeAccount()).isObject());
    // SetUp has already logged its own server and proxy calls; removing the log makes the list
    // start with the calls made below.
    DeleteFileA(logPath.c_str());
    ProxySettings proxy{"9", "", "", "", "", ""};
    SsoSetServerUrl(ssoUrl);
    SsoSetProxyServer(proxy);
    ASSERT_EQ(SignOn("3101", 1, "20003", "123456"), 0) << err;
    NoticeSetServerUrl(fs.Host("A"));
    NoticeSetProxyServer(proxy);
    std::string code = NoticeLevelCodeFor(SsoGetTradeLevel("20003", 1));
    NoticeBeginCheck("20003", code, "3101", GetDesktopWindow());
    NoticeSetPromptFlag(false);
    NoticeSetPlaySoundFlag(false);
    // Without this wait EndCheck could stop the worker before it has asked, and there would be no
    // request to look at in the end.
    ASSERT_EQ(fs.WaitForRequests("A", "/notice/new", "").size(), 1u);
    NoticeEndCheck();
    SsoMorvekLogout(1, "20003");

    std::vector<std::string> calls;
    // The worker logs the notices it receives at moments that vary, so those lines are left out of
    // the comparison of order.
    for (const std::string& c : CallNames(ReadCallLog(logPath)))
        if (c.rfind("notice Notice", 0) != 0) calls.push_back(c);
    // Empty arguments show up as extra blanks: the two blanks after 20003 in BeginCheck enclose
    // the empty level code, and those after the 9 are empty proxy fields.
    std::vector<std::string> expected = {
        "sso SetServerUrl " + ssoUrl,
        "sso SetProxyServer 9    ",
        "sso MorvekLoginQb 0 1 3101 20003 *** 03",
        "notice SetServerUrl " + fs.Host("A"),
        "notice SetProxyServer 9    ",
        "sso GetTradeLevel 20003 1",
        "notice BeginCheck 75 20003  3101 window",
        "notice SetPromptFlag 0",
        "notice SetPlaySoundFlag 0",
        "notice EndCheck",
        "sso MorvekLogout 1 20003",
    };
    EXPECT_EQ(calls, expected);
    Json::Value asked = ParseJson(fs.Log("A", "/notice/new")[0].body);
    EXPECT_EQ(asked["custId"].asString(), "20003");
    EXPECT_EQ(asked["levelCode"].asString(), "");
    EXPECT_EQ(asked["branchId"].asString(), "3101");
}

}  // namespace
