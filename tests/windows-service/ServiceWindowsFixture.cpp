#include "ServiceWindowsFixture.h"

#include "core/AppContext.h"
#include "kit/UITest.h"
#include "kit/UIlib.h"
#include "store/MsgDbSchema.h"
#include "ui/SkinBroadcast.h"

namespace svcwin {

namespace {

testsupport::TempDir* g_programFolder = nullptr;

bool CopyTree(const std::string& from, const std::string& to) {
    if (!CreateDirectoryA(to.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((from + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CopyTree(from + "\\" + name, to + "\\" + name) && ok;
        else
            ok = CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE) && ok;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return ok;
}

}  // namespace

testsupport::FakeServer& ServiceWindowTest::Server() {
    static testsupport::FakeServer server;
    return server;
}

UserProfile ServiceWindowTest::Customer() {
    UserProfile p;
    p.id = "700001";
    p.realName = "张三";
    p.branchId = "0101";
    p.branchName = "上海浦东营业部";
    p.ip = "127.0.0.1";
    p.account = "310010001";
    p.from = "kq";
    p.userId = "U10001";
    p.visitorCode = "KH10001";
    return p;
}

void ServiceWindowTest::SetUpTestSuite() {
    if (g_programFolder) return;
    ASSERT_TRUE(Server().ok()) << Server().LastError();
    g_programFolder = new testsupport::TempDir("vara_svcwin");
    std::string base = g_programFolder->path();
    ASSERT_TRUE(CreateDirectoryA((base + "\\Config").c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(Server().DomainIniPath().c_str(), (base + "\\Config\\domain.ini").c_str(),
                          FALSE));
    ASSERT_TRUE(CopyTree(testsupport::SourceDir() + "\\ClientSkin", base + "\\ClientSkin"));
    AppContext& app = AppContext::GetInstance();
    app.LoadConfiguration(base);
    ASSERT_TRUE(app.PrepareUserFolders("10001"));
}

void ServiceWindowTest::SetUp() {
    ASSERT_TRUE(g_programFolder);
    ASSERT_TRUE(Server().Reset()) << Server().LastError();
    dbFolder_.reset(new testsupport::TempDir("vara_svcwin_db"));
    ASSERT_TRUE(OpenMsgDb(db_, *dbFolder_ / "msg.db"));
    AppContext::GetInstance().SetMsgDb(db_);
    SetUserProfile(Customer());
    g_skinImage.clear();
    g_skinBkColor = 0;
}

void ServiceWindowTest::TearDown() {
    AppContext::GetInstance().SetMsgDb(MsgDbHandle());
    if (db_) db_->Close();
    db_.reset();
    dbFolder_.reset();
}

bool ServiceWindowTest::ClickAndWait(HWND window, const std::string& name,
                                     const std::function<bool()>& done) {
    if (!uitest::Click(window, name)) {
        ADD_FAILURE() << "cannot click " << name;
        return false;
    }
    return uitest::PumpUntil(done);
}

bool ServiceWindowTest::IsEnabled(HWND window, const std::string& name) {
    CControlUI* c = uitest::Find(window, name);
    return c && c->IsEnabled();
}

void ServiceWindowTest::SetText(HWND window, const std::string& name, const std::string& text) {
    CControlUI* c = uitest::Find(window, name);
    ASSERT_TRUE(c) << name;
    c->SetText(text);
}

bool ServiceWindowTest::CloseAndWait(HWND window) {
    if (!IsWindow(window)) return true;
    PostMessageW(window, WM_CLOSE, 1, 0);
    return uitest::PumpUntil([&] { return !IsWindow(window); });
}

std::string U8(const std::string& ansi) { return testsupport::AnsiToUtf8Text(ansi); }

}  // namespace svcwin
