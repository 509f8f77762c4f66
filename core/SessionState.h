#pragma once
// Visitor id, the two poll cursors and the queue of received messages, shared
// by the message poll, the dispatch worker and the file transfers.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Records.h"

class SessionState {
public:
    // Every sign-on and every end of a session starts a new id. What a worker
    // of an earlier id hands in later (a cursor move, a record) is dropped, so
    // nothing of an ended session reaches the next one.
    using SessionId = unsigned;

    static SessionState& GetInstance();

    SessionState() = default;
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;

    // The three strings replaced and the queue emptied; the new session's id.
    SessionId BeginSession(const std::string& visitorId, const std::string& khjlMsgTime,
                           const std::string& ywzxMsgTime);
    // Drops what is queued; later pushes of the ended session are dropped too.
    void EndSession();
    SessionId CurrentSession();

    void SetVisitorId(const std::string& value);
    void SetYwzxMsgTime(const std::string& value);
    void SetKhjlMsgTime(const std::string& value);
    std::string GetVisitorId();
    std::string GetYwzxMsgTime();
    std::string GetKhjlMsgTime();

    // What a poll of a channel (1 customer service, else account manager)
    // starts from, read in one go.
    struct PollStart {
        SessionId session = 0;
        std::string visitorId;
        std::string cursor;
    };
    PollStart GetPollStart(int channel);
    // Moves the channel's cursor while the session is current; false otherwise.
    bool MoveCursor(SessionId session, int channel, const std::string& time);

    // Queued for the current session.
    void PushRecvMessage(ChatMessage message);
    // Queued only while the session is current; false when dropped.
    bool PushRecvMessage(SessionId session, ChatMessage message);
    // All of them at once, so that the dispatcher hands them out together;
    // false when the session is no longer current (none queued).
    bool PushRecvMessages(SessionId session, const std::vector<ChatMessage>& messages);
    // The oldest queued message, removed from the queue; null when empty.
    std::unique_ptr<ChatMessage> PopRecvMessage();
    // The same for the given session, waiting up to maxWaitMs for a push; null
    // when none came in time or the session is no longer current.
    std::unique_ptr<ChatMessage> WaitRecvMessage(SessionId session, unsigned maxWaitMs);

private:
    // A new id for both locks, the queue emptied; strings (visitor id, khjl
    // and ywzx cursors) replaced when given.
    SessionId NewSession(const std::string* strings);

    std::mutex stringsLock;
    std::mutex queueLock;
    std::condition_variable queueChanged;  // with queueLock
    std::string ywzxMsgTime;
    std::string khjlMsgTime;
    std::string visitorId;
    std::deque<ChatMessage> recvQueue;
    // The current id, kept beside each lock so each check is made under it.
    SessionId stringsSession = 0;
    SessionId queueSession = 0;
    std::atomic<SessionId> lastSession{0};
};
