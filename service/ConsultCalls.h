#pragma once
// Questions to an adviser and the adviser's answers. Every record fetched or
// sent is also stored in the history database db (the caller's session's,
// taken when its work started), filed under expertId.
#include <string>

#include "core/MsgDb.h"
#include "core/Records.h"

// One page of questions and answers. Any failure gives {0, pageNo, none}.
ConsultPage GetExpertConsult(const MsgDbHandle& db, std::string userId, std::string expertId,
                             std::string content, int pageNo, int pageSize, std::string sDate,
                             std::string eDate);
// Posts a question. The id the server gave it (the question is then stored),
// "isFilter" when the server refused the text, "" on failure.
std::string SaveExpertConsult(const MsgDbHandle& db, std::string userId, std::string customCode,
                              std::string realName, std::string branchId, std::string expertId,
                              std::string expertName, std::string content, std::string source,
                              std::string ip, std::string time, bool expertOffline);
// The answers to the questions of questionIds (ids joined with ","); total and
// page stay 0. Any failure gives no answers.
ConsultPage GetFxsLyAnswers(const MsgDbHandle& db, std::string questionIds, std::string expertId);
