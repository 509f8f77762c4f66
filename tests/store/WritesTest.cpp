// Writes into msg.db: chat lines, ratings, consultations, leave-messages, notices.
#include <atomic>
#include <functional>
#include <thread>

#include "StoreFixture.h"
#include "store/MsgDbWrites.h"

using namespace storetest;

namespace {

// The expected rows below list their values in this order, so a change here must be made there
// too.
const char* const kChatColumns =
    "msgFromId,msgFromName,msgToId,msgToName,msgType,time,msgBody,status";

// Runs each insert function with both values of its flag against emptied tables, then compares the
// whole row. The flag false must give status "1" and true must give "0". The other tables must
// stay empty, which catches a line written to the wrong one.
TEST_F(StoreTest, ChatLinesGoToTheirTableWithTheirStatus) {
    struct Case {
        const char* name;
        std::function<bool(const MsgDbHandle&, const ChatMessage&)> insert;
        const char* table;
        const char* custId;  // nullptr: the table has no such column
        const char* status;
    };
    const Case cases[] = {
        {"service online",
         [](const MsgDbHandle& db, const ChatMessage& m) {
             return InsertOnlineServiceMsg(db, "s1", false, m);
         },
         "TB_OnlineService_Msg", "s1", "1"},
        {"service offline",
         [](const MsgDbHandle& db, const ChatMessage& m) {
             return InsertOnlineServiceMsg(db, "s1", true, m);
         },
         "TB_OnlineService_Msg", "s1", "0"},
        {"hotline online",
         [](const MsgDbHandle& db, const ChatMessage& m) {
             return InsertOnlineService73164Msg(db, false, m);
         },
         "TB_OnlineService73164_Msg", nullptr, "1"},
        {"hotline offline",
         [](const MsgDbHandle& db, const ChatMessage& m) {
             return InsertOnlineService73164Msg(db, true, m);
         },
         "TB_OnlineService73164_Msg", nullptr, "0"},
        {"manager online",
         [](const MsgDbHandle& db, const ChatMessage& m) {
             return InsertClientManagerMsg(db, "m1", false, m);
         },
         "TB_ClientManager_Msg", "m1", "1"},
        {"manager offline",
         [](const MsgDbHandle& db, const ChatMessage& m) {
             return InsertClientManagerMsg(db, "m1", true, m);
         },
         "TB_ClientManager_Msg", "m1", "0"},
    };
    const char* tables[] = {"TB_OnlineService_Msg", "TB_OnlineService73164_Msg",
                            "TB_ClientManager_Msg"};
    for (const Case& c : cases) {
        for (const char* t : tables) {
            // DirectStatement works on the raw handle, so the test takes the lock itself. It is
            // let go at the end of each pass, before the insert and the queries that follow.
            auto lock = db_->Lock();
            ASSERT_TRUE(DirectStatement(db_->Raw(), std::string("delete from ") + t));
        }
        const ChatMessage m = Chat("2012-06-20 09:15:00", "你好", "staff9", "cust7");
        ASSERT_TRUE(c.insert(db_, m)) << c.name;

        // Builds the column list to match the table. With a custId it has ten columns (ID, custId
        // and the eight shared ones), without it nine, and the row below is filled by the same
        // condition.
        std::string columns = std::string("ID,") + (c.custId ? "custId," : "") + kChatColumns;
        // The inserts leave ID unset, and Query turns that NULL into this text.
        std::vector<std::string> row = {"<null>"};
        if (c.custId) row.push_back(c.custId);
        for (const char* v : {"staff9", "staff9-name", "cust7", "cust7-name", "visitor_chat",
                              "2012-06-20 09:15:00", "你好"})
            row.push_back(v);
        row.push_back(c.status);
        EXPECT_EQ(Rows{row}, Query(db_, "select " + columns + " from " + c.table)) << c.name;
        // One row in the right table is not enough: a function that also wrote to a second table
        // would pass the check above and fail here.
        for (const char* t : tables) {
            if (std::string(t) != c.table) {
                EXPECT_EQ("0", Query(db_, std::string("select count(*) from ") + t)[0][0])
                    << c.name;
            }
        }
    }
}

// Chat lines have no key that would merge them: two equal inserts must give a count of 2, unlike
// the feedback and notice saves further down, which replace by id.
TEST_F(StoreTest, TheSameLineTwiceIsStoredTwice) {
    const ChatMessage m = Chat("2012-06-20 09:15:00", "again");
    ASSERT_TRUE(InsertClientManagerMsg(db_, "m1", false, m));
    ASSERT_TRUE(InsertClientManagerMsg(db_, "m1", false, m));
    EXPECT_EQ("2", Query(db_, "select count(*) from TB_ClientManager_Msg")[0][0]);
}

// Query reads every column as text, so a stored integer 3 and a stored text "3" would look the
// same. The typeof column tells them apart.
TEST_F(StoreTest, RatingIsStoredWithAnIntegerCategory) {
    ASSERT_TRUE(InsertAppraisalMsg(db_, 3, "m1", "2012-06-20 09:15:00", "满意"));
    EXPECT_EQ((Rows{{"<null>", "3", "integer", "m1", "2012-06-20 09:15:00", "满意"}}),
              Query(db_,
                    "select ID, userCategory, typeof(userCategory), custId, time, appraisal "
                    "from TB_Appraisal_Msg"));
}

const char* const kConsultColumns =
    "select ID,custId,fromType,fromRealName,fromContent,fromTime,toType,toRealName,toContent,"
    "toTime,status from TB_ExpertConsult_Msg";

// Saves the two halves of one consultation in different orders and expects a single row each time.
// A half that has not arrived reads as empty text, not NULL, and saving the same half again
// replaces its name, content and time.
TEST_F(StoreTest, ConsultationHalvesEndInOneRowInEitherOrder) {
    struct Save {
        const char* type;
        const char* name;
        const char* content;
        const char* time;
        bool offline;
    };
    struct Case {
        const char* name;
        std::vector<Save> saves;
        std::vector<std::string> row;
    };
    // The flag differs between the first and the second save of every pair below, so the status
    // shows which save set it. The first one does: question (true) then answer (false) leaves "0",
    // while answer then question leaves "1".
    const Save q{"问", "客户", "怎么样?", "2012-06-20 09:00:00", true};
    const Save q2{"问", "客户", "改了", "2012-06-20 09:05:00", false};
    const Save a{"答", "分析师", "很好", "2012-06-20 10:00:00", false};
    const Save a2{"答", "分析师", "更好", "2012-06-20 11:00:00", true};
    const Case cases[] = {
        {"question alone",
         {q},
         {"c1", "adv", "问", "客户", "怎么样?", "2012-06-20 09:00:00", "", "", "", "", "0"}},
        {"question then answer",
         {q, a},
         {"c1", "adv", "问", "客户", "怎么样?", "2012-06-20 09:00:00", "答", "分析师", "很好",
          "2012-06-20 10:00:00", "0"}},
        {"answer then question",
         {a, q},
         {"c1", "adv", "问", "客户", "怎么样?", "2012-06-20 09:00:00", "答", "分析师", "很好",
          "2012-06-20 10:00:00", "1"}},
        {"question twice",
         {q, q2},
         {"c1", "adv", "问", "客户", "改了", "2012-06-20 09:05:00", "", "", "", "", "0"}},
        {"answer twice",
         {a, a2},
         {"c1", "adv", "", "", "", "", "答", "分析师", "更好", "2012-06-20 11:00:00", "1"}},
    };
    // Every case uses the id "c1", so the table is emptied first; otherwise a row left by the case
    // before would be updated instead of a new one made.
    for (const Case& c : cases) {
        {
            auto lock = db_->Lock();
            ASSERT_TRUE(DirectStatement(db_->Raw(), "delete from TB_ExpertConsult_Msg"));
        }
        for (const Save& s : c.saves)
            ASSERT_TRUE(SaveExpertConsultMsg(
                db_, MakeConsult("c1", s.type, s.name, s.content, s.time), "adv", s.offline))
                << c.name;
        EXPECT_EQ(Rows{c.row}, Query(db_, kConsultColumns)) << c.name;
    }
}

// A save has to look for an existing row before it can choose between insert and update. Here a
// second connection holds the file exclusively, so that look fails, and the save must return false
// and leave the stored row as it was.
TEST_F(StoreTest, ConsultationSaveWritesNothingWhenItCannotCount) {
    ASSERT_TRUE(SaveExpertConsultMsg(
        db_, MakeConsult("c1", "问", "客户", "q", "2012-06-20 09:00:00"), "adv", true));
    const Rows before = Query(db_, kConsultColumns);
    {
        // Lives only inside this block. The lock must be gone before the table is read again
        // below, or that read would meet the same busy database.
        ExclusiveLocker locker(path_);
        EXPECT_FALSE(SaveExpertConsultMsg(
            db_, MakeConsult("c1", "答", "分析师", "a", "2012-06-20 10:00:00"), "adv", false));
    }
    // Names the step that fails: the busy result comes while fetching a row, not from a later
    // write.
    expectedReports_ = {"SQLiteStatement::NextRow SQLITE_BUSY"};
    EXPECT_EQ(before, Query(db_, kConsultColumns));
}

// Two threads save the question and the answer of the same 200 ids through one handle. If looking
// for the row and writing it were not one unit, both threads could find nothing and each insert a
// row of its own.
TEST_F(StoreTest, ConcurrentSavesOfOneConsultationKeepBothHalves) {
    const int kIds = 200;
    std::atomic<int> ready{0};
    auto saver = [&](const char* type) {
        // Each thread reports in and spins until the other has too, so that they start together
        // and meet on the same ids. Without this the first could finish before the second begins.
        ++ready;
        while (ready < 2) std::this_thread::yield();
        for (int i = 0; i < kIds; ++i)
            SaveExpertConsultMsg(
                db_, MakeConsult("c" + std::to_string(i), type, type, type, "2012-06-20 09:00:00"),
                "adv", false);
    };
    std::thread questions(saver, "问");
    std::thread answers(saver, "答");
    questions.join();
    answers.join();
    // The count finds split rows and the sum finds rows lacking a half. If one id ended as two
    // half rows, the result would be 201 and 199 instead of 200 and 200.
    EXPECT_EQ((Rows{{std::to_string(kIds), std::to_string(kIds)}}),
              Query(db_,
                    "select count(*), sum(fromType='问' and toType='答') "
                    "from TB_ExpertConsult_Msg"));
}

// An empty id is a key like any other: the second empty save replaces the first, so four saves
// leave two rows. The empty id sorts before "b1", which fixes the order of the expected rows.
TEST_F(StoreTest, FeedbackIsReplacedByItsId) {
    auto feedback = [](const std::string& id, const std::string& content) {
        Feedback f;
        f.backId = id;
        f.realName = "张三";
        f.backContent = content;
        f.backTime = "2012-06-20 09:00:00";
        f.delNotion = "已处理";
        f.handleTime = "2012-06-21 09:00:00";
        f.delStatus = "1";
        f.delUserName = "营业部";
        return f;
    };
    ASSERT_TRUE(SaveFeedbackMsg(db_, feedback("b1", "first")));
    ASSERT_TRUE(SaveFeedbackMsg(db_, feedback("b1", "second")));
    ASSERT_TRUE(SaveFeedbackMsg(db_, feedback("", "empty one")));
    ASSERT_TRUE(SaveFeedbackMsg(db_, feedback("", "empty two")));
    EXPECT_EQ((Rows{{"", "张三", "empty two", "2012-06-20 09:00:00", "1", "营业部",
                     "2012-06-21 09:00:00", "已处理"},
                    {"b1", "张三", "second", "2012-06-20 09:00:00", "1", "营业部",
                     "2012-06-21 09:00:00", "已处理"}}),
              Query(db_,
                    "select backId,realName,backContent,backTime,delStatus,delUserName,"
                    "handleTime,delNotion from TB_Feedback_Msg order by backId"));
}

// Only the text changes between the two saves, so the single row left must carry the newer one
// beside the unchanged fields.
TEST_F(StoreTest, NoticeIsReplacedByItsId) {
    Notice n;
    n.id = "n1";
    n.subject = "公告";
    n.notice = "old";
    n.noticeTime = "2012-06-20";
    n.realName = "总部";
    n.khh = "k";
    ASSERT_TRUE(SaveNoticeMsg(db_, n));
    n.notice = "new";
    ASSERT_TRUE(SaveNoticeMsg(db_, n));
    EXPECT_EQ((Rows{{"n1", "公告", "new", "2012-06-20", "总部", "k"}}),
              Query(db_, "select ID,subject,notice,noticeTime,realName,khh from TB_Notice_Msg"));
}

// Puts each text into the ids as well as the contents, so a value pasted into the SQL instead of
// bound would break the statement or change what is stored. The texts differ, so no save replaces
// an earlier one and each table gets one row per text.
TEST_F(StoreTest, QuotesAndSemicolonsAreStoredUnchanged) {
    const std::string texts[] = {"it's", "a;b", "x'); drop table TB_Notice_Msg; --",
                                 "\"quoted\" ; '' ;"};
    for (const std::string& t : texts) {
        ChatMessage m = Chat(t, t, t, t);
        ASSERT_TRUE(InsertOnlineServiceMsg(db_, t, false, m));
        ASSERT_TRUE(InsertOnlineService73164Msg(db_, false, m));
        ASSERT_TRUE(InsertClientManagerMsg(db_, t, false, m));
        ASSERT_TRUE(InsertAppraisalMsg(db_, 1, t, t, t));
        ASSERT_TRUE(SaveExpertConsultMsg(db_, MakeConsult(t, "问", t, t, t), t, false));
        Feedback f;
        f.backId = f.realName = f.backContent = f.backTime = t;
        ASSERT_TRUE(SaveFeedbackMsg(db_, f));
        Notice n;
        n.id = n.subject = n.notice = t;
        ASSERT_TRUE(SaveNoticeMsg(db_, n));
    }
    // Each query picks three columns that were all filled with the same text, and its one %d takes
    // the row number.
    const char* checks[] = {
        "select custId, msgBody, time from TB_OnlineService_Msg where rowid=%d",
        "select msgFromId, msgBody, time from TB_OnlineService73164_Msg where rowid=%d",
        "select custId, msgBody, msgToId from TB_ClientManager_Msg where rowid=%d",
        "select custId, appraisal, time from TB_Appraisal_Msg where rowid=%d",
        "select ID, custId, fromContent from TB_ExpertConsult_Msg where rowid=%d",
        "select backId, realName, backContent from TB_Feedback_Msg where rowid=%d",
        "select ID, subject, notice from TB_Notice_Msg where rowid=%d",
    };
    for (const char* check : checks) {
        // Relies on the tables starting empty, so that rows are numbered from 1 in insertion
        // order: texts[0] is in row 1 and texts[3] in row 4. The bound must follow the length of
        // texts.
        for (int i = 0; i < 4; ++i) {
            char sql[200];
            snprintf(sql, sizeof sql, check, i + 1);
            Rows rows = Query(db_, sql);
            ASSERT_EQ(1u, rows.size()) << sql;
            const std::string& t = texts[i];
            EXPECT_EQ((std::vector<std::string>{t, t, t}), rows[0]) << sql;
        }
    }
}

}  // namespace
