// Files both ways with their progress, cancel and refusal, a screenshot cut
// out of the screen and sent, and one received from the contact.
#include "ChatFixture.h"
#include "core/AppContext.h"
#include "kit/UITest.h"

namespace chat {
namespace {

class TransferTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        // Files received earlier would change the names chosen for new ones.
        for (const std::string& folder : {AppContext::GetInstance().GetFileRecvFolder(),
                                          AppContext::GetInstance().GetUserImageFolder()}) {
            testsupport::RemoveTree(folder);
            ::CreateDirectoryA(folder.c_str(), nullptr);
        }
        files_.reset(new testsupport::TempDir("vara_chat_files"));
    }
    std::string MakeFile(const std::string& name, size_t bytes) {
        std::string path = *files_ / name;
        EXPECT_TRUE(testsupport::WriteFile(path, std::string(bytes, 'x')));
        return path;
    }
    void Offer(const std::string& kind, const std::string& name, const std::string& content) {
        Json::Value req(Json::objectValue);
        req["kind"] = kind;
        req["name"] = U8(name);
        req["content_b64"] = testsupport::Base64(content);
        ASSERT_FALSE(Server().Call("/file", req).isNull()) << Server().LastError();
    }
    static int Progress(HWND hwnd, const char* name) {
        auto* bar = dynamic_cast<CProgressUI*>(uitest::Find(hwnd, name));
        return bar ? bar->GetValue() : -1;
    }
    std::unique_ptr<testsupport::TempDir> files_;
};

TEST_F(TransferTest, ChosenFilesAreCheckedBeforeTheBoxOpens) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    const struct {
        std::string path;
        const char* notice;  // "" when accepted
    } cases[] = {
        {MakeFile("Report.EXE", 10), "该格式“exe”文件不支持传输！"},
        {MakeFile("big.doc", 4194305), "文件大小超过4MB,不支持传输！"},
        {*files_ / "missing.doc", "文件打开失败！"},
        {MakeFile("full.tar.gz", 4194304), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        chat->TakeFileToSend(c.path);
        if (*c.notice) {
            EXPECT_TRUE(ViewShows(chat, c.notice));
            EXPECT_FALSE(chat->sendPending);
        } else {
            EXPECT_TRUE(chat->sendPending);
            EXPECT_EQ("full.tar.gz", uitest::Text(hwnd, "filename"));
            EXPECT_EQ("4.00 MB", uitest::Text(hwnd, "filesize"));
            EXPECT_TRUE(uitest::IsShown(hwnd, "filesendbox"));
            EXPECT_FALSE(uitest::IsShown(hwnd, "rightInfoLayoutID"));
        }
    }
    // A second file while one is chosen.
    ASSERT_TRUE(uitest::Click(hwnd, "upload_file"));
    EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::Text(hwnd, "tipsText") == "一次只能发送一个文件!"; }));
    // Cancelled before it was sent.
    ASSERT_TRUE(uitest::Click(hwnd, "cancelSend"));
    EXPECT_TRUE(ViewShows(chat, "您取消文件传输!"));
    EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(hwnd, "rightInfoLayoutID"); }));
    EXPECT_FALSE(uitest::IsShown(hwnd, "filesendLayoutID"));
}

TEST_F(TransferTest, AnUploadShowsItsProgressAndOffersTheFile) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    chat->TakeFileToSend(MakeFile("报告.doc", 300000));
    ASSERT_TRUE(uitest::Click(hwnd, "agreeSend"));
    EXPECT_TRUE(ViewShows(chat, "“报告.doc”文件上传成功,等待对方接收！"));
    EXPECT_EQ(100, Progress(hwnd, "fileprogress"));
    std::vector<testsupport::FakeRequest> offers = WaitForPosts("fileUpload", 1);
    ASSERT_EQ(1u, offers.size());
    EXPECT_NE(std::string::npos, offers[0].Form("msgBody").find(U8("报告.doc")));
    EXPECT_FALSE(chat->sendPending);
    EXPECT_TRUE(uitest::IsShown(hwnd, "rightInfoLayoutID"));

    // A failed upload.
    ASSERT_NE(0, Server().FailNext("U", "/fileUploadAction.do", "uploadFileForYwzx", 500, "x"));
    chat->TakeFileToSend(MakeFile("b.txt", 10));
    ASSERT_TRUE(uitest::Click(hwnd, "agreeSend"));
    EXPECT_TRUE(ViewShows(chat, "“b.txt”文件上传失败！"));
    EXPECT_EQ(1u, Posts("fileUpload").size());
}

TEST_F(TransferTest, ACancelledUploadReportsNothing) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    int rule = Server().HangNext("U", "/fileUploadAction.do", "uploadFileForYwzx");
    ASSERT_NE(0, rule);
    chat->TakeFileToSend(MakeFile("slow.txt", 1000));
    ASSERT_TRUE(uitest::Click(hwnd, "agreeSend"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return chat->uploadThread != nullptr; }));
    ASSERT_TRUE(uitest::Click(hwnd, "cancelSend"));
    EXPECT_TRUE(ViewShows(chat, "您取消文件传输!"));
    EXPECT_FALSE(chat->sendPending);
    Server().Release(rule);
    Server().WaitForRequests("U", "/fileUploadAction.do", "uploadFileForYwzx", 1, 5000);
    uitest::Pump();
    EXPECT_EQ(std::string::npos, ViewText(chat).find("slow.txt"));
    EXPECT_TRUE(Posts("fileUpload").empty());
}

TEST_F(TransferTest, AnOfferedFileIsReceivedOrRefused) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    const std::string name = "120620103000001说明.txt";
    Offer("download", name, std::string(50000, 'y'));
    ChatMessage offer;
    offer.msgType = "fileUpload";
    offer.msgBody = name;
    chat->OnReceiveMessage(offer);
    EXPECT_EQ("说明.txt", uitest::Text(hwnd, "recvfilename"));
    ASSERT_TRUE(uitest::IsShown(hwnd, "filerecvbox"));

    // A second offer meanwhile is refused on its own; the first stays.
    ChatMessage second = offer;
    second.msgBody = "120620103000002other.txt";
    chat->OnReceiveMessage(second);
    EXPECT_EQ("已有正在接收文件，“120620103000002other.txt”文件已被自动拒绝接收！",
              uitest::Text(hwnd, "tipsText"));
    std::vector<testsupport::FakeRequest> refused = Posts("fileUpload_refuse");
    ASSERT_EQ(1u, refused.size());
    EXPECT_EQ("120620103000002other.txt", refused[0].Form("msgBody"));
    EXPECT_EQ("说明.txt", uitest::Text(hwnd, "recvfilename"));

    ASSERT_TRUE(uitest::Click(hwnd, "agreeRecv"));
    EXPECT_TRUE(ViewShows(chat, "您成功接收该文件!"));
    EXPECT_TRUE(ViewShows(chat, "打开文件夹  打开文件"));
    EXPECT_EQ(100, Progress(hwnd, "recvfileprogress"));
    EXPECT_EQ(1u, WaitForPosts("fileUpload_accept", 1).size());
    const std::string saved = AppContext::GetInstance().GetFileRecvFolder() + "说明.txt";
    EXPECT_EQ(std::string(50000, 'y'), testsupport::ReadFile(saved));
    EXPECT_FALSE(chat->receivePending);

    // Refused by the user.
    chat->OnReceiveMessage(second);
    ASSERT_TRUE(uitest::Click(hwnd, "cancelRecv"));
    EXPECT_TRUE(ViewShows(chat, "您拒绝接收该(other.txt)文件!"));
    EXPECT_EQ(2u, Posts("fileUpload_refuse").size());
    EXPECT_FALSE(uitest::IsShown(hwnd, "filesendLayoutID"));
}

TEST_F(TransferTest, AnOfferedFileWithAnOverLongNameIsReceivedUnderAShorterOne) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    const std::string name = "120620103000001" + std::string(300, 'r') + ".txt";
    Offer("download", name, "long name");
    ChatMessage offer;
    offer.msgType = "fileUpload";
    offer.msgBody = name;
    chat->OnReceiveMessage(offer);
    ASSERT_TRUE(uitest::Click(hwnd, "agreeRecv"));
    EXPECT_TRUE(ViewShows(chat, "您成功接收该文件!"));
    EXPECT_EQ(1u, WaitForPosts("fileUpload_accept", 1).size());
    const std::string folder = AppContext::GetInstance().GetFileRecvFolder();
    WIN32_FIND_DATAA found;
    HANDLE h = ::FindFirstFileA((folder + "rrrr*.txt").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    ::FindClose(h);
    EXPECT_EQ("long name", testsupport::ReadFile(folder + found.cFileName));
}

TEST_F(TransferTest, AScreenshotIsCutSavedAndSent) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    bool ran = false;
    std::string labelText;
    uitest::WhenWindowShown("CScreenCapture", [&](HWND capture) {
        ran = true;
        auto at = [](int x, int y) { return MAKELPARAM(x, y); };
        // From right-bottom to left-top, then a double-click inside.
        ::SendMessageA(capture, WM_LBUTTONDOWN, MK_LBUTTON, at(700, 400));
        ::SendMessageA(capture, WM_MOUSEMOVE, MK_LBUTTON, at(100, 100));
        ::SendMessageA(capture, WM_LBUTTONUP, 0, at(100, 100));
        labelText = uitest::Text(capture, "screenLabel");
        ::SendMessageA(capture, WM_LBUTTONDBLCLK, MK_LBUTTON, at(300, 300));
    });
    ASSERT_TRUE(uitest::Click(hwnd, "screenBtn"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return ran && !uitest::FindShownWindow("CScreenCapture"); }));
    EXPECT_EQ("600 × 300", labelText);
    std::vector<ContentPart> parts;
    ASSERT_TRUE(uitest::PumpUntil([&] {
        parts = chat->sendBox->GetContentParts();
        return !parts.empty() && parts[0].kind == "2";
    }));
    const std::string picture = parts[0].content;
    EXPECT_TRUE(testsupport::FileExists(picture));
    EXPECT_TRUE(testsupport::FileExists(ThumbnailPath(picture)));

    ASSERT_TRUE(uitest::Click(hwnd, "sendBtn"));
    std::vector<testsupport::FakeRequest> screens = WaitForPosts("visitor_screen", 1);
    ASSERT_EQ(1u, screens.size());
    const std::string base = picture.substr(picture.rfind('\\') + 1);
    EXPECT_EQ(base, screens[0].Form("msgBody"));
    EXPECT_EQ(1u, Server().Log("U", "/fileUploadAction.do", "screen").size());
    EXPECT_TRUE(Posts("visitor_chat").empty());
    EXPECT_TRUE(ViewShows(chat, "查看原图"));
}

TEST_F(TransferTest, AReceivedScreenshotIsDownloadedAndShownWithItsLink) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    const std::string picture =
        testsupport::ReadFile(AppContext::GetInstance().GetClientSkinFolder() + "\\images\\quit.png");
    ASSERT_FALSE(picture.empty());
    const std::string name = "20261218101500.jpg";
    Offer("screen", name, picture);
    ChatMessage m;
    m.msgType = "customservice_screen";
    m.msgFromId = "1001";
    m.msgFromName = "王五";
    m.msgBody = name;
    chat->OnReceiveMessage(m);
    EXPECT_TRUE(ViewShows(chat, "王五: "));
    EXPECT_TRUE(ViewShows(chat, "查看原图"));
    // The picture in the view is the downloaded file in the user's Image folder.
    std::string shown;
    for (const ContentPart& part : chat->msgView->GetContentParts())
        if (part.kind == "2") shown = part.content;
    const std::string folder = AppContext::GetInstance().GetUserImageFolder();
    ASSERT_EQ(folder + name, shown);
    EXPECT_EQ(picture, testsupport::ReadFile(shown));
    bool linked = false;
    for (const auto& link : chat->msgView->GetLinks())
        if (link.second == shown) linked = true;
    EXPECT_TRUE(linked);
}

}  // namespace
}  // namespace chat
