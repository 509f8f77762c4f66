#pragma once
// Visitor id, the two poll cursors and the queue of received messages, shared
// by the message poll, the dispatch worker and the file transfers.
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "core/Records.h"

class SessionState {
public:
    static SessionState& GetInstance();

    SessionState() = default;
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;

    void SetVisitorId(const std::string& value);
    void SetYwzxMsgTime(const std::string& value);
    void SetKhjlMsgTime(const std::string& value);
    std::string GetVisitorId();
    std::string GetYwzxMsgTime();
    std::string GetKhjlMsgTime();

    void PushRecvMessage(ChatMessage message);
    // The oldest queued message, removed from the queue; null when empty.
    std::unique_ptr<ChatMessage> PopRecvMessage();

private:
    std::mutex stringsLock;
    std::mutex queueLock;
    std::string ywzxMsgTime;
    std::string khjlMsgTime;
    std::string visitorId;
    std::deque<ChatMessage> recvQueue;
};
