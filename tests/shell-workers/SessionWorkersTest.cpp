// The session workers against the fake servers, on shortened intervals: the
// message poll with its start command and keep-alive, the dispatch, and the
// presence walk with the heartbeat that loses the session.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <boost/thread/thread.hpp>
#include <map>
#include <string>
#include <vector>

#include "WorkerTestSupport.h"
#include "core/AppContext.h"
#include "core/SessionState.h"
#include "core/WindowMessages.h"
#include "service/ContactCalls.h"
#include "shell/SessionTiming.h"
#include "shell/SessionWorkers.h"

namespace workertest {
namespace {

// Together with a server letter and a method name, a route picks out one kind of request in the
// fake servers' log. The status route is used on two servers: keep-alives are looked up on W, and
// the presence query is answered or failed on K.
const char kMsgRoute[] = "/parlinoMsgAction.do";
const char kVisitorRoute[] = "/visitorAction.do";
const char kStatusRoute[] = "/customServiceAction.do";
// The spelling has to match the method name the presence worker sends, because the fail and answer
// rules below are keyed on it.
const char kStatusMethod[] = "searchCustomServciesForAir";

// Channel and sender are fixed, so tests tell these records apart by body, and the message type is
// what decides whether the dispatcher posts them.
ChatMessage Chat(const std::string& body, const std::string& msgType) {
    ChatMessage m;
    m.channel = 1;
    m.msgFromId = "1001";
    m.msgBody = body;
    m.msgType = msgType;
    return m;
}

// Sets just the four fields that Outline prints, so Listed(1, 3, "1001", 0) reads back as
// "1/3/1001:0".
Contact Listed(int category, int entryType, const std::string& id, int status) {
    Contact c;
    c.userCategory = category;
    c.entryType = entryType;
    c.id = id;
    c.onlineStatus = status;
    return c;
}

// "category/entry/id:status" of each contact, in order.
std::vector<std::string> Outline(const ContactList& list) {
    std::vector<std::string> out;
    for (const Contact& c : list)
        out.push_back(std::to_string(c.userCategory) + "/" + std::to_string(c.entryType) + "/" +
                      c.id + ":" + std::to_string(c.onlineStatus));
    return out;
}

// Each test starts real worker threads against window_, waits by pumping messages until a count is
// reached, stops the workers and then compares what the window, the server log and the shared
// session state hold. That state is global to the process, which is why SetUp resets it piece by
// piece.
class SessionWorkersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server().ok()) << Server().LastError();
        ProgramFolder();
        ASSERT_TRUE(Server().Reset());
        AppContext& app = AppContext::GetInstance();
        // Closed first because Windows will not delete msg.db while SQLite has it open. The
        // database opened afterwards starts without old rows, which the exact row counts rely on.
        app.CloseUserMsgDb();
        ASSERT_TRUE(app.PrepareUserFolders("10001"));
        DeleteFileA((UserFolder("10001") + "\\msg.db").c_str());
        ASSERT_TRUE(app.OpenUserMsgDb());
        // Taking the start command also clears it, so one left by an earlier test cannot be posted
        // by the next poll worker.
        app.TakeStartParam();

        std::string visitor = Server().AddVisitor("10001");
        ASSERT_FALSE(visitor.empty()) << Server().LastError();
        UserProfile profile;
        profile.id = visitor;
        profile.display = "张三";
        profile.branchId = "3101";
        profile.khjlId = "4001";
        SetUserProfile(profile);
        SessionState& session = SessionState::GetInstance();
        session.SetVisitorId(visitor);
        // Both cursors start empty so that a non-empty value after a poll shows that the worker
        // moved them.
        session.SetYwzxMsgTime("");
        session.SetKhjlMsgTime("");
        while (session.PopRecvMessage()) {
        }
        SetContactList(ContactList());
        SetHotlineChatPeerId("");
        // The counter is global and outlives a worker. A leftover count would make the
        // session-lost message come too early.
        g_heartbeatFailures = 0;

        // These intervals apply to the whole process and are set before any worker starts;
        // TearDown puts the defaults back.
        SessionTiming fast;
        fast.pollPauseMs = 5;
        fast.dispatchIdleMs = 5;
        fast.presencePauseMs = 5;
        fast.contactPauseMs = 1;
        SetSessionTiming(fast);
    }

    void TearDown() override {
        // Runs over all four threads, including those a test never started or has already stopped,
        // so StopWorker must succeed for these too. Workers stop before the database closes
        // because the poll worker writes to it.
        for (boost::thread* t : {&poll_, &dispatch_, &dispatch2_, &presence_})
            EXPECT_TRUE(StopWorker(*t));
        SetSessionTiming(SessionTiming());
        AppContext::GetInstance().CloseUserMsgDb();
    }

    // Counts accumulate until the server is reset, so a test that polls in several rounds compares
    // against a count taken earlier.
    size_t Requests(const char* server, const char* route, const char* method) {
        return Server().Log(server, route, method, 0, false).size();
    }

    // Lets the presence worker run `cycles` whole cycles: each heartbeat is
    // held at the server until the next one is due, the last one until the
    // worker has been asked to stop.
    void RunPresenceCycles(int cycles) {
        // With two cycles, the first heartbeat is held, the second hold is armed, and only then is
        // the first released. Releasing before arming would let the next heartbeat slip through
        // unheld. The wait compares total counts with i, so the log must hold no heartbeats on
        // entry.
        int held = 0;
        for (int i = 1; i <= cycles; ++i) {
            int rule = Server().HangNext("K", kVisitorRoute, "detection");
            ASSERT_NE(0, rule) << Server().LastError();
            if (held)
                Server().Release(held);
            else
                presence_ = boost::thread(ContactStatusThreadProc, window_.hwnd());
            held = rule;
            ASSERT_TRUE(testsupport::PumpUntil(
                [&] { return Requests("K", kVisitorRoute, "detection") >= (size_t)i; }, 30000))
                << "cycle " << i;
        }
        // The interrupt comes before the release, so it is already pending when the worker wakes
        // from the held heartbeat and no further cycle begins.
        presence_.interrupt();
        Server().Release(held);
        EXPECT_TRUE(StopWorker(presence_));
    }

    // Returns -1 when the statement cannot be prepared or yields no row, which no expected count
    // equals. The table name is joined into the SQL because SQLite cannot bind names as
    // parameters, so pass only fixed names.
    long long CountRows(const char* table) {
        MsgDbHandle db = AppContext::GetInstance().GetMsgDb();
        // Declared after the handle, so the lock is released before the handle goes away.
        auto lock = db->Lock();
        sqlite3_stmt* stmt = nullptr;
        std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
        if (sqlite3_prepare_v2(db->Raw(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return -1;
        long long n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return n;
    }

    // Members are destroyed in reverse order, so the window outlives the thread objects declared
    // after it.
    RecordingWindow window_;
    boost::thread poll_, dispatch_, dispatch2_, presence_;
};

TEST_F(SessionWorkersTest, PollTakesAPendingStartCommandOnce) {
    const struct {
        const char* pending;
        size_t posted;
    } cases[] = {{"", 0}, {"1001,ywzx", 1}};
    for (const auto& c : cases) {
        window_.Clear();
        AppContext::GetInstance().SetStartParam(c.pending);
        size_t before = Requests("M", kMsgRoute, "recvMsgYwzx");
        poll_ = boost::thread(MessagePollThreadProc, window_.hwnd());
        // Waiting for three more polls gives the worker several rounds in which a command posted
        // twice would show up.
        ASSERT_TRUE(testsupport::PumpUntil(
            [&] { return Requests("M", kMsgRoute, "recvMsgYwzx") >= before + 3; }));
        ASSERT_TRUE(StopWorker(poll_));
        std::vector<Received> got = window_.Of(WM_START_PARAM);
        ASSERT_EQ(c.posted, got.size()) << c.pending;
        if (c.posted) {
            EXPECT_EQ(c.pending, got[0].text);
        }
        EXPECT_EQ("", AppContext::GetInstance().TakeStartParam());
    }
}

TEST_F(SessionWorkersTest, PollQueuesAndStoresBothChannelsAndMovesTheCursors) {
    ASSERT_TRUE(Server().QueueMessage(1, "1001", "你好"));
    ASSERT_TRUE(Server().QueueMessage(3, "4001", "经理在"));
    poll_ = boost::thread(MessagePollThreadProc, window_.hwnd());
    std::vector<ChatMessage> queued;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        while (auto m = SessionState::GetInstance().PopRecvMessage()) queued.push_back(*m);
        return queued.size() >= 2;
    }));
    ASSERT_TRUE(StopWorker(poll_));
    std::map<int, std::string> bodies;
    // Keyed by channel because the order in which the two channels are queued is not part of the
    // check.
    for (const ChatMessage& m : queued) bodies[m.channel] = m.msgBody;
    EXPECT_EQ("你好", bodies[1]);
    EXPECT_EQ("经理在", bodies[3]);
    EXPECT_NE("", SessionState::GetInstance().GetYwzxMsgTime());
    EXPECT_NE("", SessionState::GetInstance().GetKhjlMsgTime());
    EXPECT_EQ(1, CountRows("TB_OnlineService_Msg"));
    EXPECT_EQ(1, CountRows("TB_ClientManager_Msg"));
}

TEST_F(SessionWorkersTest, KeepAlivePrecedesEvery81stPoll) {
    SessionTiming timing = GetSessionTiming();
    // Without a pause, the 170 polls needed below finish quickly.
    timing.pollPauseMs = 0;
    SetSessionTiming(timing);
    poll_ = boost::thread(MessagePollThreadProc, window_.hwnd());
    ASSERT_EQ(170u, Server().WaitForRequests("M", kMsgRoute, "recvMsgYwzx", 170, 120000).size());
    ASSERT_TRUE(StopWorker(poll_));

    std::vector<testsupport::FakeRequest> polls =
        Server().Log("M", kMsgRoute, "recvMsgYwzx", 0, false);
    std::vector<testsupport::FakeRequest> keepAlives =
        Server().Log("W", kStatusRoute, "getSession", 0, false);
    ASSERT_GE(keepAlives.size(), 2u);
    for (size_t i = 0; i < keepAlives.size(); ++i) {
        // The sequence numbers order requests across both servers. The first keep-alive must
        // follow 81 * 1 - 1 = 80 polls and the second 81 * 2 - 1 = 161, so 170 polls are enough to
        // see two.
        size_t pollsBefore = std::count_if(
            polls.begin(), polls.end(), [&](const auto& p) { return p.seq < keepAlives[i].seq; });
        EXPECT_EQ(81 * (i + 1) - 1, pollsBefore) << "keep-alive " << i;
    }
}

TEST_F(SessionWorkersTest, PollInterruptedInItsFirstPauseMakesNoRequest) {
    SessionTiming timing = GetSessionTiming();
    // The longer pause leaves time for the interrupt to arrive before the first request is due.
    // Boost keeps an interrupt pending, so it also works if the thread has not reached its pause
    // yet.
    timing.pollPauseMs = 300;
    SetSessionTiming(timing);
    poll_ = boost::thread(MessagePollThreadProc, window_.hwnd());
    poll_.interrupt();
    ASSERT_TRUE(StopWorker(poll_));
    EXPECT_EQ(0u, Requests("M", kMsgRoute, ""));
    EXPECT_EQ(0u, Requests("W", kStatusRoute, "getSession"));
}

TEST_F(SessionWorkersTest, DispatchPostsInOrderAndDropsOfflineNotices) {
    SessionState& session = SessionState::GetInstance();
    session.PushRecvMessage(Chat("a", "customservice_chat"));
    session.PushRecvMessage(Chat("b", "customservice_offline"));
    session.PushRecvMessage(Chat("c", "customservice_accept"));
    // The trailing space makes this a different type: only an exact match is dropped, so "d" is
    // delivered.
    session.PushRecvMessage(Chat("d", "customservice_offline "));
    dispatch_ = boost::thread(PushMessageThreadProc, window_.hwnd());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return window_.Count(WM_MESSAGE_RECEIVED) >= 3; }));
    // Idle now; a later record still arrives.
    session.PushRecvMessage(Chat("e", "customservice_chat"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return window_.Count(WM_MESSAGE_RECEIVED) >= 4; }));
    session.PushRecvMessage(Chat("f", "customservice_offline"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !session.PopRecvMessage(); }));
    ASSERT_TRUE(StopWorker(dispatch_));
    std::vector<std::string> bodies;
    for (const Received& r : window_.Of(WM_MESSAGE_RECEIVED)) bodies.push_back(r.chat.msgBody);
    EXPECT_EQ((std::vector<std::string>{"a", "c", "d", "e"}), bodies);
}

TEST_F(SessionWorkersTest, TwoDispatchersDeliverEachRecordOnce) {
    SessionState& session = SessionState::GetInstance();
    for (int i = 0; i < 40; ++i)
        session.PushRecvMessage(Chat(std::to_string(i), "customservice_chat"));
    dispatch_ = boost::thread(PushMessageThreadProc, window_.hwnd());
    dispatch2_ = boost::thread(PushMessageThreadProc, window_.hwnd());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return window_.Count(WM_MESSAGE_RECEIVED) >= 40; }));
    ASSERT_TRUE(StopWorker(dispatch_));
    ASSERT_TRUE(StopWorker(dispatch2_));
    std::vector<int> seen;
    for (const Received& r : window_.Of(WM_MESSAGE_RECEIVED))
        seen.push_back(std::stoi(r.chat.msgBody));
    // Two threads may deliver in any order, so the numbers are sorted. A lost or repeated record
    // would still break the match with 0 to 39.
    std::sort(seen.begin(), seen.end());
    std::vector<int> all(40);
    for (int i = 0; i < 40; ++i) all[i] = i;
    EXPECT_EQ(all, seen);
}

TEST_F(SessionWorkersTest, PresenceSendsFoundContactsEachCycleAndVanishedOnesOnceAsOffline) {
    ASSERT_TRUE(Server().SetPresence("1002", "busy"));
    ASSERT_TRUE(Server().SetPresence("3001", "online"));
    // 3001 is online at the server but not listed: it is never shown.
    ContactList listed = {
        Listed(1, 3, "1001", 0), Listed(1, 3, "1002", 1),  Listed(2, 3, "3002", 0),
        Listed(3, 3, "4001", 1), Listed(1, 1, "-1", 0),    Listed(1, 2, "1", 1),
        Listed(1, 3, "gone", 2), Listed(1, 3, "gone2", 0), Listed(2, 3, "1001", 1),
    };
    // After the walk, the "-1" entry carries the id 2001, and "2/3/1001" goes offline although
    // 1001 is found in category 1, so an id counts only within its category. 3002 and gone2 are
    // already at 0 and are not sent.
    SetContactList(listed);
    RunPresenceCycles(2);

    std::vector<std::string> sent;
    for (const Received& r : window_.Of(WM_CONTACT_CHANGED))
        sent.push_back(Outline({r.contact})[0]);
    const std::vector<std::string> everyCycle = {"1/3/1001:1", "1/3/1002:2", "3/3/4001:1",
                                                 "1/1/2001:1"};
    // The first cycle sends seven contacts in list order, three of them newly offline. The second
    // repeats just the four that were found, because the others are stored as 0 by then.
    std::vector<std::string> expected = {"1/3/1001:1", "1/3/1002:2", "3/3/4001:1", "1/1/2001:1",
                                         "1/2/1:0",    "1/3/gone:0", "2/3/1001:0"};
    expected.insert(expected.end(), everyCycle.begin(), everyCycle.end());
    EXPECT_EQ(expected, sent);
    EXPECT_EQ((std::vector<std::string>{"1/3/1001:1", "1/3/1002:2", "2/3/3002:0", "3/3/4001:1",
                                        "1/1/2001:1", "1/2/1:0", "1/3/gone:0", "1/3/gone2:0",
                                        "2/3/1001:0"}),
              Outline(GetContactList()));
}

// A failed fetch must leave the list alone and send nothing, while a valid answer without contacts
// turns the listed ones offline, once. Heartbeats go out in both cases.
TEST_F(SessionWorkersTest, FailedOrEmptyPresenceAnswers) {
    const struct {
        const char* name;
        bool fail;
        std::vector<std::string> sent;
        std::vector<std::string> listAfter;
    } cases[] = {
        {"fetch fails", true, {}, {"1/3/1001:1", "1/1/-1:0", "3/3/4001:2"}},
        {"answer without contacts",
         false,
         {"1/3/1001:0", "3/3/4001:0"},
         {"1/3/1001:0", "1/1/-1:0", "3/3/4001:0"}},
    };
    for (const auto& c : cases) {
        // Called by hand so that each case starts with an empty request log, as RunPresenceCycles
        // needs. The framework also calls SetUp and TearDown around the test body, so both must
        // tolerate running twice in a row.
        SetUp();
        window_.Clear();
        SetContactList({Listed(1, 3, "1001", 1), Listed(1, 1, "-1", 0), Listed(3, 3, "4001", 2)});
        // The final 0, where other tests pass a count, keeps the rule in force for both cycles.
        if (c.fail)
            ASSERT_NE(0, Server().FailNext("K", kStatusRoute, kStatusMethod, 500, "", 0));
        else
            ASSERT_NE(0,
                      Server().AnswerNext("K", kStatusRoute, kStatusMethod, "<root/>", 200, "", 0));
        RunPresenceCycles(2);
        std::vector<std::string> sent;
        for (const Received& r : window_.Of(WM_CONTACT_CHANGED))
            sent.push_back(Outline({r.contact})[0]);
        EXPECT_EQ(c.sent, sent) << c.name;
        EXPECT_EQ(c.listAfter, Outline(GetContactList())) << c.name;
        EXPECT_EQ(2u, Requests("K", kVisitorRoute, "detection")) << c.name;
        TearDown();
    }
}

// Four failures stay below the limit and the success resets the count. The next six count 1 to 6,
// and the fifth and sixth each post a session-lost message, giving two.
TEST_F(SessionWorkersTest, FifthFailedHeartbeatInARowLosesTheSessionAndEachFurtherOneToo) {
    // Fail x4, succeed, fail x6, then the held one ends the run.
    ASSERT_NE(0, Server().FailNext("K", kVisitorRoute, "detection", 500, "", 4));
    ASSERT_NE(0, Server().AnswerNext("K", kVisitorRoute, "detection",
                                     "{\"morvek_code\":\"success\"}", 200, "", 1));
    ASSERT_NE(0, Server().FailNext("K", kVisitorRoute, "detection", 500, "", 6));
    int held = Server().HangNext("K", kVisitorRoute, "detection");
    ASSERT_NE(0, held);
    presence_ = boost::thread(ContactStatusThreadProc, window_.hwnd());
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return Requests("K", kVisitorRoute, "detection") >= 12; }, 30000));
    // Requests 1 to 11 are the 4 + 1 + 6 scripted answers. The twelfth is held, so the counter
    // cannot change while it is read here.
    EXPECT_EQ(6, g_heartbeatFailures.load());
    presence_.interrupt();
    Server().Release(held);
    ASSERT_TRUE(StopWorker(presence_));
    EXPECT_EQ(2u, window_.Count(WM_SESSION_LOST));
    EXPECT_EQ(0, g_heartbeatFailures.load());  // the held heartbeat succeeded
}

TEST_F(SessionWorkersTest, PresenceStopsWithinTheContactBeingSent) {
    SetContactList({Listed(1, 3, "gone1", 1), Listed(1, 3, "gone2", 1), Listed(1, 3, "gone3", 1)});
    ContactList before = GetContactList();
    // Installed before the worker starts, so the very first contact triggers the interrupt.
    window_.onReceived = [&](const Received& r) {
        if (r.message == WM_CONTACT_CHANGED) presence_.interrupt();
    };
    presence_ = boost::thread(ContactStatusThreadProc, window_.hwnd());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return window_.Count(WM_CONTACT_CHANGED) >= 1; }));
    ASSERT_TRUE(StopWorker(presence_));
    window_.onReceived = nullptr;
    EXPECT_EQ(1u, window_.Count(WM_CONTACT_CHANGED));
    // gone1 was already sent, yet its stored status is still 1: an interrupted walk does not write
    // its results back to the list. The heartbeat comes after the walk, so none was made.
    EXPECT_EQ(Outline(before), Outline(GetContactList()));
    EXPECT_EQ(0u, Requests("K", kVisitorRoute, "detection"));
}

}  // namespace
}  // namespace workertest
