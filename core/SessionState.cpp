#include "core/SessionState.h"

#include <utility>

namespace {
using Guard = std::lock_guard<std::mutex>;
}

SessionState& SessionState::GetInstance() {
    static SessionState* instance = new SessionState();
    return *instance;
}

void SessionState::SetVisitorId(const std::string& value) {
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

void SessionState::PushRecvMessage(ChatMessage message) {
    Guard g(queueLock);
    recvQueue.push_back(std::move(message));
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
