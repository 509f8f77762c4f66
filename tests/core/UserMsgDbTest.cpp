/*
 * Checks how AppContext opens and closes the message database of a signed-on user. The fixture
 * prepares one user's folders, each test decides whether to install an opener, and teardown closes
 * the database and removes the opener, so no test inherits either.
 */
#include <gtest/gtest.h>

#include "core/AppContext.h"
#include "store/MsgDbSchema.h"
#include "tests/core/TempProgramFolder.h"

namespace {

class UserMsgDbTest : public testing::Test {
protected:
    void SetUp() override {
        ctx.LoadConfiguration(folder.Path());
        ASSERT_TRUE(ctx.PrepareUserFolders("310000123"));
    }
    void TearDown() override {
        ctx.CloseUserMsgDb();
        SetMsgDbOpener(nullptr);
    }
    TempProgramFolder folder;
    AppContext ctx;
};

TEST_F(UserMsgDbTest, OpensInTheUserFolderAndClosesForEveryHolder) {
    SetMsgDbOpener(&OpenMsgDb);
    EXPECT_EQ(ctx.GetMsgDb(), nullptr);
    ASSERT_TRUE(ctx.OpenUserMsgDb());
    EXPECT_TRUE(testsupport::FileExists(ctx.GetUserFolder() + "\\msg.db"));

    MsgDbHandle workerCopy = ctx.GetMsgDb();  // as a worker of the session holds it
    ASSERT_NE(workerCopy, nullptr);
    EXPECT_NE(workerCopy->Raw(), nullptr);

    ctx.CloseUserMsgDb();
    EXPECT_EQ(ctx.GetMsgDb(), nullptr);
    // The copy keeps the handle alive after the close; a holder locks it first, then looks at
    // Raw().
    auto lock = workerCopy->Lock();
    EXPECT_EQ(workerCopy->Raw(), nullptr);  // the worker finds it closed, not freed
}

TEST_F(UserMsgDbTest, FailsWithoutAnOpenerOrWhenTheOpenerFails) {
    // SetUp installs no opener, so this fails although the user folder is prepared.
    EXPECT_FALSE(ctx.OpenUserMsgDb());
    EXPECT_EQ(ctx.GetMsgDb(), nullptr);

    SetMsgDbOpener(&OpenMsgDb);
    AppContext noFolder;
    noFolder.LoadConfiguration(folder.Path() + "\\absent");
    // Preparing still returns true, so the failure first shows in OpenUserMsgDb.
    ASSERT_TRUE(noFolder.PrepareUserFolders("1"));  // the folders cannot be made there
    EXPECT_FALSE(noFolder.OpenUserMsgDb());
    EXPECT_EQ(noFolder.GetMsgDb(), nullptr);
}

TEST_F(UserMsgDbTest, CloseWithNothingOpenIsHarmless) {
    ctx.CloseUserMsgDb();
    EXPECT_EQ(ctx.GetMsgDb(), nullptr);
}

}  // namespace
