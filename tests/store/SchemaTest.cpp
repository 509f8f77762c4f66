// Opening msg.db and its schema.
#include <windows.h>

#include "StoreFixture.h"
#include "store/MsgDbWrites.h"

using namespace storetest;

namespace {

// Builds one flat list for a single comparison: first three-column rows from sqlite_master, then a
// two-column row per table, then one per index. Only the first query is sorted, so the later rows
// come in the order sqlite_master yields them, and the expected list has to follow that.
Rows Schema(const MsgDbHandle& db) {
    // The name filter drops the sqlite_autoindex entries that SQLite makes on its own for a TEXT
    // primary key. They would otherwise show up as extra index rows.
    Rows rows = Query(db,
                      "select type, name, tbl_name from sqlite_master "
                      "where name not like 'sqlite_%' order by type, name");
    for (const auto& t : Query(db, "select name from sqlite_master where type='table'")) {
        // Folds a table's columns into one text of name:type:pk:default parts. The ifnull is
        // needed because joining with NULL gives NULL and group_concat skips NULLs, so a column
        // without a default would vanish. A default keeps its SQL quotes, hence
        // "status:TEXT:0:'1'".
        rows.push_back(
            {t[0], Query(db,
                         "select group_concat(name || ':' || type || ':' || pk || ':' || "
                         "ifnull(dflt_value, ''), ',') from pragma_table_info('" +
                             t[0] + "')")[0][0]});
    }
    for (const auto& i : Query(db,
                               "select name from sqlite_master where type='index' and "
                               "name not like 'sqlite_%'")) {
        // The column order inside an index decides which searches it serves, so it is compared
        // too.
        rows.push_back({i[0], Query(db, "select group_concat(name, ',') from pragma_index_info('" +
                                            i[0] + "')")[0][0]});
    }
    return rows;
}

TEST_F(StoreTest, NewFileHasTheSevenTablesWithTheirColumnsAndIndexes) {
    const std::string chatColumns =
        "msgFromId:TEXT:0:,msgFromName:TEXT:0:,msgToId:TEXT:0:,msgToName:TEXT:0:,"
        "msgType:TEXT:0:,time:TEXT:0:,msgBody:TEXT:0:,status:TEXT:0:'1'";
    // In the sorted part "index" comes before "table", and OnlineService73164 before
    // OnlineService_Msg because '7' sorts before '_'. The rows after it are unsorted.
    const Rows expected = {
        {"index", "IDX_Appraisal_Msg", "TB_Appraisal_Msg"},
        {"index", "IDX_ClientManager_Msg", "TB_ClientManager_Msg"},
        {"index", "IDX_ExpertConsult_Msg", "TB_ExpertConsult_Msg"},
        {"index", "IDX_Feedback_Msg", "TB_Feedback_Msg"},
        {"index", "IDX_Notice_Msg", "TB_Notice_Msg"},
        {"index", "IDX_OnlineService73164_Msg", "TB_OnlineService73164_Msg"},
        {"index", "IDX_OnlineService_Msg", "TB_OnlineService_Msg"},
        {"table", "TB_Appraisal_Msg", "TB_Appraisal_Msg"},
        {"table", "TB_ClientManager_Msg", "TB_ClientManager_Msg"},
        {"table", "TB_ExpertConsult_Msg", "TB_ExpertConsult_Msg"},
        {"table", "TB_Feedback_Msg", "TB_Feedback_Msg"},
        {"table", "TB_Notice_Msg", "TB_Notice_Msg"},
        {"table", "TB_OnlineService73164_Msg", "TB_OnlineService73164_Msg"},
        {"table", "TB_OnlineService_Msg", "TB_OnlineService_Msg"},
        // columns, in the order of creation
        {"TB_Appraisal_Msg",
         "ID:TEXT:1:,userCategory:INT:0:,custId:TEXT:0:,time:TEXT:0:,appraisal:TEXT:0:"},
        {"TB_OnlineService_Msg", "ID:TEXT:1:,custId:TEXT:0:," + chatColumns},
        {"TB_OnlineService73164_Msg", "ID:TEXT:1:," + chatColumns},
        {"TB_ClientManager_Msg", "ID:TEXT:1:,custId:TEXT:0:," + chatColumns},
        {"TB_ExpertConsult_Msg",
         "ID:TEXT:1:,custId:TEXT:0:,fromType:TEXT:0:'',fromRealName:TEXT:0:'',"
         "fromContent:TEXT:0:'',fromTime:TEXT:0:'',toType:TEXT:0:'',toRealName:TEXT:0:'',"
         "toContent:TEXT:0:'',toTime:TEXT:0:'',status:TEXT:0:'1'"},
        {"TB_Feedback_Msg",
         "backId:TEXT:1:,realName:TEXT:0:,backContent:TEXT:0:,backTime:TEXT:0:,"
         "delStatus:TEXT:0:,delUserName:TEXT:0:,handleTime:TEXT:0:,delNotion:TEXT:0:"},
        {"TB_Notice_Msg",
         "ID:TEXT:1:,subject:TEXT:0:,notice:TEXT:0:,noticeTime:TEXT:0:,realName:TEXT:0:,khh:TEXT:"
         "0:"},
        {"IDX_Appraisal_Msg", "userCategory,custId,time"},
        {"IDX_OnlineService_Msg", "custId,time"},
        {"IDX_OnlineService73164_Msg", "time"},
        {"IDX_ClientManager_Msg", "custId,time"},
        {"IDX_ExpertConsult_Msg", "custId,fromTime"},
        {"IDX_Feedback_Msg", "backTime"},
        {"IDX_Notice_Msg", "noticeTime"},
    };
    // One comparison of whole lists, so an extra table, a moved column or a changed default fails
    // as surely as a missing one.
    EXPECT_EQ(expected, Schema(db_));
}

TEST_F(StoreTest, ReopeningKeepsTheSchemaAndTheRows) {
    // The row is written before the close, so finding it later shows that opening an existing file
    // does not recreate its tables.
    ASSERT_TRUE(InsertClientManagerMsg(db_, "m1", false, Chat("2012-06-20 09:15:00", "kept")));
    const Rows schema = Schema(db_);
    db_->Close();

    // Reopens into db_ itself, so TearDown checks and closes the second connection.
    ASSERT_TRUE(OpenMsgDb(db_, path_));
    EXPECT_EQ(schema, Schema(db_));
    EXPECT_EQ((Rows{{"kept"}}), Query(db_, "select msgBody from TB_ClientManager_Msg"));
}

TEST(OpenMsgDbTest, FailuresLeaveTheSlotNull) {
    testsupport::TempDir folder("vara_store");
    const std::string notADb = folder / "junk.db";
    // SQLite reads a file's header only when a statement first needs it, so 4096 bytes of 'x' pass
    // the open and fail afterwards.
    ASSERT_TRUE(testsupport::WriteFile(notADb, std::string(4096, 'x')));
    const std::string paths[] = {
        folder / "no such folder\\msg.db",  // cannot be created
        notADb,                             // opens, but the schema fails
        "",                                 // would be a temporary database
    };
    for (const std::string& path : paths) {
        // Starting from a non-null handle makes the null check meaningful: a slot left untouched
        // by the failed open would fail the test.
        MsgDbHandle slot = std::make_shared<MsgDb>(nullptr);  // something to overwrite
        EXPECT_FALSE(OpenMsgDb(slot, path)) << path;
        EXPECT_EQ(nullptr, slot) << path;
    }
}

TEST(OpenMsgDbTest, AnsiPathIsOpenedUnderItsOwnName) {
    testsupport::TempDir folder("vara_store");
    const std::string path = folder / "用户历史.db";  // GBK bytes in the program
    MsgDbHandle db;
    ASSERT_TRUE(OpenMsgDb(db, path));
    db->Close();
    WIN32_FIND_DATAW found;
    // Asks the file system for the Unicode name it really stored. Building the wide folder path
    // character by character is right only for ASCII, and the pattern returns the first .db file
    // in the folder.
    HANDLE find = FindFirstFileW(
        (std::wstring(folder.path().begin(), folder.path().end()) + L"\\*.db").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    FindClose(find);
    // Holds when the narrow path bytes, read in the ANSI code page, give these same characters; a
    // path taken as UTF-8 would produce another name.
    EXPECT_EQ(std::wstring(L"用户历史.db"), found.cFileName);
}

}  // namespace
