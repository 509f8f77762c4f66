/*
 * Tests SessionState, which holds the visitor id, a message time for each of two channels, and the
 * queue of received messages. A poller takes its start from GetPollStart, moves the cursor and
 * pushes messages; a dispatcher takes them out with WaitRecvMessage or PopRecvMessage.
 * BeginSession hands out an id, and calls made with that id are refused once the session has
 * ended, so late work cannot reach the next session. Several tests use a second thread to check
 * order, completeness and waking.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/SessionState.h"

namespace {

// Builds a message whose sender and body carry n, so it can be recognised when it comes out of the
// queue; odd numbers get channel 1, even ones channel 3.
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
    // An empty queue answers with a null pointer at once, and asking again changes nothing.
    EXPECT_EQ(s.PopRecvMessage(), nullptr);
    EXPECT_EQ(s.PopRecvMessage(), nullptr);
}

TEST(SessionState, CursorsAndVisitorIdAreIndependent) {
    SessionState s;
    s.SetVisitorId("v1");
    s.SetYwzxMsgTime("2012-03-31 10:00:00");
    s.SetKhjlMsgTime("2012-03-31 11:00:00");
    // The second write replaces the first one on this channel and must leave the other channel's
    // time alone.
    s.SetYwzxMsgTime("2012-03-31 10:00:05");
    EXPECT_EQ(s.GetVisitorId(), "v1");
    EXPECT_EQ(s.GetYwzxMsgTime(), "2012-03-31 10:00:05");
    EXPECT_EQ(s.GetKhjlMsgTime(), "2012-03-31 11:00:00");
}

TEST(SessionState, QueueIsFirstInFirstOutAndKeepsEveryField) {
    SessionState s;
    s.PushRecvMessage(Message(1));
    s.PushRecvMessage(Message(2));
    // The queue does not look for duplicates; whoever fills it decides whether a message is new.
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
    // Large enough for both threads to work on the queue at the same time for a while.
    const int kCount = 20000;
    SessionState s;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) s.PushRecvMessage(Message(i));
    });
    std::vector<int> seen;
    seen.reserve(kCount);
    while ((int)seen.size() < kCount) {
        std::unique_ptr<ChatMessage> m = s.PopRecvMessage();
        // Null only means that nothing is queued at this moment, since the producer may be behind;
        // the loop gives up its time slice and tries again.
        if (!m) {
            std::this_thread::yield();
            continue;
        }
        // Skips the four letters of "from", so "from123" gives 123.
        seen.push_back(std::stoi(m->msgFromId.substr(4)));
    }
    producer.join();
    EXPECT_EQ(s.PopRecvMessage(), nullptr);
    // Stops at the first difference, as one lost or swapped message would make thousands of later
    // positions fail too.
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(seen[i], i);
}

TEST(SessionState, WhatAnEndedSessionHandsInLaterIsDropped) {
    SessionState s;
    // The order of the two times is easy to mix up: the second argument is the cursor of channel 3
    // and the third that of channel 1, as the GetPollStart checks below show.
    SessionState::SessionId first =
        s.BeginSession("v1", "2012-03-31 09:00:00", "2012-03-31 08:00:00");
    // Session id, visitor id and cursor come back together, so a poller can later hand in its
    // results under the session it started with.
    SessionState::PollStart poll = s.GetPollStart(1);
    EXPECT_EQ(poll.session, first);
    EXPECT_EQ(poll.visitorId, "v1");
    EXPECT_EQ(poll.cursor, "2012-03-31 08:00:00");
    EXPECT_EQ(s.GetPollStart(3).cursor, "2012-03-31 09:00:00");
    EXPECT_TRUE(s.PushRecvMessage(first, Message(1)));  // left queued at the end

    // Ending the session also discards the message still queued from it.
    s.EndSession();
    EXPECT_EQ(s.PopRecvMessage(), nullptr);
    SessionState::SessionId second = s.BeginSession("v2", "k2", "y2");
    EXPECT_NE(second, first);
    struct Case {
        const char* name;
        SessionState::SessionId session;
        bool taken;
    } cases[] = {{"the ended session", first, false}, {"the current one", second, true}};
    // The ended session's row runs first. Its texts begin like the valid ones but must not appear
    // in the final values, and its message must not be queued.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.MoveCursor(c.session, 1, std::string("y-") + c.name), c.taken);
        EXPECT_EQ(s.MoveCursor(c.session, 3, std::string("k-") + c.name), c.taken);
        EXPECT_EQ(s.PushRecvMessage(c.session, Message(2)), c.taken);
    }
    EXPECT_EQ(s.GetYwzxMsgTime(), "y-the current one");
    EXPECT_EQ(s.GetKhjlMsgTime(), "k-the current one");
    EXPECT_EQ(s.GetVisitorId(), "v2");
    // The old session's dispatcher gets nothing; the current one gets its record.
    EXPECT_EQ(s.WaitRecvMessage(first, 0), nullptr);
    // A timeout of 0 looks without blocking. One record followed by null proves that only the
    // current session's push was queued, since both rows pushed the same message.
    std::unique_ptr<ChatMessage> m = s.WaitRecvMessage(second, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->msgBody, Message(2).msgBody);
    EXPECT_EQ(s.WaitRecvMessage(second, 0), nullptr);
}

// A wait that is not woken outlasts the test program's time limit.
const unsigned kLongerThanTheTest = 3600 * 1000;

TEST(SessionState, APushOrTheEndOfTheSessionEndsTheDispatchersWait) {
    SessionState s;
    SessionState::SessionId session = s.BeginSession("v", "", "");
    std::unique_ptr<ChatMessage> got;
    // The wait may begin before or after the push below; either way the message has to be
    // returned, because a push that comes first stays in the queue.
    std::thread dispatcher([&] { got = s.WaitRecvMessage(session, kLongerThanTheTest); });
    EXPECT_TRUE(s.PushRecvMessage(session, Message(7)));
    // The result is written by the other thread, so it may be read only after the join.
    dispatcher.join();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->msgBody, Message(7).msgBody);

    bool returned = false;
    // No message is pushed this time. The flag becomes true only if the wait returns null, whether
    // EndSession comes before the wait or during it.
    std::thread ended([&] { returned = !s.WaitRecvMessage(session, kLongerThanTheTest); });
    s.EndSession();
    ended.join();
    EXPECT_TRUE(returned);
}

TEST(SessionState, OneInstanceForTheProcess) {
    EXPECT_EQ(&SessionState::GetInstance(), &SessionState::GetInstance());
}

}  // namespace
