#pragma once
// Leave-messages between the customer and the account manager. They live on
// the leave-message server only; nothing here writes to the history database.
#include <string>
#include <vector>

struct LeaveMessage {
    std::string id;
    std::string msgType;  // "khly" left by the customer, "wdly" by the account manager
    std::string msg;      // without message escapes
    std::string msgTime;
    std::string msgReply;  // without message escapes; "" or "null" while unanswered
    std::string msgReplyTime;
    std::string realName;
};

struct LeaveMessagePage {
    int total = 0;
    int page = 0;
    std::vector<LeaveMessage> results;
};

// Any failure gives {0, pageNo, no records}.
LeaveMessagePage GetAllMsg(std::string customCode, int pageNo, int pageSize, std::string sDate,
                           std::string eDate);
// The answer's "msg": the new message's id, "isFilter" when the server refused
// the text, "" on failure.
std::string SendParlinoKhjlMsgForKh(std::string customCode, std::string khName,
                                    std::string customManagerId, std::string content,
                                    std::string branchId, std::string userSource);
