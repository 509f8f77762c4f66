// The main window inside the test process as the hub of a session: start
// commands, presence changes and received messages reaching the contact tree
// and the contact windows, skins, and the end of a session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/WindowMessages.h"
#include "kit/UITest.h"
#include "shell/MainFrame.h"
#include "tests/support/TestSupport.h"
#include "ui/FriendsList.h"
#include "ui/SkinBroadcast.h"
#include "windows/ContactWindowRegistry.h"

namespace {

// A contact window that only records what it is handed.
class StubWindow : public WindowImplBase {
public:
    // Windows enter the list in the order they are made, so a test can tell from the size how many
    // were opened and from the index which came first.
    explicit StubWindow(const Contact& contact) : contact(contact) { made.push_back(this); }
    ~StubWindow() override {
        // The entry is set to null, not erased: the size still counts the windows opened, the
        // other indexes stay put, and a test can wait for a null to know that a window is gone.
        for (auto& w : made)
            if (w == this) w = nullptr;
    }
    const char* GetWindowClassName() const override { return "StubContactWindow"; }
    std::string GetSkinFolder() override {
        return AppContext::GetInstance().GetClientSkinFolder() + "\\";
    }
    // A layout that exists in the copied ClientSkin folder is borrowed so that the window can be
    // built; the tests look at none of its controls.
    std::string GetSkinFile() override { return "TipsBox.xml"; }
    void Notify(TNotifyUI&) override {}
    void UpdateContact(Contact& fresh) override { contact = fresh; }
    void OnReceiveMessage(ChatMessage message) override { received.push_back(message.msgBody); }
    void OnReceiveMessages(const std::vector<ChatMessage>& messages) override {
        // The size is noted before the base class takes the run. The base then passes the records
        // on to OnReceiveMessage, which is how received fills, so the two lists show both the
        // grouping and the order.
        runs.push_back(messages.size());
        WindowImplBase::OnReceiveMessages(messages);
    }
    void OnFinalMessage(HWND h) override {
        WindowImplBase::OnFinalMessage(h);
        // The object owns itself and goes with its window. This has to be the last statement,
        // since no member may be touched afterwards; the destructor then clears the entry in made.
        delete this;
    }

    Contact contact;
    std::vector<std::string> received;
    std::vector<size_t> runs;  // the sizes of the runs handed over
    // Shared by the tests of the fixture, so SetUp empties it, and tests that run several cases
    // empty it again between them.
    static std::vector<StubWindow*> made;  // null once deleted
};
std::vector<StubWindow*> StubWindow::made;

WindowImplBase* MakeStub(const UserProfile&, const std::string&, DWORD, const Contact& contact) {
    return new StubWindow(contact);
}

// The three numbers are easy to swap: category, entry type, then status. Staff("4001", 3, 3, 0) is
// an offline contact of category 3 and entry type 3. Fields not set here, such as the icon, keep
// their defaults.
Contact Staff(const std::string& id, int category, int entryType, int status,
              const std::string& name = "staff") {
    Contact c;
    c.id = id;
    c.userCategory = category;
    c.entryType = entryType;
    c.onlineStatus = status;
    c.realName = name;
    return c;
}

// An empty string would not do as the marker, because a colour skin legitimately leaves
// g_skinImage empty.
const char kUnset[] = "<unset>";

class MainFrameSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            testsupport::CopyTree(testsupport::SourceDir() + "\\ClientSkin", dir / "ClientSkin"));
        ::CreateDirectoryA((dir / "Config").c_str(), nullptr);
        ASSERT_TRUE(testsupport::WriteFile(dir / "Config\\user.ini", "[Skin]\r\n"));
        AppContext::GetInstance().LoadConfiguration(dir.path());
        // The result is dropped on purpose: taking the parameter empties it, so a command left by
        // an earlier test cannot run here.
        AppContext::GetInstance().TakeStartParam();
        // The makers are replaced before any contact window is opened, so the chat, analyst and
        // feedback kinds all yield a StubWindow.
        for (auto kind : {ContactWindowRegistry::WindowKind::Chat,
                          ContactWindowRegistry::WindowKind::Analysts,
                          ContactWindowRegistry::WindowKind::FeedBack})
            ContactWindowRegistry::SetWindowMaker(kind, &MakeStub);
        StubWindow::made.clear();
        // Ids alone do not tell what a contact is; category and entry type do. The start commands
        // with "null" or "abc" as their id find "1" (category 1, type 2) and "7" (category 3, type
        // 2) that way.
        SetContactList({Staff("1001", 1, 3, 1, "客服小王"), Staff("2001", 1, 1, 1, "热线"),
                        Staff("1", 1, 2, 1, "留言"), Staff("3001", 2, 3, 1, "张明"),
                        Staff("4001", 3, 3, 0, "赵敏"), Staff("7", 3, 2, 1, "经理留言")});
        SetHotlineChatPeerId("");

        // Set before the window is created, so that the wait below ends only once the new window
        // has put its own skin in place.
        g_skinImage = kUnset;
        frame = new MainFrame();
        main = frame->Create(nullptr, "KQ", 0x10CF0000 & ~WS_VISIBLE, 0x60000, 0, 0, 600, 800);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(uitest::PumpUntil([] { return g_skinImage != kUnset; }));
        // Signed on, as far as the window is concerned.
        if (frame->loginWindow) ::DestroyWindow(frame->loginWindow);
        // Tests that return to the login window check this pointer, so it must not keep the handle
        // of the destroyed window.
        frame->loginWindow = nullptr;
        // OnLoginSucceeded is not called in this fixture, so the registry and the flag that mark a
        // running session are set by hand. No server or worker is needed this way.
        g_contactWindows.reset(new ContactWindowRegistry(UserProfile()));
        frame->loggedIn = true;
    }
    void TearDown() override {
        if (::IsWindow(main)) {
            // Cleared first, so that the window is destroyed as one without a session.
            frame->loggedIn = false;
            ::DestroyWindow(main);
        }
        MSG m;
        // The filter takes only WM_QUIT. One left in the queue by a test that ended the program
        // would be met by the message loop of the next test.
        while (::PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        // Closing comes before pumping, and pumping before the registry is released, so that the
        // stubs get their final messages and delete themselves while it still exists.
        if (g_contactWindows) g_contactWindows->CloseAll();
        uitest::Pump();
        g_contactWindows.reset();
        SetContactList({});
    }
    StubWindow* OnlyWindow() {
        // Null stands for no window, for more than one, and for a single one that was already
        // deleted. Tests therefore assert on it before they use it.
        return StubWindow::made.size() == 1 ? StubWindow::made[0] : nullptr;
    }

    testsupport::TempDir dir{"vara-mainsession"};
    MainFrame* frame = nullptr;
    HWND main = nullptr;
};

}  // namespace

TEST_F(MainFrameSession, StartCommandsDuringASession) {
    // A command that is carried out opens its contact's window and leaves the main window hidden.
    // One that cannot be carried out brings up the main window instead, except for the empty text,
    // which changes nothing.
    struct Case {
        const char* text;
        bool handled;
        const char* openedId;  // "" when no window opens
        bool mainShown;
    } cases[] = {
        {"1001,ywzx", true, "1001", false},
        {"3001,tzzx", true, "3001", false},
        {"4001,khjl", true, "4001", false},
        {"null,zxly", true, "1", false},
        {"abc,khjlly", true, "7", false},
        {"9999,ywzx", false, "", true},  // not listed
        {"ywzx", false, "", true},       // no comma: an empty id
        {",ywzx", false, "", true},      // a leading comma: the whole text, no command
        {"1001,unknown", false, "", true},
        {"", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ::ShowWindow(main, SW_HIDE);
        // Windows of the case before are closed and pumped away before the list is cleared, so a
        // window found afterwards was opened by this command.
        g_contactWindows->CloseAll();
        uitest::Pump();
        StubWindow::made.clear();
        EXPECT_EQ(frame->HandleStartParam(c.text, true), c.handled);
        if (*c.openedId) {
            ASSERT_NE(OnlyWindow(), nullptr);
            EXPECT_EQ(OnlyWindow()->contact.id, c.openedId);
            EXPECT_TRUE(::IsWindowVisible(OnlyWindow()->GetHWND()));
        } else {
            EXPECT_TRUE(StubWindow::made.empty());
        }
        EXPECT_EQ(::IsWindowVisible(main) != FALSE, c.mainShown);
    }
}

TEST_F(MainFrameSession, CopiedStartCommandsWaitForTheSessionOrRunInIt) {
    auto copy = [&](const std::string& text) {
        // The size leaves out the terminating zero, so the receiver has to go by the length.
        // SendMessage returns only after the copy was handled, so the pointer into text stays
        // valid for as long as it is needed.
        COPYDATASTRUCT data = {0, static_cast<DWORD>(text.size()), (void*)text.data()};
        ::SendMessageW(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    frame->loggedIn = false;
    copy("1001,ywzx");
    copy("4001,khjl");  // replaces the first
    uitest::Pump();
    EXPECT_TRUE(StubWindow::made.empty());
    // There is room for one waiting command, and the later one wins. Taking it also empties the
    // place, as the "" expected further down shows.
    EXPECT_EQ(AppContext::GetInstance().TakeStartParam(), "4001,khjl");

    frame->loggedIn = true;
    copy("1001,ywzx");
    // The copy is only accepted inside SendMessage; the command itself runs later from the message
    // queue, so the window has to be waited for.
    ASSERT_TRUE(uitest::PumpUntil([] { return StubWindow::made.size() == 1; }));
    EXPECT_EQ(OnlyWindow()->contact.id, "1001");
    EXPECT_EQ(AppContext::GetInstance().TakeStartParam(), "");

    // Copied in the session, carried out after it ended (a copy is handled
    // before the report of a loss already queued): it waits for the next one.
    copy("4001,khjl");
    // Changed between the copy and the pump, so the command meets a session that has ended by the
    // time its turn comes. The count of 1 below is the window opened earlier.
    frame->loggedIn = false;
    uitest::Pump();
    EXPECT_EQ(StubWindow::made.size(), 1u);
    EXPECT_EQ(AppContext::GetInstance().TakeStartParam(), "4001,khjl");
}

TEST_F(MainFrameSession, ReceivedMessagesReachTheSendersWindowOnly) {
    // The channel and the sender's id must fit together: 1001 is in category 1 and is reached on
    // channel 1, 4001 is in category 3 and is reached on channel 3. An id without a contact, like
    // 5555, opens nothing.
    struct Case {
        int channel;
        const char* from;
        int entryType;  // of the window reached; 0 for none
    } cases[] = {
        {1, "1001", 3},
        {3, "4001", 3},
        {3, "1001", 0},  // a customer-service id on the manager's channel
        {1, "2001", 1},  // the hotline's staff member: the hotline's window
        {3, "2001", 0},
        {1, "5555", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        g_contactWindows->CloseAll();
        uitest::Pump();
        StubWindow::made.clear();
        auto* message = new ChatMessage();
        message->channel = c.channel;
        message->msgFromId = c.from;
        // Kept in a local string because the record belongs to the main window once it is posted
        // and may be gone when the text is compared.
        const std::string body = std::string("hello ") + c.from;
        message->msgBody = body;  // the window deletes the record
        ::PostMessageW(main, WM_MESSAGE_RECEIVED, 0, reinterpret_cast<LPARAM>(message));
        // The result is ignored. Where no window is expected the wait runs its full 300 ms, which
        // gives a wrongly opened one time to appear; otherwise it ends with the first window.
        uitest::PumpUntil([] { return !StubWindow::made.empty(); }, c.entryType ? 10000 : 300);
        if (c.entryType) {
            ASSERT_NE(OnlyWindow(), nullptr);
            EXPECT_EQ(OnlyWindow()->contact.id, c.from);
            EXPECT_EQ(OnlyWindow()->contact.entryType, c.entryType);
            EXPECT_EQ(OnlyWindow()->received, std::vector<std::string>{body});
        } else {
            EXPECT_TRUE(StubWindow::made.empty());
        }
    }
}

// Records queued in a row reach their windows in order, each window's
// consecutive ones together; another session's are dropped among them.
TEST_F(MainFrameSession, RecordsQueuedInARowReachTheirWindowsInOrderAndTogether) {
    // Session 0 is the one the main window is in here, and 99 stands for another. All the records
    // are posted before anything is pumped, so they are queued together.
    const struct {
        const char* from;
        const char* body;
        WPARAM session;
    } posted[] = {{"1001", "a", 0}, {"4001", "b", 0}, {"1001", "c", 0}, {"1001", "d", 0},
                  {"1001", "old", 99}, {"1001", "e", 0}, {"5555", "nobody", 0}, {"4001", "f", 0}};
    for (const auto& p : posted) {
        auto* message = new ChatMessage();
        // The manager's messages come on the manager's channel.
        message->channel = std::string(p.from) == "4001" ? 3 : 1;
        message->msgFromId = p.from;
        message->msgBody = p.body;
        ::PostMessageW(main, WM_MESSAGE_RECEIVED, p.session, reinterpret_cast<LPARAM>(message));
    }
    uitest::Pump();
    ASSERT_EQ(2u, StubWindow::made.size());
    // The windows are made at their first message, so 1001 comes before 4001.
    StubWindow* service = StubWindow::made[0];
    StubWindow* manager = StubWindow::made[1];
    ASSERT_TRUE(service && manager);
    EXPECT_EQ("1001", service->contact.id);
    EXPECT_EQ((std::vector<std::string>{"a", "c", "d", "e"}), service->received);
    // "a" is a run of its own because "b" goes to another window. "c", "d" and "e" form one run of
    // 3, since the dropped "old" between them does not split it.
    EXPECT_EQ((std::vector<size_t>{1, 3}), service->runs);
    EXPECT_EQ((std::vector<std::string>{"b", "f"}), manager->received);
    EXPECT_EQ((std::vector<size_t>{1, 1}), manager->runs);
}

TEST_F(MainFrameSession, PresenceChangesUpdateTheTreeAndOpenWindowsOnly) {
    CFriendsUI* friends = frame->paintManager.Find<CFriendsUI>("friends");
    ASSERT_NE(friends, nullptr);
    // Builds the group nodes that the next lines rely on; the child count is taken afterwards, so
    // a row added by the update would show.
    frame->FillContactList();
    ASSERT_NE(frame->serviceGroupNode, nullptr);
    ASSERT_NE(frame->managerGroupNode, nullptr);
    size_t before = frame->managerGroupNode->children.size();

    // A contact without a window: its row changes, no window opens.
    auto* fresh = new Contact(Staff("4001", 3, 3, 1, "赵敏"));
    fresh->icon = "x.png";
    ::SendMessageW(main, WM_CONTACT_CHANGED, 0, reinterpret_cast<LPARAM>(fresh));
    // The change was sent, not posted, so it is fully handled here and nothing has to be pumped
    // first.
    EXPECT_TRUE(StubWindow::made.empty());
    ASSERT_EQ(frame->managerGroupNode->children.size(), before);
    bool found = false;
    for (auto& child : frame->managerGroupNode->children)
        if (child->contact.id == "4001") {
            found = true;
            EXPECT_EQ(child->contact.onlineStatus, 1);
            // The update carried "x.png", yet the row's icon stays empty: the status is taken over
            // from the new record, the icon is not.
            EXPECT_EQ(child->contact.icon, "");
        }
    // Without this the loop would also pass if the row had disappeared.
    EXPECT_TRUE(found);

    // The hotline entry: its peer id follows whether its window is shown.
    Contact hotline = Staff("2001", 1, 1, 1, "热线");
    WindowImplBase* window = g_contactWindows->OpenContactWindow(hotline, "", 0, false);
    ASSERT_NE(window, nullptr);
    ::SendMessageW(main, WM_CONTACT_CHANGED, 0,
                   reinterpret_cast<LPARAM>(new Contact(Staff("2002", 1, 1, 1))));
    // The hotline entry is matched by its type, not its id: the record for 2002 turns the open
    // window of 2001 into that of 2002. With the window hidden, the next change empties the peer
    // id and does not show it again.
    EXPECT_EQ(GetHotlineChatPeerId(), "2002");
    EXPECT_EQ(OnlyWindow()->contact.id, "2002");
    ::ShowWindow(window->GetHWND(), SW_HIDE);
    ::SendMessageW(main, WM_CONTACT_CHANGED, 0,
                   reinterpret_cast<LPARAM>(new Contact(Staff("2003", 1, 1, 1))));
    EXPECT_EQ(GetHotlineChatPeerId(), "");
    EXPECT_FALSE(::IsWindowVisible(window->GetHWND()));
}

TEST_F(MainFrameSession, APresenceCycleRepaintsOnlyTheRowsThatChanged) {
    ::ShowWindow(main, SW_SHOWNOACTIVATE);
    // Both places where a repaint can wait are checked: the paint manager's own flag and the
    // update region that Windows keeps for the window.
    auto settled = [&] {
        return !frame->paintManager.IsUpdateNeeded() && !::GetUpdateRect(main, nullptr, FALSE);
    };
    // The first cycle dresses every row.
    for (const Contact& c : GetContactList())
        ::SendMessageW(main, WM_CONTACT_CHANGED, 0, reinterpret_cast<LPARAM>(new Contact(c)));
    CFriendsUI* friends = frame->paintManager.Find<CFriendsUI>("friends");
    ASSERT_NE(friends, nullptr);
    // The manager group has to be open, or a change to 4001 would have no row on screen to
    // repaint. The group of 3001 stays closed for the last case.
    friends->SetChildVisible(frame->managerGroupNode, true);
    ASSERT_TRUE(uitest::PumpUntil(settled));
    // The order matters, since each case is compared with what the one before left. 4001 starts
    // offline, so status 0 changes nothing, 1 repaints, and a second 1 does not.
    const struct {
        const char* name;
        Contact contact;
        bool repainted;
    } cases[] = {
        {"unchanged", Staff("4001", 3, 3, 0, "赵敏"), false},
        {"gone online", Staff("4001", 3, 3, 1, "赵敏"), true},
        {"unchanged online", Staff("4001", 3, 3, 1, "赵敏"), false},
        {"renamed", Staff("4001", 3, 3, 1, "赵敏敏"), true},
        {"gone offline", Staff("4001", 3, 3, 0, "赵敏敏"), true},
        {"a contact of a closed group", Staff("3001", 2, 3, 0, "张明"), false},
    };
    for (const auto& c : cases) {
        ::SendMessageW(main, WM_CONTACT_CHANGED, 0,
                       reinterpret_cast<LPARAM>(new Contact(c.contact)));
        // Asked before any message is pumped: a repaint that was requested is still waiting, so
        // "not settled" means that the change touched the window.
        EXPECT_EQ(c.repainted, !settled()) << c.name;
        ASSERT_TRUE(uitest::PumpUntil(settled)) << c.name;
    }
}

TEST_F(MainFrameSession, TheSkinButtonCyclesAndEverySkinIsSavedAndBroadcast) {
    struct Probe : SkinReceiver {
        std::vector<std::string> images;
        int Receive(SkinChangedParam p) override {
            images.push_back(p.bkImage);
            return 1;
        }
    } probe;
    g_skinObserver.AddReceiver(&probe);
    std::string ini = dir / "Config\\user.ini";
    auto read = [&](const char* key) {
        // The default "<missing>" tells a key that is absent from one that was saved empty, which
        // the checks below depend on.
        char v[64] = {};
        ::GetPrivateProfileStringA("Skin", key, "<missing>", v, sizeof v, ini.c_str());
        return std::string(v);
    };
    // Starting from 2, each click adds one and wraps after 4: 3, 4, 0, 1, 2. The round covers all
    // five images and the step from the last to the first.
    frame->ApplyImageSkin(2);
    for (int expected : {3, 4, 0, 1, 2}) {
        ::ShowWindow(main, SW_SHOWNA);
        ASSERT_TRUE(uitest::Click(main, "bkskinbtn"));
        ASSERT_TRUE(uitest::PumpUntil([&] { return frame->skinImageIndex == expected; }));
        std::string image = "Skin\\bg" + std::to_string(expected) + ".png";
        EXPECT_EQ(g_skinImage, image);
        EXPECT_EQ(probe.images.back(), image);
        EXPECT_EQ(read("BkImage"), std::to_string(expected));
        // An image and a colour exclude each other, so saving one empties the other's key.
        EXPECT_EQ(read("BkColor"), "");
    }
    frame->ApplyColorSkin(0xFF0000FF);
    EXPECT_EQ(g_skinImage, "");
    EXPECT_EQ(g_skinBkColor, 0xFF0000FFu);
    EXPECT_EQ(frame->GetSkinImagePath(), "");
    EXPECT_EQ(probe.images.back(), "");
    // The colour is saved as a signed 32-bit number: 0xFF0000FF is 4278190335, and less 4294967296
    // that is -16776961.
    EXPECT_EQ(read("BkColor"), "-16776961");
    EXPECT_EQ(read("BkImage"), "");
    // The probe is a local object, so it leaves the observer list before its scope ends; a later
    // broadcast would otherwise call a dead receiver.
    probe.RemoveFromObservers();
}

TEST_F(MainFrameSession, TheEndOfASessionClosesItsWindowsAndItsHistory) {
    Contact staff = Staff("1001", 1, 3, 1);
    ASSERT_NE(g_contactWindows->OpenContactWindow(staff, "", 0, false), nullptr);
    ::ShowWindow(OnlyWindow()->GetHWND(), SW_HIDE);  // closed by the user: only hidden
    frame->EndSession();
    EXPECT_FALSE(frame->loggedIn);
    // The registry is empty as soon as EndSession returns, even for a hidden window, while the
    // window object itself goes only when messages are pumped.
    EXPECT_EQ(g_contactWindows->Count(), 0u);
    EXPECT_TRUE(uitest::PumpUntil([] { return StubWindow::made[0] == nullptr; }));
    EXPECT_EQ(AppContext::GetInstance().GetMsgDb(), nullptr);
    // A second end finds no session and does nothing.
    frame->EndSession();
    EXPECT_FALSE(frame->loggedIn);
}

TEST_F(MainFrameSession, ANewInstanceReplacesThisOneWhenTheSignOnCannotTell) {
    // Without the sign-on library the same-user test cannot say yes.
    EXPECT_EQ(CheckSsoSameUser(), 1);
    EXPECT_EQ(::SendMessageW(main, WM_NEW_INSTANCE, 0, 0), 1);
    // The answer 1 comes back first and the window closes afterwards, hence the wait.
    EXPECT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(main); }));
    EXPECT_FALSE(::IsWindowVisible(main));
}

TEST_F(MainFrameSession, ALostSessionShowsTheLoginWindowEvenAfterAHiddenStart) {
    AppContext::GetInstance().SetStartHidden(true);
    ::ShowWindow(main, SW_SHOWNA);
    ::SetWindowTextA(main, "KQ - 张三");
    ::PostMessageW(main, WM_SESSION_LOST, 0, 0);
    ASSERT_TRUE(uitest::PumpUntil([] { return uitest::FindShownWindow("CUCLoginFrame") != nullptr; }));
    HWND login = uitest::FindShownWindow("CUCLoginFrame");
    EXPECT_EQ(frame->loginWindow, login);
    EXPECT_FALSE(frame->loggedIn);
    EXPECT_FALSE(::IsWindowVisible(main));
    char title[32] = {};
    ::GetWindowTextA(main, title, sizeof title);
    // The customer's name is gone from the title along with the session.
    EXPECT_STREQ(title, "KQ");
    // Without the automatic attempt the form is idle: its edits take input.
    uitest::Pump();
    EXPECT_TRUE(uitest::Find(login, "account_loginForm")->IsEnabled());
    // The flag lives in the shared AppContext and would carry over into later tests.
    AppContext::GetInstance().SetStartHidden(false);
    ::DestroyWindow(login);
}

BOOL CALLBACK CountLoginWindow(HWND h, LPARAM count) {
    char name[32] = {};
    ::GetClassNameA(h, name, sizeof name);
    if (std::string(name) == "CUCLoginFrame") ++*reinterpret_cast<int*>(count);
    // Returning TRUE keeps the enumeration going, so a second login window is counted too. Hidden
    // ones count as well.
    return TRUE;
}

TEST_F(MainFrameSession, OneReturnToTheLoginWindowPerSession) {
    struct Case {
        const char* name;
        std::vector<WPARAM> reports;  // WM_SESSION_LOST queued before the window gets to them
        int loginWindows;
    } cases[] = {
        {"two reports of this session", {0, 0}, 1},
        {"a report of an earlier session", {41}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame->loggedIn = true;
        // Set again for each case so that a report with 0 belongs to the running session and one
        // with 41 does not. Of two reports with 0, the first ends the session and the second finds
        // none.
        frame->sessionId = 0;
        for (WPARAM session : c.reports) ::PostMessageW(main, WM_SESSION_LOST, session, 0);
        uitest::Pump();
        int count = 0;
        ::EnumThreadWindows(::GetCurrentThreadId(), CountLoginWindow,
                            reinterpret_cast<LPARAM>(&count));
        EXPECT_EQ(count, c.loginWindows);
        EXPECT_EQ(frame->loggedIn, c.loginWindows == 0);
        // The count of the next case has to start without a login window.
        if (frame->loginWindow) ::DestroyWindow(frame->loginWindow);
        frame->loginWindow = nullptr;
    }
}

TEST_F(MainFrameSession, QuittingAsksFirstAndCancelKeepsTheProgram) {
    struct Case {
        const char* button;
        bool ends;
    } cases[] = {{"BtnCancel", false}, {"BtnOK", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        std::string text;
        // Arranged before the request is posted, because the box is answered while the wait below
        // pumps messages. A non-empty text also tells that the box was seen.
        uitest::WhenWindowShown("CTipsBox", [&](HWND box) {
            text = uitest::Text(box, "title");
            uitest::Click(box, c.button);
        });
        ::PostMessageW(main, WM_EXIT_REQUEST, 0, 0);
        ASSERT_TRUE(uitest::PumpUntil([&] { return !text.empty(); }));
        EXPECT_EQ(text, "提示");
        // After a cancel this waits the full 500 ms to show that the window stays. Cancel is the
        // first case because OK ends the window both cases share.
        uitest::PumpUntil([&] { return !::IsWindow(main); }, c.ends ? 10000 : 500);
        EXPECT_EQ(::IsWindow(main) == FALSE, c.ends);
        if (!c.ends) {
            EXPECT_TRUE(frame->loggedIn);  // the session goes on
        }
    }
}

TEST_F(MainFrameSession, ForceLogoutEndsTheProgramWithoutAsking) {
    // This command has no comma and names no contact, yet it counts as handled. The window closes
    // later, so the test waits before it looks for a box.
    EXPECT_TRUE(frame->HandleStartParam("forceLogout", false));
    EXPECT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(main); }));
    EXPECT_EQ(uitest::FindShownWindow("CTipsBox"), nullptr);
}
