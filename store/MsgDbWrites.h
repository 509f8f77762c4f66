#pragma once
// Writes into the history database. Each returns true when its statement ran
// to its end; false when there is no open database, nothing could be prepared
// or the step failed (a failed step is also shown to the user).
#include <string>

#include "core/MsgDb.h"
#include "core/Records.h"

bool InsertAppraisalMsg(const MsgDbHandle& db, int userCategory, std::string custId,
                        std::string time, std::string appraisal);
bool InsertOnlineServiceMsg(const MsgDbHandle& db, std::string custId, bool peerOffline,
                            ChatMessage message);
bool InsertOnlineService73164Msg(const MsgDbHandle& db, bool peerOffline, ChatMessage message);
bool InsertClientManagerMsg(const MsgDbHandle& db, std::string custId, bool peerOffline,
                            ChatMessage message);
// Files a question ("问") or its answer (any other type) in the row of its id.
bool SaveExpertConsultMsg(const MsgDbHandle& db, Consult consult, std::string custId,
                          bool peerOffline);
bool SaveFeedbackMsg(const MsgDbHandle& db, Feedback feedback);
bool SaveNoticeMsg(const MsgDbHandle& db, Notice notice);
