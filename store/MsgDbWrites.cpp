/*
 * Turns history records into parameterised SQL on the shared connection. Each write runs inside a
 * StoreCall, which holds the database lock while the statement is prepared, bound and stepped;
 * without an open database the prepare yields null and the writer returns false. Chat lines and
 * ratings are appended, feedback and notices replace the row with the same key, and a consultation
 * first counts its row to choose between update and insert.
 */
#include "store/MsgDbWrites.h"

#include <mutex>

#include "store/SQLiteStatement.h"
#include "store/StoreCall.h"

namespace {

// Count and write of a consultation save must not interleave with another save.
std::mutex g_consultSaveLock;

// An offline peer gives "0"; the "1" equals the default of the status columns in the schema.
const char* StatusText(bool peerOffline) { return peerOffline ? "0" : "1"; }

// A null custId is for the table without that column. It shifts the later indexes by one: the
// status lands at index 8 with a custId and at 7 without, so the column order in sql must follow
// the bind order below.
bool InsertChatRow(const MsgDbHandle& handle, const char* sql, const std::string* custId,
                   bool peerOffline, const ChatMessage& m) {
    // Declared before the statement, so destruction in reverse order finalizes the statement while
    // the database lock is still held.
    StoreCall call(handle);
    std::unique_ptr<SQLiteStatement> stmt = PrepareStatement(call.Db(), sql);
    if (!stmt) return false;
    int i = 0;
    if (custId) stmt->BindText(*custId, i++);
    stmt->BindText(m.msgFromId, i++);
    stmt->BindText(m.msgFromName, i++);
    stmt->BindText(m.msgToId, i++);
    stmt->BindText(m.msgToName, i++);
    stmt->BindText(m.msgType, i++);
    stmt->BindText(m.time, i++);
    stmt->BindText(m.msgBody, i++);
    stmt->BindText(StatusText(peerOffline), i++);
    return stmt->Execute();
}

}  // namespace

// ID is stored as NULL. SQLite lets a TEXT primary key repeat NULL, so equal ratings become
// separate rows.
bool InsertAppraisalMsg(const MsgDbHandle& handle, int userCategory, std::string custId,
                        std::string time, std::string appraisal) {
    StoreCall call(handle);
    std::unique_ptr<SQLiteStatement> stmt =
        PrepareStatement(call.Db(),
                         "insert into TB_Appraisal_Msg ( ID,userCategory,custId,time, appraisal) "
                         "values(NULL,?,?,?,?)");
    if (!stmt) return false;
    // The two binders count differently: BindInt position 1 is the first parameter, BindText index
    // 1 the second.
    stmt->BindInt(userCategory, 1);
    stmt->BindText(custId, 1);
    stmt->BindText(time, 2);
    stmt->BindText(appraisal, 3);
    return stmt->Execute();
}

bool InsertOnlineServiceMsg(const MsgDbHandle& handle, std::string custId, bool peerOffline,
                            ChatMessage message) {
    return InsertChatRow(
        handle,
        "insert into TB_OnlineService_Msg ( ID,custId,msgFromId, msgFromName,msgToId, "
        "msgToName,msgType,time,msgBody,status ) values(NULL,?,?,?,?,?,?,?,?,?)",
        &custId, peerOffline, message);
}

bool InsertOnlineService73164Msg(const MsgDbHandle& handle, bool peerOffline, ChatMessage message) {
    return InsertChatRow(
        handle,
        "insert into TB_OnlineService73164_Msg ( ID,msgFromId, msgFromName,msgToId, "
        "msgToName,msgType,time,msgBody,status) values(NULL,?,?,?,?,?,?,?,?)",
        nullptr, peerOffline, message);
}

bool InsertClientManagerMsg(const MsgDbHandle& handle, std::string custId, bool peerOffline,
                            ChatMessage message) {
    return InsertChatRow(
        handle,
        "insert into TB_ClientManager_Msg ( ID,custId,msgFromId, msgFromName,msgToId, "
        "msgToName,msgType,time,msgBody,status) values(NULL,?,?,?,?,?,?,?,?,?)",
        &custId, peerOffline, message);
}

bool SaveExpertConsultMsg(const MsgDbHandle& handle, Consult consult, std::string custId,
                          bool peerOffline) {
    StoreCall call(handle, &g_consultSaveLock);
    int count = 0;
    {
        std::unique_ptr<SQLiteStatement> stmt =
            PrepareStatement(call.Db(), "select count(*) from TB_ExpertConsult_Msg where ID=? ");
        if (!stmt) return false;
        stmt->BindText(consult.id, 0);
        // Without a count we cannot tell update from insert, and a blind
        // replace would wipe the other half of the row.
        if (!stmt->NextRow()) return false;
        count = stmt->ValueInt();
    }
    // Any other type, an empty one included, fills the answer columns.
    const bool question = consult.type == "问";
    const char* sql;
    // An update touches one half of the row: an answer arriving after its question sets the to
    // columns and leaves the from columns and the status alone. With no row yet, the insert leaves
    // the other half at its '' defaults.
    if (count > 0)
        sql = question ? "UPDATE TB_ExpertConsult_Msg set custId =?, fromType =?, fromRealName =?,"
                         "fromContent =?,fromTime =? where ID=? "
                       : "UPDATE TB_ExpertConsult_Msg set custId =?, toType =?, toRealName =?,"
                         "toContent =?,toTime =? where ID = ? ";
    else
        sql = question ? "INSERT OR REPLACE INTO TB_ExpertConsult_Msg ( custId, fromType, "
                         "fromRealName,fromContent,fromTime,ID,status) values(?,?,?,?,?,?,?)"
                       : "INSERT OR REPLACE INTO TB_ExpertConsult_Msg ( custId, toType, "
                         "toRealName,toContent,toTime,ID,status) values(?,?,?,?,?,?,?)";
    std::unique_ptr<SQLiteStatement> stmt = PrepareStatement(call.Db(), sql);
    if (!stmt) return false;
    stmt->BindText(custId, 0);
    stmt->BindText(consult.type, 1);
    stmt->BindText(consult.realName, 2);
    stmt->BindText(consult.content, 3);
    stmt->BindText(consult.time, 4);
    // ID is the sixth parameter in all four texts, so one bind order serves them. The updates have
    // no seventh, hence the condition on the status.
    stmt->BindText(consult.id, 5);
    if (count == 0) stmt->BindText(StatusText(peerOffline), 6);
    return stmt->Execute();
}

// A second save with the same backId replaces the whole row, so fields left empty in f overwrite
// earlier text.
bool SaveFeedbackMsg(const MsgDbHandle& handle, Feedback f) {
    StoreCall call(handle);
    std::unique_ptr<SQLiteStatement> stmt = PrepareStatement(
        call.Db(),
        "INSERT OR REPLACE INTO TB_Feedback_Msg ( backId , realName, backContent,backTime "
        ",delStatus,delUserName, handleTime,delNotion) values(?,?,?,?,?,?,?,?)");
    if (!stmt) return false;
    stmt->BindText(f.backId, 0);
    stmt->BindText(f.realName, 1);
    stmt->BindText(f.backContent, 2);
    stmt->BindText(f.backTime, 3);
    stmt->BindText(f.delStatus, 4);
    stmt->BindText(f.delUserName, 5);
    stmt->BindText(f.handleTime, 6);
    stmt->BindText(f.delNotion, 7);
    return stmt->Execute();
}

// Replaces by id in the same way; the bind order follows the column list in the text.
bool SaveNoticeMsg(const MsgDbHandle& handle, Notice n) {
    StoreCall call(handle);
    std::unique_ptr<SQLiteStatement> stmt = PrepareStatement(
        call.Db(),
        "INSERT OR REPLACE INTO TB_Notice_Msg ( ID , subject, notice,noticeTime,realName,khh) "
        "values(?,?,?,?,?,?)");
    if (!stmt) return false;
    stmt->BindText(n.id, 0);
    stmt->BindText(n.subject, 1);
    stmt->BindText(n.notice, 2);
    stmt->BindText(n.noticeTime, 3);
    stmt->BindText(n.realName, 4);
    stmt->BindText(n.khh, 5);
    return stmt->Execute();
}
