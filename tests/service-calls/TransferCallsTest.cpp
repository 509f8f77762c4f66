// Uploads and downloads of files and screenshots against the fake file server.
#include <windows.h>

#include <string>
#include <vector>

#include "CallsFixture.h"
#include "core/AppContext.h"
#include "service/TransferCalls.h"

namespace calls {
namespace {

using testsupport::FileExists;
using testsupport::ReadFile;

// Runs the upload and download calls against a fake server and checks three things: the request it
// logged, the value returned and the files left on disk. SetUp gives a test empty receive and
// picture folders. Download tests first place content on the server with Offer, then call
// DownloadFile or DownloadScreenshot and look at the result with FilesIn and NothingOutside.
// Upload tests write a local file and compare the logged request with it. Names are kept in the
// ANSI code page inside the program and converted with U8 where they meet the server.
class TransferCallsTest : public CallsTest {
protected:
    void SetUp() override {
        CallsTest::SetUp();
        // Received files and pictures of earlier tests would change the names chosen.
        for (const std::string& folder : {Recv(), Image()}) {
            // The folder is removed as a whole and made again, because a leftover a.txt would turn
            // an expected "a.txt" into "a(1).txt".
            testsupport::RemoveTree(folder);
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        outside_ = AppContext::GetInstance().GetUserFolder();
    }
    // This path and the one from Image() end in a separator: file names and the "*" pattern are
    // appended to them directly.
    static std::string Recv() { return AppContext::GetInstance().GetFileRecvFolder(); }
    static std::string Image() { return AppContext::GetInstance().GetUserImageFolder(); }

    // Stores a file on the fake file server under its server name.
    void Offer(const std::string& kind, const std::string& ansiName, const std::string& content) {
        Json::Value req(Json::objectValue);
        req["kind"] = kind;
        req["name"] = U8(ansiName);
        // Base64 lets the content hold NUL and 0xFF bytes, which a JSON string could not carry as
        // they are.
        req["content_b64"] = testsupport::Base64(content);
        // A failed ASSERT in a helper leaves only the helper; the calling test is marked as failed
        // but runs on.
        ASSERT_FALSE(Server().Call("/file", req).isNull()) << Server().LastError();
    }
    // Every file in a folder (names only).
    static std::vector<std::string> FilesIn(const std::string& folder) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
        // A folder that does not exist gives the same empty list as an empty one.
        if (h == INVALID_HANDLE_VALUE) return names;
        do {
            // Skipping directories drops "." and "..", and also subfolders, so a folder inside the
            // user folder does not count as a stray file.
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
        } while (FindNextFileA(h, &fd));
        FindClose(h);
        return names;
    }

    // Nothing but the cookie file in the user folder and nothing in the folder above it.
    bool NothingOutside() const {
        // outside_ is joined with its own separator here. Just the top level of both folders is
        // looked at, since FilesIn does not descend.
        std::vector<std::string> user = FilesIn(outside_ + "\\");
        return FilesIn(outside_ + "\\..\\").empty() &&
               (user.empty() || (user.size() == 1 && user[0] == "cookie.txt"));
    }

    // Read once in SetUp, after the base fixture has done its own set-up.
    std::string outside_;  // the user folder
};

// These characters stay in the name sent to the server and are cut off when DownloadFile picks the
// local name.
const char kPrefix[] = "120620103000001";  // the server's 15 characters

TEST_F(TransferCallsTest, ScreenshotUploadPostsThePictureUnderItsName) {
    testsupport::TempDir dir("vara_shot");
    const char raw[] = "\xFF\xD8\xFF\xE0 jpeg\x00\x01\xFF\xD9";
    // The picture has a NUL inside, so its length comes from the array: 13 bytes without the
    // terminator. Built from the pointer alone, the string would end after 9.
    const std::string picture(raw, sizeof raw - 1);
    ASSERT_TRUE(testsupport::WriteFile(dir / "20120620103000.jpg", picture));
    EXPECT_EQ("20120620103000.jpg", UploadScreenshot(dir / "20120620103000.jpg"));
    testsupport::FakeRequest r = OnlyRequest("U", "/fileUploadAction.do", "screen");
    EXPECT_EQ("POST", r.httpMethod);
    EXPECT_EQ(Server().UploadContext() + "/fileUploadAction.do", r.path);
    EXPECT_EQ("method=screen&a=" + visitorId_ + "&fileName=20120620103000.jpg", r.query);
    // The picture is the whole body, with no multipart wrapping, unlike the file uploads below.
    EXPECT_EQ(picture, r.body);
    EXPECT_EQ("text/xml", r.Header("Content-Type"));

    // The rule is used up by the next upload; the one from the second folder further down succeeds
    // again.
    ASSERT_NE(0, Server().FailNext("U", "/fileUploadAction.do", "screen", 500, "error"));
    EXPECT_EQ("", UploadScreenshot(dir / "20120620103000.jpg"));
    EXPECT_EQ("", UploadScreenshot(dir / "missing.jpg"));

    // Whatever the folder and the name, the query carries the base name.
    testsupport::TempDir other("vara_shot2");
    ASSERT_TRUE(testsupport::WriteFile(other / "a.jpg", picture));
    EXPECT_EQ("a.jpg", UploadScreenshot(other / "a.jpg"));
    EXPECT_EQ("method=screen&a=" + visitorId_ + "&fileName=a.jpg",
              Server().Log("U", "/fileUploadAction.do", "screen").back().query);
}

TEST_F(TransferCallsTest, FileUploadsSendTheFileWithItsNameAndReturnTheServersName) {
    testsupport::TempDir dir("vara_up");
    const char raw[] = "report\x00\xFF\r\n body";
    const std::string content(raw, sizeof raw - 1);
    ASSERT_TRUE(testsupport::WriteFile(dir / "报告 1.doc", content));
    // Both uploads have the same signature, so one loop can check them; the method text is what
    // the query must carry.
    const struct {
        const char* method;
        std::string (*call)(std::string, const TransferProgress&);
    } cases[] = {{"uploadFileForYwzx", UploadFileForYwzx},
                 {"uploadFileForKhjl", UploadFileForKhjl}};
    for (const auto& c : cases) {
        std::string answer = c.call(dir / "报告 1.doc", TransferProgress());
        testsupport::FakeRequest r = OnlyRequest("U", "/fileUploadAction.do", c.method);
        EXPECT_EQ(std::string("method=") + c.method + "&msgFromId=" + visitorId_, r.query);
        // The multipart header carries the name in UTF-8, although the path was passed in the ANSI
        // code page.
        EXPECT_NE(std::string::npos,
                  r.body.find("name=\"file\"; filename=\"" + U8("报告 1.doc") + "\""))
            << c.method;
        // The content holds a NUL, a 0xFF and a line break; finding it whole shows that the body
        // is neither cut at the NUL nor converted as text.
        EXPECT_NE(std::string::npos, r.body.find(content)) << c.method;
        // Sizes are in bytes: in GBK the name takes 4 + 6 = 10, so the answer has 25. The ASSERT
        // also keeps substr(15) below within range.
        ASSERT_EQ(15 + std::string("报告 1.doc").size(), answer.size()) << c.method;
        EXPECT_EQ("报告 1.doc", answer.substr(15)) << c.method;
    }
    ASSERT_NE(0, Server().FailNext("U", "/fileUploadAction.do", "uploadFileForYwzx", 500, "oops"));
    EXPECT_EQ("", UploadFileForYwzx(dir / "报告 1.doc", TransferProgress()));
    EXPECT_EQ("", UploadFileForKhjl(dir / "none.doc", TransferProgress()));
    // A refusal the server answers in its body is handed to the caller as it is.
    ASSERT_NE(0, Server().AnswerNext("U", "/fileUploadAction.do", "uploadFileForKhjl", "error"));
    EXPECT_EQ("error", UploadFileForKhjl(dir / "报告 1.doc", TransferProgress()));
}

TEST_F(TransferCallsTest, ScreenshotDownloadUsesTheDatedPathAndTheWebSession) {
    const char raw[] = "\xFF\xD8 picture \xFF\xD9";
    const std::string picture(raw, sizeof raw - 1);
    Offer("screen", "20120620103000.jpg", picture);
    std::string path = DownloadScreenshot("20120620103000.jpg");
    EXPECT_EQ(Image() + "20120620103000.jpg", path);
    EXPECT_EQ(picture, ReadFile(path));

    // The download first fetches a session id from the web server and then hands it to the upload
    // server as a path parameter.
    std::vector<testsupport::FakeRequest> ids = Server().Log("W", "/commons/getjsessionid.jsp");
    ASSERT_EQ(1u, ids.size());
    // The folders come from the first eight digits of the name: 20120620 becomes 2012/06/20.
    testsupport::FakeRequest r = OnlyRequest("U", "/screen/2012/06/20/20120620103000.jpg");
    EXPECT_EQ(Server().UploadContext() + "/screen/2012/06/20/20120620103000.jpg", r.path);
    EXPECT_EQ("a=" + visitorId_, r.query);
    ASSERT_EQ(0u, r.pathParams.find("jsessionid="));
    // 11 is the length of "jsessionid=".
    std::string id = r.pathParams.substr(11);
    EXPECT_FALSE(id.empty());
    // The id page ends its answer with a line break, which has to be stripped before the id goes
    // into an address.
    EXPECT_EQ(std::string::npos, id.find_first_of("\r\n"));
    EXPECT_EQ(200, r.status);

    // The same picture again lands beside the first.
    EXPECT_EQ(Image() + "20120620103000(1).jpg", DownloadScreenshot("20120620103000.jpg"));
}

TEST_F(TransferCallsTest, ScreenshotNamesFromThePeerAreChecked) {
    Offer("screen", "20120620103000.jpg", "pic");
    Offer("screen", "20120620x.PNG", "png");
    // Folder parts are cut at the last slash of either kind. What remains must start with eight
    // digits, so 2012062.jpg with seven fails, and must end in a picture extension, where PNG in
    // capitals is accepted. A colon, a control character or a trailing dot makes the name
    // unusable.
    const struct {
        const char* name;
        const char* saved;  // "" for a failed download
    } cases[] = {
        {"20120620x.PNG", "20120620x.PNG"},
        {"..\\..\\20120620103000.jpg", "20120620103000.jpg"},
        {"a/b\\20120620x.PNG", "20120620x.PNG"},
        {"2012062.jpg", ""},
        {"abcd0620103000.jpg", ""},
        {"20120620103000.exe", ""},
        {"20120620103000.jpg.", ""},
        {"20120620103000", ""},
        {"20120620:1.jpg", ""},
        {"20120620\x01.jpg", ""},
        {"2012", ""},
        {"", ""},
        {"20120621missing.jpg", ""},  // not on the server
    };
    for (const auto& c : cases) {
        std::string path = DownloadScreenshot(c.name);
        EXPECT_EQ(*c.saved ? Image() + c.saved : "", path) << c.name;
        // 20120620x.PNG occurs twice in the table; without the deletion its second download would
        // be saved with "(1)", and the check for an empty folder would fail.
        if (!path.empty()) DeleteFileA(path.c_str());
        EXPECT_TRUE(FilesIn(Image()).empty()) << c.name;
        EXPECT_TRUE(NothingOutside()) << c.name;
    }
    // A name that is no screenshot name is not even asked for.
    size_t asked = 0;
    for (const testsupport::FakeRequest& r : Server().Log("U"))
        if (r.route.compare(0, 8, "/screen/") == 0) ++asked;
    // Three names are downloaded and 20120621missing.jpg is asked for in vain: 3 + 1 = 4. The
    // other rows must fail before a request goes out.
    EXPECT_EQ(4u, asked);
}

TEST_F(TransferCallsTest, AFailedScreenshotDownloadLeavesNoFile) {
    Offer("screen", "20120620103000.jpg", "pic");
    // The error answer has a body, so the empty folder below shows that its text is not kept as a
    // picture.
    ASSERT_NE(0, Server().FailNext("U", "/screen/*", "", 500, "broken"));
    EXPECT_EQ("", DownloadScreenshot("20120620103000.jpg"));
    EXPECT_TRUE(FilesIn(Image()).empty());
}

TEST_F(TransferCallsTest, FileDownloadAsksForTheFullNameAndSavesWithoutThePrefix) {
    const char raw[] = "file\x00\xFF content";
    const std::string content(raw, sizeof raw - 1);
    const std::string name = std::string(kPrefix) + "报告.doc";
    Offer("download", name, content);
    std::string path = DownloadFile(name, TransferProgress());
    EXPECT_EQ(Recv() + "报告.doc", path);
    EXPECT_EQ(content, ReadFile(path));
    testsupport::FakeRequest r = OnlyRequest("U", "/fileDownloadAction.do", "fileDownload");
    // The Chinese characters travel as plain UTF-8 bytes here, not percent-escaped.
    EXPECT_EQ("method=fileDownload&fileName=" + std::string(kPrefix) + U8("报告.doc"), r.query);
    EXPECT_EQ(U8(name), r.Param("fileName"));

    EXPECT_EQ(Recv() + "报告(1).doc", DownloadFile(name, TransferProgress()));

    // Fifteen characters or fewer: the name as it is.
    Offer("download", "short.txt", "s");
    EXPECT_EQ(Recv() + "short.txt", DownloadFile("short.txt", TransferProgress()));
    // Exactly 15 characters: cutting them would leave no name, so the prefix is cut only from
    // longer names.
    Offer("download", "123456789012345", "f");
    EXPECT_EQ(Recv() + "123456789012345", DownloadFile("123456789012345", TransferProgress()));
}

TEST_F(TransferCallsTest, OfferedFileNamesNeverLeaveTheReceiveFolder) {
    // The part after the last slash is kept if Windows can take it. If it is empty, contains "..",
    // a forbidden character or a device name, or ends in a dot or blank, a name is generated; a
    // plain extension survives, as in con.txt.
    const struct {
        const char* offered;  // after the server's prefix
        const char* saved;    // "*" + extension: a generated name with that extension;
                              // "" when it cannot be asked for
    } cases[] = {
        {"..\\..\\evil.exe", "evil.exe"},
        {"../../../evil.bat", "evil.bat"},
        {"C:\\Windows\\win.ini", "win.ini"},
        {"dir/", "*"},
        {"..", "*"},
        {"a..b.txt", "*.txt"},
        {"c:evil.txt", "*.txt"},
        {"con.txt", "*.txt"},
        {"NUL", "*"},
        {"com1.log", "*.log"},
        {"trailing.txt.", "*"},
        {"trailing.txt ", "*"},
        {"a\x1f.txt", ""},  // a control character is no part of an address
        {"a*b?.txt", "*.txt"},
        {"a<b>|\".doc", "*.doc"},
        {"表\\x.doc", "x.doc"},
        // GBK 5C and 7C, the bytes of \ and |, as second bytes of a character
        {"誠.doc", "誠.doc"},
        {"諀.txt", "諀.txt"},
        {"my report #1 & 50%+.txt", "my report #1 & 50%+.txt"},
    };
    for (const auto& c : cases) {
        std::string name = std::string(kPrefix) + c.offered;
        // The content is the offered name itself, so reading the saved file shows that it belongs
        // to this case.
        Offer("download", name, c.offered);
        std::string path = DownloadFile(name, TransferProgress());
        std::vector<std::string> files = FilesIn(Recv());
        std::string saved = c.saved;
        if (saved.empty()) {
            EXPECT_EQ("", path) << c.offered;
            EXPECT_TRUE(files.empty()) << c.offered;
            continue;
        }
        ASSERT_EQ(1u, files.size()) << c.offered;
        EXPECT_EQ(Recv() + files[0], path) << c.offered;
        EXPECT_EQ(c.offered, ReadFile(path)) << c.offered;
        if (saved[0] == '*') {
            // For a plain "*" the extension is empty, and the comparison of the endings holds for
            // any name.
            std::string ext = saved.substr(1);
            EXPECT_EQ(0u, files[0].find("file")) << c.offered;
            EXPECT_EQ(ext, files[0].substr(files[0].size() - ext.size())) << c.offered;
            EXPECT_EQ(std::string::npos, files[0].find_first_of("\\/:*?\"<>| ")) << c.offered;
        } else {
            EXPECT_EQ(saved, files[0]) << c.offered;
        }
        // The next case again expects exactly one file in the folder.
        DeleteFileA(path.c_str());
        EXPECT_TRUE(NothingOutside()) << c.offered;
    }
}

// No file system takes a name of 300 characters: it is saved shortened at a
// character boundary, its plain extension kept, with room left for "(n)".
TEST_F(TransferCallsTest, OverLongOfferedNamesAreSavedShortened) {
    // 150 characters are 300 bytes in GBK.
    std::string chinese;
    for (int i = 0; i < 150; ++i) chinese += "报";
    // The leading x moves the two-byte characters to odd offsets, so a cut at a plain byte count
    // could split one. 290 letters after a dot are too long to be kept as an extension and are
    // shortened with the name. Blanks left before the extension are dropped, which gives a.txt.
    const struct {
        std::string offered;  // after the server's prefix
        std::string start;    // what the saved name begins with
        std::string end;
    } cases[] = {
        {std::string(300, 'a') + ".txt", "aaaaaaaaaa", ".txt"},
        {chinese + ".doc", "报报报报报", ".doc"},
        {"x" + chinese, "x报报报", "报"},
        {std::string(10, 'n') + "." + std::string(290, 'e'), "nnnnnnnnnn.eeee", "e"},
        {"a" + std::string(300, ' ') + ".txt", "a.txt", "a.txt"},
        {"a" + std::string(300, '.') + "b", "", ""},  // ".." in it: a generated name
    };
    for (const auto& c : cases) {
        const std::string name = std::string(kPrefix) + c.offered;
        Offer("download", name, "long");
        // The first copy stays in place, so the second one needs a number even though the name is
        // already shortened.
        for (int copy = 0; copy < 2; ++copy) {
            std::string path = DownloadFile(name, TransferProgress());
            ASSERT_EQ(0u, path.find(Recv())) << c.offered << " " << copy;
            const std::string saved = path.substr(Recv().size());
            EXPECT_EQ("long", ReadFile(path)) << c.offered;
            // MAX_PATH counts the terminating NUL, so the path itself must be shorter.
            EXPECT_LT(path.size(), (size_t)MAX_PATH) << c.offered;
            // A file system that stores names in UTF-8 may limit them to 255 bytes. 100 Chinese
            // characters are 200 bytes in GBK but 300 in UTF-8, so the path check alone would let
            // them pass.
            EXPECT_LE(testsupport::U8(saved).size(), 255u) << c.offered;
            if (c.start.empty()) {
                EXPECT_EQ(0u, saved.find("file")) << saved;
            } else if (copy == 0) {
                EXPECT_EQ(0u, saved.find(c.start)) << saved;
                ASSERT_GE(saved.size(), c.end.size());
                EXPECT_EQ(c.end, saved.substr(saved.size() - c.end.size())) << saved;
            } else {
                EXPECT_NE(std::string::npos, saved.find("(1)")) << saved;
            }
        }
        // Two files mean that the second download did not overwrite the first.
        EXPECT_EQ(2u, FilesIn(Recv()).size()) << c.offered;
        for (const std::string& f : FilesIn(Recv())) DeleteFileA((Recv() + f).c_str());
        EXPECT_TRUE(NothingOutside()) << c.offered;
    }
}

TEST_F(TransferCallsTest, AFailedFileDownloadIsNoFile) {
    EXPECT_EQ("", DownloadFile(std::string(kPrefix) + "missing.doc", TransferProgress()));
    Offer("download", std::string(kPrefix) + "a.doc", "a");
    // Here the file exists but the connection breaks, whereas the first call asks for a name the
    // server does not have. Neither may leave a partial file behind.
    ASSERT_NE(0, Server().DropNext("U", "/fileDownloadAction.do", "fileDownload"));
    EXPECT_EQ("", DownloadFile(std::string(kPrefix) + "a.doc", TransferProgress()));
    EXPECT_TRUE(FilesIn(Recv()).empty());
}

}  // namespace
}  // namespace calls
