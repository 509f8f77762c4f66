// The store across the life of a session's database: closed and absent
// handles, statements left behind, a locked file, and failures shown.
#include <atomic>
#include <functional>
#include <thread>

#include "StoreFixture.h"
#include "store/MsgDbQueries.h"
#include "store/MsgDbWrites.h"

using namespace storetest;

namespace {

// One row of the table that the first two tests walk. The order of rows matters: the writes come
// first and leave exactly what the later queries and quotas look for.
struct Operation {
    const char* name;
    // Runs the operation; true when it reported success (a write's flag, a
    // query that found its row, a quota that counted it).
    std::function<bool(const MsgDbHandle&)> run;
};

Consult Question(const std::string& id) {
    return MakeConsult(id, "问", "我", "q", "2012-06-20 09:00:00");
}

// Every store operation; the queries look for what the writes store.
const Operation kOperations[] = {
    {"InsertAppraisalMsg",
     [](const MsgDbHandle& db) {
         // Uses up the single rating allowed for category 3, "m1" and this day, which is why the
         // rating quota at the end of the table expects 0.
         return InsertAppraisalMsg(db, 3, "m1", "2012-06-20 09:00:00", "ok");
     }},
    {"InsertOnlineServiceMsg",
     [](const MsgDbHandle& db) {
         return InsertOnlineServiceMsg(db, "s1", true, Chat("2012-06-20 09:00:00", "x"));
     }},
    {"InsertOnlineService73164Msg",
     [](const MsgDbHandle& db) {
         return InsertOnlineService73164Msg(db, true, Chat("2012-06-20 09:00:00", "x"));
     }},
    {"InsertClientManagerMsg",
     [](const MsgDbHandle& db) {
         return InsertClientManagerMsg(db, "m1", true, Chat("2012-06-20 09:00:00", "x"));
     }},
    {"SaveExpertConsultMsg insert",
     [](const MsgDbHandle& db) { return SaveExpertConsultMsg(db, Question("c1"), "adv", true); }},
    {"SaveExpertConsultMsg update",
     [](const MsgDbHandle& db) { return SaveExpertConsultMsg(db, Question("c1"), "adv", true); }},
    {"SaveFeedbackMsg",
     [](const MsgDbHandle& db) {
         Feedback f;
         f.backId = "b1";
         f.backTime = "2012-06-20 09:00:00";
         return SaveFeedbackMsg(db, f);
     }},
    {"SaveNoticeMsg",
     [](const MsgDbHandle& db) {
         Notice n;
         n.id = "n1";
         return SaveNoticeMsg(db, n);
     }},
    {"QueryOnlineService73164Msg",
     [](const MsgDbHandle& db) {
         // Both ends of the range are the same bare date, yet a line at 09:00:00 must be found, so
         // the end date has to cover its whole day.
         return QueryOnlineService73164Msg(db, 1, 6, "2012-06-20", "2012-06-20").total == 1;
     }},
    {"QueryOnlineServiceMsg",
     [](const MsgDbHandle& db) {
         return QueryOnlineServiceMsg(db, "s1", 1, 6, "2012-06-20", "2012-06-20").total == 1;
     }},
    {"QueryClientManagerMsg",
     [](const MsgDbHandle& db) {
         return QueryClientManagerMsg(db, "m1", 1, 6, "2012-06-20", "2012-06-20").total == 1;
     }},
    {"QueryFeedbackMsg",
     [](const MsgDbHandle& db) {
         return QueryFeedbackMsg(db, 1, 6, "2012-06-20", "2012-06-20").total == 1;
     }},
    {"QueryExpertConsultMsg",
     [](const MsgDbHandle& db) {
         // The same id "c1" was saved twice above, so a total of 1 also shows that the second save
         // added no row.
         return QueryExpertConsultMsg(db, "adv", 1, 6, "2012-06-20", "2012-06-20").total == 1;
     }},
    {"GetRemainingOfflineMsgCount hotline",
     [](const MsgDbHandle& db) {
         // The whole allowance is 5 and one matching line was written above, so 4 remain. On a
         // dead handle the quota returns 5 and this test gives false, as the failure test needs.
         return GetRemainingOfflineMsgCount(db, 1, 1, "", "2012-06-20") == 4;
     }},
    {"GetRemainingOfflineMsgCount service",
     [](const MsgDbHandle& db) {
         return GetRemainingOfflineMsgCount(db, 1, 3, "s1", "2012-06-20") == 4;
     }},
    {"GetRemainingOfflineMsgCount adviser",
     [](const MsgDbHandle& db) {
         return GetRemainingOfflineMsgCount(db, 2, 3, "adv", "2012-06-20") == 4;
     }},
    {"GetRemainingOfflineMsgCount manager",
     [](const MsgDbHandle& db) {
         return GetRemainingOfflineMsgCount(db, 3, 3, "m1", "2012-06-20") == 4;
     }},
    {"GetRemainingAppraisalCount",
     [](const MsgDbHandle& db) {
         return GetRemainingAppraisalCount(db, 3, "m1", "2012-06-20") == 0;
     }},
};

TEST_F(StoreTest, EveryOperationSucceedsAndLeavesNoStatementBehind) {
    for (const Operation& op : kOperations) {
        EXPECT_TRUE(op.run(db_)) << op.name;
        // Checked after each operation, not just at the end, so that a leaked statement is blamed
        // on the operation that left it.
        EXPECT_TRUE(NoStatementLeft(db_)) << op.name;
    }
    db_->Close();  // would fail with statements left; the handle is then unusable
    EXPECT_EQ(nullptr, db_->Raw());
}

TEST_F(StoreTest, EveryOperationFailsCleanlyOnAClosedOrAbsentDatabase) {
    // Fills the file first, so the failures below come from the handle and not from empty tables.
    for (const Operation& op : kOperations) op.run(db_);  // something to find
    // Both handles share one MsgDb object, so closing through this one closes db_ as well.
    MsgDbHandle closed = db_;
    closed->Close();
    const MsgDbHandle absent;
    for (const Operation& op : kOperations) {
        EXPECT_FALSE(op.run(closed)) << op.name;
        EXPECT_FALSE(op.run(absent)) << op.name;
    }
    // Queries give an empty page, quotas the whole allowance.
    for (const MsgDbHandle* db : std::vector<const MsgDbHandle*>{&closed, &absent}) {
        // Asks for page 4 instead of 1 to show that the empty result returns the requested page
        // number unchanged.
        ChatHistoryPage page = QueryClientManagerMsg(*db, "m1", 4, 6, "2012-06-20", "2012-06-20");
        EXPECT_EQ(0, page.total);
        EXPECT_EQ(4, page.page);
        EXPECT_TRUE(page.results.empty());
        EXPECT_EQ(5, GetRemainingOfflineMsgCount(*db, 3, 3, "m1", "2012-06-20"));
        EXPECT_EQ(1, GetRemainingAppraisalCount(*db, 3, "m1", "2012-06-20"));
    }
}

TEST_F(StoreTest, AWorkerOfAnEndedSessionNeverWritesIntoTheNextOne) {
    // The copy keeps the closed MsgDb alive after db_ is refilled. The reopened database must
    // therefore be a separate object; reviving the old one would let the late write into the new
    // session.
    const MsgDbHandle workerCopy = db_;
    db_->Close();
    ASSERT_TRUE(OpenMsgDb(db_, path_));  // the next session, same user
    EXPECT_FALSE(
        InsertClientManagerMsg(workerCopy, "m1", false, Chat("2012-06-20 09:00:00", "late")));
    // Counts through the new handle, since the false result alone would not prove that nothing
    // reached the file.
    EXPECT_EQ("0", Query(db_, "select count(*) from TB_ClientManager_Msg")[0][0]);
}

// Four workers insert until a write is refused, and the close lands in the middle of that traffic.
// The number of successes they counted must then equal the rows in the reopened file.
TEST_F(StoreTest, ClosingWhileWorkersWriteLosesNoReportedWrite) {
    const int kWorkers = 4;
    std::atomic<int> succeeded{0};
    // Lets the main thread wait until each worker is running and 50 writes have succeeded, so the
    // close meets real traffic.
    std::atomic<int> started{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        // The handle is copied while the lambda is made, on the main thread, so no worker reads
        // db_ itself. The counters are captured by reference, so the threads must be joined before
        // this test returns.
        workers.emplace_back([&, handle = MsgDbHandle(db_)] {
            ++started;
            while (InsertClientManagerMsg(handle, "m1", false, Chat("2012-06-20 09:00:00", "w")))
                ++succeeded;
        });
    }
    while (started < kWorkers || succeeded < 50) std::this_thread::yield();
    db_->Close();
    for (auto& t : workers) t.join();

    MsgDbHandle reopened;
    ASSERT_TRUE(OpenMsgDb(reopened, path_));
    // Equality works both ways: a write reported as done but lost makes the count too small, and
    // one stored but reported as failed makes it too large.
    EXPECT_EQ(std::to_string(succeeded.load()),
              Query(reopened, "select count(*) from TB_ClientManager_Msg")[0][0]);
    reopened->Close();
}

TEST_F(StoreTest, ALockedFileShowsBusyAndLeavesNoStatement) {
    // Here run returns true when the operation wrongly gets through. A quota that cannot be read
    // answers with the full allowance of 1, hence the comparison with != 1 below.
    struct Case {
        const char* name;
        std::function<bool(const MsgDbHandle&)> run;
        const char* shown;
    };
    const Case cases[] = {
        {"write",
         [](const MsgDbHandle& db) {
             return InsertClientManagerMsg(db, "m1", false, Chat("2012-06-20 09:00:00", "x"));
         },
         "SQLITE_BUSY"},
        {"page",
         [](const MsgDbHandle& db) {
             return QueryClientManagerMsg(db, "m1", 1, 6, "2012-06-20", "2012-06-20").total > 0;
         },
         "SQLiteStatement::NextRow SQLITE_BUSY"},
        {"quota",
         [](const MsgDbHandle& db) {
             return GetRemainingAppraisalCount(db, 3, "m1", "2012-06-20") != 1;
         },
         "SQLiteStatement::NextRow SQLITE_BUSY"},
    };
    for (const Case& c : cases) {
        // A reporter per case keeps the texts apart, and the fixture's own list stays empty for
        // the check in TearDown.
        RecordingReporter reporter;
        {
            ExclusiveLocker locker(path_);
            EXPECT_FALSE(c.run(db_)) << c.name;
            // Checked while the file is still locked, since a step that ends in busy must also
            // give up its statement.
            EXPECT_TRUE(NoStatementLeft(db_)) << c.name;
        }
        EXPECT_EQ(std::vector<std::string>{c.shown}, reporter.Texts()) << c.name;
    }
}

TEST_F(StoreTest, AFailureIsShownOnlyAfterTheDatabaseIsFreeAgain) {
    // While the box is up, its message loop may run another store call on the
    // same thread; that call must not find the database still held.
    ExclusiveLocker locker(path_);
    std::vector<int> seenFromTheBox;
    StoreErrorReporter previous = SetStoreErrorReporter([&](const std::string&) {
        // Frees the file first, so only something the failed insert still held could block the
        // nested call.
        locker.Release();
        seenFromTheBox.push_back(GetRemainingAppraisalCount(db_, 3, "m1", "2012-06-20"));
    });
    EXPECT_FALSE(InsertAppraisalMsg(db_, 3, "m1", "2012-06-20 09:00:00", "ok"));
    // The lambda refers to locals of this test, so the earlier reporter has to be back before they
    // go out of scope.
    SetStoreErrorReporter(std::move(previous));
    // The value is 1 because the failed insert stored no rating. A single entry also shows that
    // the nested query reported nothing itself, as that would have run the lambda again.
    EXPECT_EQ(std::vector<int>{1}, seenFromTheBox);
}

}  // namespace
