// A signed-on session against the fake servers with the program's own
// workers and windows: what the hotline's staff member writes shows up live
// in the hotline's chat window that the user opened from the contact tree.
#include <gtest/gtest.h>

#include <string>

#include "core/AppContext.h"
#include "core/LoggedInState.h"
#include "core/SessionState.h"
#include "kit/UITest.h"
#include "service/ContactCalls.h"
#include "service/VisitorCalls.h"
#include "shell/MainFrame.h"
#include "shell/SessionTiming.h"
#include "store/MsgDbSchema.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"
#include "ui/FriendsList.h"
#include "windows/ContactWindowRegistry.h"

namespace {

// The row of the tree's first contact of that entry type, or null.
CControlUI* RowOf(CFriendsUI* friends, int entryType) {
    // Group rows are items of the same list, so the folder check keeps a group out of the answer,
    // and items without a node are passed over. The first match in list order wins.
    for (int i = 0; i < friends->GetCount(); ++i) {
        CControlUI* row = friends->GetItemAt(i);
        FriendNode* node = CFriendsUI::NodeOf(row);
        if (node && !node->isFolder && node->contact.entryType == entryType) return row;
    }
    return nullptr;
}

POINT Centre(CControlUI* control) {
    // The rectangle is read at the moment of the call, so a point taken before the tree unfolds
    // may miss the row. A row from y 40 to 64 gives 52.
    const RECT& r = control->GetPos();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class HotlineReply : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake.ok()) << fake.LastError();
        ASSERT_TRUE(
            testsupport::CopyTree(testsupport::SourceDir() + "\\ClientSkin", dir / "ClientSkin"));
        ::CreateDirectoryA((dir / "Config").c_str(), nullptr);
        ASSERT_TRUE(
            ::CopyFileA(fake.DomainIniPath().c_str(), (dir / "Config\\domain.ini").c_str(), FALSE));
        ASSERT_TRUE(testsupport::WriteFile(dir / "Config\\user.ini", "[Skin]\r\n"));
        // The opener has to be in place before OpenUserMsgDb runs further down.
        SetMsgDbOpener(&OpenMsgDb);
        AppContext& app = AppContext::GetInstance();
        app.LoadConfiguration(dir.path());
        app.TakeStartParam();
        // Four pauses are shortened; the other settings keep the values of a fresh SessionTiming.
        // The setting outlives the test, so TearDown puts the defaults back.
        SessionTiming fast;
        fast.pollPauseMs = 50;
        fast.dispatchIdleMs = 20;
        fast.presencePauseMs = 200;
        fast.contactPauseMs = 5;
        SetSessionTiming(fast);

        frame = new MainFrame();
        // Taking WS_VISIBLE out of 0x10CF0000 leaves 0x00CF0000: the window starts hidden, and the
        // test can then wait for the sign-on to show it.
        main = frame->Create(nullptr, "KQ", 0x10CF0000 & ~WS_VISIBLE, 0x60000, 0, 0, 300, 700);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(uitest::PumpUntil([&] { return frame->loginWindow != nullptr; }));

        // What the login worker does before it reports success.
        ASSERT_TRUE(app.PrepareUserFolders("10001"));
        ASSERT_TRUE(app.OpenUserMsgDb());
        UserProfile profile;
        // The steps build on each other: LoginForAir fills the profile, its branchId and khjlId
        // select the contacts, and the list with its statuses is stored before OnLoginSucceeded
        // begins the session.
        ASSERT_TRUE(LoginForAir("10001", "123456", "1", profile));
        SetUserProfile(profile);
        ASSERT_TRUE(InsertVisitor(profile.display));
        ContactList contacts = GetContactList(profile.branchId, profile.khjlId);
        RefreshContactStatus(profile.branchId, profile.khjlId, contacts);
        SetContactList(contacts);
        frame->OnLoginSucceeded();
        ASSERT_TRUE(frame->loggedIn);
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that stopped halfway, hence the checks for a null frame
        // and a missing window. The registry is released only after the remaining messages are
        // pumped.
        if (frame && frame->loggedIn) frame->EndSession();
        if (::IsWindow(main)) ::DestroyWindow(main);
        uitest::Pump();
        g_contactWindows.reset();
        SetContactList({});
        SetSessionTiming(SessionTiming());
    }

    testsupport::FakeServer fake;
    testsupport::TempDir dir{"vara-hotline"};
    MainFrame* frame = nullptr;
    HWND main = nullptr;
};

}  // namespace

TEST_F(HotlineReply, TheStaffMembersRepliesShowLiveInTheHotlinesChat) {
    ASSERT_TRUE(uitest::PumpUntil([&] { return ::IsWindowVisible(main) != FALSE; }));
    auto* friends = frame->paintManager.Find<CFriendsUI>("friends");
    ASSERT_NE(friends, nullptr);
    CControlUI* hotline = RowOf(friends, 1);
    ASSERT_NE(hotline, nullptr);
    const std::string staff = CFriendsUI::NodeOf(hotline)->contact.id;
    ASSERT_EQ(staff, fake.Call("/state")["hotline"].asString());
    // Its group opened first when it is folded.
    if (!hotline->IsVisible()) {
        ASSERT_TRUE(uitest::ClickAt(main, Centre(CFriendsUI::NodeOf(hotline)->parent->row)));
        ASSERT_TRUE(uitest::PumpUntil([&] { return hotline->IsVisible(); }));
    }
    uitest::Pump();
    ASSERT_TRUE(uitest::DoubleClickAt(main, Centre(hotline)));
    HWND chat = nullptr;
    // The assignment inside the condition keeps the handle for the steps below; null counts as not
    // shown yet.
    ASSERT_TRUE(
        uitest::PumpUntil([&] { return (chat = uitest::FindShownWindow("CChatWinDialog")); }));

    // The tails h-5521 and h-5522 keep the replies apart, so the first text cannot pass for the
    // second. Each is waited for before the next is queued.
    for (const char* reply : {"您好，这里是热线 h-5521", "还有什么可以帮您 h-5522"}) {
        SCOPED_TRACE(reply);
        ASSERT_TRUE(fake.QueueMessage(1, staff, reply));
        EXPECT_TRUE(uitest::PumpUntil(
            [&] { return uitest::Text(chat, "msg_textVBox").find(reply) != std::string::npos; },
            20000))
            << uitest::Text(chat, "msg_textVBox");
    }
    EXPECT_EQ(uitest::FindShownWindow("CChatWinDialog"), chat);  // no second window
}
