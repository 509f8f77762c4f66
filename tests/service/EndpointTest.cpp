// The address builders and the transport against the fake firm servers: each
// builder reaches its own server with its path, letter for letter.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdarg>
#include <functional>
#include <memory>

#include "core/AppContext.h"
#include "service/Escapes.h"
#include "service/HttpTransport.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"

using testsupport::FakeRequest;
using testsupport::FakeServer;
using testsupport::Hex;

namespace {

// Fills a builder's printf pattern as its callers do. The arguments must match the pattern in
// number and type: char pointers for text, int for page numbers. A percent sign inside an argument
// is copied as it is, so an already escaped name such as %E5%BC%A0 passes unchanged.
std::string Format(const std::string& format, ...) {
    char buffer[8000] = {};
    va_list args;
    va_start(args, format);
    // One byte less than the buffer is offered and the terminator takes one more, so a result is
    // cut after 7998 characters.
    vsnprintf(buffer, sizeof buffer - 1, format.c_str(), args);
    va_end(args);
    return buffer;
}

// Points the AppContext singleton at the fake servers: each test gets a reset fake, a new program
// folder and settings loaded from the fake's own domain.ini, so a builder's text can be compared
// with the fake's hosts and also sent to them.
class EndpointTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake.ok()) << fake.LastError();
        ASSERT_TRUE(fake.Reset()) << fake.LastError();
        program.reset(new testsupport::TempDir("vara-endpoints"));
        std::string config = program->path() + "\\Config";
        CreateDirectoryA(config.c_str(), nullptr);
        // The settings must lie in Config before LoadConfiguration runs, or the builders would
        // have no hosts to put in.
        ASSERT_TRUE(CopyFileA(fake.DomainIniPath().c_str(), (config + "\\domain.ini").c_str(), FALSE));
        AppContext& context = AppContext::GetInstance();
        context.LoadConfiguration(program->path());
        ASSERT_TRUE(context.PrepareUserFolders("tester"));
        // AppContext outlives each test, so a proxy saved by another one is blanked here; with no
        // proxy type the requests go straight to the fake.
        context.SaveProxySettings("", "", "", "", "", "");
    }

    // Gives the newest request one server has logged. An empty log marks the test failed but lets
    // it go on with a default FakeRequest.
    FakeRequest Last(const std::string& server) {
        auto log = fake.WaitForRequests(server, "", "", 1);
        EXPECT_FALSE(log.empty()) << server;
        return log.empty() ? FakeRequest() : log.back();
    }

    FakeServer fake;
    std::unique_ptr<testsupport::TempDir> program;
};

// Checks each address as text and by sending it: the request has to turn up in the log of the
// row's own server, so a wrong host or port fails even if the path is right.
TEST_F(EndpointTest, EveryGetBuilderReachesItsServerAndPath) {
    AppContext& c = AppContext::GetInstance();
    // Path prefix that the expected targets for W and F carry; those for K, M and A start at the
    // root.
    const std::string W = fake.Context();
    struct Row {
        const char* name;
        std::function<std::string()> url;  // the builder's text, filled as its caller would
        const char* server;
        std::string target;  // expected request target, without the cache-buster
    };
    const Row rows[] = {
        {"LoginForAir", [&] { return Format(c.GetLoginForAirUrl(), "10001", "pw", "1", "3.1"); },
         "W", W + "/visitorAction.do?method=loginForAir&custId=10001&pwd=pw&userType=1&version=3.1"},
        {"Logout", [&] { return Format(c.GetLogoutUrl(), "V1"); }, "K",
         "/visitorAction.do?method=logout&visitorId=V1"},
        {"InsertVisitor", [&] { return Format(c.GetInsertVisitorUrl(), "%E5%BC%A0"); }, "K",
         "/visitorAction.do?method=insertVisitor&displayName=%E5%BC%A0"},
        {"Detection", [&] { return Format(c.GetDetectionUrl(), "V1"); }, "K",
         "/visitorAction.do?method=detection&visitorId=V1"},
        {"Session", [&] { return c.GetSessionUrl(); }, "W",
         W + "/customServiceAction.do?method=getSession"},
        {"ContactList", [&] { return Format(c.GetContactListUrl(), "0101", "K1"); }, "W",
         W + "/customServiceAction.do?method=searchCustomServciesForAir&branchId=0101&khjlId=K1"},
        {"ContactStatus", [&] { return Format(c.GetContactStatusUrl(), "0101", "K1", "S1"); }, "K",
         "/customServiceAction.do?method=searchCustomServciesForAir&branchId=0101&khjlId=K1&kf73164=S1"},
        {"RecvMsgYwzx", [&] { return Format(c.GetRecvMsgYwzxUrl(), "V1", "1", "d", "0"); }, "M",
         "/parlinoMsgAction.do?method=recvMsgYwzx&msgFromId=V1&msgSenderType=1&visitorDisplay=d&msgTime=0"},
        {"RecvMsgKhjl", [&] { return Format(c.GetRecvMsgKhjlUrl(), "V1", "3", "d", "0"); }, "M",
         "/parlinoMsgAction.do?method=recvMsgKhjl&msgFromId=V1&msgSenderType=3&visitorDisplay=d&msgTime=0"},
        {"HistoryNotices",
         [&] { return Format(c.GetHistoryNoticesUrl(), "10001", 1, 6, "2012-01-01", "2012-02-01"); },
         "W", W + "/parlinoNoticeAction.do?method=getHistoryNotices&customCode=10001&pageNo=1&pageSize=6"
                  "&startDate=2012-01-01&endDate=2012-02-01"},
        {"AllMsg", [&] { return Format(c.GetAllMsgUrl(), "10001", 2, 6, "2012-01-01", "2012-02-01"); },
         "F", W + "/parlinoKhjlMsgAction.do?method=getAllMsg&customCode=10001&pageNo=2&pageSize=6"
                  "&sDate=2012-01-01&eDate=2012-02-01&edition=air"},
        {"FeedBackForKQ",
         [&] { return Format(c.GetFeedBackForKQUrl(), "10001", 1, 6, "2012-01-01", "2012-02-01"); },
         "F", W + "/userFeedBackAction.do?method=getFeedBackForKQ&userId=10001&pageNo=1&pageSize=6"
                  "&sDate=2012-01-01&eDate=2012-02-01"},
        {"ExpertConsult",
         [&] { return Format(c.GetExpertConsultUrl(), "10001", "E1", "", 1, 6, "2012-01-01", "2012-02-01"); },
         "W", W + "/consult.do?method=getExpertConsult&userId=10001&expertId=E1&content=&pageNo=1"
                  "&pageSize=6&sDate=2012-01-01&eDate=2012-02-01"},
        {"AnnouncementQuery", [&] { return c.GetAnnouncementQueryUrl() + "type=FXS_LY^1"; }, "A",
         "/morvek?type=FXS_LY^1"},
        {"BranchList", [&] { return Format(c.GetBranchListUrl(), "01"); }, "W",
         W + "/userFeedBackAction.do?method=getBranchListForKQ&provinceId=01"},
        {"BranchVersion", [&] { return Format(c.GetBranchVersionUrl(), "3"); }, "W",
         W + "/customServiceAction.do?method=getBranchVersion&version=3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The newest sequence number over all servers, or 0 for an empty log, marks where this row
        // starts. Without it a later row for the same server would find the earlier requests too,
        // and the count of one would fail.
        int since = fake.Log().empty() ? 0 : fake.Log().back().seq;
        std::string url = row.url();
        EXPECT_EQ("http://" + fake.Host(row.server) + row.target, url);
        HttpGet(url, true);
        auto log = fake.Log(row.server, "", "", since);
        ASSERT_EQ(1u, log.size());
        // Position 0 means the line begins with this text. Only the start can be compared, as the
        // value after &ram= is the transport's own. Logout, for example, must begin with GET
        // /visitorAction.do?method=logout&visitorId=V1&ram=.
        EXPECT_EQ(0u, log[0].requestLine.find("GET " + row.target + "&ram="))
            << log[0].requestLine;
    }
}

TEST_F(EndpointTest, PlainGetsAndPostsReachTheirServers) {
    AppContext& c = AppContext::GetInstance();
    const std::string W = fake.Context();
    struct Row {
        const char* name;
        std::string url;
        bool post;
        const char* server;
        std::string target;
    } rows[] = {
        {"JSessionId", c.GetJSessionIdUrl(), false, "W", W + "/commons/getjsessionid.jsp"},
        {"LastBranch", c.GetLastBranchUrl(), false, "W", W + "/lastbranch.txt"},
        {"MsgPost", c.GetMsgPostUrl(), true, "M", "/morvekpost"},
        {"OfflineMsgPost", c.GetOfflineMsgPostUrl(), true, "O", "/morvekpost"},
        {"SendKhjlMsg", c.GetSendKhjlMsgUrl(), true, "F",
         W + "/parlinoKhjlMsgAction.do?method=sendParlinoKhjlMsgForKh"},
        {"SaveForKQ", c.GetSaveForKQUrl(), true, "F", W + "/userFeedBackAction.do?method=saveForKQ"},
        {"SaveExpertConsult", c.GetSaveExpertConsultUrl(), true, "W",
         W + "/consult.do?method=saveExpertConsult"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int since = fake.Log().empty() ? 0 : fake.Log().back().seq;
        EXPECT_EQ("http://" + fake.Host(row.server) + row.target, row.url);
        if (row.post)
            HttpPost(row.url, "&a=1");
        else
            HttpGet(row.url, false);
        auto log = fake.Log(row.server, "", "", since);
        ASSERT_EQ(1u, log.size());
        // With false HttpGet adds no cache-buster, and HttpPost leaves the address alone too, so
        // the whole request line can be compared up to the protocol version.
        EXPECT_EQ((row.post ? "POST " : "GET ") + row.target + " HTTP/1.1", log[0].requestLine);
    }
}

// Checks the file server's addresses as text, then uses them for a picture, an upload and a
// download. The upload addresses end in & and the download address in fileName=, so callers append
// their parameters directly.
TEST_F(EndpointTest, FileServerAddresses) {
    AppContext& c = AppContext::GetInstance();
    const std::string U = fake.UploadContext();
    std::string base = "http://" + fake.Host("U") + U;
    EXPECT_EQ(base + "/screen/", c.GetScreenDownloadUrl());
    EXPECT_EQ(base + "/fileUploadAction.do?method=screen&", c.GetScreenUploadUrl());
    EXPECT_EQ(base + "/fileUploadAction.do?method=uploadFileForYwzx&", c.GetUploadFileForYwzxUrl());
    EXPECT_EQ(base + "/fileUploadAction.do?method=uploadFileForKhjl&", c.GetUploadFileForKhjlUrl());
    EXPECT_EQ(base + "/fileDownloadAction.do?method=fileDownload&fileName=", c.GetFileDownloadUrl());

    std::string visitor = fake.AddVisitor("10001");
    ASSERT_FALSE(visitor.empty()) << fake.LastError();
    std::string picture = program->path() + "\\20120620101010.jpg";
    ASSERT_TRUE(testsupport::WriteFile(picture, "\xFF\xD8jpeg\xFF\xD9"));
    EXPECT_EQ("20120620101010.jpg",
              HttpPostXmlFile(c.GetScreenUploadUrl() + "a=" + visitor + "&fileName=20120620101010.jpg",
                              picture));
    FakeRequest screen = Last("U");
    EXPECT_EQ("screen", screen.method);
    EXPECT_EQ("\xFF\xD8jpeg\xFF\xD9", screen.body);

    std::string doc = program->path() + "\\报告.doc";
    ASSERT_TRUE(testsupport::WriteFile(doc, "document"));
    // The server's answer comes back here, the name it stored the file under. An empty string
    // stands for a failed transfer, so both that and the text error are ruled out.
    std::string stored = HttpUploadFile(c.GetUploadFileForYwzxUrl() + "msgFromId=" + visitor, doc);
    EXPECT_FALSE(stored.empty());
    EXPECT_NE("error", stored);
    FakeRequest upload = Last("U");
    EXPECT_EQ("uploadFileForYwzx", upload.method);

    // The stored name, fetched back under its own name less the server's prefix.
    std::string folder = c.GetFileRecvFolder();
    // A stored name of 25 bytes keeps its last 10. One of 15 or fewer is used whole, since substr
    // would give an empty name at 15 and throw below that.
    std::string local = stored.size() > 15 ? stored.substr(15) : stored;
    // The stored name is escaped because a space or an ampersand in it would end or split the
    // query value.
    std::string written =
        HttpDownloadFile(c.GetFileDownloadUrl() + EscapeQueryValue(stored), folder, local);
    EXPECT_EQ(Hex(folder + local), Hex(written));
    EXPECT_EQ("document", testsupport::ReadFile(written));
}

TEST_F(EndpointTest, TheSessionCookieIsKeptAndSentBack) {
    AppContext& c = AppContext::GetInstance();
    HttpGet(c.GetSessionUrl(), true);
    std::string jar = testsupport::ReadFile(c.GetCookieFilePath());
    EXPECT_NE(std::string::npos, jar.find("JSESSIONID")) << jar;

    std::string id = HttpGet(c.GetJSessionIdUrl(), false);
    FakeRequest r = Last("W");
    ASSERT_FALSE(r.cookies["JSESSIONID"].empty());
    // The page prints the session id followed by CR LF; matching it with the cookie of the request
    // shows that both sides use one session.
    EXPECT_EQ(r.cookies["JSESSIONID"] + "\r\n", id);
}

TEST_F(EndpointTest, ServerFailuresAsTheCallersSeeThem) {
    AppContext& c = AppContext::GetInstance();
    fake.FailNext("W", "/customServiceAction.do", "getSession", 500, "{\"morvek_code\":\"fail\"}");
    // A GET hands the caller the body even with status 500, so callers see the server's own
    // failure text.
    EXPECT_EQ("{\"morvek_code\":\"fail\"}", HttpGet(c.GetSessionUrl(), true));

    fake.AnswerNext("W", "/customServiceAction.do", "getSession", "<HTML><body>busy</body></HTML>");
    // An HTML page in place of data comes back as an empty string, though the server did answer.
    EXPECT_EQ("", HttpGet(c.GetSessionUrl(), true));

    fake.DropNext("M", "/morvekpost", "");
    EXPECT_EQ("", HttpPost(c.GetMsgPostUrl(), "&a=1"));

    fake.FailNext("U", "/fileDownloadAction.do", "fileDownload", 404, "gone");
    std::string folder = c.GetFileRecvFolder();
    // Unlike a GET, a download treats an error status as failure: the body is neither returned nor
    // left on disk.
    EXPECT_EQ("", HttpDownloadFile(c.GetFileDownloadUrl() + "x", folder, "x.txt"));
    EXPECT_FALSE(testsupport::FileExists(folder + "x.txt"));
}

TEST(EndpointWithoutSettingsTest, AMissingHostGivesThreeSlashesAndAFailedTransfer) {
    testsupport::TempDir program("vara-nodomain");
    CreateDirectoryA((program.path() + "\\Config").c_str(), nullptr);
    AppContext& c = AppContext::GetInstance();
    // Loading again replaces the hosts an earlier test may have left in the singleton.
    c.LoadConfiguration(program.path());
    ASSERT_TRUE(c.PrepareUserFolders("tester"));
    c.SaveProxySettings("", "", "", "", "", "");
    EXPECT_EQ("http:///customServiceAction.do?method=getSession", c.GetSessionUrl());
    EXPECT_EQ("http:///morvekpost", c.GetMsgPostUrl());
    EXPECT_EQ("", HttpGet(c.GetSessionUrl(), true));
    EXPECT_EQ("", HttpPost(c.GetMsgPostUrl(), "&a=1"));
}

}  // namespace
