// Paged history reads by date range, and the daily quotas.
#include <climits>
#include <functional>

#include "StoreFixture.h"
#include "store/MsgDbQueries.h"
#include "store/MsgDbWrites.h"

using namespace storetest;

namespace {

// Lines stored at 2012-06-01 08:00:00, 2012-06-02 08:00:00, ... with bodies "1", "2", ...
void StoreDailyLines(const MsgDbHandle& db, int count, const std::string& custId = "m1") {
    // Line i falls on day i, so a count of 13 ends at 2012-06-13 08:00:00. The count must stay
    // within the 30 days of June to give real dates. A failed ASSERT_TRUE leaves only this helper,
    // not the calling test.
    for (int i = 1; i <= count; ++i) {
        char time[32];
        snprintf(time, sizeof time, "2012-06-%02d 08:00:00", i);
        ASSERT_TRUE(InsertClientManagerMsg(db, custId, false, Chat(time, std::to_string(i))));
    }
}

// Keeps the order of the page, so comparing the result also checks the sorting.
std::vector<std::string> Bodies(const ChatHistoryPage& page) {
    std::vector<std::string> bodies;
    for (const auto& row : page.results) bodies.push_back(row.msgBody);
    return bodies;
}

// page and pageSize are what the caller asks for; wantPage is the number the result must report,
// which differs when the request lies outside the stored pages.
struct PageCase {
    int stored;
    int page;
    int pageSize;
    int wantPage;
    std::vector<std::string> wantBodies;
};

TEST_F(StoreTest, PagesAreNewestFirstAndAPagePastTheEndIsTheLast) {
    // With 13 rows and 6 to a page there are three pages, and the third holds only "1"; page 9 is
    // answered with that one and reports 3. With 12 rows there are exactly two, so page 3 becomes
    // 2. A page size of 0 works as 1, which makes page 2 the second newest line, "12". Without
    // rows the page reported is 1.
    const PageCase cases[] = {
        {13, 1, 6, 1, {"13", "12", "11", "10", "9", "8"}},
        {13, 2, 6, 2, {"7", "6", "5", "4", "3", "2"}},
        {13, 3, 6, 3, {"1"}},
        {13, 9, 6, 3, {"1"}},
        {12, 3, 6, 2, {"6", "5", "4", "3", "2", "1"}},
        {12, 2, 6, 2, {"6", "5", "4", "3", "2", "1"}},
        // page and page size below 1 count as 1
        {13, 0, 6, 1, {"13", "12", "11", "10", "9", "8"}},
        {13, -7, 6, 1, {"13", "12", "11", "10", "9", "8"}},
        {13, 2, 0, 2, {"12"}},
        {13, 2, -3, 2, {"12"}},
        // far past the end, where the offset would not fit an int
        {13, INT_MAX, 6, 3, {"1"}},
        {13,
         INT_MAX,
         INT_MAX,
         1,
         {"13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}},
        {0, 5, 6, 1, {}},
    };
    // No case stores -1 rows, so the first case always fills the table.
    int stored = -1;
    for (const PageCase& c : cases) {
        // Neighbouring cases with the same number of rows share them; the table is emptied and
        // filled again only when the number changes.
        if (c.stored != stored) {
            {
                // The statement goes straight to the raw connection, so the lock is taken by hand.
                // The inner block gives it back before StoreDailyLines writes through the same
                // handle.
                auto lock = db_->Lock();
                ASSERT_TRUE(DirectStatement(db_->Raw(), "delete from TB_ClientManager_Msg"));
            }
            StoreDailyLines(db_, c.stored);
            stored = c.stored;
        }
        ChatHistoryPage page =
            QueryClientManagerMsg(db_, "m1", c.page, c.pageSize, "2012-06-01", "2012-06-30");
        const std::string label = std::to_string(c.stored) + " rows, page " +
                                  std::to_string(c.page) + " of " + std::to_string(c.pageSize);
        // total counts the rows of the whole date range, not those on the page: 13 for a page of
        // six.
        EXPECT_EQ(c.stored, page.total) << label;
        EXPECT_EQ(c.wantPage, page.page) << label;
        EXPECT_EQ(c.wantBodies, Bodies(page)) << label;
    }
}

TEST_F(StoreTest, ChatRowsCarryTheirFields) {
    // The names expected below, "s1-name" and "me-name", come from the ids given to Chat. The
    // Chinese body checks that such text is stored and read back unchanged.
    ASSERT_TRUE(
        InsertOnlineServiceMsg(db_, "s1", false, Chat("2012-06-20 09:15:00", "正文", "s1", "me")));
    ChatHistoryPage page = QueryOnlineServiceMsg(db_, "s1", 1, 6, "2012-06-20", "2012-06-20");
    ASSERT_EQ(1u, page.results.size());
    const ChatHistoryRow& row = page.results[0];
    EXPECT_EQ((std::vector<std::string>{"s1-name", "me-name", "正文", "2012-06-20 09:15:00"}),
              (std::vector<std::string>{row.msgFromName, row.msgToName, row.msgBody, row.time}));
}

using ChatQuery = std::function<ChatHistoryPage(const MsgDbHandle&, const std::string& start,
                                                const std::string& end)>;

// Gives the chat tables one shape, so that a test can run the same steps on each of them. The
// queries are fixed to page 1 with 6 rows, so a test that compares whole results must store no
// more than that.
struct ChatTable {
    const char* name;
    std::function<bool(const MsgDbHandle&, const std::string& custId, const ChatMessage&)> insert;
    ChatQuery query;  // for contact "c1"
};

const ChatTable kChatTables[] = {
    {"service",
     [](const MsgDbHandle& db, const std::string& id, const ChatMessage& m) {
         return InsertOnlineServiceMsg(db, id, false, m);
     },
     [](const MsgDbHandle& db, const std::string& s, const std::string& e) {
         return QueryOnlineServiceMsg(db, "c1", 1, 6, s, e);
     }},
    {"hotline",
     [](const MsgDbHandle& db, const std::string&, const ChatMessage& m) {
         // This table's functions take no contact, so the id is dropped; tests that tell contacts
         // apart have to leave it out.
         return InsertOnlineService73164Msg(db, false, m);
     },
     [](const MsgDbHandle& db, const std::string& s, const std::string& e) {
         return QueryOnlineService73164Msg(db, 1, 6, s, e);
     }},
    {"manager",
     [](const MsgDbHandle& db, const std::string& id, const ChatMessage& m) {
         return InsertClientManagerMsg(db, id, false, m);
     },
     [](const MsgDbHandle& db, const std::string& s, const std::string& e) {
         return QueryClientManagerMsg(db, "c1", 1, 6, s, e);
     }},
};

// The range runs from 00:00:00 of the start day to 23:59:59 of the end day. For the 20th alone
// that takes in both the first and the last second, while midnight of the 21st belongs to the next
// day. An empty start leaves the range open at its beginning, but an empty end lists nothing.
TEST_F(StoreTest, DateRangeTakesInTheWholeEndDay) {
    struct Case {
        const char* start;
        const char* end;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"2012-06-20", "2012-06-20", {"last second", "first second"}},
        {"2012-06-19", "2012-06-19", {"day before"}},
        {"2012-06-21", "2012-06-21", {"next midnight"}},
        {"2012-06-19",
         "2012-06-21",
         {"next midnight", "last second", "first second", "day before"}},
        {"", "2012-06-20", {"last second", "first second", "day before"}},
        {"2012-06-19", "", {}},
        {"2012-06-22", "2012-06-30", {}},
    };
    for (const ChatTable& table : kChatTables) {
        const std::pair<const char*, const char*> lines[] = {
            {"2012-06-19 23:59:59", "day before"},
            {"2012-06-20 00:00:00", "first second"},
            {"2012-06-20 23:59:59", "last second"},
            {"2012-06-21 00:00:00", "next midnight"},
        };
        // Stored oldest first, while the expected lists are newest first, so insertion order alone
        // would not pass. All four lines fit on one page.
        for (const auto& line : lines) {
            ASSERT_TRUE(table.insert(db_, "c1", Chat(line.first, line.second)));
        }
        for (const Case& c : cases) {
            ChatHistoryPage page = table.query(db_, c.start, c.end);
            EXPECT_EQ(c.want, Bodies(page)) << table.name << " " << c.start << ".." << c.end;
            EXPECT_EQ(static_cast<int>(c.want.size()), page.total) << table.name;
            EXPECT_EQ(1, page.page) << table.name;
        }
    }
}

TEST_F(StoreTest, ContactQueriesSeeOnlyTheirContact) {
    for (const ChatTable& table : kChatTables) {
        // The hotline stores lines without a contact, so there is nothing to tell apart.
        if (std::string(table.name) == "hotline") continue;
        ASSERT_TRUE(table.insert(db_, "c1", Chat("2012-06-20 09:00:00", "mine")));
        // The other contact's line is the later one and would come first on the page if it were
        // let in.
        ASSERT_TRUE(table.insert(db_, "c2", Chat("2012-06-20 10:00:00", "other's")));
        ChatHistoryPage page = table.query(db_, "2012-06-01", "2012-06-30");
        EXPECT_EQ(1, page.total) << table.name;
        EXPECT_EQ(std::vector<std::string>{"mine"}, Bodies(page)) << table.name;
    }
}

TEST_F(StoreTest, FeedbackPageCarriesEveryField) {
    // Four entries are stored, from the 18th to the 21st, and the range picks the middle two.
    // Every handleTime is the 22nd, outside the range, so the result shows that backTime decides.
    for (int day = 18; day <= 21; ++day) {
        Feedback f;
        f.backId = "b" + std::to_string(day);
        f.realName = "张三";
        f.backContent = "内容";
        f.backTime = "2012-06-" + std::to_string(day) + " 12:00:00";
        f.delNotion = "答复";
        f.handleTime = "2012-06-22 09:00:00";
        f.delStatus = "1";
        f.delUserName = "营业部";
        ASSERT_TRUE(SaveFeedbackMsg(db_, f));
    }
    FeedbackPage page = QueryFeedbackMsg(db_, 1, 6, "2012-06-19", "2012-06-20");
    EXPECT_EQ(2, page.total);
    EXPECT_EQ(1, page.page);
    ASSERT_EQ(2u, page.results.size());
    // The newest entry comes first, so this is the one of the 20th.
    const Feedback& f = page.results[0];
    EXPECT_EQ((std::vector<std::string>{"b20", "张三", "内容", "2012-06-20 12:00:00", "答复",
                                        "2012-06-22 09:00:00", "1", "营业部"}),
              (std::vector<std::string>{f.backId, f.realName, f.backContent, f.backTime,
                                        f.delNotion, f.handleTime, f.delStatus, f.delUserName}));
    EXPECT_EQ("b19", page.results[1].backId);
}

TEST_F(StoreTest, ConsultationRowGivesQuestionThenAnswerButCountsOnce) {
    // The question and the answer share the id q1 and are joined in one stored row. The page lists
    // both parts but total counts the row once, so q1 and q2 give a total of 2 and three results.
    ASSERT_TRUE(SaveExpertConsultMsg(
        db_, MakeConsult("q1", "问", "我", "问题一", "2012-06-20 09:00:00"), "adv", false));
    ASSERT_TRUE(SaveExpertConsultMsg(
        db_, MakeConsult("q1", "答", "分析师", "回答一", "2012-06-20 10:00:00"), "adv", false));
    ASSERT_TRUE(SaveExpertConsultMsg(
        db_, MakeConsult("q2", "问", "我", "问题二", "2012-06-20 11:00:00"), "adv", false));
    // Stored from its answer alone: no question time, so no date range lists it.
    ASSERT_TRUE(SaveExpertConsultMsg(
        db_, MakeConsult("q3", "答", "分析师", "孤答", "2012-06-20 12:00:00"), "adv", false));
    // Belongs to another adviser and must not appear, although its time is in range.
    ASSERT_TRUE(SaveExpertConsultMsg(
        db_, MakeConsult("q4", "问", "我", "别人的", "2012-06-20 13:00:00"), "adv2", false));

    // The second, much earlier start shows that q3 stays out of a wide range too.
    for (const char* start : {"2012-06-20", "2012-01-01"}) {
        ConsultPage page = QueryExpertConsultMsg(db_, "adv", 1, 6, start, "2012-06-20");
        EXPECT_EQ(2, page.total) << start;
        EXPECT_EQ(1, page.page);
        std::vector<std::string> got;
        for (const Consult& c : page.results)
            got.push_back(c.id + "|" + c.type + "|" + c.realName + "|" + c.content + "|" + c.time);
        // Rows are sorted by question time, newest first, so q2 of 11:00 leads. Within a row the
        // answer follows its question, even though it is the later of the two.
        EXPECT_EQ((std::vector<std::string>{"q2|问|我|问题二|2012-06-20 11:00:00",
                                            "q1|问|我|问题一|2012-06-20 09:00:00",
                                            "q1|答|分析师|回答一|2012-06-20 10:00:00"}),
                  got)
            << start;
    }
}

// The quota is 5 a day, less the offline lines that contact has already stored that day. The user
// category and entry type together choose the table that is counted; a pair without a table keeps
// the full 5.
TEST_F(StoreTest, OfflineQuotaCountsTodaysOfflineLinesOfTheRightTable) {
    struct Case {
        const char* name;
        int userCategory;
        int entryType;
        std::function<void(const MsgDbHandle&, const std::string& custId, bool offline,
                           const std::string& time)>
            store;  // nullptr: the pair counts nothing
    };
    // Turns an insert function that takes a contact into the store function of a case. The pointer
    // is captured by value because the returned lambda outlives this call.
    auto chatLine = [](bool (*insert)(const MsgDbHandle&, std::string, bool, ChatMessage)) {
        return
            [insert](const MsgDbHandle& db, const std::string& id, bool offline,
                     const std::string& t) { ASSERT_TRUE(insert(db, id, offline, Chat(t, "x"))); };
    };
    const Case cases[] = {
        {"hotline", 1, 1,
         [](const MsgDbHandle& db, const std::string&, bool offline, const std::string& t) {
             ASSERT_TRUE(InsertOnlineService73164Msg(db, offline, Chat(t, "x")));
         }},
        {"service", 1, 3, chatLine(InsertOnlineServiceMsg)},
        {"adviser", 2, 3,
         [](const MsgDbHandle& db, const std::string& id, bool offline, const std::string& t) {
             // Every consultation needs an id of its own, since a repeated id would be joined to
             // the row already stored and not count as another line. The counter is static so that
             // it runs on from call to call.
             static int serial = 0;
             ASSERT_TRUE(SaveExpertConsultMsg(
                 db, MakeConsult("q" + std::to_string(++serial), "问", "我", "x", t), id, offline));
         }},
        {"manager", 3, 3, chatLine(InsertClientManagerMsg)},
        {"service, other entry", 1, 2, nullptr},
        {"adviser hotline", 2, 1, nullptr},
        {"manager hotline", 3, 1, nullptr},
        {"unknown category", 4, 3, nullptr},
        {"no category", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        {
            // Starts each case with no lines in any of the four tables, so nothing left by the
            // case before can lower its quota.
            auto lock = db_->Lock();
            ASSERT_TRUE(DirectStatement(db_->Raw(),
                                        "delete from TB_OnlineService73164_Msg; delete from "
                                        "TB_OnlineService_Msg; delete from TB_ClientManager_Msg; "
                                        "delete from TB_ExpertConsult_Msg"));
        }
        EXPECT_EQ(5,
                  GetRemainingOfflineMsgCount(db_, c.userCategory, c.entryType, "k1", "2012-06-20"))
            << c.name;
        if (!c.store) continue;
        // Yesterday's offline lines, online lines and another contact's lines never count.
        c.store(db_, "k1", true, "2012-06-19 23:59:59");
        c.store(db_, "k1", false, "2012-06-20 09:00:00");
        // The hotline has no contact to go by, so a line meant for k2 would be counted for k1
        // there.
        if (c.userCategory != 1 || c.entryType != 1)
            c.store(db_, "k2", true, "2012-06-20 09:00:00");
        EXPECT_EQ(5,
                  GetRemainingOfflineMsgCount(db_, c.userCategory, c.entryType, "k1", "2012-06-20"))
            << c.name;
        // Six lines take the result from 4 down to -1: it is not held at zero once the quota is
        // used up. The digit is appended to "10:00:0", so i has to stay below 10.
        for (int i = 1; i <= 6; ++i) {
            c.store(db_, "k1", true, "2012-06-20 10:00:0" + std::to_string(i));
            EXPECT_EQ(5 - i, GetRemainingOfflineMsgCount(db_, c.userCategory, c.entryType, "k1",
                                                         "2012-06-20"))
                << c.name << " after " << i;
        }
    }
}

TEST_F(StoreTest, RatingQuotaIsOnePerContactCategoryAndDay) {
    EXPECT_EQ(1, GetRemainingAppraisalCount(db_, 3, "m1", "2012-06-20"));
    // None of these three uses up the quota asked about: the first is from the day before, the
    // second from another contact and the third from another category.
    ASSERT_TRUE(InsertAppraisalMsg(db_, 3, "m1", "2012-06-19 23:59:59", "满意"));
    ASSERT_TRUE(InsertAppraisalMsg(db_, 3, "m2", "2012-06-20 09:00:00", "满意"));
    ASSERT_TRUE(InsertAppraisalMsg(db_, 1, "m1", "2012-06-20 09:00:00", "满意"));
    EXPECT_EQ(1, GetRemainingAppraisalCount(db_, 3, "m1", "2012-06-20"));
    ASSERT_TRUE(InsertAppraisalMsg(db_, 3, "m1", "2012-06-20 09:00:00", "满意"));
    EXPECT_EQ(0, GetRemainingAppraisalCount(db_, 3, "m1", "2012-06-20"));
    // The insert itself does not enforce the quota. A second rating on the same day is stored and
    // takes the count from 0 to -1.
    ASSERT_TRUE(InsertAppraisalMsg(db_, 3, "m1", "2012-06-20 10:00:00", "不满意"));
    EXPECT_EQ(-1, GetRemainingAppraisalCount(db_, 3, "m1", "2012-06-20"));
    // Category 1 has its own count, used up by the single rating stored for it above.
    EXPECT_EQ(0, GetRemainingAppraisalCount(db_, 1, "m1", "2012-06-20"));
}

}  // namespace
