#include <gtest/gtest.h>

#include "kit/UITest.h"
#include "tests/support/TestSupport.h"
#include "ui/WindowImplBase.h"

namespace {

// The hit tests depend on these numbers. In the bar the label covers x 0 to 100, the button to
// 130, the option to 160, and the background control the rest up to 300. The third caption number
// is a distance from the right edge, so the caption ends at 260.
const char* kLayout =
    "<Window size=\"300,200\" caption=\"0,0,40,30\" sizebox=\"4,4,4,4\" roundcorner=\"6,6\">"
    "<VerticalLayout name=\"root\">"
    "<HorizontalLayout name=\"captionbar\" height=\"30\">"
    "<Label name=\"title\" width=\"100\"/><Button name=\"closebtn\" width=\"30\"/>"
    "<Option name=\"opt\" width=\"30\"/><Control name=\"captionbg\"/>"
    "</HorizontalLayout>"
    "<Button name=\"maxbtn\" height=\"20\"/><Button name=\"restorebtn\" height=\"20\" "
    "visible=\"false\"/>"
    "</VerticalLayout></Window>";

// Lies in the range reserved for applications, so the system does not send it by itself.
const UINT WM_TEST_MARK = WM_APP + 7;

class TestWindow : public WindowImplBase {
public:
    std::string folder;
    std::string file = "test.xml";
    std::vector<std::string> log;
    std::vector<std::string> notes;
    // The next two flags choose between the base's default handling and its alternative helper for
    // the same event.
    bool swallowEsc = false;
    bool restoreButton = false;
    bool takeClose = false;
    bool takeCustom = false;
    int initCount = 0;
    bool titleAtInit = false;
    std::string resourcePathAtInit;
    bool finalCalled = false;

    ~TestWindow() override {
        if (hwnd && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
    }
    const char* GetWindowClassName() const override { return "ImplBaseTestWindow"; }
    std::string GetSkinFolder() override { return folder; }
    std::string GetSkinFile() override { return file; }
    void InitWindow() override {
        // Counts the calls and notes what already exists at this moment: the controls must be
        // findable and the resource path set before InitWindow runs.
        ++initCount;
        titleAtInit = paintManager.FindControl("title") != nullptr;
        resourcePathAtInit = CPaintManagerUI::GetResourcePath();
    }
    void Notify(TNotifyUI& n) override { notes.push_back(n.type); }
    LRESULT OnClose(UINT m, WPARAM w, LPARAM l, bool& handled) override {
        log.push_back("OnClose");
        // Leaving handled untouched counts as taking the message. To decline it, a handler has to
        // set the flag to false, as the base version does.
        if (takeClose) return 0;
        return WindowImplBase::OnClose(m, w, l, handled);
    }
    LRESULT OnSize(UINT m, WPARAM w, LPARAM l, bool& handled) override {
        log.push_back("OnSize");
        return WindowImplBase::OnSize(m, w, l, handled);
    }
    LRESULT HandleCustomMessage(UINT m, WPARAM, LPARAM, bool& handled) override {
        // Logs only three messages; a real window receives many others, which would make the log
        // unpredictable.
        if (m == WM_CLOSE || m == WM_SIZE || m == WM_TEST_MARK) log.push_back("custom");
        handled = takeCustom && m == WM_TEST_MARK;
        // A value other than 0 shows that the result really gets back to the sender.
        return handled ? 42 : 0;
    }
    LRESULT OnSysCommand(UINT m, WPARAM w, LPARAM l, bool& handled) override {
        if (restoreButton) return RestoreButtonSysCommand(m, w, l, handled);
        return WindowImplBase::OnSysCommand(m, w, l, handled);
    }
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override {
        if (swallowEsc) return SwallowedEscKeyEvent(key);
        return WindowImplBase::ResponseDefaultKeyEvent(key);
    }
    void OnFinalMessage(HWND h) override {
        // The base goes first, so the flag also says that its cleanup has returned.
        WindowImplBase::OnFinalMessage(h);
        finalCalled = true;
    }
};

// Records what reaches the paint manager, after the window's own handlers.
struct ManagerProbe : IMessageFilterUI {
    // Points to the window's own log, so both write into one sequence. It must be set before the
    // probe is registered.
    std::vector<std::string>* log;
    bool take = false;
    LRESULT MessageHandler(UINT m, WPARAM, LPARAM, bool& handled) override {
        if (m == WM_CLOSE || m == WM_SIZE || m == WM_TEST_MARK) {
            log->push_back("manager");
            // Changes the flag for the logged messages only and leaves the others to take their
            // normal course.
            handled = take;
        }
        return 0;
    }
};

class WindowImplBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::WriteFile(dir / "test.xml", kLayout));
        // The trailing separator lets the folder and the file name be joined directly.
        w.folder = dir.path() + "\\";
    }
    void Open(DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE) {
        // The caption style is there to be stripped, and the small size to be replaced by the
        // layout's.
        ASSERT_NE(nullptr, w.Create(nullptr, "test", style, 0, 100, 100, 50, 50));
        probe.log = &w.log;
        w.paintManager.AddMessageFilter(&probe);
        // Creation itself sends size messages; without this they would stand before the ones a
        // test causes.
        w.log.clear();
    }
    LRESULT HitTest(int x, int y) {
        // Takes client coordinates for easy reading and converts them, because WM_NCHITTEST
        // expects screen coordinates.
        POINT pt = {x, y};
        ::ClientToScreen(w.GetHWND(), &pt);
        return ::SendMessageW(w.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    }
    // Declared before the window and so destroyed after it: the folder outlives the window that
    // reads from it.
    testsupport::TempDir dir{"implbase"};
    TestWindow w;
    ManagerProbe probe;
};

TEST_F(WindowImplBaseTest, CreationBuildsTheLayoutAndStripsTheCaption) {
    Open();
    LONG style = ::GetWindowLongW(w.GetHWND(), GWL_STYLE);
    EXPECT_EQ(0, style & WS_CAPTION);
    EXPECT_EQ(WS_CLIPSIBLINGS | WS_CLIPCHILDREN, style & (WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    RECT wr;
    ::GetWindowRect(w.GetHWND(), &wr);
    EXPECT_EQ(100, wr.left) << "the window stands where it was made until placed";
    EXPECT_EQ(100, wr.top);
    EXPECT_EQ(300, wr.right - wr.left) << "the layout's size";
    RECT cr;
    ::GetClientRect(w.GetHWND(), &cr);
    EXPECT_EQ(300, cr.right) << "no non-client area";
    EXPECT_EQ(1, w.initCount);
    EXPECT_TRUE(w.titleAtInit);
    EXPECT_EQ(w.folder, w.resourcePathAtInit);
    EXPECT_TRUE(uitest::PumpUntil([&] { return !w.notes.empty(); }));
    EXPECT_EQ("windowinit", w.notes.front());
}

// Made centred: where CenterWindow puts it, whether the layout keeps the size
// asked for or gives another; a layout read ahead is the one built.
TEST_F(WindowImplBaseTest, MadeCentredStandsWhereCenterWindowPutsIt) {
    struct Case {
        int cx, cy;
    } cases[] = {{300, 200}, {120, 90}};
    for (const Case& c : cases) {
        TestWindow t;
        t.folder = w.folder;
        t.file = w.file;
        t.PrepareLayout();
        t.file = "nosuch.xml";  // read already: not read again
        ASSERT_NE(nullptr, t.CreateCentred(nullptr, "centred", WS_POPUP | WS_VISIBLE, 0, c.cx, c.cy));
        RECT made;
        ::GetWindowRect(t.GetHWND(), &made);
        EXPECT_EQ(300, made.right - made.left) << "the layout's size";
        t.CenterWindow();
        RECT centred;
        ::GetWindowRect(t.GetHWND(), &centred);
        EXPECT_TRUE(::EqualRect(&made, &centred)) << c.cx << "x" << c.cy;
        EXPECT_EQ(1, t.initCount);
        EXPECT_TRUE(t.titleAtInit) << "built from the layout read ahead";
        ::DestroyWindow(t.GetHWND());
    }
}

TEST_F(WindowImplBaseTest, MissingLayoutStillRunsInitWindow) {
    w.file = "nosuch.xml";
    Open();
    EXPECT_EQ(1, w.initCount);
    EXPECT_FALSE(w.titleAtInit);
    EXPECT_EQ(nullptr, w.paintManager.GetRoot());
    // The same point lies on the title label in the normal layout; with no controls it cannot
    // count as caption.
    EXPECT_EQ(HTCLIENT, HitTest(20, 10));
}

TEST_F(WindowImplBaseTest, DeclinedMessagesGoOnInOrder) {
    Open();
    ::SetWindowPos(w.GetHWND(), nullptr, 0, 0, 320, 210, SWP_NOMOVE | SWP_NOZORDER);
    // SetWindowPos delivers the size message before it returns, so the log is complete without
    // pumping.
    EXPECT_EQ((std::vector<std::string>{"OnSize", "custom", "manager"}), w.log);
    EXPECT_EQ(320, w.paintManager.FindControl("root")->GetPos().right)
        << "the paint manager lays the layout out again";

    w.log.clear();
    EXPECT_EQ(0, ::SendMessageW(w.GetHWND(), WM_TEST_MARK, 0, 0));
    w.takeCustom = true;
    EXPECT_EQ(42, ::SendMessageW(w.GetHWND(), WM_TEST_MARK, 0, 0));
    // The first send passes both stages and returns 0; the second stops at the custom handler with
    // 42.
    EXPECT_EQ((std::vector<std::string>{"custom", "manager", "custom"}), w.log)
        << "a custom message taken there does not reach the manager";

    w.log.clear();
    w.takeClose = true;
    ::SendMessageW(w.GetHWND(), WM_CLOSE, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"OnClose"}), w.log);
    EXPECT_TRUE(::IsWindow(w.GetHWND()));

    w.log.clear();
    probe.take = true;
    w.takeClose = false;
    ::SendMessageW(w.GetHWND(), WM_CLOSE, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"OnClose", "custom", "manager"}), w.log);
    EXPECT_TRUE(::IsWindow(w.GetHWND())) << "taken by the manager: no default handling";

    w.log.clear();
    probe.take = false;
    // Kept separately, since the handle is still needed to ask about the window after its
    // destruction.
    HWND h = w.GetHWND();
    ::SendMessageW(h, WM_CLOSE, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"OnClose", "custom", "manager"}), w.log);
    EXPECT_FALSE(::IsWindow(h)) << "the default window procedure destroys it";
    EXPECT_TRUE(w.finalCalled);
    // False means there was nothing left to remove.
    EXPECT_FALSE(w.paintManager.RemoveNotifier(&w)) << "the final message removed the notifier";
    EXPECT_FALSE(w.paintManager.RemovePreMessageFilter(&w));
}

TEST_F(WindowImplBaseTest, HitTestTable) {
    Open();
    // The size box is 4 wide, so in a 300 by 200 window x 298 and y 198 lie on an edge, while y 4
    // is already inside. Buttons and options within the caption must answer as client area, or
    // Windows would start a drag instead of delivering the click.
    struct Case {
        int x, y;
        LRESULT expected;
        const char* what;
    } cases[] = {
        {1, 1, HTTOPLEFT, "corner"},
        {150, 1, HTTOP, "top edge"},
        {298, 1, HTTOPRIGHT, "corner"},
        {1, 100, HTLEFT, "left edge"},
        {298, 100, HTRIGHT, "right edge"},
        {1, 198, HTBOTTOMLEFT, "corner"},
        {150, 198, HTBOTTOM, "bottom edge"},
        {298, 198, HTBOTTOMRIGHT, "corner"},
        {50, 15, HTCAPTION, "label"},
        {115, 15, HTCLIENT, "button"},
        {145, 15, HTCLIENT, "option"},
        {200, 15, HTCAPTION, "background"},
        {270, 15, HTCLIENT, "right of the caption rectangle"},
        {150, 100, HTCLIENT, "below the caption"},
        {50, 4, HTCAPTION, "just inside the size box"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, HitTest(c.x, c.y)) << c.x << "," << c.y << " " << c.what;

    // A caption point with no control under it is client area.
    w.paintManager.FindControl("root")->SetMouseEnabled(false);
    w.paintManager.FindControl("captionbar")->SetMouseEnabled(false);
    // The containers are switched off as well, because the search would otherwise still find the
    // bar or the root at this point.
    w.paintManager.FindControl("captionbg")->SetMouseEnabled(false);
    EXPECT_EQ(HTCLIENT, HitTest(200, 15));
}

TEST_F(WindowImplBaseTest, MaximisedWindowHasNoBordersAndFillsTheWorkArea) {
    Open();
    MINMAXINFO info = {};
    ::SendMessageW(w.GetHWND(), WM_GETMINMAXINFO, 0, (LPARAM)&info);
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromWindow(w.GetHWND(), MONITOR_DEFAULTTOPRIMARY), &mi);
    // The limits are those of the work area, so a maximised window leaves the taskbar free.
    EXPECT_EQ(mi.rcWork.right - mi.rcWork.left, info.ptMaxSize.x);
    EXPECT_EQ(mi.rcWork.bottom - mi.rcWork.top, info.ptMaxSize.y);
    EXPECT_EQ(0, info.ptMaxPosition.x);
    EXPECT_EQ(0, info.ptMaxPosition.y);

    ::ShowWindow(w.GetHWND(), SW_MAXIMIZE);
    ASSERT_TRUE(::IsZoomed(w.GetHWND()));
    // In normal state this point is the top left sizing corner. Maximised, the border test is
    // skipped and the title label below makes it caption; the left edge becomes client area.
    EXPECT_EQ(HTCAPTION, HitTest(1, 1)) << "straight to the caption test";
    EXPECT_EQ(HTCLIENT, HitTest(1, 100));
}

TEST_F(WindowImplBaseTest, RoundedRegionFollowsTheSize) {
    Open();
    // GetWindowRgn copies into an existing region, so one has to be made first. The copy belongs
    // to the test, which deletes it at the end.
    HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, ::GetWindowRgn(w.GetHWND(), rgn));
    RECT box;
    ::GetRgnBox(rgn, &box);
    EXPECT_EQ(0, box.left);
    // Allows one unit more than the width, so the check does not depend on how the right edge of
    // the region is counted.
    EXPECT_GE(box.right, 300);
    EXPECT_LE(box.right, 301);
    ::SetWindowPos(w.GetHWND(), nullptr, 0, 0, 400, 250, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_NE(ERROR, ::GetWindowRgn(w.GetHWND(), rgn));
    ::GetRgnBox(rgn, &box);
    EXPECT_GE(box.right, 400);
    ::ShowWindow(w.GetHWND(), SW_MINIMIZE);
    // Minimising also changes the window's size; a region cut to that size would be wrong when the
    // window is shown again.
    ASSERT_TRUE(::IsIconic(w.GetHWND()));
    ASSERT_NE(ERROR, ::GetWindowRgn(w.GetHWND(), rgn));
    ::GetRgnBox(rgn, &box);
    EXPECT_GE(box.right, 400) << "a minimised window keeps its region";
    ::DeleteObject(rgn);
}

TEST_F(WindowImplBaseTest, NoRoundCornerLeavesTheRegionAlone) {
    ASSERT_TRUE(testsupport::WriteFile(dir / "square.xml",
                                       "<Window size=\"200,100\"><VerticalLayout/></Window>"));
    w.file = "square.xml";
    Open();
    HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
    // ERROR is how GetWindowRgn reports that a window has no region.
    EXPECT_EQ(ERROR, ::GetWindowRgn(w.GetHWND(), rgn));
    ::DeleteObject(rgn);
}

TEST_F(WindowImplBaseTest, EscClosesUnlessSwallowed) {
    struct Case {
        bool swallow;
        bool stillOpen;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        // Each case opens its own window, because one of them ends closed. The fixture's window is
        // not created here and only lends its folder.
        TestWindow t;
        t.folder = w.folder;
        t.swallowEsc = c.swallow;
        ASSERT_NE(nullptr, t.Create(nullptr, "esc", WS_POPUP | WS_VISIBLE, 0, 0, 0, 10, 10));
        HWND h = t.GetHWND();
        EXPECT_EQ(0, t.ResponseDefaultKeyEvent(VK_RETURN)) << "Enter is not handled";
        // The key is posted so that it passes through the message loop. The mark posted after it
        // tells that the key has been dealt with when the window stays open; otherwise the window
        // is gone.
        uitest::PostKey(h, VK_ESCAPE);
        ::PostMessageW(h, WM_TEST_MARK, 0, 0);
        ASSERT_TRUE(uitest::PumpUntil([&] {
            return !::IsWindow(h) || std::find(t.log.begin(), t.log.end(), "custom") != t.log.end();
        }));
        uitest::Pump();
        EXPECT_EQ(c.stillOpen, ::IsWindow(h) != 0) << "swallowed " << c.swallow;
    }
}

TEST_F(WindowImplBaseTest, SystemCommands) {
    Open();
    HWND h = w.GetHWND();
    ::SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(::IsWindow(h)) << "the base swallows SC_CLOSE (Alt+F4)";
    ::SendMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(::IsIconic(h)) << "other commands get the default handling";
    ::SendMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(::IsIconic(h));

    w.restoreButton = true;
    // The layout starts with the maximise button visible and the restore button hidden, so the
    // first command has to swap both and the second swap them back.
    CControlUI* maxBtn = w.paintManager.FindControl("maxbtn");
    CControlUI* restoreBtn = w.paintManager.FindControl("restorebtn");
    ::SendMessageW(h, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(::IsZoomed(h));
    EXPECT_FALSE(maxBtn->IsVisible());
    EXPECT_TRUE(restoreBtn->IsVisible());
    ::SendMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(maxBtn->IsVisible());
    EXPECT_FALSE(restoreBtn->IsVisible());
    ::SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(::IsWindow(h)) << "with the restore-button variant SC_CLOSE closes";
}

TEST_F(WindowImplBaseTest, NcActivateAndActivate) {
    // Opened without WS_VISIBLE, so that Activate has something to show.
    Open(WS_POPUP | WS_CAPTION);
    // The answer is the reverse of the new state: for a deactivation TRUE lets Windows carry on
    // with it.
    EXPECT_EQ(TRUE, ::SendMessageW(w.GetHWND(), WM_NCACTIVATE, FALSE, 0));
    EXPECT_EQ(FALSE, ::SendMessageW(w.GetHWND(), WM_NCACTIVATE, TRUE, 0));
    EXPECT_FALSE(::IsWindowVisible(w.GetHWND()));
    w.Activate();
    EXPECT_TRUE(::IsWindowVisible(w.GetHWND()));
    // The 1 stands for the whole window in this message; the result 0 says it was processed.
    EXPECT_EQ(0, ::SendMessageW(w.GetHWND(), WM_NCPAINT, 1, 0));
}

}  // namespace
