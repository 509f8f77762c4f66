#pragma once
// Leave-messages to the branch office, kept on the leave-message server and,
// for paging by date, in the history database.
#include <string>

#include "core/MsgDb.h"
#include "core/Records.h"

// Every record received is also stored (by backId) in db, the caller's
// session's history taken when its work started. Any failure gives
// {0, pageNo, no records}.
FeedbackPage GetFeedBackForKQ(const MsgDbHandle& db, std::string userId, int pageNo, int pageSize,
                              std::string sDate, std::string eDate);
// The answer's "msg": the new record's id (the message is then stored),
// "isFilter" when the server refused the text, "" on failure; only an id
// stores anything, in db.
std::string SaveForKQ(const MsgDbHandle& db, std::string userId, std::string branchNo,
                      std::string customerCode, std::string city, std::string name,
                      std::string backContent, std::string tel, std::string email, std::string ip,
                      std::string capitalAcount, std::string backTime);
