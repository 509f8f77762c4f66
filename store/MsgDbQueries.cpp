/*
 * Reads the local message tables, either one page of history at a time or as a count taken off a
 * fixed allowance. The history functions differ only in table, SQL and row reader; QueryPaged does
 * the work for them, counting the matches first, pulling the requested page into range and then
 * reading it. The remaining-count functions go through CountRows. The SQL texts, the order in
 * which parameters are bound and the column numbers in the row readers depend on one another and
 * have to change together.
 */
#include "store/MsgDbQueries.h"

#include <cstdint>
#include <memory>

#include "store/SQLiteStatement.h"
#include "store/StoreCall.h"

namespace {

// Binds the range parameters (custId first where the table has one) from index 0.
int BindRange(SQLiteStatement& stmt, const std::string* custId, const std::string& startDate,
              const std::string& endDate) {
    int i = 0;
    if (custId) stmt.BindText(*custId, i++);
    stmt.BindText(startDate, i++);
    // The end date must come as a bare day; the added time makes the text comparison take in the
    // whole of it. The start needs nothing, since a bare day sorts before the same day with a
    // time.
    stmt.BindText(endDate + " 23:59:59", i++);
    return i;
}

// Count, clamp the page into range, then read that page. readRow appends the
// records of one row to the page's results.
template <class Page, class ReadRow>
Page QueryPaged(const MsgDbHandle& handle, const char* countSql, const char* pageSql,
                const std::string* custId, int page, int pageSize, const std::string& startDate,
                const std::string& endDate, ReadRow readRow) {
    // Pages count from 1. Raising pageSize to at least 1 also keeps the division below from
    // dividing by zero.
    if (page < 1) page = 1;
    if (pageSize < 1) pageSize = 1;
    Page result;
    result.total = 0;
    result.page = page;

    StoreCall call(handle);
    {
        std::unique_ptr<SQLiteStatement> stmt = PrepareStatement(call.Db(), countSql);
        if (!stmt) return result;
        BindRange(*stmt, custId, startDate, endDate);
        if (!stmt->NextRow()) return result;
        result.total = stmt->ValueInt();
    }
    // With no matches the answer is page 1, whatever page was asked for. The failure returns above
    // keep the requested page number, with total 0.
    if (result.total <= 0) {
        result.total = 0;
        result.page = 1;
        return result;
    }
    // 64-bit so that a huge page number cannot wrap; after the clamp the
    // offset is below total and fits an int.
    if (result.total <= static_cast<std::int64_t>(page - 1) * pageSize)
        result.page = (result.total - 1) / pageSize + 1;

    // The clamp in numbers: with 45 matches and 20 per page, page 5 would start at 80, so it
    // becomes 44 / 20 + 1 = 3, starting at 40. With 40 matches page 3 becomes 39 / 20 + 1 = 2;
    // without the -1 a full last page would be followed by an empty one.
    std::unique_ptr<SQLiteStatement> stmt = PrepareStatement(call.Db(), pageSql);
    if (!stmt) return result;
    int next = BindRange(*stmt, custId, startDate, endDate);
    // BindInt counts positions from 1, BindText from 0. With a custId next is 3, so the offset
    // goes to the 4th parameter and the page size to the 5th; SQLite reads limit ?,? as offset
    // first, then count.
    stmt->BindInt((result.page - 1) * pageSize, next + 1);
    stmt->BindInt(pageSize, next + 2);
    while (stmt->NextRow()) readRow(*stmt, result);
    return result;
}

void ReadChatRow(SQLiteStatement& stmt, ChatHistoryPage& page) {
    ChatHistoryRow row;
    row.msgFromName = stmt.ValueString(0);
    row.msgToName = stmt.ValueString(1);
    row.time = stmt.ValueString(2);
    row.msgBody = stmt.ValueString(3);
    page.results.push_back(std::move(row));
}

void ReadFeedbackRow(SQLiteStatement& stmt, FeedbackPage& page) {
    Feedback f;
    f.backId = stmt.ValueString(0);
    f.realName = stmt.ValueString(1);
    f.backContent = stmt.ValueString(2);
    f.backTime = stmt.ValueString(3);
    f.delStatus = stmt.ValueString(4);
    f.delUserName = stmt.ValueString(5);
    f.handleTime = stmt.ValueString(6);
    f.delNotion = stmt.ValueString(7);
    page.results.push_back(std::move(f));
}

void ReadConsultRow(SQLiteStatement& stmt, ConsultPage& page) {
    const std::string id = stmt.ValueString(0);
    // One row can hold two records: columns 1 to 4 are the from side, 5 to 8 the to side. A side
    // with an empty type is skipped. total and pageSize count rows, so a page of 10 rows can give
    // 20 results.
    for (int first : {1, 5}) {
        Consult c;
        c.id = id;
        c.type = stmt.ValueString(first);
        if (c.type.empty()) continue;
        c.realName = stmt.ValueString(first + 1);
        c.content = stmt.ValueString(first + 2);
        c.time = stmt.ValueString(first + 3);
        page.results.push_back(std::move(c));
    }
}

// Runs a count(*) text with its text parameters; fallback when nothing comes back.
int CountRows(const MsgDbHandle& handle, const char* sql, const std::vector<std::string>& params,
              int intParam, bool hasIntParam, int fallback) {
    StoreCall call(handle);
    std::unique_ptr<SQLiteStatement> stmt = PrepareStatement(call.Db(), sql);
    if (!stmt) return fallback;
    int i = 0;
    // The int takes position 1 and leaves i at 1, which for BindText, counting from 0, is the
    // second parameter.
    if (hasIntParam) stmt->BindInt(intParam, ++i);
    for (const std::string& p : params) stmt->BindText(p, i++);
    return stmt->NextRow() ? stmt->ValueInt() : 0;
}

}  // namespace

ChatHistoryPage QueryOnlineService73164Msg(const MsgDbHandle& db, int page, int pageSize,
                                           std::string startDate, std::string endDate) {
    return QueryPaged<ChatHistoryPage>(
        db, "select count(*) from TB_OnlineService73164_Msg where time>= ? and time <= ? ",
        "select msgFromName,msgToName,time,msgBody from TB_OnlineService73164_Msg where time>= ? "
        "and time <= ? order by time desc limit ?,?",
        nullptr, page, pageSize, startDate, endDate, ReadChatRow);
}

ChatHistoryPage QueryOnlineServiceMsg(const MsgDbHandle& db, std::string custId, int page,
                                      int pageSize, std::string startDate, std::string endDate) {
    return QueryPaged<ChatHistoryPage>(
        db, "select count(*) from TB_OnlineService_Msg where custId=? and time>= ? and time <= ? ",
        "select msgFromName,msgToName,time,msgBody from TB_OnlineService_Msg where custId=? and "
        "time>= ? and time <= ? order by time desc limit ?,?",
        &custId, page, pageSize, startDate, endDate, ReadChatRow);
}

ChatHistoryPage QueryClientManagerMsg(const MsgDbHandle& db, std::string custId, int page,
                                      int pageSize, std::string startDate, std::string endDate) {
    return QueryPaged<ChatHistoryPage>(
        db, "select count(*) from TB_ClientManager_Msg where custId=? and time>= ? and time <= ? ",
        "select msgFromName,msgToName,time,msgBody from TB_ClientManager_Msg where custId=? and "
        "time>= ? and time <= ? order by time desc limit ?,?",
        &custId, page, pageSize, startDate, endDate, ReadChatRow);
}

FeedbackPage QueryFeedbackMsg(const MsgDbHandle& db, int page, int pageSize, std::string startDate,
                              std::string endDate) {
    return QueryPaged<FeedbackPage>(
        db, "select count(*) from TB_Feedback_Msg where backTime>= ? and backTime <= ? ",
        "select backId , realName, backContent,backTime ,delStatus,delUserName, "
        "handleTime,delNotion "
        "from TB_Feedback_Msg where backTime>= ? and backTime <= ? order by backTime desc limit "
        "?,?",
        nullptr, page, pageSize, startDate, endDate, ReadFeedbackRow);
}

ConsultPage QueryExpertConsultMsg(const MsgDbHandle& db, std::string custId, int page, int pageSize,
                                  std::string startDate, std::string endDate) {
    return QueryPaged<ConsultPage>(
        db,
        "select count(*) from TB_ExpertConsult_Msg where custId=? and fromTime>= ? and fromTime <= "
        "? ",
        "select ID , fromType, fromRealName,fromContent,fromTime,toType, "
        "toRealName,toContent,toTime "
        "from TB_ExpertConsult_Msg where custId=? and fromTime>= ? and fromTime <= ? order by "
        "fromTime desc limit ?,?",
        &custId, page, pageSize, startDate, endDate, ReadConsultRow);
}

int GetRemainingOfflineMsgCount(const MsgDbHandle& db, int userCategory, int entryType,
                                std::string custId, std::string since) {
    // Also the answer for pairs of category and type that have no query here. The difference is
    // not clamped: 7 matching rows give -2.
    const int allowance = 5;
    const char* sql = nullptr;
    std::vector<std::string> params{custId, since};
    if (userCategory == 1 && entryType == 1) {
        sql = "select count(*) from TB_OnlineService73164_Msg where  time>= ? and status='0'";
        // This query has no custId, so the default pair would put custId in the place of the time.
        params = {since};
    } else if (userCategory == 1 && entryType == 3) {
        sql =
            "select count(*) from TB_OnlineService_Msg where custId=? and time>= ? and status='0'";
    } else if (userCategory == 2 && entryType == 3) {
        sql =
            "select count(*) from TB_ExpertConsult_Msg where custId=? and fromTime>= ? and "
            "status='0'";
    } else if (userCategory == 3 && entryType == 3) {
        sql =
            "select count(*) from TB_ClientManager_Msg where custId=? and time>= ? and status='0'";
    } else {
        return allowance;
    }
    return allowance - CountRows(db, sql, params, 0, false, 0);
}

int GetRemainingAppraisalCount(const MsgDbHandle& db, int userCategory, std::string custId,
                               std::string since) {
    // CountRows binds userCategory first and then the texts, in the order of the SQL. No matching
    // row gives 1, one row gives 0.
    return 1 - CountRows(db,
                         "select count(*) from TB_Appraisal_Msg where userCategory=? and custId=? "
                         "and time>= ? ",
                         {custId, since}, userCategory, true, 0);
}
