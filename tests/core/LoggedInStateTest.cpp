/*
 * Tests the state that a login publishes for the rest of the program: user profile, login info,
 * contact list and hotline ids, read and written through free functions. That state outlives a
 * single test, so the fixture empties the contact list after each one. Reads return copies, and
 * one test runs a writer thread against a reader to show that a list is replaced as a whole. The
 * remaining tests fix the lookup rule of FindContact and the default and copy behaviour of the
 * plain records.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/LoggedInState.h"
#include "core/Records.h"

namespace {

// Sets the three fields FindContact matches on, plus realName, which the tests use as a label to
// tell which entry was returned.
Contact Make(int category, int entryType, const std::string& id, const std::string& name) {
    Contact c;
    c.userCategory = category;
    c.entryType = entryType;
    c.id = id;
    c.realName = name;
    return c;
}

class LoggedInStateTest : public testing::Test {
protected:
    // Only the contact list is reset. The profile, login info and staff id set by a test stay in
    // place, so a new test should not expect them to be empty.
    void TearDown() override { SetContactList(ContactList()); }
};

TEST_F(LoggedInStateTest, FindContactMatchesGroupEntryTypeAndExactId) {
    // The ids overlap on purpose: "1001" occurs in groups 1 and 3, and "2002" occurs twice in the
    // same group with the same entry type. A lookup that ignores one of the three keys, or takes
    // the last match, returns another label.
    SetContactList({
        Make(1, 0, "0", "header"),
        Make(1, 1, "-1", "hotline"),
        Make(1, 3, "1001", "service in group 1"),
        Make(3, 3, "1001", "manager sharing the id"),
        Make(1, 2, "1", "branch leave-message"),
        Make(3, 2, "7", "manager leave-message"),
        Make(3, 3, "2002", "first 2002"),
        Make(3, 3, "2002", "second 2002"),
        Make(2, 3, "Ab", "adviser"),
    });
    struct Case {
        int category, entryType;
        const char* id;
        const char* found;  // realName, "" for none
    } cases[] = {
        {1, 3, "1001", "service in group 1"},
        {3, 3, "1001", "manager sharing the id"},
        {2, 3, "1001", ""},
        {1, 2, "1001", ""},            // right id and group, other entry type
        {1, 1, "-1", "hotline"},
        {1, 1, "5005", ""},            // the hotline gets no special treatment
        {1, 2, "1", "branch leave-message"},
        {3, 2, "7", "manager leave-message"},
        {3, 3, "2002", "first 2002"},  // the first match wins
        {2, 3, "ab", ""},              // case-sensitive
        {2, 3, "Ab", "adviser"},
        {2, 3, "", ""},
    };
    for (const Case& c : cases) {
        Contact r = FindContact(c.category, c.entryType, c.id);
        EXPECT_EQ(r.realName, c.found) << c.category << "/" << c.entryType << "/" << c.id;
        // FindContact returns a Contact by value and has no separate failure result, so an empty
        // id is how a caller recognises that nothing matched.
        EXPECT_EQ(r.id.empty(), *c.found == '\0');
    }
}

TEST_F(LoggedInStateTest, FindContactOnAnEmptyListFindsNothing) {
    EXPECT_EQ(FindContact(1, 3, "1001").id, "");
}

TEST_F(LoggedInStateTest, NewRecordsAreEmpty) {
    Contact c;
    EXPECT_FALSE(c.isFolder);
    EXPECT_FALSE(c.noExpandIcon);
    EXPECT_EQ(c.entryType, 0);
    EXPECT_EQ(c.onlineStatus, 0);
    EXPECT_EQ(c.userCategory, 0);
    EXPECT_EQ(c.id, "");
    LoginInfo l;
    EXPECT_FALSE(l.isSave);
    UserProfile p;
    EXPECT_FALSE(p.isInternalStaff);
    ChatMessage m;
    EXPECT_EQ(m.channel, 0);
    NoticePage page;
    EXPECT_EQ(page.total, 0);
    EXPECT_TRUE(page.results.empty());
}

TEST_F(LoggedInStateTest, PublishedLoginStaysUntilTheNextOne) {
    UserProfile p;
    p.id = "visitor1";
    p.realName = "first";
    LoginInfo l;
    l.custId = "310000123";
    // Profile, contacts and login info are handed over in one call; the getters below then return
    // each part.
    PublishLogin(p, {Make(1, 3, "1001", "a")}, l);
    EXPECT_EQ(GetUserProfile().realName, "first");
    EXPECT_EQ(GetLoginInfo().custId, "310000123");
    EXPECT_EQ(GetContactList().size(), 1u);

    // Changing the local record does not touch the published one until SetUserProfile hands it
    // over.
    p.realName = "second";
    SetUserProfile(p);
    EXPECT_EQ(GetUserProfile().realName, "second");
    SetHotlineStaffId("k1");
    SetHotlineChatPeerId("k2");
    EXPECT_EQ(GetHotlineStaffId(), "k1");
    EXPECT_EQ(GetHotlineChatPeerId(), "k2");
    // Setting an empty string is the way to clear the peer id.
    SetHotlineChatPeerId("");
    EXPECT_EQ(GetHotlineChatPeerId(), "");
}

// A reader sees the old list or the new one, never a mixture.
TEST_F(LoggedInStateTest, ReplacedListIsSeenWhole) {
    // Both lists have 50 entries with the same ids but differ in group and label, so an entry from
    // the wrong list shows up by its label while the size stays the same.
    ContactList a, b;
    for (int i = 0; i < 50; ++i) {
        a.push_back(Make(1, 3, std::to_string(i), "A"));
        b.push_back(Make(3, 3, std::to_string(i), "B"));
    }
    SetContactList(a);
    std::atomic<bool> stop{false};
    // Odd rounds publish a and even ones b, so the list changes on each of the 2000 rounds. The
    // stop flag is atomic because the reading loop polls it from the other thread.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) SetContactList(i % 2 ? a : b);
        stop = true;
    });
    int mixed = 0, reads = 0;
    // The second condition forces at least one read even if the writer has finished before this
    // loop starts.
    while (!stop || reads == 0) {
        // A copy taken once is checked throughout; fetching the list again inside the loop could
        // legitimately give the other one.
        ContactList seen = GetContactList();
        ++reads;
        if (seen.size() != 50) ++mixed;
        for (const Contact& c : seen)
            if (c.realName != seen.front().realName) ++mixed;
        // Id "49" is in group 3 only in list b. The lookup therefore either finds nothing, when a
        // is current, or finds the entry labelled B.
        Contact found = FindContact(3, 3, "49");
        if (!found.id.empty() && found.realName != "B") ++mixed;
    }
    // The thread has to be joined before its std::thread object is destroyed, otherwise the
    // program terminates.
    writer.join();
    EXPECT_EQ(mixed, 0);
}

// Changing text and number in the copy leaves the original alone, so records can be handed on by
// value.
TEST(Records, CopiesAreIndependent) {
    ChatMessage m;
    m.channel = 3;
    m.msgBody = "hello";
    m.type = "x";
    ChatMessage copy = m;
    copy.msgBody = "changed";
    copy.channel = 1;
    EXPECT_EQ(m.msgBody, "hello");
    EXPECT_EQ(m.channel, 3);
    EXPECT_EQ(copy.type, "x");
}

}  // namespace
