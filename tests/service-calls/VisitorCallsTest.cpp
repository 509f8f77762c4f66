// Visitor calls against the fake servers: the exact requests and how their
// answers are read.
#include <string>

#include "CallsFixture.h"
#include "core/LoggedInState.h"
#include "service/VisitorCalls.h"

namespace calls {
namespace {

// Checks the login, registration, heartbeat, logout and session calls by the query the fake server
// logged and by what the caller gets back. Login, keep-alive and session id go to the server "W",
// the visitor's registration, heartbeat and logout to "K". Some tests use the fake server's own
// answers; others script an answer first and then make the call, to see how odd bodies and status
// codes are judged. Queries are compared without their cache-buster.
class VisitorCallsTest : public CallsTest {};

// Values of an earlier login. A test passes this profile in, so that a field the new answer does
// not fill shows up if it keeps its old value.
UserProfile PreviousCustomer() {
    UserProfile p;
    p.forceversion = "false";
    p.id = "old-id";
    p.realName = "old-name";
    p.branchId = "old-branch";
    p.ip = "10.0.0.9";
    p.display = "old-display";
    p.ywzxTime = "2000-01-01 00:00:00";
    p.khjlTime = "2000-01-01 00:00:00";
    return p;
}

TEST_F(VisitorCallsTest, LoginFillsTheProfileFromTheServersAnswer) {
    UserProfile profile = PreviousCustomer();
    ASSERT_TRUE(LoginForAir("10001", "123456", "1", profile));
    testsupport::FakeRequest r = OnlyRequest("W", "/visitorAction.do", "loginForAir");
    // Account type "1" goes out as userType 3, and even the dots of 3.1.0 are escaped, as %2E.
    EXPECT_EQ("method=loginForAir&custId=10001&pwd=123456&userType=3&version=3%2E1%2E0",
              WithoutCacheBuster(r.query));
    EXPECT_EQ("false", profile.forceversion);
    EXPECT_FALSE(profile.id.empty());
    // The answer is UTF-8, while the profile holds text in the program's ANSI code page, so the
    // comparison also covers the conversion.
    EXPECT_EQ("张三", profile.realName);
    EXPECT_EQ("3101", profile.branchId);
    EXPECT_EQ("上海浦东营业部", profile.branchName);
    EXPECT_EQ("310010001", profile.account);
    EXPECT_EQ("kq", profile.from);
    EXPECT_EQ("500001", profile.userId);
    EXPECT_EQ("KH10001", profile.visitorCode);
    EXPECT_EQ("张三", profile.display);
    EXPECT_EQ("4001", profile.khjlId);
    // 19 is the length of a time such as "2012-06-20 10:00:00".
    EXPECT_EQ(19u, profile.ywzxTime.size());
    EXPECT_EQ(19u, profile.khjlTime.size());
    EXPECT_FALSE(profile.isInternalStaff);
}

TEST_F(VisitorCallsTest, AccountTypeSixteenIsSentAsOneAndEveryOtherAsThree) {
    const struct {
        const char* accountType;
        const char* userType;
    } cases[] = {{"16", "1"}, {"1", "3"}, {"3", "3"}, {"9", "3"}, {"", "3"}};
    for (const auto& c : cases) {
        // Clears the log of the previous round, so that OnlyRequest finds just this login.
        ASSERT_TRUE(Server().Reset());
        UserProfile profile;
        // The result is ignored on purpose: the request is what this test looks at.
        LoginForAir("90001", "123456", c.accountType, profile);
        testsupport::FakeRequest r = OnlyRequest("W", "/visitorAction.do", "loginForAir");
        EXPECT_EQ(c.userType, r.Param("userType")) << c.accountType;
    }
}

TEST_F(VisitorCallsTest, LoginValuesReachTheServerEscaped) {
    UserProfile profile;
    EXPECT_FALSE(LoginForAir("a+b&c 1", "p+w&d%", "1", profile));
    testsupport::FakeRequest r = OnlyRequest("W", "/visitorAction.do", "loginForAir");
    // Unescaped, the & would end the value and start a new parameter, and the + would be read as a
    // blank. The blank itself is sent as %20.
    EXPECT_EQ(
        "method=loginForAir&custId=a%2Bb%26c%201&pwd=p%2Bw%26d%25&userType=3&version=3%2E1%2E0",
        WithoutCacheBuster(r.query));
    EXPECT_EQ("p+w&d%", r.Param("pwd"));
}

// Answers of the login, each replacing a profile that held an earlier customer's values.
TEST_F(VisitorCallsTest, LoginAnswersAreReadIntoAFreshProfile) {
    // The u8 prefix keeps the Chinese text of the answer in UTF-8; the expected values below are
    // ordinary literals in the ANSI code page.
    const std::string head = u8"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // Fields are read in order, and reading stops at the first refusal: forceversion "true" leaves
    // just that field, and a missing realName leaves the id but no branchId. A missing ip or times
    // element does no harm. XML that is cut off fills nothing, although its id could be read. Of
    // repeated elements the first counts, and the name of the root does not matter.
    const struct {
        const char* name;
        std::string xml;
        bool result;
        // Filled by position, so the rows depend on the order of UserProfile's fields. Fields left
        // out are empty: {"", "7"} expects an id and nothing else. A field inserted in the middle
        // would shift the values after it.
        UserProfile expected;
    } cases[] = {
        {"all present",
         head + u8"<v><forceversion>false</forceversion><id>7</id><realName>王五"
                u8"</realName><branchId>02</branchId><branchName>北京</branchName>"
                u8"<ip>1.2.3.4</ip><domain>d</domain><provinceId>11</provinceId>"
                u8"<account>ac</account><from>f</from><userId>u</userId>"
                u8"<visitorCode>vc</visitorCode><display>显示</display><ext3>e"
                u8"</ext3><khjlId>4</khjlId><times><ywzxTime>2012-06-20 10:00:00"
                u8"</ywzxTime><khjlTime>2012-06-20 10:00:01</khjlTime></times></v>",
         true,
         {"false", "7", "王五", "02", "北京", "1.2.3.4", "d", "11", "ac", "f", "u", "vc", "显示",
          "e", "4", "2012-06-20 10:00:00", "2012-06-20 10:00:01", false}},
        {"version refused",
         head + "<v><forceversion>true</forceversion><id>7</id><realName>n"
                "</realName><branchId>b</branchId><ip>i</ip></v>",
         false,
         {"true"}},
        {"no realName", head + "<v><id>7</id><branchId>b</branchId></v>", false, {"", "7"}},
        {"no id", "<v><realName>n</realName><branchId>b</branchId></v>", false, {}},
        {"no ip, no times",
         "<r><id>7</id><realName>n</realName><branchId>b</branchId></r>",
         true,
         {"", "7", "n", "b"}},
        {"first of two",
         "<r><id>7</id><id>8</id><realName>n</realName><branchId>b</branchId>"
         "<times><khjlTime>k1</khjlTime><khjlTime>k2</khjlTime></times></r>",
         true,
         {"", "7", "n", "b", "", "", "", "", "", "", "", "", "", "", "", "", "k1"}},
        {"null is a text here",
         "<r><id>null</id><realName>n</realName><branchId>b</branchId></r>",
         true,
         {"", "null", "n", "b"}},
        {"not XML", "{\"morvek_code\":\"success\"}", false, {}},
        {"cut off", head + "<v><id>7</id><realName>n</realName><branchId>b", false, {}},
    };
    for (const auto& c : cases) {
        Answer("W", "/visitorAction.do", "loginForAir", c.xml);
        // Set up anew for each case: where the answer has no ip, the result must be empty and not
        // 10.0.0.9.
        UserProfile profile = PreviousCustomer();
        EXPECT_EQ(c.result, LoginForAir("10001", "123456", "1", profile)) << c.name;
        const UserProfile& e = c.expected;
        EXPECT_EQ(e.forceversion, profile.forceversion) << c.name;
        EXPECT_EQ(e.id, profile.id) << c.name;
        EXPECT_EQ(e.realName, profile.realName) << c.name;
        EXPECT_EQ(e.branchId, profile.branchId) << c.name;
        EXPECT_EQ(e.branchName, profile.branchName) << c.name;
        EXPECT_EQ(e.ip, profile.ip) << c.name;
        EXPECT_EQ(e.domain, profile.domain) << c.name;
        EXPECT_EQ(e.provinceId, profile.provinceId) << c.name;
        EXPECT_EQ(e.account, profile.account) << c.name;
        EXPECT_EQ(e.from, profile.from) << c.name;
        EXPECT_EQ(e.userId, profile.userId) << c.name;
        EXPECT_EQ(e.visitorCode, profile.visitorCode) << c.name;
        EXPECT_EQ(e.display, profile.display) << c.name;
        EXPECT_EQ(e.ext3, profile.ext3) << c.name;
        EXPECT_EQ(e.khjlId, profile.khjlId) << c.name;
        EXPECT_EQ(e.ywzxTime, profile.ywzxTime) << c.name;
        EXPECT_EQ(e.khjlTime, profile.khjlTime) << c.name;
    }
}

TEST_F(VisitorCallsTest, LoginFailsWithoutAnAnswer) {
    ASSERT_NE(0, Server().FailNext("W", "/visitorAction.do", "loginForAir", 500, ""));
    UserProfile profile = PreviousCustomer();
    EXPECT_FALSE(LoginForAir("10001", "123456", "1", profile));
    // The old values are gone even though no answer was read, so after a failed login the caller
    // cannot go on with the earlier customer's id.
    EXPECT_EQ("", profile.id);
    EXPECT_EQ("", profile.forceversion);
}

TEST_F(VisitorCallsTest, RegistrationHeartbeatAndLogoutSendTheirValues) {
    EXPECT_TRUE(InsertVisitor("张三"));
    // The name is converted to UTF-8 before it is escaped: 张 gives E5 BC A0 and 三 gives E4 B8 89.
    EXPECT_EQ("method=insertVisitor&displayName=%E5%BC%A0%E4%B8%89",
              WithoutCacheBuster(OnlyRequest("K", "/visitorAction.do", "insertVisitor").query));
    EXPECT_TRUE(DetectVisitor(visitorId_));
    EXPECT_EQ("method=detection&visitorId=" + visitorId_,
              WithoutCacheBuster(OnlyRequest("K", "/visitorAction.do", "detection").query));
    // Logout comes after the first heartbeat, because from here on the server no longer accepts
    // this visitor.
    EXPECT_TRUE(LogoutVisitor(visitorId_));
    EXPECT_EQ("method=logout&visitorId=" + visitorId_,
              WithoutCacheBuster(OnlyRequest("K", "/visitorAction.do", "logout").query));
    // The visitor is gone now: the server refuses its heartbeat.
    EXPECT_FALSE(DetectVisitor(visitorId_));
    // This is the third heartbeat of the test, so its query is taken from the end of the log.
    EXPECT_FALSE(DetectVisitor("7 0&x"));
    EXPECT_EQ("method=detection&visitorId=7%200%26x",
              WithoutCacheBuster(Server().Log("K", "/visitorAction.do", "detection").back().query));
}

TEST_F(VisitorCallsTest, VisitorAnswersAreJudgedByTheirCode) {
    // Success needs a JSON object whose code is exactly the text "success", in small letters. The
    // HTTP status does not count: the same body passes with 500. A number, an array or the bare
    // word is a failure, and so is an empty body.
    const struct {
        const char* body;
        int status;
        bool result;
    } cases[] = {
        {"{\"morvek_code\":\"success\"}", 200, true},
        {"{\"morvek_code\":\"success\"}", 500, true},
        {"{\"morvek_code\":\"SUCCESS\"}", 200, false},
        {"{\"morvek_code\":\"error\"}", 200, false},
        {"{\"morvek_code\":1}", 200, false},
        {"{}", 200, false},
        {"null", 200, false},
        {"[\"success\"]", 200, false},
        {"", 200, false},
        {"<html><body>502</body></html>", 502, false},
        {"success", 200, false},
    };
    const char* methods[] = {"insertVisitor", "detection", "logout"};
    for (const auto& c : cases) {
        for (const char* m : methods) {
            // A rule serves one request, so each of the three calls below gets its own. Since the
            // answers are scripted, the logout of one round does not affect the heartbeat of the
            // next.
            ASSERT_NE(0, Server().AnswerNext("K", "/visitorAction.do", m, c.body, c.status));
        }
        EXPECT_EQ(c.result, InsertVisitor("张三")) << c.body;
        EXPECT_EQ(c.result, DetectVisitor(visitorId_)) << c.body;
        EXPECT_EQ(c.result, LogoutVisitor(visitorId_)) << c.body;
    }
}

TEST_F(VisitorCallsTest, KeepAliveAndSessionIdRequests) {
    // Has to run before GetJSessionId: it brings the session cookie that the last comparison looks
    // for in the second request.
    GetSession();
    EXPECT_EQ("method=getSession",
              WithoutCacheBuster(OnlyRequest("W", "/customServiceAction.do", "getSession").query));

    std::string id = GetJSessionId();
    testsupport::FakeRequest r = OnlyRequest("W", "/commons/getjsessionid.jsp");
    EXPECT_EQ("", r.query);  // no cache-buster
    // At least one character before the line break; a shorter answer would also make size() - 2
    // useless as a position.
    ASSERT_GE(id.size(), 3u);
    EXPECT_EQ("\r\n", id.substr(id.size() - 2));  // returned as received
    // The cookie of the keep-alive came back with it: one session.
    EXPECT_EQ(id.substr(0, id.size() - 2), r.cookies["JSESSIONID"]);

    // The error page has a body, and that text must not be taken for a session id.
    ASSERT_NE(0,
              Server().FailNext("W", "/commons/getjsessionid.jsp", "", 500, "<HTML>error</HTML>"));
    EXPECT_EQ("", GetJSessionId());
}

}  // namespace
}  // namespace calls
