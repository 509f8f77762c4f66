// Contact list and presence against the fake servers.
#include <string>

#include "CallsFixture.h"
#include "core/LoggedInState.h"
#include "service/ContactCalls.h"

namespace calls {
namespace {

class ContactCallsTest : public CallsTest {};

// "category/entryType/id/status" of each contact, in order.
std::vector<std::string> Outline(const ContactList& list) {
    std::vector<std::string> out;
    for (const Contact& c : list)
        out.push_back(std::to_string(c.userCategory) + "/" + std::to_string(c.entryType) + "/" +
                      c.id + "/" + std::to_string(c.onlineStatus));
    return out;
}

// Looks up by all three keys, since an id alone does not tell a staff member from a fixed entry.
// Gives the first match or null. The pointer goes into the list passed in, so it must not be used
// after that list is changed, reassigned or destroyed.
const Contact* Find(const ContactList& list, int category, int entryType, const std::string& id) {
    for (const Contact& c : list)
        if (c.userCategory == category && c.entryType == entryType && c.id == id) return &c;
    return nullptr;
}

TEST_F(ContactCallsTest, ContactListHoldsTheStaffAndTheFixedEntries) {
    ContactList list = GetContactList("3101", "4001");
    EXPECT_EQ("method=searchCustomServciesForAir&branchId=3101&khjlId=4001",
              WithoutCacheBuster(
                  OnlyRequest("W", "/customServiceAction.do", "searchCustomServciesForAir").query));
    // The staff come first, all with status 0 because this call does not tell who is online. The
    // three fixed entries follow: the hotline placeholder with id -1, the branch message entry and
    // the online message entry, the last two with status 1.
    std::vector<std::string> expected = {"1/3/1001/0", "1/3/1002/0", "2/3/3001/0", "2/3/3002/0",
                                         "3/3/4001/0", "1/1/-1/0",   "1/2/1/1",    "3/2/7/1"};
    EXPECT_EQ(expected, Outline(list));
    const Contact* fxs = Find(list, 2, 3, "3001");
    ASSERT_TRUE(fxs);
    EXPECT_EQ("张明", fxs->realName);
    EXPECT_EQ("S0001200010001", fxs->certificatenum);
    EXPECT_EQ("宏观策略分析师", fxs->introduce);
    EXPECT_EQ("fxs3001.png", fxs->userphotoname);
    EXPECT_EQ("研究所", fxs->branchName);
    EXPECT_EQ("FX3001", fxs->employeeId);
    EXPECT_FALSE(fxs->isFolder);
    const Contact* branch = Find(list, 1, 2, "1");
    ASSERT_TRUE(branch);
    EXPECT_EQ("营业部留言", branch->realName);
    EXPECT_EQ("feedbackIcon.png", branch->icon);
    const Contact* online = Find(list, 3, 2, "7");
    ASSERT_TRUE(online);
    EXPECT_EQ("在线留言", online->realName);
    EXPECT_EQ("feedbackIcon.png", online->icon);
    const Contact* hotline = Find(list, 1, 1, "-1");
    // The placeholder has neither name nor icon; a later refresh can put the real hotline contact
    // in its place.
    ASSERT_TRUE(hotline);
    EXPECT_EQ("", hotline->realName);
    EXPECT_EQ("", hotline->icon);
}

TEST_F(ContactCallsTest, ContactListAnswersAreReadMemberByMember) {
    // A readable answer gets the hotline and branch entries even if it names no staff. The entry
    // 3/2/7 is added only when the account manager id passed in is neither empty nor "0"; an
    // account manager in the answer is listed regardless. An answer that is not XML gives an empty
    // list, without the fixed entries.
    const struct {
        const char* name;
        std::string xml;
        const char* khjlId;
        std::vector<std::string> outline;
    } cases[] = {
        {"account manager without id 0",
         "<r><khjls><khjl><id>4001</id></khjl></khjls></r>",
         "0",
         {"3/3/4001/0", "1/1/-1/0", "1/2/1/1"}},
        {"no account manager", "<r/>", "", {"1/1/-1/0", "1/2/1/1"}},
        {"ids missing, empty or null are left out",
         "<r><zxkfs><a><realName>x</realName></a><a><id></id></a><a><id>NuLl</id></a>"
         "<a><id>null</id></a><a><id>5</id></a></zxkfs></r>",
         "4001",
         {"1/3/5/0", "1/1/-1/0", "1/2/1/1", "3/2/7/1"}},
        {"other groups and the hotline element are skipped",
         "<r><other><a><id>9</id></a></other><zxkf73164><id>2001</id></zxkf73164>"
         "<fxss><x><id>3</id></x></fxss></r>",
         "0",
         {"2/3/3/0", "1/1/-1/0", "1/2/1/1"}},
        {"groups in document order",
         "<r><khjls><a><id>4</id></a></khjls><zxkfs><a><id>1</id></a></zxkfs></r>",
         "0",
         {"3/3/4/0", "1/3/1/0", "1/1/-1/0", "1/2/1/1"}},
        {"not XML", "<r><zxkfs>", "4001", {}},
        {"empty", "", "4001", {}},
    };
    for (const auto& c : cases) {
        Answer("W", "/customServiceAction.do", "searchCustomServciesForAir", c.xml);
        EXPECT_EQ(c.outline, Outline(GetContactList("3101", c.khjlId))) << c.name;
    }
}

TEST_F(ContactCallsTest, NullTextsLeaveFieldsEmpty) {
    // The word null counts as empty in any letter case, but only as the whole text: "nulls" is
    // kept.
    Answer("W", "/customServiceAction.do", "searchCustomServciesForAir",
           u8"<r><zxkfs><m><id>5</id><realName>NULL</realName><introduce>Null</introduce>"
           u8"<branchName>nulls</branchName><employeeId>客服</employeeId>"
           u8"<isOpenkhjlq>1</isOpenkhjlq><onlineClient>null</onlineClient></m></zxkfs></r>");
    ContactList list = GetContactList("3101", "0");
    // Stops the test before list[0] is read from an empty list.
    ASSERT_FALSE(list.empty());
    EXPECT_EQ("5", list[0].id);
    EXPECT_EQ("", list[0].realName);
    EXPECT_EQ("", list[0].introduce);
    EXPECT_EQ("nulls", list[0].branchName);
    EXPECT_EQ("客服", list[0].employeeId);
    EXPECT_EQ("1", list[0].isOpenkhjlq);
    EXPECT_EQ("", list[0].onlineClient);
}

TEST_F(ContactCallsTest, PresenceListsTheStaffOnlineWithTheHotline) {
    bool ok = true;
    ContactList list = GetContactStatusList("3101", "4001", "2001", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ("method=searchCustomServciesForAir&branchId=3101&khjlId=4001&kf73164=2001",
              WithoutCacheBuster(
                  OnlyRequest("K", "/customServiceAction.do", "searchCustomServciesForAir").query));
    // Unlike the contact list, this holds only the staff who are online, so 1002 and 3002 are
    // absent, and it has no fixed entries. The hotline comes with its real id.
    std::vector<std::string> expected = {"1/3/1001/1", "2/3/3001/1", "3/3/4001/1", "1/1/2001/1"};
    EXPECT_EQ(expected, Outline(list));
    // The call also stores the hotline id it read from the answer, which other calls then use to
    // recognise hotline messages.
    EXPECT_EQ("2001", GetHotlineStaffId());
    const Contact* manager = Find(list, 3, 3, "4001");
    ASSERT_TRUE(manager);
    EXPECT_EQ("021-50000001", manager->telephone);
    EXPECT_EQ("zhaomin@example.com", manager->email);
    EXPECT_EQ(Server().Host("M"), manager->messageServerDomain);
    const Contact* hotline = Find(list, 1, 1, "2001");
    ASSERT_TRUE(hotline);
    EXPECT_EQ("热线客服", hotline->realName);
    EXPECT_EQ("KF2001", hotline->employeeId);
    EXPECT_EQ(Server().Host("M"), hotline->messageServerDomain);

    ASSERT_TRUE(Server().SetPresence("1001", "busy"));
    // Reassigning the list ends the life of the contacts that manager and hotline point to, so
    // neither may be used from here on.
    list = GetContactStatusList("3101", "4001", "", ok);
    const Contact* busy = Find(list, 1, 3, "1001");
    ASSERT_TRUE(busy);
    EXPECT_EQ(2, busy->onlineStatus);
}

TEST_F(ContactCallsTest, PresenceAnswersAreReadEntryByEntry) {
    // The status follows from onlineClient: 4 gives 1 and 5 gives 2, so five is where busy begins.
    // Leading spaces and trailing text are tolerated, as " 6" and "7 users" both give 2. An
    // absent, null or negative count gives 1. An entry without a usable id is left out, and such a
    // hotline entry leaves the stored hotline id as it was.
    const struct {
        const char* name;
        std::string xml;
        std::vector<std::string> outline;
        const char* hotlineStaffId;  // after the call; it was "old" before
    } cases[] = {
        {"serving counts",
         "<r><zxkfs><a><id>1</id><onlineClient>4</onlineClient></a>"
         "<a><id>2</id><onlineClient>5</onlineClient></a>"
         "<a><id>3</id><onlineClient>12</onlineClient></a>"
         "<a><id>4</id><onlineClient>7 users</onlineClient></a>"
         "<a><id>5</id></a><a><id>6</id><onlineClient>NULL</onlineClient></a>"
         "<a><id>7</id><onlineClient>-9</onlineClient></a>"
         "<a><id>8</id><onlineClient> 6</onlineClient></a></zxkfs></r>",
         {"1/3/1/1", "1/3/2/2", "1/3/3/2", "1/3/4/2", "1/3/5/1", "1/3/6/1", "1/3/7/1", "1/3/8/2"},
         "old"},
        {"hotline entry",
         "<r><zxkf73164><id>2002</id><onlineClient>9</onlineClient><certifiCateNum>C1"
         "</certifiCateNum></zxkf73164><khjls><a><id>4</id></a></khjls></r>",
         {"1/1/2002/2", "3/3/4/1"},
         "2002"},
        {"hotline without id",
         "<r><zxkf73164><id>NULL</id><realName>x</realName></zxkf73164></r>",
         {},
         "old"},
        {"members without id", "<r><fxss><a><id>null</id></a><a/></fxss></r>", {}, "old"},
        {"no contacts at all", "<root/>", {}, "old"},
    };
    for (const auto& c : cases) {
        // Set anew for each case, so that an id taken from an earlier answer cannot pass for an
        // untouched one.
        SetHotlineStaffId("old");
        Answer("K", "/customServiceAction.do", "searchCustomServciesForAir", c.xml);
        bool ok = true;
        ContactList list = GetContactStatusList("3101", "4001", "", ok);
        // An answer that names no contact is still a success, so an empty list must not be read as
        // an error; only ok tells the two apart.
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(c.outline, Outline(list)) << c.name;
        EXPECT_EQ(c.hotlineStaffId, GetHotlineStaffId()) << c.name;
    }
    Answer("K", "/customServiceAction.do", "searchCustomServciesForAir",
           "<r><zxkf73164><id>2002</id><certifiCateNum>C1</certifiCateNum></zxkf73164></r>");
    bool ok = true;
    ContactList list = GetContactStatusList("3101", "4001", "", ok);
    ASSERT_EQ(1u, list.size());
    // The element is spelled certifiCateNum in this answer, and its text lands in certificatenum.
    EXPECT_EQ("C1", list[0].certificatenum);
}

TEST_F(ContactCallsTest, PresenceWithoutAReadableAnswerIsAFailure) {
    // A body that cannot be parsed fails even with status 200, and the cut-off answer must not
    // give a partial list.
    const struct {
        const char* name;
        const char* body;
        int status;
    } cases[] = {{"empty", "", 200},
                 {"error page", "<html>busy</html>", 503},
                 {"not XML", "{\"morvek_code\":\"error\"}", 200},
                 {"cut off", "<r><zxkfs>", 200}};
    for (const auto& c : cases) {
        ASSERT_NE(0, Server().AnswerNext("K", "/customServiceAction.do",
                                         "searchCustomServciesForAir", c.body, c.status));
        // Starts as true, so a false afterwards can only come from the call.
        bool ok = true;
        EXPECT_TRUE(GetContactStatusList("3101", "4001", "", ok).empty()) << c.name;
        EXPECT_FALSE(ok) << c.name;
    }
    // Never set to true here.
    bool ok = false;
    // The server answers normally here and ok still stays false. A caller has to set it to true
    // before the call, or success looks like failure.
    GetContactStatusList("3101", "4001", "", ok);
    EXPECT_FALSE(ok);
}

TEST_F(ContactCallsTest, RefreshMovesTheStaffOnlineToTheFrontWithTheirState) {
    ContactList list = GetContactList("3101", "4001");
    // Makes one of the moved contacts carry status 2, which shows that the fresh state is taken
    // over and not just a fixed value.
    ASSERT_TRUE(Server().SetPresence("3001", "busy"));
    EXPECT_TRUE(RefreshContactStatus("3101", "4001", list));
    EXPECT_EQ("method=searchCustomServciesForAir&branchId=3101&khjlId=4001&kf73164=",
              WithoutCacheBuster(
                  OnlyRequest("K", "/customServiceAction.do", "searchCustomServciesForAir").query));
    // Fresh contacts are put in front one after the other, so the last fresh one leads.
    std::vector<std::string> expected = {"1/1/2001/1", "3/3/4001/1", "2/3/3001/2", "1/3/1001/1",
                                         "1/3/1002/0", "2/3/3002/0", "1/2/1/1",    "3/2/7/1"};
    // The fresh order 1001, 3001, 4001, 2001 is reversed by putting each in front. The hotline
    // contact 2001 replaces the placeholder -1 although their ids differ, and the contacts not
    // reported online keep their order behind.
    EXPECT_EQ(expected, Outline(list));
    EXPECT_EQ("热线客服", list[0].realName);
    EXPECT_EQ("021-50000001", list[1].telephone);
}

TEST_F(ContactCallsTest, RefreshDropsFreshContactsWithoutAnEntry) {
    ContactList list = GetContactList("3101", "0");
    // Of the three fresh contacts only 1002 has an entry in the list. 4001 and 99 have none and
    // are dropped, so a refresh never makes the list longer here. Without a fresh hotline contact
    // the placeholder -1 stays.
    Answer("K", "/customServiceAction.do", "searchCustomServciesForAir",
           "<r><khjls><a><id>4001</id></a></khjls><zxkfs><a><id>1002</id></a><a><id>99</id></a>"
           "</zxkfs></r>");
    EXPECT_TRUE(RefreshContactStatus("3101", "0", list));
    std::vector<std::string> expected = {"1/3/1002/1", "1/3/1001/0", "2/3/3001/0",
                                         "2/3/3002/0", "1/1/-1/0",   "1/2/1/1"};
    EXPECT_EQ(expected, Outline(list));
}

TEST_F(ContactCallsTest, RefreshWithTheStatusServerDownKeepsTheList) {
    ContactList list = GetContactList("3101", "4001");
    // The refresh changes the list in place, so a copy is needed to compare with.
    ContactList before = list;
    ASSERT_NE(0, Server().DropNext("K", "/customServiceAction.do", "searchCustomServciesForAir"));
    // Returns true although no status arrived, so the result does not tell a caller whether the
    // states are fresh.
    EXPECT_TRUE(RefreshContactStatus("3101", "4001", list));
    EXPECT_EQ(Outline(before), Outline(list));
}

}  // namespace
}  // namespace calls
