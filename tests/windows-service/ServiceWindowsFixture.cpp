/*
 * Sets up the surroundings the service windows run in and drives them by clicks, keys and posted
 * messages. The first suite to run creates a program folder with configuration and skin, and later
 * suites share it along with one fake server. Each test then gets a reset server, a new msg.db
 * handed to AppContext and a signed-on customer; TearDown takes the database away again in reverse
 * order. The helpers post input and pump messages until a condition holds, because the windows
 * live on the test's own thread.
 */
#include "ServiceWindowsFixture.h"

#include <algorithm>
#include <cstring>

#include "core/AppContext.h"
#include "kit/UITest.h"
#include "kit/UIlib.h"
#include "store/MsgDbSchema.h"
#include "tests/store/StoreTestSupport.h"
#include "ui/SkinBroadcast.h"
#include "ui/WindowImplBase.h"

namespace svcwin {

namespace {

// Set once and kept for the rest of the run. While it is null, SetUpTestSuite does the full setup.
testsupport::TempDir* g_programFolder = nullptr;

}  // namespace

// The server is created on the first call and then shared by all the suites.
testsupport::FakeServer& ServiceWindowTest::Server() {
    static testsupport::FakeServer server;
    return server;
}

UserProfile ServiceWindowTest::Customer() {
    UserProfile p;
    p.id = "700001";
    p.realName = "张三";
    p.branchId = "3101";
    p.branchName = "上海浦东营业部";
    p.ip = "127.0.0.1";
    p.account = "310010001";
    p.from = "kq";
    p.userId = "U10001";
    p.visitorCode = "KH10001";
    return p;
}

void ServiceWindowTest::SetUpTestSuite() {
    // The test framework calls this for each derived suite, but the folder and configuration are
    // needed once.
    if (g_programFolder) return;
    ASSERT_TRUE(Server().ok()) << Server().LastError();
    g_programFolder = new testsupport::TempDir("vara_svcwin");
    std::string base = g_programFolder->path();
    ASSERT_TRUE(CreateDirectoryA((base + "\\Config").c_str(), nullptr));
    // The server's domain.ini must be in place before LoadConfiguration reads the folder, so that
    // the windows talk to the fake server.
    ASSERT_TRUE(CopyFileA(Server().DomainIniPath().c_str(), (base + "\\Config\\domain.ini").c_str(),
                          FALSE));
    ASSERT_TRUE(
        testsupport::CopyTree(testsupport::SourceDir() + "\\ClientSkin", base + "\\ClientSkin"));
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
    // Each test starts with the layout's send key.
    AppContext::GetInstance().WriteUserIni("UserHotKey", "UserHotKey", "");
    // Clears the skin globals so that a skin set in one test does not carry over to the next.
    g_skinImage.clear();
    g_skinBkColor = 0;
}

void ServiceWindowTest::TearDown() {
    // AppContext lets go of the database first, then it is closed, and the folder goes last, as
    // Windows does not delete a file that is still open. db_ can be null when SetUp stopped early.
    AppContext::GetInstance().SetMsgDb(MsgDbHandle());
    if (db_) db_->Close();
    db_.reset();
    dbFolder_.reset();
}

// `done` should be false before the click; a condition that already holds ends the wait without
// showing that the click did anything.
bool ServiceWindowTest::ClickAndWait(HWND window, const std::string& name,
                                     const std::function<bool()>& done) {
    if (!uitest::Click(window, name)) {
        ADD_FAILURE() << "cannot click " << name;
        return false;
    }
    return uitest::PumpUntil(done);
}

// A missing control counts as disabled, so a false result does not prove that the control exists.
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
    // A handle whose window is already gone counts as success.
    if (!IsWindow(window)) return true;
    PostMessageW(window, WM_CLOSE, 1, 0);
    return uitest::PumpUntil([&] { return !IsWindow(window); });
}

SIZE ServiceWindowTest::ClientSize(HWND window) {
    RECT rc = {};
    GetClientRect(window, &rc);
    return {rc.right - rc.left, rc.bottom - rc.top};
}

int ServiceWindowTest::WorkAreaWidth(HWND window) {
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &mi);
    return mi.rcWork.right - mi.rcWork.left;
}

// With a start width of 600 and a column of 300, opening gives 900, or 800 where the work area is
// only 800 wide. The second round shows that the size does not drift from toggle to toggle.
void ServiceWindowTest::ExpectHistoryToggleKeepsSize(HWND window, int width, int column) {
    RECT wr;
    GetWindowRect(window, &wr);
    SetWindowPos(window, nullptr, 0, 0, width, wr.bottom - wr.top, SWP_NOZORDER | SWP_NOMOVE);
    SIZE start = ClientSize(window);
    // SetWindowPos sets the outer width, so this also requires a window whose client area spans
    // its full width.
    ASSERT_EQ(start.cx, width);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(ClickAndWait(window, "showHistory",
                                 [&] { return uitest::IsShown(window, "rightChatLayoutID"); }));
        SIZE open = ClientSize(window);
        EXPECT_EQ(open.cx, std::min<int>(start.cx + column, WorkAreaWidth(window)));
        EXPECT_EQ(open.cy, start.cy);
        ASSERT_TRUE(ClickAndWait(window, "showHistory",
                                 [&] { return !uitest::IsShown(window, "rightChatLayoutID"); }));
        SIZE closed = ClientSize(window);
        EXPECT_EQ(closed.cx, start.cx);
        EXPECT_EQ(closed.cy, start.cy);
    }
}

void ServiceWindowTest::ExpectClosedUnderTheStoreBox(WindowImplBase* window,
                                                     const std::function<void()>& start) {
    HWND hwnd = window->GetHWND();
    // Must hold the file before `start` runs, or the store would succeed and show no box.
    storetest::ExclusiveLocker locker(*dbFolder_ / "msg.db");
    bool ran = false, aliveInBox = false, hiddenInBox = false;
    // "#32770" is the window class of standard Windows dialogs, message boxes included.
    uitest::WhenWindowShown("#32770", [&](HWND box) {
        ran = true;
        window->forceClose = true;
        window->Close(1);
        uitest::Pump();  // the close arrives inside the box
        aliveInBox = ::IsWindow(hwnd) != FALSE;
        // IsWindowVisible is also false for a destroyed window, so hidden counts only together
        // with alive.
        hiddenInBox = aliveInBox && !::IsWindowVisible(hwnd);
        // The lock is released before the box is answered, so the store finds the file free when
        // it carries on.
        locker.Release();
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    start();
    // Waits for both, since the window may go only after the box has been seen and dismissed.
    EXPECT_TRUE(uitest::PumpUntil([&] { return ran && !::IsWindow(hwnd); }));
    EXPECT_TRUE(aliveInBox);
    EXPECT_TRUE(hiddenInBox);
}

// Clicking an option that is already selected also succeeds, because the wait looks at the state
// and not at a change.
bool ServiceWindowTest::ChooseHotKey(HWND window, const std::string& option) {
    return ClickAndWait(window, option, [&] {
        auto* o = dynamic_cast<COptionUI*>(uitest::Find(window, option));
        return o && o->IsSelected();
    });
}

void ServiceWindowTest::PressInSendBox(HWND window, SendKey key) {
    auto* box = dynamic_cast<CRichEditUI*>(uitest::Find(window, "sendContentTextArea"));
    ASSERT_TRUE(box && box->GetNativeWindow());
    HWND target = box->GetNativeWindow();
    BYTE saved[256], held[256];
    ASSERT_TRUE(GetKeyboardState(saved));
    memcpy(held, saved, sizeof held);
    // The high bit marks a key as down. The general and the left Ctrl key are both set, so a check
    // of either sees it held.
    if (key == SendKey::CtrlEnter) held[VK_CONTROL] = held[VK_LCONTROL] = 0x80;
    ASSERT_TRUE(SetKeyboardState(held));
    if (key == SendKey::AltS) {
        UINT scan = MapVirtualKeyW('S', 0);
        // The message data holds a repeat count of 1, the scan code from bit 16 and the Alt flag
        // in bit 29; the release adds bits 30 and 31.
        PostMessageW(target, WM_SYSKEYDOWN, 'S', 1 | (scan << 16) | (1 << 29));
        PostMessageW(target, WM_SYSKEYUP, 'S', 1 | (scan << 16) | (1 << 29) | 0xC0000000);
    } else {
        uitest::PostKey(target, VK_RETURN);
    }
    // The key must be handled while the changed keyboard state is in force; restoring it first
    // would turn Ctrl+Enter into plain Enter.
    uitest::Pump();
    SetKeyboardState(saved);
}

void ServiceWindowTest::ExpectOnlyTheChosenKeySends(HWND w, const std::string& text,
                                                    const std::function<size_t()>& sent,
                                                    const char* tipsLabel) {
    struct Case {
        const char* option;
        SendKey key;
        bool sends;
    } cases[] = {
        {"enterBtn", SendKey::Enter, true},         {"enterBtn", SendKey::AltS, false},
        {"ctrlEnterBtn", SendKey::CtrlEnter, true}, {"ctrlEnterBtn", SendKey::Enter, false},
        {"altSBtn", SendKey::AltS, true},           {"altSBtn", SendKey::Enter, false},
        {"altSBtn", SendKey::CtrlEnter, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " key " + std::to_string((int)c.key));
        ASSERT_TRUE(ChooseHotKey(w, c.option));
        // A case that must not send leaves its text behind, so the box is emptied before it is
        // filled again.
        SetText(w, "sendContentTextArea", "");
        SetText(w, "sendContentTextArea", text);
        if (tipsLabel) SetText(w, tipsLabel, "");
        std::string view = uitest::Text(w, "msg_textVBox");
        // The count runs on across the cases, so each one is judged by its increase.
        size_t before = sent();
        PressInSendBox(w, c.key);
        if (c.sends) {
            ASSERT_TRUE(uitest::PumpUntil([&] { return sent() == before + 1; }));
            // Gives a second send the chance to arrive before the count is checked again below.
            uitest::Pump();
            EXPECT_EQ(uitest::Text(w, "sendContentTextArea"), "");
            if (tipsLabel) {
                EXPECT_EQ(uitest::Text(w, tipsLabel), "");
            }
            EXPECT_EQ(sent(), before + 1);
        } else {
            EXPECT_EQ(uitest::Text(w, "msg_textVBox"), view);  // no echo: nothing was sent
            // Looks for the text inside the box, so a line break added by an Enter that does not
            // send is allowed.
            EXPECT_NE(uitest::Text(w, "sendContentTextArea").find(text), std::string::npos);
        }
    }
}

std::string U8(const std::string& ansi) { return testsupport::AnsiToUtf8Text(ansi); }

}  // namespace svcwin
