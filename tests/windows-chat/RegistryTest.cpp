// One window per contact entry, found again by its key, fed presence and
// messages, and closed for good at the end of the session.
#include "ChatFixture.h"
#include "kit/UITest.h"
#include "windows/AnalystsWinDialog.h"
#include "windows/FeedBackDialog.h"

namespace chat {
namespace {

// Checks what the registry behind g_contactWindows hands back for a contact record. Each test
// builds records with Staff, passes them to Open or OpenContactWindow, and tells a reused window
// from a new one by comparing pointers and Count. A click on "closebtn" only hides a window, so
// visibility is read from the native handle while the registry still holds the entry. CloseAll is
// what finally destroys the windows.
class RegistryTest : public ChatTest {};

TEST_F(RegistryTest, TheHotlineIsOneWindowWhateverItsId) {
    CChatWinDialog* first = Open(Staff("2001", 1, 1, 1, "热线"));
    ASSERT_NE(nullptr, first);
    // The ids differ, 2001 against 2999, yet the same pointer has to come back, so the id cannot
    // be part of what identifies this entry.
    CChatWinDialog* second = Open(Staff("2999", 1, 1, 1, "热线"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(1u, g_contactWindows->Count());
    EXPECT_EQ("2999", first->contact.id);  // the fresh record was handed over
}

TEST_F(RegistryTest, EachKindOfEntryGetsItsOwnWindowClass) {
    Contact staff = Staff("1001", 1, 3, 1);
    // Same id as the record above; only the third argument differs, 2 instead of 3. The final
    // count of 3 shows that the id alone does not select a window.
    Contact entry = Staff("1001", 1, 2, 1);
    Contact adviser = Staff("3001", 2, 2, 1);
    WindowImplBase* chat = g_contactWindows->OpenContactWindow(staff, "", 0, false);
    WindowImplBase* feedback = g_contactWindows->OpenContactWindow(entry, "", 0, false);
    WindowImplBase* analysts = g_contactWindows->OpenContactWindow(adviser, "", 0, false);
    EXPECT_NE(nullptr, dynamic_cast<CChatWinDialog*>(chat));
    EXPECT_NE(nullptr, dynamic_cast<CFeedBackDialog*>(feedback));
    EXPECT_NE(nullptr, dynamic_cast<CAnalystsWinDialog*>(analysts));
    EXPECT_EQ(3u, g_contactWindows->Count());
}

TEST_F(RegistryTest, PresenceUpdatesNeverOpenOrShowWindows) {
    Contact never = Staff("1001", 1, 3, 2);
    // The last argument is true for a presence update. With no window for the contact the call
    // returns null and must leave the count at 0.
    EXPECT_EQ(nullptr, g_contactWindows->OpenContactWindow(never, "", 0, true));
    EXPECT_EQ(0u, g_contactWindows->Count());

    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    ASSERT_TRUE(uitest::Click(chat->GetHWND(), "closebtn"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindowVisible(chat->GetHWND()); }));
    Contact busy = Staff("1001", 1, 3, 2);
    EXPECT_EQ(chat, g_contactWindows->OpenContactWindow(busy, "", 0, true));
    // Pumping first lets a show that was merely queued take effect, so the check below would catch
    // it.
    uitest::Pump();
    EXPECT_FALSE(::IsWindowVisible(chat->GetHWND()));
    EXPECT_EQ("与客服　王五　交谈中 (忙碌)", uitest::Text(chat->GetHWND(), "title"));
}

TEST_F(RegistryTest, AMessageForAHiddenWindowShowsItAgain) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    ASSERT_TRUE(uitest::Click(hwnd, "closebtn"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindowVisible(hwnd); }));

    Contact fresh = Staff("1001", 1, 3, 1);
    WindowImplBase* window = g_contactWindows->OpenContactWindow(fresh, "", 0, false);
    ASSERT_EQ(chat, window);
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    ChatMessage m;
    m.msgType = "customservice_chat";
    m.msgFromName = "王五";
    m.time = "2012-06-20 10:00:00";
    m.msgBody = "您好，请问有什么可以帮您";
    window->OnReceiveMessage(m);
    EXPECT_TRUE(ViewShows(chat, "王五 说:  2012-06-20 10:00:00"));
    EXPECT_TRUE(ViewShows(chat, "您好，请问有什么可以帮您"));
    EXPECT_TRUE(chat->fiveMinInformPending);
}

TEST_F(RegistryTest, CloseAllDestroysHiddenWindowsTooAndSendsTheClosingNotice) {
    CChatWinDialog* shown = Open(Staff("1001", 1, 3, 1));
    CChatWinDialog* hidden = Open(Staff("4001", 3, 3, 1, "赵六"));
    ASSERT_NE(nullptr, shown);
    ASSERT_NE(nullptr, hidden);
    // The handles are copied now because the window objects must not be followed after CloseAll;
    // IsWindow needs only the handle.
    HWND shownHwnd = shown->GetHWND();
    HWND hiddenHwnd = hidden->GetHWND();
    ASSERT_TRUE(uitest::Click(hiddenHwnd, "closebtn"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindowVisible(hiddenHwnd); }));
    // Closing the second window has already sent its notice. That post is element 0 later on, so
    // the one caused by CloseAll is element 1 and has to name 1001.
    ASSERT_EQ(1u, WaitForPosts("five_min_inform", 1).size());

    g_contactWindows->CloseAll();
    EXPECT_EQ(0u, g_contactWindows->Count());
    EXPECT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(shownHwnd) && !::IsWindow(hiddenHwnd); }));
    // Only the window still pending sends it again while it is destroyed.
    std::vector<testsupport::FakeRequest> informs = WaitForPosts("five_min_inform", 2);
    ASSERT_EQ(2u, informs.size());
    EXPECT_EQ("1001", informs[1].Form("msgToId"));
}

}  // namespace
}  // namespace chat
