#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/SessionState.h"

namespace {

ChatMessage Message(int n) {
    ChatMessage m;
    m.channel = n % 2 ? 1 : 3;
    m.time = "2012-03-31 10:00:00";
    m.msgFromId = "from" + std::to_string(n);
    m.msgFromName = "name";
    m.msgToId = "to";
    m.msgToName = "toname";
    m.msgBody = "body " + std::to_string(n);
    m.msgType = "customservice_chat";
    m.visitorDisplay = "display";
    m.type = "t";
    return m;
}

TEST(SessionState, StartsEmpty) {
    SessionState s;
    EXPECT_EQ(s.GetVisitorId(), "");
    EXPECT_EQ(s.GetYwzxMsgTime(), "");
    EXPECT_EQ(s.GetKhjlMsgTime(), "");
    EXPECT_EQ(s.PopRecvMessage(), nullptr);
    EXPECT_EQ(s.PopRecvMessage(), nullptr);
}

TEST(SessionState, CursorsAndVisitorIdAreIndependent) {
    SessionState s;
    s.SetVisitorId("v1");
    s.SetYwzxMsgTime("2012-03-31 10:00:00");
    s.SetKhjlMsgTime("2012-03-31 11:00:00");
    s.SetYwzxMsgTime("2012-03-31 10:00:05");
    EXPECT_EQ(s.GetVisitorId(), "v1");
    EXPECT_EQ(s.GetYwzxMsgTime(), "2012-03-31 10:00:05");
    EXPECT_EQ(s.GetKhjlMsgTime(), "2012-03-31 11:00:00");
}

TEST(SessionState, QueueIsFirstInFirstOutAndKeepsEveryField) {
    SessionState s;
    s.PushRecvMessage(Message(1));
    s.PushRecvMessage(Message(2));
    s.PushRecvMessage(Message(2));  // the same message in two answers comes out twice
    for (int expected : {1, 2, 2}) {
        std::unique_ptr<ChatMessage> m = s.PopRecvMessage();
        ASSERT_NE(m, nullptr);
        ChatMessage want = Message(expected);
        EXPECT_EQ(m->channel, want.channel);
        EXPECT_EQ(m->time, want.time);
        EXPECT_EQ(m->msgFromId, want.msgFromId);
        EXPECT_EQ(m->msgFromName, want.msgFromName);
        EXPECT_EQ(m->msgToId, want.msgToId);
        EXPECT_EQ(m->msgToName, want.msgToName);
        EXPECT_EQ(m->msgBody, want.msgBody);
        EXPECT_EQ(m->msgType, want.msgType);
        EXPECT_EQ(m->visitorDisplay, want.visitorDisplay);
        EXPECT_EQ(m->type, want.type);
    }
    EXPECT_EQ(s.PopRecvMessage(), nullptr);
}

TEST(SessionState, QueueLosesNothingBetweenTwoThreads) {
    const int kCount = 20000;
    SessionState s;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) s.PushRecvMessage(Message(i));
    });
    std::vector<int> seen;
    seen.reserve(kCount);
    while ((int)seen.size() < kCount) {
        std::unique_ptr<ChatMessage> m = s.PopRecvMessage();
        if (!m) {
            std::this_thread::yield();
            continue;
        }
        seen.push_back(std::stoi(m->msgFromId.substr(4)));
    }
    producer.join();
    EXPECT_EQ(s.PopRecvMessage(), nullptr);
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(seen[i], i);
}

TEST(SessionState, OneInstanceForTheProcess) {
    EXPECT_EQ(&SessionState::GetInstance(), &SessionState::GetInstance());
}

}  // namespace
