#include "store/MsgDbSchema.h"

#include <sqlite3.h>

#include "core/TextConv.h"
#include "store/SQLiteStatement.h"

namespace {

// Each table stands before its index, because an index cannot be created on a missing table. IF
// NOT EXISTS skips a table by name alone, so a column added here reaches new files but not
// existing ones.
const char* const kSchema[] = {
    "CREATE  TABLE IF NOT EXISTS TB_Appraisal_Msg ( ID TEXT  ,userCategory INT,custId TEXT,time "
    "TEXT, appraisal TEXT, CONSTRAINT PK_ID PRIMARY KEY (ID))",
    "CREATE  INDEX IF NOT EXISTS IDX_Appraisal_Msg ON TB_Appraisal_Msg (userCategory,custId,time)",
    "CREATE  TABLE IF NOT EXISTS TB_OnlineService_Msg ( ID TEXT  ,custId TEXT, msgFromId TEXT, "
    "msgFromName TEXT,msgToId TEXT, msgToName TEXT,msgType TEXT,time TEXT,msgBody TEXT,status  "
    "TEXT DEFAULT '1', CONSTRAINT PK_ID PRIMARY KEY (ID))",
    "CREATE  INDEX IF NOT EXISTS IDX_OnlineService_Msg ON TB_OnlineService_Msg (custId,time)",
    "CREATE  TABLE IF NOT EXISTS TB_OnlineService73164_Msg ( ID TEXT  , msgFromId TEXT, "
    "msgFromName TEXT,msgToId TEXT, msgToName TEXT,msgType TEXT,time TEXT,msgBody TEXT,status  "
    "TEXT DEFAULT '1', CONSTRAINT PK_ID PRIMARY KEY (ID))",
    "CREATE  INDEX IF NOT EXISTS IDX_OnlineService73164_Msg ON TB_OnlineService73164_Msg (time)",
    "CREATE  TABLE IF NOT EXISTS TB_ClientManager_Msg ( ID TEXT  ,custId TEXT, msgFromId TEXT, "
    "msgFromName TEXT,msgToId TEXT, msgToName TEXT,msgType TEXT,time TEXT,msgBody TEXT,status  "
    "TEXT DEFAULT '1',CONSTRAINT PK_ID PRIMARY KEY (ID))",
    "CREATE  INDEX IF NOT EXISTS IDX_ClientManager_Msg ON TB_ClientManager_Msg (custId,time )",
    "CREATE  TABLE IF NOT EXISTS TB_ExpertConsult_Msg ( ID TEXT  ,custId TEXT, fromType TEXT "
    "DEFAULT '', fromRealName TEXT DEFAULT '',fromContent TEXT DEFAULT '' ,fromTime TEXT DEFAULT "
    "'',toType TEXT DEFAULT '', toRealName TEXT DEFAULT '',toContent TEXT DEFAULT '' ,toTime TEXT "
    "DEFAULT '',status  TEXT DEFAULT '1',CONSTRAINT PK_ID PRIMARY KEY (ID))",
    "CREATE  INDEX IF NOT EXISTS IDX_ExpertConsult_Msg ON TB_ExpertConsult_Msg (custId,fromTime )",
    "CREATE  TABLE IF NOT EXISTS TB_Feedback_Msg ( backId TEXT  , realName TEXT, backContent "
    "TEXT,backTime TEXT ,delStatus TEXT,delUserName TEXT, handleTime TEXT,delNotion TEXT "
    ",CONSTRAINT PK_ID PRIMARY KEY (backId))",
    "CREATE  INDEX IF NOT EXISTS IDX_Feedback_Msg ON TB_Feedback_Msg (backTime)",
    "CREATE  TABLE IF NOT EXISTS TB_Notice_Msg ( ID TEXT  , subject TEXT, notice TEXT,noticeTime "
    "TEXT ,realName TEXT,khh TEXT, CONSTRAINT PK_ID PRIMARY KEY (ID))",
    "CREATE  INDEX IF NOT EXISTS IDX_Notice_Msg ON TB_Notice_Msg (noticeTime)",
};

// A poll of an ended session may still write through its own connection
// while the same customer's next session has opened another on the file.
const int kBusyTimeoutMs = 2000;

}  // namespace

bool OpenMsgDb(MsgDbHandle& slot, const std::string& path) {
    slot.reset();
    // The engine takes file names in UTF-8; an empty one would open a temporary
    // database, so a path that does not convert is a failure.
    std::string utf8 = AnsiToUtf8(path);
    if (utf8.empty()) return false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(utf8.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    for (const char* sql : kSchema) {
        if (!DirectStatement(db, sql)) {
            sqlite3_close(db);
            return false;
        }
    }
    slot = std::make_shared<MsgDb>(db, &sqlite3_close);
    return true;
}
