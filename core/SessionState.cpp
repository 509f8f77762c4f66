/*
 * Holds what the workers of a session share: the poll strings under stringsLock and the received
 * messages under queueLock. Starting or ending a session goes through NewSession, which draws a
 * new id and stamps it beside both groups. Calls that carry a session id compare it under the lock
 * of the data they touch, so work of an earlier session is refused. Pushes signal queueChanged, on
 * which WaitRecvMessage sleeps. The two locks are taken one after the other, never nested, so they
 * cannot deadlock.
 */
#include "core/SessionState.h"

#include <chrono>
#include <utility>

namespace {
using Guard = std::lock_guard<std::mutex>;
}

SessionState& SessionState::GetInstance() {
    // Never deleted, so a worker still running at process exit does not meet a destroyed object.
    static SessionState* instance = new SessionState();
    return *instance;
}

// strings, when given, holds three entries in the order visitor id, khjl time, ywzx time. With
// null the old strings stay readable, but MoveCursor refuses the old id from then on.
SessionState::SessionId SessionState::NewSession(const std::string* strings) {
    SessionId id = ++lastSession;
    {
        Guard g(stringsLock);
        if (strings) {
            visitorId = strings[0];
            khjlMsgTime = strings[1];
            ywzxMsgTime = strings[2];
        }
        stringsSession = id;
    }
    // Declared outside the locked block: the old messages are swapped out under the lock and freed
    // only when the function returns, so nobody waits for that.
    std::deque<ChatMessage> dropped;
    {
        Guard g(queueLock);
        dropped.swap(recvQueue);
        queueSession = id;
    }
    // A dispatcher waiting for the session before returns at once.
    queueChanged.notify_all();
    return id;
}

SessionState::SessionId SessionState::BeginSession(const std::string& visitor,
                                                   const std::string& khjlTime,
                                                   const std::string& ywzxTime) {
    const std::string strings[] = {visitor, khjlTime, ywzxTime};
    return NewSession(strings);
}

void SessionState::EndSession() { NewSession(nullptr); }

SessionState::SessionId SessionState::CurrentSession() {
    Guard g(queueLock);
    return queueSession;
}

void SessionState::SetVisitorId(const std::string& value) {
    // The copy allocates before the lock is taken. After the swap it holds the old text, which is
    // freed once the lock is released, since g is destroyed first.
    std::string copy = value;
    Guard g(stringsLock);
    visitorId.swap(copy);
}

void SessionState::SetYwzxMsgTime(const std::string& value) {
    std::string copy = value;
    Guard g(stringsLock);
    ywzxMsgTime.swap(copy);
}

void SessionState::SetKhjlMsgTime(const std::string& value) {
    std::string copy = value;
    Guard g(stringsLock);
    khjlMsgTime.swap(copy);
}

std::string SessionState::GetVisitorId() {
    Guard g(stringsLock);
    return visitorId;
}

std::string SessionState::GetYwzxMsgTime() {
    Guard g(stringsLock);
    return ywzxMsgTime;
}

std::string SessionState::GetKhjlMsgTime() {
    Guard g(stringsLock);
    return khjlMsgTime;
}

// The id, visitor and cursor come from one locked read, so a poll can't pair one session's cursor
// with another's id. Its id is what MoveCursor and the pushes check later.
SessionState::PollStart SessionState::GetPollStart(int channel) {
    PollStart start;
    Guard g(stringsLock);
    start.session = stringsSession;
    start.visitorId = visitorId;
    start.cursor = channel == 1 ? ywzxMsgTime : khjlMsgTime;
    return start;
}

bool SessionState::MoveCursor(SessionId session, int channel, const std::string& time) {
    std::string copy = time;
    Guard g(stringsLock);
    if (session != stringsSession) return false;
    (channel == 1 ? ywzxMsgTime : khjlMsgTime).swap(copy);
    return true;
}

void SessionState::PushRecvMessage(ChatMessage message) {
    {
        Guard g(queueLock);
        recvQueue.push_back(std::move(message));
    }
    // Wakes every waiter: with a single wake-up, a dispatcher of an earlier session could use it
    // up while the current one sleeps on.
    queueChanged.notify_all();
}

bool SessionState::PushRecvMessage(SessionId session, ChatMessage message) {
    {
        Guard g(queueLock);
        if (session != queueSession) return false;
        recvQueue.push_back(std::move(message));
    }
    queueChanged.notify_all();
    return true;
}

// One locked insert keeps the batch together and in order; no other push can land in between.
bool SessionState::PushRecvMessages(SessionId session, const std::vector<ChatMessage>& messages) {
    {
        Guard g(queueLock);
        if (session != queueSession) return false;
        recvQueue.insert(recvQueue.end(), messages.begin(), messages.end());
    }
    queueChanged.notify_all();
    return true;
}

std::unique_ptr<ChatMessage> SessionState::PopRecvMessage() {
    // Allocate before taking the lock; an empty queue just drops it.
    std::unique_ptr<ChatMessage> out(new ChatMessage());
    Guard g(queueLock);
    if (recvQueue.empty()) return nullptr;
    *out = std::move(recvQueue.front());
    recvQueue.pop_front();
    return out;
}

// The condition is tested before sleeping and after each wake-up, so a message already queued
// returns at once and a stray wake-up doesn't end the wait.
std::unique_ptr<ChatMessage> SessionState::WaitRecvMessage(SessionId session, unsigned maxWaitMs) {
    std::unique_ptr<ChatMessage> out(new ChatMessage());
    std::unique_lock<std::mutex> g(queueLock);
    queueChanged.wait_for(g, std::chrono::milliseconds(maxWaitMs),
                          [&] { return session != queueSession || !recvQueue.empty(); });
    // The session is tested again because the wait also ends on a session change. A message queued
    // for the new session then stays for its own dispatcher.
    if (session != queueSession || recvQueue.empty()) return nullptr;
    *out = std::move(recvQueue.front());
    recvQueue.pop_front();
    return out;
}
