// Files both ways with their progress, cancel and refusal, a screenshot cut
// out of the screen and sent, and one received from the contact.
#include <ole2.h>
#include <windows.h>
// after ole2.h: GDI+ needs the COM declarations
#include <gdiplus.h>

#include <thread>

#include "ChatFixture.h"
#include "core/AppContext.h"
#include "core/TextConv.h"
#include "kit/UITest.h"
#include "service/HttpTransport.h"
#include "ui/ImageRichEdit.h"
#include "windows/ScreenCapture.h"

namespace chat {
namespace {

// Drives one chat window at a time through its file and screenshot transfers against a fake
// server, then checks what the conversation shows, what was posted and what lies on disk. A test
// arms its server rule before the click or message whose request it is to catch, acts through the
// window's buttons or OnReceiveMessage, and pumps messages until the outcome appears. Screenshots
// are cut by a callback registered before the capture button is clicked. The folders for received
// files and pictures are shared by the tests and start each one empty. Process-wide settings
// changed by a test are put back by small guard objects.
class TransferTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        // Files received earlier would change the names chosen for new ones.
        for (const std::string& folder : {AppContext::GetInstance().GetFileRecvFolder(),
                                          AppContext::GetInstance().GetUserImageFolder()}) {
            // Removing the whole tree and creating the folder again leaves it present but empty. A
            // leftover "说明.txt", for example, would break the checks that expect a received file
            // under exactly that name.
            testsupport::RemoveTree(folder);
            ::CreateDirectoryA(folder.c_str(), nullptr);
        }
        // The directory belongs to the fixture, so paths returned by MakeFile stay usable until
        // the end of the test body.
        files_.reset(new testsupport::TempDir("vara_chat_files"));
    }
    // The content is just `bytes` times 'x', so a test picks the name and the size. The write is
    // checked with EXPECT because a gtest ASSERT cannot be used in a function that returns a
    // value.
    std::string MakeFile(const std::string& name, size_t bytes) {
        std::string path = *files_ / name;
        EXPECT_TRUE(testsupport::WriteFile(path, std::string(bytes, 'x')));
        return path;
    }
    // Puts a file on the fake server: kind "download" for a file offered by the staff, "screen"
    // for a screenshot. The window learns nothing of it here; the test must also hand it a
    // ChatMessage naming the same file. The content goes as Base64 because it travels inside JSON.
    void Offer(const std::string& kind, const std::string& name, const std::string& content) {
        Json::Value req(Json::objectValue);
        req["kind"] = kind;
        req["name"] = U8(name);
        req["content_b64"] = testsupport::Base64(content);
        // A failure here returns from this helper alone; the calling test goes on and fails later
        // at its own checks.
        ASSERT_FALSE(Server().Call("/file", req).isNull()) << Server().LastError();
    }
    // A screenshot cut out of the screen through "screenBtn"; the picture's
    // path as the send box holds it, "" when none arrived there.
    std::string CutScreenshot(CChatWinDialog* chat, std::string* label = nullptr) {
        // Tells a capture window that has come and gone from one that has not appeared yet.
        // Without it the wait below could be satisfied before the capture began.
        bool ran = false;
        uitest::WhenWindowShown("CScreenCapture", [&](HWND capture) {
            ran = true;
            CutSelection(capture, label);
        });
        if (!uitest::Click(chat->GetHWND(), "screenBtn")) return "";
        if (!uitest::PumpUntil([&] { return ran && !uitest::FindShownWindow("CScreenCapture"); }))
            return "";
        std::vector<ContentPart> parts;
        // The capture window may be gone before the picture is in the send box, so this polls for
        // it. Its result is not used: the return repeats the test, and a timeout gives "". Just
        // the first part is looked at, so the box should be empty before the cut.
        uitest::PumpUntil([&] {
            parts = chat->sendBox->GetContentParts();
            return !parts.empty() && parts[0].kind == "2";
        });
        return !parts.empty() && parts[0].kind == "2" ? parts[0].content : "";
    }
    // -1 stands for a missing control or one that is no progress bar, so that neither passes for a
    // bar still at 0.
    static int Progress(HWND hwnd, const char* name) {
        auto* bar = dynamic_cast<CProgressUI*>(uitest::Find(hwnd, name));
        return bar ? bar->GetValue() : -1;
    }
    std::unique_ptr<testsupport::TempDir> files_;
};

// The three refused files come first and the accepted one last, because it leaves a send pending
// and the rest of the test builds on that.
TEST_F(TransferTest, ChosenFilesAreCheckedBeforeTheBoxOpens) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    // The limit is 4 × 1024 × 1024 = 4194304 bytes: a file of exactly that size passes and is
    // shown as "4.00 MB", one byte more is refused. "Report.EXE" shows that the extension is
    // compared without regard to case, as the notice names it "exe".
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
        // The first character decides: for "" it is the terminating zero, which selects the
        // accepted branch.
        if (*c.notice) {
            EXPECT_TRUE(ViewShows(chat, c.notice));
            EXPECT_FALSE(chat->sendPending);
        } else {
            EXPECT_TRUE(chat->sendPending);
            // The file name alone is shown, without the directory, and with both of its dots.
            EXPECT_EQ("full.tar.gz", uitest::Text(hwnd, "filename"));
            EXPECT_EQ("4.00 MB", uitest::Text(hwnd, "filesize"));
            EXPECT_TRUE(uitest::IsShown(hwnd, "filesendbox"));
            EXPECT_FALSE(uitest::IsShown(hwnd, "rightInfoLayoutID"));
        }
    }
    // A second file while one is chosen.
    ASSERT_TRUE(uitest::Click(hwnd, "upload_file"));
    // This refusal appears in the tips text, not in the conversation like the ones above.
    EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::Text(hwnd, "tipsText") == "一次只能发送一个文件!"; }));
    // Cancelled before it was sent.
    ASSERT_TRUE(uitest::Click(hwnd, "cancelSend"));
    // Nothing has been uploaded at this point; the cancel still leaves its notice and brings the
    // information panel back in place of the send panel.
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
    // Read after the success notice, so this is the bar's final value and not one passed on the
    // way.
    EXPECT_EQ(100, Progress(hwnd, "fileprogress"));
    // The upload and the offer are two requests: the content goes to the file server, then a
    // "fileUpload" message tells the staff about it.
    std::vector<testsupport::FakeRequest> offers = WaitForPosts("fileUpload", 1);
    ASSERT_EQ(1u, offers.size());
    // The body is searched for the name rather than compared with it, so it may hold more than the
    // name. The form is in UTF-8, hence U8.
    EXPECT_NE(std::string::npos, offers[0].Form("msgBody").find(U8("报告.doc")));
    EXPECT_FALSE(chat->sendPending);
    EXPECT_TRUE(uitest::IsShown(hwnd, "rightInfoLayoutID"));

    // A failed upload.
    ASSERT_NE(0, Server().FailNext("U", "/fileUploadAction.do", "uploadFileForYwzx", 500, "x"));
    // The rule armed above makes this upload get a 500.
    chat->TakeFileToSend(MakeFile("b.txt", 10));
    ASSERT_TRUE(uitest::Click(hwnd, "agreeSend"));
    EXPECT_TRUE(ViewShows(chat, "“b.txt”文件上传失败！"));
    // Still the one offer of the first file: a failed upload is not offered to the staff.
    EXPECT_EQ(1u, Posts("fileUpload").size());
}

// The server takes the whole upload and answers only after a while longer
// than a connection may stay silent while the body is going (libcurl's own
// low-speed check would give up some 5 s after that limit, as it averages
// over the last seconds): the file and the screenshot are sent, and offered
// to the staff.
TEST_F(TransferTest, AnUploadWhoseServerAnswersLateIsSent) {
    // Shortens the limit for this test and puts the default limits back on leaving it, also when
    // an ASSERT returns early. The limits outlive the window, so a value left behind would reach
    // later tests.
    struct QuickLimits {
        QuickLimits() {
            TransferLimits quick;
            quick.deadSeconds = 1;
            SetTransferLimits(quick);
        }
        ~QuickLimits() { SetTransferLimits(TransferLimits()); }
    } quick;
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    // 9 s is well beyond both the limit of 1 s set above and the roughly 1 + 5 = 6 s after which
    // libcurl's own check would give up, so either of them would show as a failed upload.
    const unsigned stallMs = 9000;
    ASSERT_NE(0, Server().StallNext("U", "/fileUploadAction.do", "uploadFileForYwzx", stallMs));
    chat->TakeFileToSend(MakeFile("年报.doc", 300000));
    ASSERT_TRUE(uitest::Click(hwnd, "agreeSend"));
    // The pending flag falls on success and on failure alike, so the wait proves nothing by
    // itself; the two checks of the text tell which it was. 60 s leaves ample room for the 9 s
    // stall.
    EXPECT_TRUE(uitest::PumpUntil([&] { return !chat->sendPending; }, 60000));
    EXPECT_TRUE(ViewShows(chat, "“年报.doc”文件上传成功,等待对方接收！"));
    EXPECT_EQ(std::string::npos, ViewText(chat).find("文件上传失败"));
    EXPECT_EQ(1u, WaitForPosts("fileUpload", 1).size());

    // The first rule was used up by the file's upload, so the screenshot's request needs one of
    // its own.
    ASSERT_NE(0, Server().StallNext("U", "/fileUploadAction.do", "screen", stallMs));
    ASSERT_NE("", CutScreenshot(chat));
    ASSERT_TRUE(uitest::Click(hwnd, "sendBtn"));
    // Waits for either outcome, so that a failed upload ends the wait at once instead of after the
    // full 60 s.
    EXPECT_TRUE(uitest::PumpUntil([&] {
        return !Posts("visitor_screen").empty() ||
               ViewText(chat).find("文件上传失败") != std::string::npos;
    }, 60000));
    EXPECT_EQ(1u, Posts("visitor_screen").size());
    EXPECT_EQ(std::string::npos, ViewText(chat).find("文件上传失败"));
}

TEST_F(TransferTest, ACancelledUploadReportsNothing) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    // The server keeps the upload unanswered until Release, which holds the window in mid-upload
    // for the cancel.
    int rule = Server().HangNext("U", "/fileUploadAction.do", "uploadFileForYwzx");
    ASSERT_NE(0, rule);
    chat->TakeFileToSend(MakeFile("slow.txt", 1000));
    ASSERT_TRUE(uitest::Click(hwnd, "agreeSend"));
    // The upload must have begun; otherwise the click below would merely cancel a chosen file,
    // which another test covers.
    ASSERT_TRUE(uitest::PumpUntil([&] { return chat->uploadThread != nullptr; }));
    ASSERT_TRUE(uitest::Click(hwnd, "cancelSend"));
    EXPECT_TRUE(ViewShows(chat, "您取消文件传输!"));
    EXPECT_FALSE(chat->sendPending);
    // The answer is let go after the cancel, so that a late result has its chance to turn up in
    // the conversation.
    Server().Release(rule);
    // The checks below are for things that must not happen. They mean something only once the
    // request is over and the messages it may have queued have been handled.
    Server().WaitForRequests("U", "/fileUploadAction.do", "uploadFileForYwzx", 1, 5000);
    uitest::Pump();
    // The success and the failure notice both carry the file name, so its absence rules out both.
    EXPECT_EQ(std::string::npos, ViewText(chat).find("slow.txt"));
    EXPECT_TRUE(Posts("fileUpload").empty());
}

TEST_F(TransferTest, AnOfferedFileIsReceivedOrRefused) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    // The window drops the 15 leading digits from the name: "120620103000001说明.txt" is shown and
    // saved as "说明.txt", while the server knows it under the full name.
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
    // The automatic refusal quotes the name with its digits, whereas the refusal by the user
    // further down shows it without them.
    EXPECT_EQ("已有正在接收文件，“120620103000002other.txt”文件已被自动拒绝接收！",
              uitest::Text(hwnd, "tipsText"));
    std::vector<testsupport::FakeRequest> refused = Posts("fileUpload_refuse");
    ASSERT_EQ(1u, refused.size());
    // The message to the staff keeps the full name, digits included, and the offer accepted for
    // display is left untouched.
    EXPECT_EQ("120620103000002other.txt", refused[0].Form("msgBody"));
    EXPECT_EQ("说明.txt", uitest::Text(hwnd, "recvfilename"));

    ASSERT_TRUE(uitest::Click(hwnd, "agreeRecv"));
    EXPECT_TRUE(ViewShows(chat, "您成功接收该文件!"));
    EXPECT_TRUE(ViewShows(chat, "打开文件夹  打开文件"));
    EXPECT_EQ(100, Progress(hwnd, "recvfileprogress"));
    EXPECT_EQ(1u, WaitForPosts("fileUpload_accept", 1).size());
    // The folder path ends with its separator, so the name is simply appended. The name is free
    // because SetUp emptied the folder.
    const std::string saved = AppContext::GetInstance().GetFileRecvFolder() + "说明.txt";
    EXPECT_EQ(std::string(50000, 'y'), testsupport::ReadFile(saved));
    // With the first transfer over, the next offer is put to the user again instead of being
    // refused automatically.
    EXPECT_FALSE(chat->receivePending);

    // Refused by the user.
    chat->OnReceiveMessage(second);
    ASSERT_TRUE(uitest::Click(hwnd, "cancelRecv"));
    EXPECT_TRUE(ViewShows(chat, "您拒绝接收该(other.txt)文件!"));
    // One automatic refusal from before and one by this click.
    EXPECT_EQ(2u, Posts("fileUpload_refuse").size());
    EXPECT_FALSE(uitest::IsShown(hwnd, "filesendLayoutID"));
}

TEST_F(TransferTest, AFileNameWhoseCharacterEndsInABackslashByteIsKeptWhole) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    // In GBK the second byte of 誠 (D5 5C) is the byte of a backslash.
    const std::string name = "誠信報告.doc";

    chat->TakeFileToSend(MakeFile(name, 100));
    // A search for the last backslash byte by byte would stop inside 誠 and leave "信報告.doc". The
    // name survives whole only if the path is taken apart character by character.
    EXPECT_EQ(name, uitest::Text(hwnd, "filename"));
    ASSERT_TRUE(uitest::Click(hwnd, "agreeSend"));
    EXPECT_TRUE(ViewShows(chat, "“" + name + "”文件上传成功,等待对方接收！"));

    // The receiving side faces the same byte twice: when the digits are cut off, and when the
    // folder and the name are joined and used in a link.
    Offer("download", "120620103000001" + name, "report");
    ChatMessage offer;
    offer.msgType = "fileUpload";
    offer.msgBody = "120620103000001" + name;
    chat->OnReceiveMessage(offer);
    EXPECT_EQ(name, uitest::Text(hwnd, "recvfilename"));
    ASSERT_TRUE(uitest::Click(hwnd, "agreeRecv"));
    ASSERT_TRUE(ViewShows(chat, "打开文件夹  打开文件"));
    const std::string folder = AppContext::GetInstance().GetFileRecvFolder();
    EXPECT_EQ("report", testsupport::ReadFile(folder + name));
    // A received file leaves two links, first the folder and then the file. Both targets are
    // compared as complete paths, so a split inside 誠 would show here.
    std::vector<std::string> targets;
    for (const auto& link : chat->msgView->GetLinks()) targets.push_back(link.second);
    EXPECT_EQ((std::vector<std::string>{folder, folder + name}), targets);
}

// Runs through kinds of file that Windows executes or acts on when they are opened, besides plain
// documents. "驱动.INF" covers an extension in capitals.
TEST_F(TransferTest, AReceivedProgramIsOnlyShownInItsFolder) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    const std::string folder = AppContext::GetInstance().GetFileRecvFolder();
    struct Case {
        const char* name;
        bool program;
    } cases[] = {
        {"帮助.chm", true},   {"管理.msc", true}, {"网址.url", true},  {"部署.application", true},
        {"脚本.sct", true},   {"组件.wsc", true}, {"驱动.INF", true},  {"资源.scf", true},
        {"安装.exe", true},   {"说明.txt", false}, {"表格.xlsx", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 14 fixed digits and one counting digit make up the 15 that the window strips. With 11
        // cases the last one starts with the same digits as the first, but the rest of the name
        // keeps them apart.
        const std::string name = "12062010300000" + std::to_string(n++ % 10) + c.name;
        Offer("download", name, "content");
        ChatMessage offer;
        offer.msgType = "fileUpload";
        offer.msgBody = name;
        // The notices of earlier rounds stay in the conversation, so waiting for the text would
        // succeed at once. The number of links grows by two for each file received and shows that
        // this one is done.
        const size_t links = chat->msgView->GetLinks().size();
        chat->OnReceiveMessage(offer);
        ASSERT_TRUE(uitest::Click(hwnd, "agreeRecv"));
        ASSERT_TRUE(
            uitest::PumpUntil([&] { return chat->msgView->GetLinks().size() == links + 2; }));
        // The last link is "打开文件": a program only opens the folder it is in.
        const std::string target = chat->msgView->GetLinks().rbegin()->second;
        // For "安装.exe" the link leads to the folder, for "说明.txt" to the folder plus "说明.txt".
        EXPECT_EQ(c.program ? folder : folder + c.name, target);
    }
}

TEST_F(TransferTest, AnOfferedFileWithAnOverLongNameIsReceivedUnderAShorterOne) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    // Without the digits the name still has 300 + 4 = 304 characters, more than the 255 Windows
    // allows for one file name.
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
    // The exact length of the shortened name is left open: the search asks for a name that begins
    // with r's and kept its ".txt". The folder was emptied in SetUp, so what it finds is this
    // file.
    HANDLE h = ::FindFirstFileA((folder + "rrrr*.txt").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    ::FindClose(h);
    EXPECT_EQ("long name", testsupport::ReadFile(folder + found.cFileName));
}

TEST_F(TransferTest, AScreenshotIsCutSavedAndSent) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    // From right-bottom to left-top, then a double-click inside.
    std::string labelText;
    const std::string picture = CutScreenshot(chat, &labelText);
    ASSERT_NE("", picture);
    // The label gives the selection as positive width and height although it was drawn backwards,
    // from right-bottom to left-top.
    EXPECT_EQ("600 × 300", labelText);
    EXPECT_TRUE(testsupport::FileExists(picture));
    // The thumbnail is written beside the picture under a name derived from it.
    EXPECT_TRUE(testsupport::FileExists(ThumbnailPath(picture)));

    ASSERT_TRUE(uitest::Click(hwnd, "sendBtn"));
    std::vector<testsupport::FakeRequest> screens = WaitForPosts("visitor_screen", 1);
    ASSERT_EQ(1u, screens.size());
    // The message carries the bare file name; the local path means nothing to the staff.
    const std::string base = picture.substr(picture.rfind('\\') + 1);
    EXPECT_EQ(base, screens[0].Form("msgBody"));
    EXPECT_EQ(1u, Server().Log("U", "/fileUploadAction.do", "screen").size());
    // With a picture and no text in the send box, no empty chat message goes along with it.
    EXPECT_TRUE(Posts("visitor_chat").empty());
    EXPECT_TRUE(ViewShows(chat, "查看原图"));
}

// A line held at the server, a second one sent behind it, then a screenshot:
// the staff get the two lines before the screenshot, as they were sent.
TEST_F(TransferTest, AScreenshotReachesTheStaffAfterTheLinesSentBeforeIt) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    // Holds the first line at the message server. Everything sent after it has to queue behind a
    // request that gets no answer yet.
    const int held = Server().HangNext("M", "/morvekpost", "");
    ASSERT_NE(0, held);
    Type(chat, "先看这个");
    ASSERT_TRUE(uitest::Click(hwnd, "sendBtn"));
    // The held request counts as a post already, so the second line is sent while the first is
    // certainly under way.
    ASSERT_EQ(1u, WaitForPosts("visitor_chat", 1).size());
    Type(chat, "下面是截图");
    ASSERT_TRUE(uitest::Click(hwnd, "sendBtn"));
    // The box must be empty before the cut, as CutScreenshot expects the picture to be its first
    // part.
    ASSERT_TRUE(uitest::PumpUntil([&] { return chat->sendBox->GetText().empty(); }));
    ASSERT_NE("", CutScreenshot(chat));
    ASSERT_TRUE(uitest::Click(hwnd, "sendBtn"));
    // Sent at once, the screenshot would be uploaded and announced by now.
    uitest::PumpUntil([&] { return !Posts("visitor_screen").empty(); }, 3000);
    // The wait before this is not checked; it merely gives a screenshot that jumps the queue time
    // to arrive. The order in the log then decides.
    ASSERT_TRUE(Server().Release(held));
    ASSERT_EQ(1u, WaitForPosts("visitor_screen", 1).size());
    // A screenshot that overtook the second line would stand between the two "visitor_chat"
    // entries.
    std::vector<std::string> order;
    for (const testsupport::FakeRequest& r : Server().Log("M", "/morvekpost"))
        order.push_back(r.Form("msgType"));
    EXPECT_EQ((std::vector<std::string>{"visitor_chat", "visitor_chat", "visitor_screen"}), order);
}

// The echo of one's own screenshot ends the link's line, as a received one
// does; alone, it ends as a text message does.
TEST_F(TransferTest, TheTextAfterASentScreenshotStartsItsOwnLine) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    // The rich edit reports a line break as "\r". With text the link's line ends in one, then the
    // text and a blank line follow; without text the blank line comes straight after the link.
    const struct {
        const char* text;  // typed after the picture
        const char* shows;
    } cases[] = {
        {"图上这只股票", "查看原图\r图上这只股票\r\r"},
        {"", "查看原图\r\r我"},  // then the next message's heading
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shows);
        // Clearing the view keeps a match from the previous round out of this one.
        chat->msgView->SetText("");
        ASSERT_NE("", CutScreenshot(chat));
        // Puts the caret behind the picture, so that ReplaceSel adds the text and does not replace
        // the picture.
        chat->sendBox->SetSel(-1, -1);
        chat->sendBox->ReplaceSel(c.text);
        ASSERT_TRUE(uitest::Click(chat->GetHWND(), "sendBtn"));
        // The expected text reaches into the heading of the following message, so with a picture
        // alone another line has to be sent to produce it.
        if (!*c.text) {
            ASSERT_TRUE(ViewShows(chat, "查看原图"));
            Type(chat, "下一句");
            ASSERT_TRUE(uitest::Click(chat->GetHWND(), "sendBtn"));
        }
        EXPECT_TRUE(ViewShows(chat, c.shows)) << ViewText(chat);
    }
}

TEST_F(TransferTest, AScreenshotThatCannotBeUploadedIsNotAnnouncedAndSaysSo) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    const std::string picture = CutScreenshot(chat);
    ASSERT_NE("", picture);
    // Armed just before the send. The cut itself is local and has already succeeded.
    ASSERT_NE(0, Server().FailNext("U", "/fileUploadAction.do", "screen", 500));
    ASSERT_TRUE(uitest::Click(chat->GetHWND(), "sendBtn"));
    const std::string base = picture.substr(picture.rfind('\\') + 1);
    EXPECT_TRUE(ViewShows(chat, "“" + base + "”文件上传失败！"));
    // One attempt in the log: the failed upload is not repeated.
    EXPECT_EQ(1u, Server().Log("U", "/fileUploadAction.do", "screen").size());
    // Without the picture on the server, a message would point the staff at something they cannot
    // fetch.
    EXPECT_TRUE(Posts("visitor_screen").empty());
}

TEST_F(TransferTest, AFileOrScreenshotWhoseOfferTheServerRefusesIsToldAsNotSent) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    // The request itself succeeds and the refusal stands in the body of the answer, so a check of
    // the HTTP status alone would take it for sent.
    const std::string refused = "{\"morvek_code\":\"error\"}";

    // The file reaches the file server, but the message offering it does not.
    chat->TakeFileToSend(MakeFile("合同.doc", 1000));
    // The rule is for the message server "M", so the upload to "U" goes through and the offer
    // after it is what fails.
    ASSERT_NE(0, Server().AnswerNext("M", "/morvekpost", "", refused));
    ASSERT_TRUE(uitest::Click(hwnd, "agreeSend"));
    EXPECT_TRUE(ViewShows(chat, "“合同.doc”文件上传失败！"));
    // The success notice has to wait for the answer to the offer; shown right after the upload, it
    // would be there now.
    EXPECT_EQ(std::string::npos, ViewText(chat).find("文件上传成功"));
    EXPECT_EQ(1u, Posts("fileUpload").size());
    EXPECT_EQ(1u, Server().Log("U", "/fileUploadAction.do", "uploadFileForYwzx").size());
    EXPECT_FALSE(chat->sendPending);

    // So with a screenshot.
    const std::string picture = CutScreenshot(chat);
    ASSERT_NE("", picture);
    ASSERT_NE(0, Server().AnswerNext("M", "/morvekpost", "", refused));
    ASSERT_TRUE(uitest::Click(hwnd, "sendBtn"));
    const std::string base = picture.substr(picture.rfind('\\') + 1);
    EXPECT_TRUE(ViewShows(chat, "“" + base + "”文件上传失败！"));
    // The refused message was posted once and not sent again.
    EXPECT_EQ(1u, Posts("visitor_screen").size());
}

TEST_F(TransferTest, AReceivedScreenshotThatCannotBeFetchedShowsTheFailureAndNoLink) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    // The third name would climb out of the Image folder if it were joined to its path. It gets
    // the same notice as a failed download.
    const struct {
        const char* name;
        bool offered;
        bool serverFails;
    } cases[] = {
        {"20261218101501.jpg", false, false},  // not on the server
        {"20261218101502.jpg", true, true},    // the server fails
        {"..\\..\\run.exe", false, false},     // no screenshot's name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.offered) Offer("screen", c.name, "picture");
        if (c.serverFails) {
            // The wildcard catches the download whatever path under /screen/ the window asks for.
            ASSERT_NE(0, Server().FailNext("U", "/screen/*", "", 500));
        }
        ChatMessage m;
        m.msgType = "customservice_screen";
        m.msgFromId = "1001";
        m.msgFromName = "王五";
        m.msgBody = c.name;
        chat->OnReceiveMessage(m);
        EXPECT_TRUE(ViewShows(chat, std::string("您接收该") + c.name + "文件失败!"));
    }
    EXPECT_EQ(std::string::npos, ViewText(chat).find("查看原图"));
    EXPECT_TRUE(chat->msgView->GetLinks().empty());
    // Nor may an empty or broken picture be left in the view: a part of kind "2" is a picture.
    for (const ContentPart& part : chat->msgView->GetContentParts()) EXPECT_NE("2", part.kind);
}

// Clicks the screenshot button and lets `act` work the capture window; true
// once the capture has ended. The pictures the send box then holds.
std::vector<std::string> CaptureInto(CChatWinDialog* chat, std::function<void(HWND)> act) {
    bool ran = false;
    uitest::WhenWindowShown("CScreenCapture", [&](HWND capture) {
        ran = true;
        act(capture);
    });
    std::vector<std::string> pictures;
    // A capture that did not end gives a list that is not empty. A test that expects no picture
    // then fails as well, instead of taking the trouble for the right result.
    if (!uitest::Click(chat->GetHWND(), "screenBtn") ||
        !uitest::PumpUntil([&] { return ran && !uitest::FindShownWindow("CScreenCapture"); }))
        return {"(the capture did not end)"};
    // The box is read once, without a wait for a picture as in CutScreenshot, because no picture
    // is a valid result here.
    for (const ContentPart& part : chat->sendBox->GetContentParts())
        if (part.kind == "2") pictures.push_back(part.content);
    return pictures;
}

// SendMessage returns after the window has dealt with the message, so the three steps run strictly
// in order. The coordinates are the capture window's own, and the real pointer is not moved.
void Drag(HWND capture, POINT from, POINT to) {
    ::SendMessageA(capture, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    ::SendMessageA(capture, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    ::SendMessageA(capture, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
}

// Windows sends a button-up after a double-click message too, so the window gets the same sequence
// here as from a mouse. On a selection this is what confirms it.
void DoubleClick(HWND capture, POINT at) {
    ::SendMessageA(capture, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    ::SendMessageA(capture, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

TEST_F(TransferTest, ACaptureHandsBackOnlyASavedSelection) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    const std::string images = AppContext::GetInstance().GetUserImageFolder();
    // Three selections without an area, and one proper selection that cannot be saved because its
    // folder is missing.
    const struct {
        const char* what;
        POINT from, to;
        bool writable;  // the Image folder is there
    } cases[] = {
        {"a plain double-click", {300, 300}, {300, 300}, true},
        {"a drag of no width", {200, 100}, {200, 400}, true},
        {"a drag of no height", {100, 200}, {400, 200}, true},
        {"a failed save", {100, 100}, {400, 300}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.writable) testsupport::RemoveTree(images);
        // A picture left from an earlier round would be counted as this round's result.
        chat->sendBox->SetText("");
        std::string next;
        std::vector<std::string> pictures = CaptureInto(chat, [&](HWND capture) {
            Drag(capture, c.from, c.to);
            DoubleClick(capture, {300, 200});
            // A new selection can still be made, then taken back; Esc closes.
            Drag(capture, {50, 50}, {150, 100});
            // The second drag from (50, 50) to (150, 100) must read "100 × 50". That shows the
            // capture still accepts a selection after the useless one and has not closed.
            next = uitest::Text(capture, "screenLabel");
            // The first Esc takes the selection back, the second closes the capture. With one
            // alone the window would stay open and the wait in CaptureInto would run out.
            uitest::PostKey(capture, VK_ESCAPE);
            uitest::PostKey(capture, VK_ESCAPE);
        });
        // The streamed text is evaluated just when the check fails, and then there is a first
        // element to print.
        EXPECT_TRUE(pictures.empty()) << pictures[0];
        if (c.writable) {
            EXPECT_EQ("100 × 50", next) << "a selection of no size is ignored";
        }
        WIN32_FIND_DATAA found;
        HANDLE search = ::FindFirstFileA((images + "*.jpg").c_str(), &found);
        // The pattern matches thumbnails as well, since they end in "_Thum.jpg". In the last case
        // the folder itself is gone, so the search fails for that reason; it is created again
        // below.
        EXPECT_EQ(INVALID_HANDLE_VALUE, search) << found.cFileName;
        if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
        ::CreateDirectoryA(images.c_str(), nullptr);
    }
}

TEST_F(TransferTest, ACaptureInTheSecondOfAnEarlierOneKeepsBoth) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    // Earlier pictures under the names of this second and of the seconds the
    // capture may take.
    std::vector<std::string> earlier;
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    // The two halves are joined into one 64-bit count so that seconds can be added with the carry
    // handled.
    ULARGE_INTEGER t = {{now.dwLowDateTime, now.dwHighDateTime}};
    // A FILETIME counts units of 100 ns, so 10000000 of them make one second. The names cover this
    // second and the next 15, and the capture below has to be finished within that time.
    for (int second = 0; second <= 15; ++second, t.QuadPart += 10000000ULL) {
        FILETIME utc = {t.LowPart, t.HighPart}, local;
        SYSTEMTIME st;
        ::FileTimeToLocalFileTime(&utc, &local);
        ::FileTimeToSystemTime(&local, &st);
        char stamp[32];
        // The picture names use local time with no separators: 18 December 2026, 10:15:01 gives
        // "20261218101501".
        snprintf(stamp, sizeof stamp, "%d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay,
                 st.wHour, st.wMinute, st.wSecond);
        const std::string base = AppContext::GetInstance().GetUserImageFolder() + stamp;
        for (const char* suffix : {".jpg", "_Thum.jpg"}) {
            earlier.push_back(base + suffix);
            ASSERT_TRUE(testsupport::WriteFile(earlier.back(), "earlier"));
        }
    }
    std::vector<std::string> got = CaptureInto(chat, [&](HWND capture) {
        Drag(capture, {100, 100}, {300, 300});
        DoubleClick(capture, {150, 150});
    });
    ASSERT_EQ(1u, got.size());
    // The plain name is taken whichever of the prepared seconds the capture falls into, so the
    // first suffix must be used.
    EXPECT_NE(std::string::npos, got[0].find("_1.jpg")) << got[0];
    // Existing is not enough, as the prepared files exist too; their content tells a new picture
    // from an old one.
    for (const std::string& path : {got[0], ThumbnailPath(got[0])})
        EXPECT_TRUE(testsupport::FileExists(path) && testsupport::ReadFile(path) != "earlier") << path;
    for (const std::string& path : earlier)
        EXPECT_TRUE(testsupport::ReadFile(path) == "earlier") << "overwritten: " << path;
}

TEST_F(TransferTest, AStripOfTheScreenIsHandedBackWithItsThumbnail) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    // The first strip is 700 × 1 pixels. Fitted to a width of 300 its height would be 300 / 700,
    // about 0.4, which has to be raised to 1. The second is 1 × 500; at a height of 200 its width
    // would be 0.4 and becomes 1 likewise.
    const struct {
        const char* what;
        POINT from, to;
        UINT thumbWidth, thumbHeight;  // at least one pixel each way
    } cases[] = {
        {"one line, far wider than high", {100, 300}, {800, 301}, 300, 1},
        {"one column, far higher than wide", {300, 100}, {301, 600}, 1, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chat->sendBox->SetText("");
        std::vector<std::string> pictures = CaptureInto(chat, [&](HWND capture) {
            Drag(capture, c.from, c.to);
            // The point lies outside both strips, so the double-click confirms the selection
            // without having to hit a line one pixel thin.
            DoubleClick(capture, {400, 400});
        });
        ASSERT_EQ(1u, pictures.size());
        // GDI+ takes wide paths. Its constructor reports no error by itself, so the status is
        // asked for before the sizes are trusted.
        Gdiplus::Bitmap thumbnail(AnsiToWide(ThumbnailPath(pictures[0])).c_str());
        ASSERT_EQ(Gdiplus::Ok, thumbnail.GetLastStatus());
        EXPECT_EQ(c.thumbWidth, thumbnail.GetWidth());
        EXPECT_EQ(c.thumbHeight, thumbnail.GetHeight());
    }
}

TEST(CaptureNames, ANameInUseGetsASuffix) {
    testsupport::TempDir dir("vara_capture_names");
    const std::string base = dir / "20261219101500";
    // A base counts as free when neither the picture nor the thumbnail exists under it. The last
    // case shows that the lowest free number is taken: "_2" is in use, yet "_1" is chosen.
    const struct {
        std::vector<const char*> existing;
        const char* chosen;
    } cases[] = {
        {{}, ""},
        {{".jpg", "_Thum.jpg"}, "_1"},
        {{"_Thum.jpg"}, "_1"},  // a thumbnail alone would be overwritten too
        {{".jpg", "_Thum.jpg", "_1.jpg", "_1_Thum.jpg"}, "_2"},
        {{".jpg", "_2.jpg"}, "_1"},
    };
    for (const auto& c : cases) {
        // Removes the names used anywhere in the table, so that no case sees the files of the one
        // before.
        for (const char* suffix : {".jpg", "_Thum.jpg", "_1.jpg", "_1_Thum.jpg", "_2.jpg"})
            ::DeleteFileA((base + suffix).c_str());
        for (const char* name : c.existing) ASSERT_TRUE(testsupport::WriteFile(base + name, "x"));
        // The function returns the whole base with its suffix, and the base unchanged when it is
        // free.
        EXPECT_EQ(base + c.chosen, UniqueCaptureBase(base)) << c.chosen;
    }
}

// The colour at (x, y) of a 24- or 32-bit BMP file; CLR_INVALID when unreadable.
COLORREF BmpPixel(const std::string& path, int x, int y) {
    const std::string bytes = testsupport::ReadFile(path);
    if (bytes.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return CLR_INVALID;
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
    // The headers are copied out because the bytes in the string need not be aligned for these
    // structures.
    memcpy(&file, bytes.data(), sizeof file);
    memcpy(&info, bytes.data() + sizeof file, sizeof info);
    const int bpp = info.biBitCount;
    // A negative height marks a bitmap stored from the top down; its size is the absolute value.
    const int height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    if ((bpp != 24 && bpp != 32) || x >= info.biWidth || y >= height) return CLR_INVALID;
    // Rows are padded to a multiple of 4 bytes. Five pixels of 24 bits are 120 bits: (120 + 31) /
    // 32 * 4 = 16 bytes, for 15 bytes of colour.
    const size_t stride = ((size_t)info.biWidth * bpp + 31) / 32 * 4;
    // With a positive height the bottom row comes first in the file, so y = 0 is the last row
    // stored.
    const size_t row = info.biHeight > 0 ? (size_t)(height - 1 - y) : (size_t)y;
    const size_t at = file.bfOffBits + row * stride + (size_t)x * (bpp / 8);
    if (at + 3 > bytes.size()) return CLR_INVALID;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    // A BMP stores blue, green, red, so the bytes are taken in reverse.
    return RGB(p[2], p[1], p[0]);
}

TEST_F(TransferTest, TheCaptureFreezesWhatTheMinimisedWindowUncovered) {
    // A red window of this program, then the chat window over it.
    const COLORREF red = RGB(255, 0, 0);
    WNDCLASSA wc = {};
    // DefWindowProc erases the window with the class brush, which is enough to make it red without
    // any painting code.
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.hbrBackground = ::CreateSolidBrush(red);
    wc.lpszClassName = "VaraRedBeneath";
    ::RegisterClassA(&wc);
    // Created before the chat window so that the chat window opens on top of it. Its real place is
    // set once the chat window's rectangle is known.
    HWND beneath = ::CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                                     nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, beneath);
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    RECT wr;
    ::GetWindowRect(hwnd, &wr);
    ::SetWindowPos(beneath, nullptr, wr.left, wr.top, wr.right - wr.left, wr.bottom - wr.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    const POINT centre = {(wr.left + wr.right) / 2, (wr.top + wr.bottom) / 2};
    HDC screen = ::GetDC(nullptr);
    // The chat window must really cover the spot first; were red visible already, the check at the
    // end would prove nothing.
    EXPECT_TRUE(uitest::PumpUntil([&] { return ::GetPixel(screen, centre.x, centre.y) != red; }))
        << "the chat window covers it";
    ::ReleaseDC(nullptr, screen);

    // CLR_INVALID also serves as the sign that the callback has not read a colour yet, and the
    // wait below relies on that.
    COLORREF frozen = CLR_INVALID;
    uitest::WhenWindowShown("CScreenCapture", [&](HWND capture) {
        // Read while the capture window is up, from the file holding the frozen screen. The centre
        // is in screen coordinates and is used directly as the position in that picture.
        frozen = BmpPixel(AppContext::GetInstance().GetScreenCaptureTempPath(), centre.x, centre.y);
        uitest::PostKey(capture, VK_ESCAPE);
    });
    ASSERT_TRUE(uitest::Click(hwnd, "screenBtn"));
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return frozen != CLR_INVALID && !uitest::FindShownWindow("CScreenCapture"); }));
    // The chat window's colour here would mean that the screen was copied before the window had
    // gone and the one beneath was painted again.
    EXPECT_EQ(red, frozen) << std::hex << frozen;
    ::DestroyWindow(beneath);
    ::DeleteObject(wc.hbrBackground);
}

TEST_F(TransferTest, AScreenshotUploadTheServerHoldsEndsWithItsWindow) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    int rule = Server().HangNext("U", "/fileUploadAction.do", "screen");
    ASSERT_NE(0, rule);
    ASSERT_FALSE(CutScreenshot(chat).empty());
    ASSERT_TRUE(uitest::Click(chat->GetHWND(), "sendBtn"));
    // The upload must have reached the server, and be held there, before the windows are closed.
    // Otherwise the worker might end without ever having been stuck.
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return !Server().Log("U", "/fileUploadAction.do", "screen", 0, false).empty(); }));
    // The window's send worker uploads it.
    ASSERT_TRUE(chat->sendThread.joinable());
    // Closing the windows takes the chat window and its thread object along, so the test keeps a
    // handle of its own to wait on. `chat` must not be used after CloseAll.
    HANDLE worker = nullptr;
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), chat->sendThread.native_handle(),
                                  ::GetCurrentProcess(), &worker, SYNCHRONIZE, FALSE, 0));
    // The window goes at the end of the session; its upload goes with it.
    g_contactWindows->CloseAll();
    // The rule is still holding the request, so the worker can end just by giving the upload up.
    // Messages are pumped meanwhile, in case the closing needs them.
    EXPECT_TRUE(
        uitest::PumpUntil([&] { return ::WaitForSingleObject(worker, 0) == WAIT_OBJECT_0; }));
    ::CloseHandle(worker);
    Server().Release(rule);
    // The abandoned upload leads to no message to the staff, even after the server has let go.
    EXPECT_TRUE(Posts("visitor_screen").empty());
}

TEST_F(TransferTest, AReceivedScreenshotIsDownloadedAndShownWithItsLink) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    // A picture known to be there serves as the content. The bytes are PNG although the name ends
    // in ".jpg"; the test compares bytes, so the name does not matter.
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
    // The view refers to the file on disk and not to a temporary copy, so the link below can open
    // that same path.
    ASSERT_EQ(folder + name, shown);
    EXPECT_EQ(picture, testsupport::ReadFile(shown));
    bool linked = false;
    for (const auto& link : chat->msgView->GetLinks())
        if (link.second == shown) linked = true;
    EXPECT_TRUE(linked);
}

// A message of staff member 1001 (王五) handed to the window.
void FromStaff(CChatWinDialog* chat, const char* type, const std::string& body,
               const std::string& time = "") {
    ChatMessage m;
    m.msgType = type;
    m.msgFromId = "1001";
    m.msgFromName = "王五";
    m.msgBody = body;
    // Left empty by default; the tests that check the time in a heading pass one.
    m.time = time;
    chat->OnReceiveMessage(m);
}

// The staff send a picture and then "请看上图": the conversation shows them in
// that order, while the picture is still being fetched beside the window, and
// in the end even if the file server never lets the picture go.
TEST_F(TransferTest, WhatFollowsAReceivedScreenshotWaitsUntilItIsShown) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    const std::string picture = testsupport::ReadFile(
        AppContext::GetInstance().GetClientSkinFolder() + "\\images\\quit.png");
    const std::string name = "20261218101700.jpg";
    Offer("screen", name, picture);
    const int rule = Server().HangNext("U", "/screen/*", "");
    ASSERT_NE(0, rule);
    // Lets the picture go once the test is done with the window meanwhile, or
    // once the wait for that is over (the window never came back).
    HANDLE done = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The release comes from a second thread, so that the test still ends if OnReceiveMessage
    // should block this one until the picture arrives. Both of its waits are limited to 20 s.
    std::thread releaser([&] {
        // The path on the server is built from the first eight digits of the name: 20261218
        // becomes 2026/12/18.
        Server().WaitForRequests("U", "/screen/2026/12/18/" + name, "", 1, 20000);
        ::WaitForSingleObject(done, 20000);
        Server().Release(rule);
    });
    FromStaff(chat, "customservice_screen", name, "2026-12-18 10:17:00");
    FromStaff(chat, "customservice_chat", "请看上图", "2026-12-18 10:17:01");
    uitest::Pump();
    // Taken before the event is set, so the picture is certainly still held at the server when the
    // text is read.
    const std::string meanwhile = ViewText(chat);
    ::SetEvent(done);
    // The checks follow the join because an ASSERT returning early would destroy a thread still
    // joinable, which ends the whole program.
    releaser.join();
    ::CloseHandle(done);
    // The window went on meanwhile, but the text waits for the picture.
    EXPECT_EQ(std::string::npos, meanwhile.find("请看上图"));
    ASSERT_EQ(std::string::npos, meanwhile.find("查看原图"));
    ASSERT_TRUE(ViewShows(chat, "请看上图"));
    std::string view = ViewText(chat);
    ASSERT_NE(std::string::npos, view.find("查看原图"));
    // Both are in the view by now; the positions show that the picture was put in before the text.
    EXPECT_LT(view.find("查看原图"), view.find("请看上图"));
    // Each header with the time of its own message.
    EXPECT_NE(std::string::npos, view.find("王五: 2026-12-18 10:17:00"));
    EXPECT_NE(std::string::npos, view.find("王五 说:  2026-12-18 10:17:01"));

    // Two in a row, the first held: the second, fetched meanwhile, waits for it.
    const std::string first = "20261218101701.jpg", second = "20261218101702.jpg";
    Offer("screen", first, picture);
    Offer("screen", second, picture);
    // The rule names the first picture's full path, so the second is served at once.
    const int hold = Server().HangNext("U", "/screen/2026/12/18/" + first, "");
    ASSERT_NE(0, hold);
    FromStaff(chat, "customservice_screen", first);
    FromStaff(chat, "customservice_screen", second);
    // The newest fetch is at the back of the list, which is the second picture's. Its duplicated
    // handle stays valid whatever the window does with its thread object.
    HANDLE fetcher = nullptr;  // the second's
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(),
                                  chat->screenshotThreads.back().native_handle(),
                                  ::GetCurrentProcess(), &fetcher, SYNCHRONIZE, FALSE, 0));
    EXPECT_TRUE(
        uitest::PumpUntil([&] { return ::WaitForSingleObject(fetcher, 0) == WAIT_OBJECT_0; }));
    ::CloseHandle(fetcher);
    uitest::Pump();
    // The second picture has been fetched, yet the view still has just the link from the part
    // above, because the first is missing.
    EXPECT_EQ(1u, testsupport::CountOf(ViewText(chat), "查看原图"));
    Server().Release(hold);
    // One link from the part above and one from each of these two.
    EXPECT_TRUE(
        uitest::PumpUntil([&] { return testsupport::CountOf(ViewText(chat), "查看原图") == 3; }));
    const std::string folder = AppContext::GetInstance().GetUserImageFolder();
    std::vector<std::string> shown;
    for (const ContentPart& part : chat->msgView->GetContentParts())
        if (part.kind == "2") shown.push_back(part.content);
    EXPECT_EQ((std::vector<std::string>{folder + name, folder + first, folder + second}), shown);

    // One the server never lets go: once the wait is over its failure takes
    // its place, what came after it follows, and the late picture is dropped.
    struct RestoreWait {
        // Remembers the wait in force and puts it back even when an ASSERT leaves the test early,
        // as the timing is shared by the windows.
        unsigned ms = GetChatTiming().screenshotWaitMs;
        ~RestoreWait() { GetChatTiming().screenshotWaitMs = ms; }
    } restore;
    GetChatTiming().screenshotWaitMs = 1000;
    const std::string lost = "20261218101703.jpg";
    Offer("screen", lost, picture);
    const int never = Server().HangNext("U", "/screen/2026/12/18/" + lost, "");
    ASSERT_NE(0, never);
    FromStaff(chat, "customservice_screen", lost);
    FromStaff(chat, "customservice_chat", "收到了吗");
    ASSERT_TRUE(ViewShows(chat, "收到了吗"));
    view = ViewText(chat);
    const size_t failure = view.find("您接收该" + lost + "文件失败!");
    ASSERT_NE(std::string::npos, failure);
    // The failure stands where the picture would have been, ahead of the text that waited for it.
    EXPECT_LT(failure, view.find("收到了吗"));
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(),
                                  chat->screenshotThreads.back().native_handle(),
                                  ::GetCurrentProcess(), &fetcher, SYNCHRONIZE, FALSE, 0));
    // Released after the wait has run out. The fetch then ends, and the pump below lets its result
    // reach the window before the links are counted.
    Server().Release(never);
    EXPECT_TRUE(
        uitest::PumpUntil([&] { return ::WaitForSingleObject(fetcher, 0) == WAIT_OBJECT_0; }));
    ::CloseHandle(fetcher);
    uitest::Pump();
    // Still three: the picture that came too late is not added behind its own failure notice.
    EXPECT_EQ(3u, testsupport::CountOf(ViewText(chat), "查看原图"));
}

// What the conversation's links hand to the shell.
std::vector<std::string> g_opened;
// Stands in for the shell, so that a click opens nothing on the machine. It is installed as a
// plain function pointer, which is why the targets go into a global.
void RecordOpened(const std::string& target) { g_opened.push_back(target); }

// A click through the system's mouse input, as the user makes it: the
// pointer moves there and the button goes down and up.
void RealClick(HWND window, POINT client) {
    POINT screen = client;
    ::ClientToScreen(window, &screen);
    ::SetCursorPos(screen.x, screen.y);
    // The two events carry no position and act where the pointer is, so SetCursorPos has to come
    // first.
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, input, sizeof(INPUT));
}

TEST_F(TransferTest, TheLinksAfterAReceivedFileAndScreenshotOpenOnARealClick) {
    g_opened.clear();
    LinkOpener previous = SetLinkOpener(&RecordOpened);
    // Puts the previous opener back on leaving the test, early or not; otherwise later tests would
    // go on recording instead of opening.
    struct Restore {
        LinkOpener opener;
        ~Restore() { SetLinkOpener(opener); }
    } restore{previous};

    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    const std::string file = "120620103000003说明.txt";
    Offer("download", file, "y");
    ChatMessage offer;
    offer.msgType = "fileUpload";
    offer.msgBody = file;
    chat->OnReceiveMessage(offer);
    ASSERT_TRUE(uitest::Click(hwnd, "agreeRecv"));
    ASSERT_TRUE(ViewShows(chat, "打开文件夹  打开文件"));

    const std::string screen = "20261218101600.jpg";
    Offer("screen", screen,
          testsupport::ReadFile(AppContext::GetInstance().GetClientSkinFolder() +
                                "\\images\\quit.png"));
    FromStaff(chat, "customservice_screen", screen);
    ASSERT_TRUE(ViewShows(chat, "查看原图"));
    // Later messages, with a face and a web address on a later line, come
    // after the links.
    const std::string address = "http://www.example.com/a";
    // Text, a face and an address behind the links could shift positions or disturb formatting;
    // the links above must still work afterwards.
    FromStaff(chat, "customservice_chat", "收到了吗[img:1]\n详见 " + address + " 谢谢");
    ASSERT_TRUE(ViewShows(chat, "收到了吗"));
    // The batch's deferred scroll to the end comes with its redraw: before
    // the links are scrolled to and clicked.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !chat->msgView->IsRedrawDeferred(); }));

    const std::string folder = AppContext::GetInstance().GetFileRecvFolder();
    const struct {
        const char* shown;
        std::string target;
    } cases[] = {
        {"打开文件夹", folder},
        {"打开文件", folder + "说明.txt"},
        {"查看原图", AppContext::GetInstance().GetUserImageFolder() + screen},
    };
    CImageRichEditUI* view = chat->msgView;
    HWND native = view->GetNativeWindow();
    // Looks at a single character's format by selecting it. This moves the selection, so the caret
    // for scrolling and clicking is set after the call.
    auto isLink = [&](long cp) {
        CHARFORMAT2W cf = {};
        view->SetSel(cp, cp + 1);
        view->GetSelectionCharFormat(cf);
        return (cf.dwEffects & CFE_LINK) != 0;
    };
    // If the address is not found, npos turns into -1 here and the next check stops the test.
    const long addressAt = (long)view->GetTextW().find(AnsiToWide(address));
    ASSERT_GE(addressAt, 0);
    EXPECT_TRUE(isLink(addressAt + 3)) << "the address became a link";
    // Two characters before the address is the "见" of "详见 ", ahead of the space, and it must stay
    // plain text.
    EXPECT_FALSE(isLink(addressAt - 2));
    ::SetForegroundWindow(hwnd);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        long start = -1;
        // The link is found by its target and not by its label, since "打开文件" is also the beginning
        // of "打开文件夹".
        for (const auto& link : view->GetLinks())
            if (link.second == c.target) start = link.first;
        ASSERT_GE(start, 0);
        EXPECT_TRUE(isLink(start + 1)) << "still drawn as a link";
        // Setting the caret and scrolling to it brings the link into view; the position on screen
        // is asked for after that, because scrolling changes it.
        view->SetSel(start, start);
        view->ScrollCaret();
        POINTL at = {};
        // In a rich edit this message takes the point to fill in wParam and the character in
        // lParam. The result is in client coordinates.
        view->SendRichMessage(EM_POSFROMCHAR, (WPARAM)&at, start + 1);
        RECT client;
        ::GetClientRect(native, &client);
        // The position given is the character's upper left corner; the small offset moves the
        // click into the character.
        POINT middle = {at.x + 2, at.y + 4};
        // Outside the client area the click would go to whatever window lies there.
        ASSERT_TRUE(::PtInRect(&client, middle));
        g_opened.clear();
        RealClick(native, middle);
        EXPECT_TRUE(uitest::PumpUntil([&] { return !g_opened.empty(); }));
        // Comparing the whole list also shows that one click opens one target once.
        EXPECT_EQ(std::vector<std::string>{c.target}, g_opened);
    }
    // The address in the message opens as itself.
    {
        view->SetSel(addressAt, addressAt);
        view->ScrollCaret();
        POINTL at = {};
        view->SendRichMessage(EM_POSFROMCHAR, (WPARAM)&at, addressAt + 3);
        g_opened.clear();
        RealClick(native, POINT{at.x + 2, at.y + 4});
        EXPECT_TRUE(uitest::PumpUntil([&] { return !g_opened.empty(); }));
        EXPECT_EQ(std::vector<std::string>{address}, g_opened);
    }
    // The pointer on the text next to a link opens nothing.
    g_opened.clear();
    long after = -1;
    // "打开文件夹" has five characters, so its start plus 5 is the first of the two spaces between the
    // links.
    for (const auto& link : view->GetLinks())
        if (link.second == folder) after = link.first + 5;
    POINTL gap = {};
    view->SendRichMessage(EM_POSFROMCHAR, (WPARAM)&gap, after);
    // Moves the caret away first, so that finding it at the gap afterwards proves the click
    // arrived there.
    view->SetSel(0, 0);
    RealClick(native, POINT{gap.x + 2, gap.y + 4});
    EXPECT_TRUE(uitest::PumpUntil([&] {
        long s = 0, e = 0;
        view->GetSel(s, e);
        // A click on the space may put the caret on either side of it, so both positions count.
        return s == e && (s == after || s == after + 1);
    })) << "the click landed there";
    // Checked after the click has been handled; before that the list would be empty in any case.
    EXPECT_TRUE(g_opened.empty());
}

}  // namespace
}  // namespace chat
