#include <boost/thread/thread.hpp>

#include "TransportFixture.h"
#include "core/TextConv.h"
#include "service/HttpTransport.h"

using testsupport::FileExists;
using testsupport::Hex;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Records WM_TRANSFER_PROGRESS posted to a message-only window.
struct ProgressWindow {
    // A message-only window is never shown but can receive posted messages. For the second and
    // later windows RegisterClassW fails because the class exists already, and CreateWindowW uses
    // the one registered before.
    ProgressWindow() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VaraProgressTest";
        RegisterClassW(&wc);
        hwnd = CreateWindowW(L"VaraProgressTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             wc.hInstance, nullptr);
        // Messages sent during creation arrive before this pointer is set, which is why Proc tests
        // self and leaves them to DefWindowProcW.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ProgressWindow() { DestroyWindow(hwnd); }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (msg == WM_TRANSFER_PROGRESS && self) {
            self->percents.push_back(static_cast<int>(wp));
            self->controls.push_back(reinterpret_cast<void*>(lp));
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    // Delivers what the transfer posted to this thread's queue.
    void Drain() {
        // The transfers are called on this same thread and their messages are posted, so percents
        // stays empty until this loop dispatches them.
        MSG m;
        while (PeekMessageW(&m, hwnd, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    TransferProgress Target() {
        TransferProgress p;
        p.window = hwnd;
        p.control = &control;
        return p;
    }
    // Strictly rising means no percent is posted twice: 40, 70, 100 passes, while 40, 40, 100
    // fails, as does a transfer that stops at 99.
    void ExpectRisingTo100() {
        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(100, percents.back());
        for (size_t i = 1; i < percents.size(); ++i) EXPECT_LT(percents[i - 1], percents[i]);
        for (void* c : controls) EXPECT_EQ(&control, c);
    }
    HWND hwnd;
    // Only its address matters, as the mark that must come back with each message.
    int control = 0;
    std::vector<int> percents;
    std::vector<void*> controls;
};

// Fills n bytes with 3, 10, 17 and so on modulo 256. As 7 is odd, 256 bytes in a row hold every
// value; the first zero is at index 219, so code treating the data as a C string would cut it
// there.
std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

// --- posting a picture as text/xml ---------------------------------------

TEST_F(TransportTest, PostXmlFileSendsTheBytesAndReturnsTheBaseName) {
    std::string content = Bytes(5000);
    std::string path = *program / "20120620101010.jpg";
    ASSERT_TRUE(WriteFile(path, content));
    EXPECT_EQ("20120620101010.jpg",
              HttpPostXmlFile(Url("/fileUploadAction.do?method=screen&a=V1&fileName=x.jpg"), path));
    LoopbackServer::Request r = LastRequest();
    EXPECT_EQ("POST /fileUploadAction.do?method=screen&a=V1&fileName=x.jpg HTTP/1.1",
              r.RequestLine());
    EXPECT_EQ("text/xml", r.Header("Content-Type"));
    // With Expect: 100-continue a client holds the body back until the server gives its go-ahead,
    // so the header must be absent.
    EXPECT_FALSE(r.HasHeader("Expect"));
    EXPECT_EQ(content.size(), r.body.size());
    EXPECT_TRUE(content == r.body);
    EXPECT_FALSE(r.Header("User-Agent").empty());
}

TEST_F(TransportTest, PostXmlFileFailuresGiveAnEmptyName) {
    EXPECT_EQ("", HttpPostXmlFile(Url("/s"), *program / "missing.jpg"));
    EXPECT_TRUE(server.Requests().empty());

    std::string path = *program / "a.jpg";
    ASSERT_TRUE(WriteFile(path, "jpeg"));
    server.SetAnswer(404, "none");
    EXPECT_EQ("", HttpPostXmlFile(Url("/s"), path));
    std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/s";
    EXPECT_EQ("", HttpPostXmlFile(closed, path));
}

// --- multipart upload -----------------------------------------------------

TEST_F(TransportTest, UploadSendsThePartFileWithAUtf8NameAndConvertsTheAnswer) {
    std::string folder = *program / "资料";
    CreateDirectoryW(AnsiToWide(folder).c_str(), nullptr);
    std::string path = folder + "\\报告.txt";
    std::string content = Bytes(3000);
    ASSERT_TRUE(WriteFile(path, content));
    server.SetAnswer(200, u8"保存名");

    EXPECT_EQ(Hex("保存名"), Hex(HttpUploadFile(Url("/up?msgFromId=V1"), path)));
    LoopbackServer::Request r = LastRequest();
    EXPECT_EQ("POST /up?msgFromId=V1 HTTP/1.1", r.RequestLine());
    EXPECT_EQ(0u, r.Header("Content-Type").find("multipart/form-data; boundary="));
    EXPECT_FALSE(r.HasHeader("Expect"));
    // The part names only the file, not its folder, and in UTF-8 although the path was given in
    // the ANSI code page.
    std::string disposition =
        std::string("Content-Disposition: form-data; name=\"file\"; filename=\"") + u8"报告.txt" +
        "\"";
    EXPECT_NE(std::string::npos, r.body.find(disposition)) << r.body.substr(0, 300);
    EXPECT_NE(std::string::npos, r.body.find(content));
    EXPECT_FALSE(r.Header("User-Agent").empty());
}

// A search byte by byte would take the 5C in 誠 for a separator and report .jpg instead of 誠.jpg,
// so the path has to be scanned by characters. Both uploads are tried, as each derives the name
// from the path.
TEST_F(TransportTest, TheFileNameStartsAfterTheLastRealBackslash) {
    // 誠, 淺, 禱 and 籠 end in the byte 5C, which is no backslash inside them.
    struct {
        const char* folder;
        const char* name;
    } cases[] = {
        {"a", "誠.jpg"},
        {"淺", "報告.txt"},
        {"禱", "籠誠.doc"},
        {"plain", "plain.txt"},
    };
    server.SetAnswer(200, "ok");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = *program / c.folder;
        CreateDirectoryW(AnsiToWide(folder).c_str(), nullptr);
        std::string path = folder + "\\" + c.name;
        ASSERT_TRUE(WriteFile(path, "bytes"));

        EXPECT_EQ(Hex(c.name), Hex(HttpPostXmlFile(Url("/s"), path)));
        EXPECT_EQ("ok", HttpUploadFile(Url("/up"), path));
        std::string disposition = "name=\"file\"; filename=\"" + AnsiToUtf8(c.name) + "\"";
        EXPECT_NE(std::string::npos, LastRequest().body.find(disposition))
            << LastRequest().body.substr(0, 300);
    }
}

TEST_F(TransportTest, UploadFailuresGiveAnEmptyAnswer) {
    EXPECT_EQ("", HttpUploadFile(Url("/up"), *program / "missing.doc"));
    EXPECT_TRUE(server.Requests().empty());

    std::string path = *program / "a.doc";
    ASSERT_TRUE(WriteFile(path, "doc"));
    server.SetAnswer(500, "stored-anyway");
    // Even a body that looks like a stored name is dropped with status 500, so the caller cannot
    // take a failed upload for a stored file.
    EXPECT_EQ("", HttpUploadFile(Url("/up"), path));
    std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/up";
    EXPECT_EQ("", HttpUploadFile(closed, path));
}

// --- downloads ------------------------------------------------------------

TEST_F(TransportTest, DownloadTakesTheFirstFreeName) {
    // The number goes before the last dot of the file name: a.b.c becomes a.b(1).c. A name without
    // a dot, or with only a leading one as in .profile, gets it at the end. The dot in the folder
    // dir.v1 must not count, or the number would land in the folder's name.
    struct {
        const char* subfolder;
        std::vector<std::string> existing;
        const char* name;
        const char* written;
    } cases[] = {
        {"d1", {}, "a.txt", "a.txt"},
        {"d2", {"a.txt", "a(1).txt"}, "a.txt", "a(2).txt"},
        {"d3", {"README"}, "README", "README(1)"},
        {"d4", {".profile"}, ".profile", ".profile(1)"},
        {"dir.v1", {"README"}, "README", "README(1)"},
        {"d5", {"报告.doc"}, "报告.doc", "报告(1).doc"},
        {"d6", {"a.b.c"}, "a.b.c", "a.b(1).c"},
    };
    server.SetAnswer(200, "file-bytes");
    for (const auto& c : cases) {
        std::string folder = *program / c.subfolder + "\\";
        CreateDirectoryA(folder.c_str(), nullptr);
        for (const std::string& e : c.existing) ASSERT_TRUE(WriteFile(folder + e, "old"));
        EXPECT_EQ(Hex(folder + c.written), Hex(HttpDownloadFile(Url("/f?n=1"), folder, c.name)))
            << c.name;
        EXPECT_EQ("file-bytes", ReadFile(folder + c.written)) << c.name;
        // The files that were there must keep their content, since a new name was taken instead.
        for (const std::string& e : c.existing) EXPECT_EQ("old", ReadFile(folder + e));
    }
}

TEST_F(TransportTest, DownloadGivesUpAfterTwentyNames) {
    std::string folder = *program / "full\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(WriteFile(folder + "a.txt", "old"));
    // With a.txt and the numbers 1 to 18, nineteen names are taken. The first download fills
    // a(19).txt, the twentieth, so the second finds none free.
    for (int n = 1; n <= 18; ++n)
        ASSERT_TRUE(WriteFile(folder + "a(" + std::to_string(n) + ").txt", "old"));

    // Nineteen taken: the twentieth name is still tried.
    EXPECT_EQ(folder + "a(19).txt", HttpDownloadFile(Url("/f?n=1"), folder, "a.txt"));
    // An unchanged count shows that the second call gives up before it asks the server.
    size_t requests = server.Requests().size();
    EXPECT_EQ("", HttpDownloadFile(Url("/f?n=1"), folder, "a.txt"));
    EXPECT_EQ(requests, server.Requests().size());
    EXPECT_FALSE(FileExists(folder + "a(20).txt"));
}

TEST_F(TransportTest, DownloadSendsTheUrlInUtf8WithoutCookies) {
    // Hands out a cookie first; otherwise the missing Cookie header below would prove nothing.
    server.SetAnswer(200, "{}", "Set-Cookie: JSESSIONID=abc123; Path=/\r\n");
    HttpGet(Url("/login?m=1"), false);
    std::string folder = program->path() + "\\";
    server.SetAnswer(200, "x");
    HttpDownloadFile(Url("/fileDownloadAction.do?method=fileDownload&fileName=报告.doc"), folder,
                     "报告.doc");
    LoopbackServer::Request r = LastRequest();
    EXPECT_EQ(Hex(std::string("GET /fileDownloadAction.do?method=fileDownload&fileName=") +
                  u8"报告.doc" + " HTTP/1.1"),
              Hex(r.RequestLine()));
    EXPECT_FALSE(r.HasHeader("Cookie"));
    EXPECT_FALSE(r.Header("User-Agent").empty());
}

TEST_F(TransportTest, AFailedDownloadLeavesNoFile) {
    std::string folder = *program / "fail\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    server.SetAnswer(404, "not found page");
    EXPECT_EQ("", HttpDownloadFile(Url("/f?n=1"), folder, "a.txt"));
    EXPECT_FALSE(FileExists(folder + "a.txt"));

    std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/f";
    EXPECT_EQ("", HttpDownloadFile(closed, folder, "a.txt"));
    EXPECT_FALSE(FileExists(folder + "a.txt"));

    // A folder that does not exist: nothing to write into.
    server.SetAnswer(200, "x");
    EXPECT_EQ("", HttpDownloadFile(Url("/f?n=1"), *program / "nowhere\\", "a.txt"));
}

// --- progress and cancelling ---------------------------------------------

TEST_F(TransportTest, ProgressIsPostedToTheOwningWindow) {
    std::string path = *program / "big.bin";
    ASSERT_TRUE(WriteFile(path, Bytes(300000)));
    std::string folder = program->path() + "\\";
    server.SetAnswer(200, Bytes(300000));
    struct {
        const char* what;
        std::function<std::string(const TransferProgress&)> transfer;
    } cases[] = {
        {"download", [&](const TransferProgress& p) { return HttpDownloadFile(Url("/f?n=1"), folder, "big.dat", p); }},
        {"upload", [&](const TransferProgress& p) { return HttpUploadFile(Url("/up"), path, p); }},
        {"xml", [&](const TransferProgress& p) { return HttpPostXmlFile(Url("/s"), path, p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each transfer, so the percents start from nothing and must rise on
        // their own.
        ProgressWindow window;
        EXPECT_FALSE(c.transfer(window.Target()).empty());
        window.Drain();
        window.ExpectRisingTo100();
    }
}

// A server that stops taking the body: the upload ends once nothing of it
// has gone for the dead-connection limit, though an answer may take longer.
TEST_F(TransportTest, AnUploadWhoseBodyStopsGoingEnds) {
    TransferLimits quick;
    quick.deadSeconds = 1;
    SetTransferLimits(quick);
    std::string path = *program / "huge.bin";
    ASSERT_TRUE(WriteFile(path, Bytes(64 << 20)));  // more than the sockets hold
    struct {
        const char* what;
        std::function<std::string()> transfer;
    } cases[] = {
        {"upload", [&] { return HttpUploadFile(Url("/up"), path); }},
        {"xml", [&] { return HttpPostXmlFile(Url("/s"), path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.HoldBodies();
        EXPECT_EQ("", c.transfer());
        server.Release();
    }
    SetTransferLimits(TransferLimits());
}

TEST_F(TransportTest, InterruptingTheWorkerStopsATransfer) {
    std::string path = *program / "a.bin";
    ASSERT_TRUE(WriteFile(path, Bytes(1000)));
    std::string folder = *program / "cancel\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    struct {
        const char* what;
        std::function<std::string()> transfer;
    } cases[] = {
        {"download", [&] { return HttpDownloadFile(Url("/f?n=1"), folder, "a.bin"); }},
        {"upload", [&] { return HttpUploadFile(Url("/up"), path); }},
        {"xml", [&] { return HttpPostXmlFile(Url("/s"), path); }},
    };
    // The server sends part of its answer and then holds the connection.
    server.SetAnswer(200, Bytes(100000));
    server.StallAfter(10);
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Tells a returned empty string from no return at all: had the interruption left the
        // transfer as an exception, this text would remain.
        std::string result = "not finished";
        boost::thread worker([&] { result = c.transfer(); });
        // Waits until the request has reached the server, so the interrupt hits a transfer under
        // way and not one yet to start.
        ASSERT_TRUE(server.WaitForRequests(++seen));
        // interrupt only leaves a request that the worker meets at an interruption point; join
        // then waits for it to end, and must come before result is read.
        worker.interrupt();
        worker.join();
        EXPECT_EQ("", result);
    }
    // The server had sent the first part of the answer, and what was received of it must not
    // remain as a file.
    EXPECT_FALSE(FileExists(folder + "a.bin"));
    server.Release();
}

}  // namespace
