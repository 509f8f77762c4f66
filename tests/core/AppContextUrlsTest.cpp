/*
 * Checks the addresses that AppContext builds from Config\domain.ini against literal expected
 * strings. One AppContext is loaded from a temporary program folder before the first row runs, and
 * the table rows then share it through const member function pointers, so no row can disturb
 * another. Each host setting has its own port and each context path its own text, so a builder
 * that reads the wrong setting fails on a visible difference. A separate test loads a folder
 * without any settings file and fixes what the addresses look like then.
 */
#include <gtest/gtest.h>

#include "core/AppContext.h"
#include "tests/core/TempProgramFolder.h"

namespace {

// One row of the table: the builder is a pointer to a const member of AppContext, so a single test
// body can call any of them on the shared object. The name becomes part of the test's name, which
// GoogleTest requires to be unique and made of letters, digits and underscores.
struct UrlCase {
    const char* name;
    std::string (AppContext::*builder)() const;
    const char* expected;
};

#define W "http://127.0.0.1:1001/svc"
#define F "http://127.0.0.1:1002/svc"
#define K "http://127.0.0.1:1003"
#define M "http://127.0.0.1:1004"
#define O "http://127.0.0.1:1005"
#define U "http://127.0.0.1:1006/up"
#define A "http://127.0.0.1:1007"

// The %s and %d marks are part of the expected text: a builder returns a format string that is
// filled in later, so their number and order are fixed here too. Entries ending in "?", "&", "="
// or "/" are prefixes to which more text can be appended.
const UrlCase kUrlCases[] = {
    {"LoginForAir", &AppContext::GetLoginForAirUrl,
     W "/visitorAction.do?method=loginForAir&custId=%s&pwd=%s&userType=%s&version=%s"},
    {"Logout", &AppContext::GetLogoutUrl, K "/visitorAction.do?method=logout&visitorId=%s"},
    {"InsertVisitor", &AppContext::GetInsertVisitorUrl,
     K "/visitorAction.do?method=insertVisitor&displayName=%s"},
    {"Detection", &AppContext::GetDetectionUrl, K "/visitorAction.do?method=detection&visitorId=%s"},
    {"Session", &AppContext::GetSessionUrl, W "/customServiceAction.do?method=getSession"},
    {"JSessionId", &AppContext::GetJSessionIdUrl, W "/commons/getjsessionid.jsp"},
    {"ContactList", &AppContext::GetContactListUrl,
     W "/customServiceAction.do?method=searchCustomServciesForAir&branchId=%s&khjlId=%s"},
    {"ContactStatus", &AppContext::GetContactStatusUrl,
     K "/customServiceAction.do?method=searchCustomServciesForAir&branchId=%s&khjlId=%s&kf73164=%s"},
    {"RecvMsgYwzx", &AppContext::GetRecvMsgYwzxUrl,
     M "/parlinoMsgAction.do?method=recvMsgYwzx&msgFromId=%s&msgSenderType=%s&visitorDisplay=%s&msgTime=%s"},
    {"RecvMsgKhjl", &AppContext::GetRecvMsgKhjlUrl,
     M "/parlinoMsgAction.do?method=recvMsgKhjl&msgFromId=%s&msgSenderType=%s&visitorDisplay=%s&msgTime=%s"},
    {"MsgPost", &AppContext::GetMsgPostUrl, M "/morvekpost"},
    {"OfflineMsgPost", &AppContext::GetOfflineMsgPostUrl, O "/morvekpost"},
    {"ScreenDownload", &AppContext::GetScreenDownloadUrl, U "/screen/"},
    {"ScreenUpload", &AppContext::GetScreenUploadUrl, U "/fileUploadAction.do?method=screen&"},
    {"UploadFileForYwzx", &AppContext::GetUploadFileForYwzxUrl,
     U "/fileUploadAction.do?method=uploadFileForYwzx&"},
    {"UploadFileForKhjl", &AppContext::GetUploadFileForKhjlUrl,
     U "/fileUploadAction.do?method=uploadFileForKhjl&"},
    {"FileDownload", &AppContext::GetFileDownloadUrl,
     U "/fileDownloadAction.do?method=fileDownload&fileName="},
    {"HistoryNotices", &AppContext::GetHistoryNoticesUrl,
     W "/parlinoNoticeAction.do?method=getHistoryNotices&customCode=%s&pageNo=%d&pageSize=%d&startDate=%s&endDate=%s"},
    {"SendKhjlMsg", &AppContext::GetSendKhjlMsgUrl,
     F "/parlinoKhjlMsgAction.do?method=sendParlinoKhjlMsgForKh"},
    {"AllMsg", &AppContext::GetAllMsgUrl,
     F "/parlinoKhjlMsgAction.do?method=getAllMsg&customCode=%s&pageNo=%d&pageSize=%d&sDate=%s&eDate=%s&edition=air"},
    {"SaveForKQ", &AppContext::GetSaveForKQUrl, F "/userFeedBackAction.do?method=saveForKQ"},
    {"FeedBackForKQ", &AppContext::GetFeedBackForKQUrl,
     F "/userFeedBackAction.do?method=getFeedBackForKQ&userId=%s&pageNo=%d&pageSize=%d&sDate=%s&eDate=%s"},
    {"ExpertConsult", &AppContext::GetExpertConsultUrl,
     W "/consult.do?method=getExpertConsult&userId=%s&expertId=%s&content=%s&pageNo=%d&pageSize=%d&sDate=%s&eDate=%s"},
    {"SaveExpertConsult", &AppContext::GetSaveExpertConsultUrl,
     W "/consult.do?method=saveExpertConsult"},
    {"AnnouncementQuery", &AppContext::GetAnnouncementQueryUrl, A "/morvek?"},
    {"BranchList", &AppContext::GetBranchListUrl,
     W "/userFeedBackAction.do?method=getBranchListForKQ&provinceId=%s"},
    {"BranchVersion", &AppContext::GetBranchVersionUrl,
     W "/customServiceAction.do?method=getBranchVersion&version=%s"},
    {"LastBranch", &AppContext::GetLastBranchUrl, W "/lastbranch.txt"},
};

class ServerUrlTest : public testing::TestWithParam<UrlCase> {
protected:
    // Runs once before the first row, so the folder is written and the configuration read a single
    // time. SSO_SERVER_URL gets port 9999, which no expected address contains, so a builder that
    // picks it up by mistake fails.
    static void SetUpTestSuite() {
        folder = new TempProgramFolder();
        folder->WriteFile("Config\\domain.ini",
                          "[domain]\r\n"
                          "PARLINO_CONTEXT=/svc\r\n"
                          "UPLOAD_CONTEXT=/up\r\n"
                          "PARLINO_DOMAIN=127.0.0.1:1001\r\n"
                          "PARLINO_DOMAIN_FEEDBACK=127.0.0.1:1002\r\n"
                          "KH_STATUS_SERVER_DOMAIN=127.0.0.1:1003\r\n"
                          "USER_MESSAGE_SERVER_DOMAIN=127.0.0.1:1004\r\n"
                          "USER_OFFLINE_MESSAGE_SERVER_DOMAIN=127.0.0.1:1005\r\n"
                          "FILEUPLOAD_DOMAIN=127.0.0.1:1006\r\n"
                          "ANNOUNCEMENT_DOMAIN=127.0.0.1:1007\r\n"
                          "SSO_SERVER_URL=127.0.0.1:9999\r\n");
        ctx = new AppContext();
        ctx->LoadConfiguration(folder->Path());
    }
    // Mirrors the set-up in reverse: the context goes before the folder it was loaded from.
    static void TearDownTestSuite() {
        delete ctx;
        delete folder;
    }
    static TempProgramFolder* folder;
    static AppContext* ctx;
};

// Static because GoogleTest makes a new fixture object for each row; the pointers stay null until
// SetUpTestSuite fills them.
TempProgramFolder* ServerUrlTest::folder = nullptr;
AppContext* ServerUrlTest::ctx = nullptr;

TEST_P(ServerUrlTest, IsBasePlusLiteralPath) {
    EXPECT_EQ((ctx->*GetParam().builder)(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ServerUrlTest, testing::ValuesIn(kUrlCases),
                         [](const testing::TestParamInfo<UrlCase>& i) { return i.param.name; });

TEST(ServerUrl, MissingSettingsLeaveAnEmptyHost) {
    TempProgramFolder folder;
    AppContext ctx;
    ctx.LoadConfiguration(folder.Path());
    EXPECT_EQ(ctx.GetSessionUrl(), "http:///customServiceAction.do?method=getSession");
    EXPECT_EQ(ctx.GetMsgPostUrl(), "http:///morvekpost");
}

}  // namespace
