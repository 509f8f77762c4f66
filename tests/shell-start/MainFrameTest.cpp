// The main window inside the test process: the saved skin taken when its
// layout is ready, hidden without ever showing, and its answer to a new instance.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/AppContext.h"
#include "kit/UITest.h"
#include "shell/MainFrame.h"
#include "shell/SingleInstance.h"
#include "tests/shell-start/ProgramFolder.h"
#include "ui/FriendsList.h"
#include "ui/SkinBroadcast.h"

namespace {

// Counts the main windows of this thread that are being shown.
struct ShowProbe {
    static int shows;
    HHOOK hook;
    ShowProbe() {
        shows = 0;
        hook = ::SetWindowsHookExW(WH_CALLWNDPROC, &Proc, nullptr, ::GetCurrentThreadId());
    }
    ~ShowProbe() { ::UnhookWindowsHookEx(hook); }
    static LRESULT CALLBACK Proc(int code, WPARAM wp, LPARAM lp) {
        auto* m = reinterpret_cast<CWPSTRUCT*>(lp);
        char cls[32] = {};
        ::GetClassNameA(m->hwnd, cls, sizeof cls);
        if (code == HC_ACTION && m->message == WM_SHOWWINDOW && m->wParam &&
            std::string(cls) == "KQMainFrame")
            ++shows;
        return ::CallNextHookEx(nullptr, code, wp, lp);
    }
};
int ShowProbe::shows = 0;

const char kUnset[] = "<unset>";

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            testsupport::CopyTree(testsupport::SourceDir() + "\\ClientSkin", dir / "ClientSkin"));
        ::CreateDirectoryA((dir / "Config").c_str(), nullptr);
        WriteUserIni("");
    }
    void WriteUserIni(const std::string& skin) {
        ASSERT_TRUE(testsupport::WriteFile(dir / "Config\\user.ini", "[Skin]\r\n" + skin));
        AppContext::GetInstance().LoadConfiguration(dir.path());
    }
    // A hidden main window, once its layout is ready.
    HWND MakeHidden() {
        g_skinImage = kUnset;
        auto* frame = new MainFrame();
        HWND h = frame->Create(nullptr, "KQ", 0x10CF0000 & ~WS_VISIBLE, 0x60000, 0, 0, 600, 800);
        EXPECT_NE(h, nullptr);
        EXPECT_TRUE(uitest::PumpUntil([] { return g_skinImage != kUnset; }));
        return h;
    }
    // The window goes away and the message loop is told to end.
    static void ExpectGoneWithQuit(HWND h) {
        EXPECT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(h); }));
        MSG m;
        EXPECT_TRUE(::PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    }
    testsupport::TempDir dir{"vara-main"};
};

}  // namespace

TEST_F(MainFrameTest, TakesTheSavedSkinWithoutShowing) {
    struct Case {
        const char* saved;
        const char* image;
        DWORD color;
    } cases[] = {
        {"", "Skin\\bg0.png", 0xFF2B7CD3},
        {"BkColor=0\r\nBkImage=3\r\n", "Skin\\bg3.png", 0xFF2B7CD3},
        {"BkColor=-16776961\r\nBkImage=2\r\n", "", 0xFF0000FF},  // an opaque blue
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        WriteUserIni(c.saved);
        ShowProbe probe;
        HWND h = MakeHidden();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(g_skinImage, c.image);
        EXPECT_EQ(g_skinBkColor, c.color);
        char cls[32] = {}, title[32] = {};
        ::GetClassNameA(h, cls, sizeof cls);
        ::GetWindowTextA(h, title, sizeof title);
        EXPECT_STREQ(cls, "KQMainFrame");
        EXPECT_STREQ(title, "KQ");
        EXPECT_NE(dynamic_cast<CFriendsUI*>(uitest::Find(h, "friends")), nullptr);
        EXPECT_FALSE(::IsWindowVisible(h));
        EXPECT_EQ(ShowProbe::shows, 0);
        ::PostMessageW(h, WM_INSTANCE_EXIT, 0, 0);
        ExpectGoneWithQuit(h);
    }
}

// The skin image is decoded while the login window is made (ahead of its
// first paint); the window must show that image, not the bare colour.
TEST_F(MainFrameTest, TheLoginWindowShowsTheSavedSkinImage) {
    // Login windows of the earlier tests' main windows may still be there.
    auto loginWindows = [] {
        std::set<HWND> all;
        for (HWND w = ::FindWindowExA(nullptr, nullptr, "CUCLoginFrame", nullptr); w;
             w = ::FindWindowExA(nullptr, w, "CUCLoginFrame", nullptr))
            all.insert(w);
        return all;
    };
    const std::set<HWND> before = loginWindows();
    WriteUserIni("BkColor=0\r\nBkImage=3\r\n");
    HWND h = MakeHidden();
    ASSERT_NE(h, nullptr);
    HWND login = nullptr;
    ASSERT_TRUE(uitest::PumpUntil([&] {
        for (HWND w : loginWindows())
            if (!before.count(w) && ::IsWindowVisible(w)) login = w;
        return login && !::GetUpdateRect(login, nullptr, FALSE);
    }));
    // Above the title and below the caption buttons: the image's own pixel
    // (Skin\bg3.png at 20, 60 is 214, 97, 19; the colour under it is 43, 124, 211).
    HDC dc = ::GetDC(login);
    COLORREF shown = ::GetPixel(dc, 20, 60);
    ::ReleaseDC(login, dc);
    EXPECT_NEAR(214, GetRValue(shown), 3);
    EXPECT_NEAR(97, GetGValue(shown), 3);
    EXPECT_NEAR(19, GetBValue(shown), 3);
    ::PostMessageW(h, WM_INSTANCE_EXIT, 0, 0);
    ExpectGoneWithQuit(h);
}

TEST_F(MainFrameTest, GivesWayToANewInstanceOutsideASession) {
    for (WPARAM showIt : {1, 0}) {
        SCOPED_TRACE(showIt);
        ShowProbe probe;
        HWND h = MakeHidden();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(::SendMessageW(h, WM_NEW_INSTANCE, showIt, 0), kInstanceGivesWay);
        ExpectGoneWithQuit(h);
        EXPECT_EQ(ShowProbe::shows, 0);
    }
}

TEST_F(MainFrameTest, EscAndTheSystemCloseLeaveItRunning) {
    HWND h = MakeHidden();
    ASSERT_NE(h, nullptr);
    ::SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    uitest::PostKey(h, VK_ESCAPE);
    uitest::Pump();
    EXPECT_TRUE(::IsWindow(h));
    ::PostMessageW(h, WM_INSTANCE_EXIT, 0, 0);
    ExpectGoneWithQuit(h);
}

TEST_F(MainFrameTest, TheTrayIconIsAddedOnceTheStartHasSettledAndGoesWithTheWindow) {
    HWND h = MakeHidden();
    ASSERT_NE(h, nullptr);
    // Modifying succeeds only for an icon that is in the tray.
    auto inTray = [&] {
        NOTIFYICONDATAA icon = {};
        icon.cbSize = sizeof icon;
        icon.hWnd = h;
        icon.uID = 133;
        icon.uFlags = NIF_TIP;
        lstrcpynA(icon.szTip, "probe", sizeof icon.szTip);
        return ::Shell_NotifyIconA(NIM_MODIFY, &icon) != FALSE;
    };
    EXPECT_TRUE(uitest::PumpUntil(inTray));
    ::PostMessageW(h, WM_INSTANCE_EXIT, 0, 0);
    ExpectGoneWithQuit(h);
    NOTIFYICONDATAA gone = {};
    gone.cbSize = sizeof gone;
    gone.hWnd = h;
    gone.uID = 133;
    EXPECT_FALSE(::Shell_NotifyIconA(NIM_MODIFY, &gone));
}
