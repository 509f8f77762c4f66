// The test programs' client of the fake servers, against a real one.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <thread>

#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"

using testsupport::FakeRequest;
using testsupport::FakeServer;

namespace {

// What one request brought back: reached is false when the transfer failed, and status stays 0
// when no response arrived.
struct Got {
    long status = 0;
    std::string body;
    bool reached = false;
};

// libcurl may deliver a body in several pieces, so each is appended. Returning anything but the
// full size would make it abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Blocks until the answer is complete, the connection fails or 60 seconds have passed, so a server
// that hangs cannot stall the test run for good.
Got Get(const std::string& url) {
    Got got;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // Keeps libcurl from using signals for timeouts, which matters because one test calls this on
    // a second thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got.body);
    got.reached = curl_easy_perform(curl) == CURLE_OK;
    // Has to come before the cleanup, which frees the handle the status is read from.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &got.status);
    curl_easy_cleanup(curl);
    return got;
}

// Starts each test from a reset server, so rules, log entries and messages of one test don't reach
// the next. A failed assertion in SetUp skips the test body.
class FakeServerClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake.ok()) << fake.LastError();
        ASSERT_TRUE(fake.Reset()) << fake.LastError();
    }
    // Builds an address below the context path of server "W". The tests for "K" and "M" put theirs
    // together without that path.
    std::string Web(const std::string& rest) {
        return "http://" + fake.Host("W") + fake.Context() + rest;
    }
    FakeServer fake;
};

TEST_F(FakeServerClient, ReadsWhereTheServersListen) {
    for (const char* key : {"W", "F", "K", "M", "O", "U", "A", "SSO"}) {
        // rfind with start 0 can match only at the beginning, so this tests the prefix.
        EXPECT_EQ(fake.Host(key).rfind("127.0.0.1:", 0), 0u) << key;
        EXPECT_GT(fake.Port(key), 0) << key;
    }
    EXPECT_EQ(fake.Host("nothing"), "");
    EXPECT_EQ(fake.Context(), "/parlino");
    // The ini file that the fake server provides must name the same host and port as Host("W").
    char value[256] = {};
    GetPrivateProfileStringA("domain", "PARLINO_DOMAIN", "", value, sizeof value,
                             fake.DomainIniPath().c_str());
    EXPECT_EQ(std::string(value), fake.Host("W"));
}

// Follows a message from the queue to the poll's answer: the ANSI text comes back as UTF-8, and
// its "/" as "*zxg;".
TEST_F(FakeServerClient, QueuedAnsiTextArrivesAsUtf8WithEscapes) {
    std::string visitor = fake.AddVisitor("10001");
    ASSERT_FALSE(visitor.empty()) << fake.LastError();
    ASSERT_TRUE(fake.QueueMessage(1, "1001", "你好/再见")) << fake.LastError();
    Got got = Get("http://" + fake.Host("M") +
                  "/parlinoMsgAction.do?method=recvMsgYwzx&msgFromId=" + visitor +
                  "&msgSenderType=visitor&visitorDisplay=&msgTime=");
    EXPECT_NE(got.body.find(testsupport::AnsiToUtf8Text("你好*zxg;再见")), std::string::npos)
        << got.body;
    // An id that is no known staff member is refused, and the error text says so.
    EXPECT_FALSE(fake.QueueMessage(1, "nobody", "x"));
    EXPECT_NE(fake.LastError().find("staff"), std::string::npos) << fake.LastError();
}

TEST_F(FakeServerClient, RulesChangeTheNextAnswers) {
    const std::string session = Web("/customServiceAction.do?method=getSession");
    struct Case {
        const char* name;
        int rule;
        long status;
        std::string body;
    };
    // The rules are registered while this array is built, from first to last, so both are waiting
    // before the first request goes out.
    Case cases[] = {
        {"fail", fake.FailNext("W", "/customServiceAction.do", "getSession", 503, "down"), 503, "down"},
        {"raw", fake.AnswerNext("W", "/customServiceAction.do", "", std::string("\0\xff", 2)), 200,
         std::string("\0\xff", 2)},
    };
    // The rule ids are checked in a loop of their own, so a rule that was not accepted is reported
    // before any request is sent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.rule, 0) << fake.LastError();
    }
    // Both rules fit the same request. The first answer has to be the 503 and the second the two
    // raw bytes, so rules are used up in the order they were added. The explicit length of 2 keeps
    // the zero byte, at which a plain literal would end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Got got = Get(session);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.body, c.body);
    }
    // With both rules spent, the server gives its regular answer again.
    EXPECT_EQ(Get(session).body, "{\"morvek_code\": \"success\"}");
    ASSERT_GT(fake.DropNext("W", "/customServiceAction.do", ""), 0);
    // A dropped request gets no HTTP answer at all, so the transfer itself fails.
    EXPECT_FALSE(Get(session).reached);
}

TEST_F(FakeServerClient, HungRequestIsSeenInTheLogAndReleased) {
    int rule = fake.HangNext("K", "/visitorAction.do", "detection");
    ASSERT_GT(rule, 0) << fake.LastError();
    Got got;
    std::thread t([&] {
        got = Get("http://" + fake.Host("K") + "/visitorAction.do?method=detection&visitorId=1");
    });
    std::vector<FakeRequest> seen = fake.WaitForRequests("K", "/visitorAction.do", "detection");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].status, 0);
    EXPECT_EQ(seen[0].sentMs, 0);
    const double released = testsupport::NowMs();
    EXPECT_TRUE(fake.Release(rule));
    t.join();
    const double received = testsupport::NowMs();
    EXPECT_EQ(got.status, 200);
    FakeRequest answered = fake.Log("K")[0];
    EXPECT_EQ(answered.status, 200);
    // The send is stamped on this program's own clock.
    EXPECT_LE(released, answered.sentMs);
    EXPECT_LE(answered.sentMs, received);
}

TEST_F(FakeServerClient, LogKeepsRawBytesAndDecodedValues) {
    // An escaped UTF-8 value and a GBK pair sent unescaped.
    Get(Web("/customServiceAction.do?method=getBranchVersion&version=%E5%BC%A0&raw=\xd5\xc5"));
    std::vector<FakeRequest> log = fake.Log("W", "/customServiceAction.do", "getBranchVersion");
    ASSERT_EQ(log.size(), 1u);
    const FakeRequest& r = log[0];
    // Param gives the unescaped bytes as sent, here UTF-8; ParamAnsi gives the same value
    // converted to ANSI.
    EXPECT_EQ(r.Param("version"), testsupport::AnsiToUtf8Text("张"));
    EXPECT_EQ(r.ParamAnsi("version"), "张");
    EXPECT_EQ(r.httpMethod, "GET");
    EXPECT_EQ(r.path, "/parlino/customServiceAction.do");
    EXPECT_EQ(r.route, "/customServiceAction.do");
    EXPECT_TRUE(r.HasHeader("user-agent") || r.HasHeader("host"));
    // Header names are found regardless of case.
    EXPECT_EQ(r.Header("HOST"), fake.Host("W"));
    // Bytes sent without escaping must survive unchanged, both in the decoded value and in the
    // request line.
    EXPECT_EQ(r.Param("raw"), "\xd5\xc5") << testsupport::Hex(r.query);
    EXPECT_NE(r.requestLine.find("raw=\xd5\xc5"), std::string::npos) << testsupport::Hex(r.requestLine);
    // Each server has its own log; a request to "W" does not show up under "F".
    EXPECT_EQ(fake.Log("F").size(), 0u);
}

}  // namespace
