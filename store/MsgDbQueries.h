#pragma once
// Paged history reads by date range and the daily quota counts. Dates are
// "%d-%02d-%02d" texts; the end date takes in its whole day. Pages count from
// 1; a page past the end comes back as the last page. Any failure gives an
// empty page (or the whole allowance for a quota).
#include <string>
#include <vector>

#include "core/MsgDb.h"
#include "core/Records.h"

struct ChatHistoryRow {
    std::string msgFromName;
    std::string msgToName;
    std::string msgBody;
    std::string time;
};

struct ChatHistoryPage {
    int total = 0;
    int page = 0;
    std::vector<ChatHistoryRow> results;  // newest first
};

ChatHistoryPage QueryOnlineService73164Msg(const MsgDbHandle& db, int page, int pageSize,
                                           std::string startDate, std::string endDate);
ChatHistoryPage QueryOnlineServiceMsg(const MsgDbHandle& db, std::string custId, int page,
                                      int pageSize, std::string startDate, std::string endDate);
ChatHistoryPage QueryClientManagerMsg(const MsgDbHandle& db, std::string custId, int page,
                                      int pageSize, std::string startDate, std::string endDate);
FeedbackPage QueryFeedbackMsg(const MsgDbHandle& db, int page, int pageSize, std::string startDate,
                              std::string endDate);
// A stored row gives its question, then its answer, each when present.
ConsultPage QueryExpertConsultMsg(const MsgDbHandle& db, std::string custId, int page, int pageSize,
                                  std::string startDate, std::string endDate);

// Offline lines still allowed today (5 a day); negative when over.
int GetRemainingOfflineMsgCount(const MsgDbHandle& db, int userCategory, int entryType,
                                std::string custId, std::string since);
// Ratings of this contact still allowed today (1 a day); negative when over.
int GetRemainingAppraisalCount(const MsgDbHandle& db, int userCategory, std::string custId,
                               std::string since);
