// Built against the core alone: closing the user's database must not need the
// store. The connection is a stand-in that only the counting closer sees.
#include <gtest/gtest.h>

#include "core/AppContext.h"

namespace {

int g_closes = 0;
sqlite3* g_closed = nullptr;

int CountingClose(sqlite3* db) {
    ++g_closes;
    g_closed = db;
    return 0;
}

class MsgDbCloseTest : public testing::Test {
protected:
    void SetUp() override {
        g_closes = 0;
        g_closed = nullptr;
    }
    char connection = 0;
    sqlite3* const raw = reinterpret_cast<sqlite3*>(&connection);
};

TEST_F(MsgDbCloseTest, SessionEndClosesOnceForEveryHolder) {
    AppContext ctx;
    ctx.SetMsgDb(std::make_shared<MsgDb>(raw, &CountingClose));
    MsgDbHandle workerCopy = ctx.GetMsgDb();  // as a worker of the session holds it

    ctx.CloseUserMsgDb();
    EXPECT_EQ(ctx.GetMsgDb(), nullptr);
    EXPECT_EQ(g_closes, 1);
    EXPECT_EQ(g_closed, raw);
    {
        auto lock = workerCopy->Lock();
        EXPECT_EQ(workerCopy->Raw(), nullptr);  // closed, not freed under the worker
    }
    workerCopy->Close();
    workerCopy.reset();
    EXPECT_EQ(g_closes, 1) << "a closed connection is never closed again";
}

TEST_F(MsgDbCloseTest, LastHolderClosesWhatNobodyClosed) {
    MsgDbHandle db = std::make_shared<MsgDb>(raw, &CountingClose);
    MsgDbHandle copy = db;
    db.reset();
    EXPECT_EQ(g_closes, 0);
    copy.reset();
    EXPECT_EQ(g_closes, 1);
    EXPECT_EQ(g_closed, raw);
}

}  // namespace
