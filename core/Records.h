#pragma once
// Plain value records passed between the service calls, the store, the
// session state and the windows. Every text is ANSI (GBK).
#include <string>
#include <vector>

struct ChatMessage {
    int channel = 0;  // 1 customer service (ywzx), 3 account manager (khjl), 0 not set
    std::string time;
    std::string msgFromId;
    std::string msgFromName;
    std::string msgToId;
    std::string msgToName;
    std::string msgBody;
    std::string msgType;
    std::string visitorDisplay;
    std::string type;
};

struct Notice {
    std::string id;
    std::string subject;
    std::string notice;
    std::string noticeTime;
    std::string realName;
    std::string khh;
};

struct NoticePage {
    int total = 0;
    int page = 0;
    std::vector<Notice> results;
};

struct Feedback {
    std::string backId;
    std::string realName;
    std::string backContent;
    std::string backTime;
    std::string delNotion;
    std::string handleTime;
    std::string delStatus;  // "0" not answered yet, "1" answered
    std::string delUserName;
};

struct FeedbackPage {
    int total = 0;
    int page = 0;
    std::vector<Feedback> results;
};

struct Consult {
    std::string id;
    std::string type;  // "问" question, "答" answer
    std::string realName;
    std::string content;
    std::string time;
};

struct ConsultPage {
    int total = 0;
    int page = 0;
    std::vector<Consult> results;
};
