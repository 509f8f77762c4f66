#include <regex>

#include "TransportFixture.h"
#include "service/HttpTransport.h"

using testsupport::Hex;

namespace {

// Compared as a whole string, so a change to the client's user agent, even in spacing, has to be
// repeated here.
const char kUserAgent[] =
    "Mozilla/5.0 (Windows; U; zh-CN) AppleWebKit/533.19.4 (KHTML, like Gecko) AdobeAIR/3.1";

TEST_F(TransportTest, GetSendsTheUserAgentAndTheUrlUnchanged) {
    server.SetAnswer(200, "{\"a\":1}");
    EXPECT_EQ("{\"a\":1}", HttpGet(Url("/commons/getjsessionid.jsp?m=x"), false));
    LoopbackServer::Request r = LastRequest();
    EXPECT_EQ("GET /commons/getjsessionid.jsp?m=x HTTP/1.1", r.RequestLine());
    EXPECT_EQ(kUserAgent, r.Header("User-Agent"));
}

TEST_F(TransportTest, GetAppendsRamOnlyWhenAsked) {
    HttpGet(Url("/p?m=x"), true);
    std::smatch m;
    std::string line = LastRequest().RequestLine();
    // regex_match has to cover the whole line, so a parameter after ram fails too. The URL already
    // has a query, hence the joining "&". The matches point into line, which is why the request
    // line is kept in a variable and not passed as a temporary.
    ASSERT_TRUE(std::regex_match(line, m, std::regex("GET /p\\?m=x&ram=([0-9]{1,4}) HTTP/1\\.1")))
        << line;
    EXPECT_LE(std::stoi(m[1]), 9999);

    HttpGet(Url("/p?m=x"), false);
    EXPECT_EQ("GET /p?m=x HTTP/1.1", LastRequest().RequestLine());
}

// The table pins an exact search for "<html>" or "<HTML>" anywhere in the answer. Mixed case
// ("<Html>") and a tag with attributes ("<html lang=...") do not match, so those bodies come back
// whole.
TEST_F(TransportTest, AnswersHoldingAnHtmlTagAreEmptied) {
    struct {
        const char* body;
        bool kept;
    } cases[] = {
        {"<html><body>error</body></html>", false},
        {"{\"x\":1} <HTML> tail", false},
        {"text<html>", false},
        {"<Html>page</Html>", true},
        {"<html lang=\"zh\">page", true},
        {"{\"morvek_code\":\"success\"}", true},
    };
    for (const auto& c : cases) {
        server.SetAnswer(200, c.body);
        EXPECT_EQ(c.kept ? c.body : "", HttpGet(Url("/g?m=1"), false)) << c.body;
        EXPECT_EQ(c.kept ? c.body : "", HttpPost(Url("/p"), "&a=1")) << c.body;
    }
}

// The body decides, not the status: a 500 with JSON reaches the caller exactly as a 200 would,
// through both GET and POST.
TEST_F(TransportTest, AnErrorStatusWithABodyIsStillTheAnswer) {
    server.SetAnswer(500, "{\"morvek_code\":\"fail\"}");
    EXPECT_EQ("{\"morvek_code\":\"fail\"}", HttpGet(Url("/g?m=1"), true));
    EXPECT_EQ("{\"morvek_code\":\"fail\"}", HttpPost(Url("/p"), "&a=1"));
}

TEST_F(TransportTest, GetTellsTheStatusTheAnswerCameWith) {
    for (int sent : {200, 404, 500}) {
        server.SetAnswer(sent, "{\"time\":\"2012-06-20 09:00:00\"}");
        long status = -1;
        EXPECT_EQ("{\"time\":\"2012-06-20 09:00:00\"}", HttpGet(Url("/g?m=1"), true, &status));
        EXPECT_EQ(sent, status);
    }
    long status = -1;
    std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x?m=1";
    EXPECT_EQ("", HttpGet(url, true, &status));
    EXPECT_EQ(0, status);
}

TEST_F(TransportTest, NoConnectionGivesAnEmptyAnswer) {
    std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x?m=1";
    EXPECT_EQ("", HttpGet(url, true));
    EXPECT_EQ("", HttpPost(url, "&a=1"));
}

TEST_F(TransportTest, PostSendsTheBodyAsAFormWithoutExpect) {
    // The leading "&", the bare space and the existing %-escapes are there to show that the body
    // goes out byte for byte, with nothing encoded a second time.
    const std::string body = "&msgBody=%E5%BC%A0 a=b%26c&to=1";
    server.SetAnswer(200, "{\"morvek_code\":\"success\"}");
    EXPECT_EQ("{\"morvek_code\":\"success\"}", HttpPost(Url("/morvekpost"), body));
    LoopbackServer::Request r = LastRequest();
    EXPECT_EQ("POST /morvekpost HTTP/1.1", r.RequestLine());
    EXPECT_EQ(body, r.body);
    EXPECT_EQ("application/x-www-form-urlencoded", r.Header("Content-Type"));
    // The loopback server reads straight on to the body and never sends a 100 Continue, so a
    // client that waited for one would be held up.
    EXPECT_FALSE(r.HasHeader("Expect"));
    EXPECT_EQ(kUserAgent, r.Header("User-Agent"));
}

TEST_F(TransportTest, CookiesSetByTheServerAreSentBackAndKept) {
    server.SetAnswer(200, "{}", "Set-Cookie: JSESSIONID=abc123; Path=/\r\n");
    HttpGet(Url("/first?m=1"), false);
    // No cookie may go out yet, so the one seen in the later requests can only come from the
    // answer to this one.
    EXPECT_FALSE(LastRequest().HasHeader("Cookie"));
    // From here the server sets no cookie, so whatever is sent back was kept by the client.
    server.SetAnswer(200, "{}");

    HttpGet(Url("/second?m=1"), true);
    EXPECT_EQ("JSESSIONID=abc123", LastRequest().Header("Cookie"));
    HttpPost(Url("/post"), "&a=1");
    EXPECT_EQ("JSESSIONID=abc123", LastRequest().Header("Cookie"));
    // Both upload calls need a real file to send; its content plays no part in the checks.
    std::string file = *program / "a.jpg";
    ASSERT_TRUE(testsupport::WriteFile(file, "jpeg"));
    HttpPostXmlFile(Url("/screen"), file);
    EXPECT_EQ("JSESSIONID=abc123", LastRequest().Header("Cookie"));
    HttpUploadFile(Url("/upload"), file);
    EXPECT_EQ("JSESSIONID=abc123", LastRequest().Header("Cookie"));

    // In the file a tab stands between name and value, where the header has "=".
    std::string jar = testsupport::ReadFile(CookieFile());
    EXPECT_NE(std::string::npos, jar.find("JSESSIONID\tabc123")) << jar;
}

TEST_F(TransportTest, ConcurrentRequestsKeepTheCookieFileWhole) {
    server.SetAnswer(200, "{}", "Set-Cookie: JSESSIONID=abc123; Path=/\r\n");
    std::vector<std::thread> threads;
    // Six threads with four requests each give 24 rounds of reading and writing one cookie file.
    // The server answers one connection at a time, so the overlap comes from the client side.
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([this] {
            for (int j = 0; j < 4; ++j) HttpGet(Url("/c?m=1"), true);
        });
    for (auto& t : threads) t.join();
    std::string jar = testsupport::ReadFile(CookieFile());
    EXPECT_NE(std::string::npos, jar.find("JSESSIONID\tabc123")) << jar;
}

TEST_F(TransportTest, CookiesSetByOverlappingRequestsAreAllKept) {
    // The longer request reads the jar before the other one adds its cookie and
    // writes it back after: neither request's cookie may be lost.
    server.SetAnswer(200, "{}", "Set-Cookie: earlier=1; Path=/\r\n");
    HttpGet(Url("/first?m=1"), false);
    // A second server is needed because a stalled LoopbackServer serves nobody else, and /login
    // must finish meanwhile. Cookies go by host and not by port, so both servers' cookies belong
    // to 127.0.0.1.
    LoopbackServer slow;
    slow.SetAnswer(200, "slow answer", "Set-Cookie: slowone=2; Path=/\r\n");
    // Two of the eleven body bytes go out after the complete head, so the Set-Cookie line is sent
    // before the stall.
    slow.StallAfter(2);
    std::thread longer([&] { HttpGet("http://" + slow.Address() + "/slow?m=1", true); });
    // Makes sure the longer request is under way before /login starts; otherwise the two might
    // simply run one after the other.
    ASSERT_TRUE(slow.WaitForRequests(1));
    server.SetAnswer(200, "{}", "Set-Cookie: JSESSIONID=meanwhile; Path=/\r\n");
    HttpGet(Url("/login?m=1"), false);
    // Ends the connection with nine body bytes unsent; the cookie from that head must be kept all
    // the same.
    slow.Release();
    longer.join();

    server.SetAnswer(200, "{}");
    HttpGet(Url("/next?m=1"), true);
    std::string sent = LastRequest().Header("Cookie");
    std::string jar = testsupport::ReadFile(CookieFile());
    for (const char* cookie : {"earlier=1", "slowone=2", "JSESSIONID=meanwhile"}) {
        EXPECT_NE(std::string::npos, sent.find(cookie)) << sent;
        std::string line = cookie;
        // Turns "earlier=1" into the file's form, "earlier", a tab, "1".
        line[line.find('=')] = '\t';
        EXPECT_NE(std::string::npos, jar.find(line)) << jar;
    }
}

}  // namespace
