// The statement wrapper on a bare connection.
#include <gtest/gtest.h>

#include "StoreTestSupport.h"

using namespace storetest;

namespace {

// Gives each test a fresh in-memory table t with two rows: 'a' holding values and 'b' holding
// NULLs. Counts in the tests start from those 2 rows.
class StatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(":memory:", &db_,
                                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
        ASSERT_TRUE(DirectStatement(db_,
                                    "create table t (k TEXT primary key, v TEXT, n INT);"
                                    "insert into t values('a', 'x', 1);"
                                    "insert into t values('b', NULL, NULL);"));
    }
    void TearDown() override {
        // With a null second argument this returns the connection's first open statement, so null
        // means all were finalized. sqlite3_close refuses to close while one remains.
        EXPECT_EQ(nullptr, sqlite3_next_stmt(db_, nullptr));
        sqlite3_close(db_);
    }
    sqlite3* db_ = nullptr;
    RecordingReporter reporter_;
};

// SQLite treats the first three texts as success without a statement, and the last two as compile
// errors. Callers see the same null for both kinds.
TEST_F(StatementTest, TextsThatPrepareNothingGiveNoStatementAndShowNothing) {
    const char* texts[] = {"", "   ", "-- only a comment", "selec count(*) from t",
                           "select * from missing_table"};
    for (const char* text : texts) {
        EXPECT_EQ(nullptr, PrepareStatement(db_, text)) << text;
    }
    EXPECT_EQ(nullptr, PrepareStatement(nullptr, "select 1"));
    EXPECT_TRUE(reporter_.Texts().empty());
}

TEST_F(StatementTest, ConstructorThrowsTheReason) {
    try {
        SQLiteStatement stmt("", db_);
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        // An empty text is no error to SQLite, so there is no message of its own to pass on and
        // the wrapper supplies this one.
        EXPECT_STREQ("stmt_ is 0", e.what());
    }
    try {
        SQLiteStatement stmt("selec 1", db_);
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        // Searches for a part only, because SQLite puts the offending word into the same message.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("syntax error")) << e.what();
    }
}

TEST_F(StatementTest, DirectStatementRunsEveryStatementAndFailsOnAnError) {
    EXPECT_FALSE(DirectStatement(db_, "selec 1"));
    EXPECT_FALSE(DirectStatement(nullptr, "select 1"));
    // Both inserts must run: 2 rows at the start plus 2 gives the 4 counted below. The counterpart
    // is PrepareStatement, which stops after the first.
    EXPECT_TRUE(
        DirectStatement(db_, "insert into t values('c','y',3); insert into t values('d','z',4)"));
    EXPECT_EQ("4", Query(db_, "select count(*) from t")[0][0]);
    EXPECT_TRUE(reporter_.Texts().empty());
}

// SQLite compiles up to the first semicolon and leaves the rest, so the table grows from 2 rows to
// 3 and 'd' is never stored.
TEST_F(StatementTest, OnlyTheFirstStatementOfATextIsPrepared) {
    auto stmt =
        PrepareStatement(db_, "insert into t values('c','y',3); insert into t values('d','z',4)");
    ASSERT_NE(nullptr, stmt);
    EXPECT_TRUE(stmt->Execute());
    stmt.reset();
    EXPECT_EQ("3", Query(db_, "select count(*) from t")[0][0]);
}

TEST_F(StatementTest, ExecuteOfASelectIsFalseWithoutABox) {
    auto stmt = PrepareStatement(db_, "select v from t");
    ASSERT_NE(nullptr, stmt);
    // A select yields a row where Execute expects completion. That counts as false but not as a
    // database error, so nothing is reported.
    EXPECT_FALSE(stmt->Execute());
    EXPECT_TRUE(reporter_.Texts().empty());
}

TEST_F(StatementTest, NextRowEndsWithAResetSoTheStatementRunsAgain) {
    auto stmt = PrepareStatement(db_, "select count(*) from t");
    ASSERT_NE(nullptr, stmt);
    ASSERT_TRUE(stmt->NextRow());
    EXPECT_EQ(2, stmt->ValueInt());
    // The result has one row, so the second call reports the end. The third starts over and finds
    // the same row again without any call in between.
    EXPECT_FALSE(stmt->NextRow());
    ASSERT_TRUE(stmt->NextRow());
    EXPECT_EQ(2, stmt->ValueInt());
}

// SQLite numbers parameters from 1, the wrapper from 0: index 0 is k, index 1 is v, and 2 is
// already out of range. The refused call leaves the earlier two bindings intact, so the row with n
// = 1 is still found.
TEST_F(StatementTest, BindTextCountsFromZeroAndRefusesAnIndexPastTheLast) {
    auto stmt = PrepareStatement(db_, "select n from t where k=? and v=?");
    ASSERT_NE(nullptr, stmt);
    EXPECT_TRUE(stmt->BindText("a", 0));
    EXPECT_TRUE(stmt->BindText("x", 1));
    EXPECT_FALSE(stmt->BindText("x", 2));
    ASSERT_TRUE(stmt->NextRow());
    EXPECT_EQ(1, stmt->ValueInt());
}

// The condition does not depend on the row, so a NULL parameter makes it true for both rows and
// the count is 2.
TEST_F(StatementTest, UnboundParameterIsNull) {
    auto stmt = PrepareStatement(db_, "select count(*) from t where ? is null");
    ASSERT_NE(nullptr, stmt);
    ASSERT_TRUE(stmt->NextRow());
    EXPECT_EQ(2, stmt->ValueInt());
}

TEST_F(StatementTest, EmbeddedNulIsStoredWholeAndReadUpToTheNul) {
    // The explicit length 5 is needed; without it the string would end at the NUL and hold just
    // "ab".
    const std::string value("ab\0cd", 5);
    {
        auto stmt = PrepareStatement(db_, "insert into t values('e', ?, 5)");
        ASSERT_NE(nullptr, stmt);
        ASSERT_TRUE(stmt->BindText(value, 0));
        ASSERT_TRUE(stmt->Execute());
    }
    // length() of a text stops at the first NUL and would give 2. The cast to blob makes it count
    // the 5 stored bytes.
    EXPECT_EQ("5", Query(db_, "select length(cast(v as blob)) from t where k='e'")[0][0]);
    auto stmt = PrepareStatement(db_, "select v from t where k='e'");
    ASSERT_NE(nullptr, stmt);
    ASSERT_TRUE(stmt->NextRow());
    EXPECT_EQ("ab", stmt->ValueString(0));
}

TEST_F(StatementTest, NullColumnReadsAsEmptyTextAndZero) {
    auto stmt = PrepareStatement(db_, "select n, v from t where k='b'");
    ASSERT_NE(nullptr, stmt);
    ASSERT_TRUE(stmt->NextRow());
    // ValueInt takes no index here and reads the first column, so n is selected first.
    EXPECT_EQ(0, stmt->ValueInt());
    EXPECT_EQ("", stmt->ValueString(0));
    EXPECT_EQ("", stmt->ValueString(1));
}

TEST_F(StatementTest, FailedStepsAreReportedWithTheirText) {
    struct Case {
        const char* sql;
        bool useExecute;
        const char* shown;
    };
    // The quoted strings are the full texts expected. Execute shows the bare code, while NextRow
    // puts its own name in front.
    const Case cases[] = {
        // a duplicate key fails the step; the legacy interface reports it as an error
        {"insert into t values('a', 'dup', 9)", true, "SQLITE_ERROR"},
        // an integer overflow fails while the row is computed
        {"select abs(-9223372036854775807 - 1)", false, "SQLiteStatement::NextRow SQLITE_ERROR"},
    };
    for (const Case& c : cases) {
        RecordingReporter reporter;
        {
            auto stmt = PrepareStatement(db_, c.sql);
            ASSERT_NE(nullptr, stmt) << c.sql;
            EXPECT_FALSE(c.useExecute ? stmt->Execute() : stmt->NextRow()) << c.sql;
        }
        // Read after the statement is gone, so finalizing it after a failed step must not add a
        // second report.
        EXPECT_EQ(std::vector<std::string>{c.shown}, reporter.Texts()) << c.sql;
    }
}

}  // namespace
