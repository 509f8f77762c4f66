#pragma once
// The chat message poll and the chat send. db is the history database of the
// caller's session (workers copy it when their session starts), so a late
// call of an ended session never writes into the next user's history.
#include <string>

#include "core/MsgDb.h"

// Channel 1 customer service, 3 account manager; any other does nothing. Moves
// the channel's cursor to the answer's time, queues every message in
// SessionState and stores the staff's chat lines in db; an answer with a
// status other than 200 does none of that. An answer that comes after the end
// of the session it was asked in moves no cursor and queues nothing; its chat
// lines still go to db, that session's own, which the caller's copy keeps
// open. The display is not sent.
void RecvChatMessages(const MsgDbHandle& db, int channel, std::string visitorDisplay);

// One message the visitor sends; userCategory and entryType are the peer's,
// appraisalLevel is empty except for a rating.
struct ChatSend {
    std::string msgFromId, msgFromName, msgToId, msgToName, msgBody, visitorDisplay;
    int userCategory = 0;
    std::string time;
    int entryType = 0;
    bool peerOffline = false;
    std::string msgType, appraisalLevel;
    // The session's own cookie file; "" for the signed-on user's.
    std::string cookieFile;
    unsigned long timeoutMs = 300000;
};

// The history row of a chat line ("visitor_chat"); other types have none
// before the send.
void StoreSentChatRow(const MsgDbHandle& db, const ChatSend& send);
// Posts it, storing no chat line's row; a rating's row is stored once the
// server took it. True when the server answered "success".
bool PostChatMessage(const MsgDbHandle& db, const ChatSend& send);

// Both of the above. userCategory and entryType are the peer's; appraisalLevel is empty except
// for a rating. Stores a chat line's history row first, whatever the send's
// outcome, and a rating only once the server took it; true when the server
// answered "success".
bool SendChatMessage(const MsgDbHandle& db, std::string msgFromId, std::string msgFromName,
                     std::string msgToId, std::string msgToName, std::string msgBody,
                     std::string visitorDisplay, int userCategory, std::string time, int entryType,
                     bool peerOffline, std::string msgType, std::string appraisalLevel);
