/*
 * Prepares one program folder for the whole test process, then gives every test a freshly added
 * visitor, a newly created message database and a new window registry. Tests drive real chat
 * windows on their own thread, so the waiting helpers pump messages while they poll. Results are
 * read back from the windows, from the fake server's request log and from SQLite. Teardown closes
 * the windows and waits for their closing notices before it drops the registry and the database,
 * so one test's traffic does not run into the next.
 */
#include "ChatFixture.h"

#include <sqlite3.h>
#include <windows.h>

#include "core/AppContext.h"
#include "core/SessionState.h"
#include "kit/UITest.h"
#include "store/MsgDbSchema.h"

namespace chat {

namespace {

testsupport::TempDir* g_programFolder = nullptr;  // lives until the program ends

// The LPARAM carries the address of a size_t counter. The dynamic_cast passes over windows without
// user data and windows of other classes, and TRUE keeps the enumeration going.
BOOL CALLBACK CountPendingNotice(HWND h, LPARAM count) {
    auto* window = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(h, GWLP_USERDATA));
    auto* chat = dynamic_cast<CChatWinDialog*>(window);
    if (chat && chat->fiveMinInformPending) ++*reinterpret_cast<size_t*>(count);
    return TRUE;
}

}  // namespace

std::string U8(const std::string& ansi) { return testsupport::AnsiToUtf8Text(ansi); }

// Constructed at the first call and shared by all suites, so what a test leaves in it stays until
// Reset.
testsupport::FakeServer& ChatTest::Server() {
    static testsupport::FakeServer server;
    return server;
}

void ChatTest::SetUpTestSuite() {
    // A second suite built on this fixture finds the folder in place and keeps it.
    if (g_programFolder) return;
    ASSERT_TRUE(Server().ok()) << Server().LastError();
    g_programFolder = new testsupport::TempDir("vara_chat");
    const std::string base = g_programFolder->path();
    ASSERT_TRUE(::CreateDirectoryA((base + "\\Config").c_str(), nullptr));
    ASSERT_TRUE(::CopyFileA(Server().DomainIniPath().c_str(),
                            (base + "\\Config\\domain.ini").c_str(), FALSE));
    ASSERT_TRUE(
        testsupport::CopyTree(testsupport::SourceDir() + "\\ClientSkin", base + "\\ClientSkin"));
    // Registered before the first OpenUserMsgDb, which SetUp calls for each test.
    SetMsgDbOpener(&OpenMsgDb);
    AppContext& app = AppContext::GetInstance();
    app.LoadConfiguration(base);
    ASSERT_TRUE(app.PrepareUserFolders("10001"));
}

void ChatTest::SetUp() {
    ASSERT_TRUE(g_programFolder);
    ASSERT_TRUE(Server().Reset()) << Server().LastError();
    visitorId_ = Server().AddVisitor("10001");
    ASSERT_FALSE(visitorId_.empty()) << Server().LastError();
    SessionState::GetInstance().SetVisitorId(visitorId_);
    AppContext& app = AppContext::GetInstance();
    ::DeleteFileA((app.GetUserFolder() + "\\msg.db").c_str());
    ::DeleteFileA((app.GetConfigFolder() + "\\user.ini").c_str());
    ASSERT_TRUE(app.OpenUserMsgDb());
    profile_ = UserProfile();
    profile_.id = visitorId_;
    profile_.realName = "张三";
    profile_.display = "张三";
    // The registry is given the profile at construction, so the fields are filled in first. A test
    // that changes profile_ later builds another registry.
    g_contactWindows.reset(new ContactWindowRegistry(profile_));
}

// Chat windows of this thread that send the closing notice when they close.
size_t ChatTest::PendingClosingNotices() {
    size_t pending = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), CountPendingNotice,
                        reinterpret_cast<LPARAM>(&pending));
    return pending;
}

void ChatTest::TearDown() {
    // The closing notices go out from workers of their own: they are let
    // reach the servers before the next test resets them.
    const size_t notices = Posts("five_min_inform").size() + PendingClosingNotices();
    // The expected count had to be taken before this call, while the windows still exist to be
    // asked. One notice already posted and one open window still owing its own make 2.
    if (g_contactWindows) g_contactWindows->CloseAll();
    uitest::PumpUntil([] { return !::FindWindowA("CChatWinDialog", nullptr); }, 5000);
    WaitForPosts("five_min_inform", notices);
    uitest::Pump();
    g_contactWindows.reset();
    // Closed after the windows are gone, and in time for the next SetUp to delete msg.db.
    AppContext::GetInstance().CloseUserMsgDb();
}

Contact ChatTest::Staff(const std::string& id, int category, int entryType, int status,
                        const std::string& name) {
    Contact c;
    c.id = id;
    c.userCategory = category;
    c.entryType = entryType;
    c.onlineStatus = status;
    c.realName = name;
    c.employeeId = "E" + id;
    c.branchName = "上海营业部";
    c.introduce = "擅长解答交易问题";
    return c;
}

CChatWinDialog* ChatTest::Open(Contact contact) {
    WindowImplBase* window = g_contactWindows->OpenContactWindow(contact, "", 0, false);
    auto* chat = dynamic_cast<CChatWinDialog*>(window);
    if (chat) uitest::PumpUntil([&] { return ::IsWindowVisible(chat->GetHWND()) != FALSE; });
    return chat;
}

std::string ChatTest::ViewText(CChatWinDialog* window, const char* name) {
    CControlUI* view = window->paintManager.FindControl(name);
    return view ? view->GetText() : std::string();
}

bool ChatTest::ViewShows(CChatWinDialog* window, const std::string& text, const char* name) {
    return uitest::PumpUntil(
        [&] { return ViewText(window, name).find(text) != std::string::npos; }, 10000);
}

// Replaces the box's whole text without any key message, so hot keys are not exercised here.
void ChatTest::Type(CChatWinDialog* window, const std::string& text) {
    window->sendBox->SetText(text);
}

bool ChatTest::ShowRatingPage(HWND window) {
    return uitest::Click(window, "satisfactionBtn") &&
           uitest::PumpUntil([&] { return uitest::IsShown(window, "optionBtn"); });
}

void ChatTest::CutSelection(HWND capture, std::string* label) {
    auto at = [](int x, int y) { return MAKELPARAM(x, y); };
    ::SendMessageA(capture, WM_LBUTTONDOWN, MK_LBUTTON, at(700, 400));
    ::SendMessageA(capture, WM_MOUSEMOVE, MK_LBUTTON, at(100, 100));
    ::SendMessageA(capture, WM_LBUTTONUP, 0, at(100, 100));
    // Read between the drag and the double-click. The messages are sent, not posted, so the label
    // already reflects the finished drag.
    if (label) *label = uitest::Text(capture, "screenLabel");
    ::SendMessageA(capture, WM_LBUTTONDBLCLK, MK_LBUTTON, at(300, 300));
}

std::vector<testsupport::FakeRequest> ChatTest::Posts(const std::string& msgType) {
    std::vector<testsupport::FakeRequest> posts;
    // This test's visitor only: a closing notice of the test before, sent by a
    // worker of its own, can reach the server after this test began.
    for (const testsupport::FakeRequest& r : Server().Log("", "/morvekpost"))
        if (r.Form("msgType") == msgType && r.Form("msgFromId") == visitorId_) posts.push_back(r);
    return posts;
}

std::vector<testsupport::FakeRequest> ChatTest::WaitForPosts(const std::string& msgType,
                                                             size_t count) {
    std::vector<testsupport::FakeRequest> posts;
    uitest::PumpUntil([&] {
        posts = Posts(msgType);
        return posts.size() >= count;
    }, 15000);
    // After a timeout this is the last snapshot, possibly shorter than count, so callers check the
    // size themselves.
    return posts;
}

// An empty result can mean no open database, SQL that does not prepare, or simply no rows.
std::vector<std::vector<std::string>> ChatTest::Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    MsgDbHandle db = AppContext::GetInstance().GetMsgDb();
    if (!db) return rows;
    // Held until the function returns, so stepping and finalizing both happen under the lock.
    auto lock = db->Lock();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db->Raw(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char* t = sqlite3_column_text(stmt, i);
            // SQL NULL comes back as a null pointer and is stored as "". The text is copied
            // because SQLite may reuse its buffer at the next step.
            row.push_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    return rows;
}

}  // namespace chat
