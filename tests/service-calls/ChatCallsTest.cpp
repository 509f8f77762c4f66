// The chat poll and send against the fake servers: requests, cursors, the
// queue and the history rows.
#include <memory>
#include <string>
#include <vector>

#include "CallsFixture.h"
#include "core/LoggedInState.h"
#include "core/SessionState.h"
#include "service/ChatCalls.h"
#include "store/MsgDbSchema.h"

namespace calls {
namespace {

class ChatCallsTest : public CallsTest {
protected:
    // Pops until the queue gives null, so the messages are gone afterwards and a second call shows
    // only what was queued in between.
    std::vector<ChatMessage> Queued() {
        std::vector<ChatMessage> out;
        while (std::unique_ptr<ChatMessage> m = SessionState::GetInstance().PopRecvMessage())
            out.push_back(*m);
        return out;
    }
    // Gives nine columns in insertion order, so index 2 is the sender's name and index 7 the body.
    // For the hotline table an empty literal takes the place of custId, which keeps the indexes
    // the same for all three tables.
    Rows ChatRows(const std::string& table) {
        return Query("SELECT " +
                     std::string(table == "TB_OnlineService73164_Msg" ? "''" : "custId") +
                     ", msgFromId, msgFromName, msgToId, msgToName, msgType, time, msgBody, status"
                     " FROM " +
                     table + " ORDER BY rowid");
    }
    static std::string Route(int channel) { return channel == 1 ? "recvMsgYwzx" : "recvMsgKhjl"; }
};

// The canned poll answers carry the same text as their time and the sends pass it as theirs, so
// cursors and stored rows can be compared exactly.
const char kTime[] = "2012-06-20 10:00:00";

TEST_F(ChatCallsTest, PollQueuesAndStoresTheStaffsMessages) {
    ASSERT_TRUE(Server().QueueMessage(1, "1001", "你好/再见"));
    ASSERT_TRUE(Server().QueueMessage(1, "1001", "请稍等", "customservice_accept"));
    RecvChatMessages(db_, 1, "张三");
    testsupport::FakeRequest r = OnlyRequest("M", "/parlinoMsgAction.do", "recvMsgYwzx");
    EXPECT_EQ("method=recvMsgYwzx&msgFromId=" + visitorId_ +
                  "&msgSenderType=visitor&visitorDisplay=&msgTime=",
              WithoutCacheBuster(r.query));

    // The cursor is the time of the server's answer, 19 characters as in "2012-06-20 10:00:00". A
    // poll on channel 1 must leave the cursor of channel 3 empty.
    std::string cursor = SessionState::GetInstance().GetYwzxMsgTime();
    EXPECT_EQ(19u, cursor.size());
    EXPECT_EQ("", SessionState::GetInstance().GetKhjlMsgTime());
    std::vector<ChatMessage> q = Queued();
    ASSERT_EQ(2u, q.size());
    EXPECT_EQ(1, q[0].channel);
    // Both messages get the time of the whole answer, which is also the new cursor.
    EXPECT_EQ(cursor, q[0].time);
    EXPECT_EQ(cursor, q[1].time);
    EXPECT_EQ("1001", q[0].msgFromId);
    EXPECT_EQ("客服小王", q[0].msgFromName);
    EXPECT_EQ(visitorId_, q[0].msgToId);
    EXPECT_EQ("张三", q[0].msgToName);
    EXPECT_EQ("你好/再见", q[0].msgBody);  // the server sent "*zxg;"
    EXPECT_EQ("customservice_chat", q[0].msgType);
    EXPECT_EQ("customservice_accept", q[1].msgType);

    Rows rows = ChatRows("TB_OnlineService_Msg");
    // Two messages were queued but only the chat one is stored: customservice_accept reaches the
    // queue and leaves no row.
    ASSERT_EQ(1u, rows.size());
    // For a received message custId is the sender, so the staff id stands in both of the first two
    // columns.
    EXPECT_EQ((std::vector<std::string>{"1001", "1001", "客服小王", visitorId_, "张三",
                                        "customservice_chat", cursor, "你好/再见", "1"}),
              rows[0]);

    // The next poll asks from the cursor on.
    RecvChatMessages(db_, 1, "张三");
    // Builds the cursor as the query carries it: each character that is not a letter or digit
    // becomes % and two uppercase hex digits. A hyphen is 0x2D, so its high nibble 2 and low
    // nibble 13 give "%2D"; a space gives "%20" and a colon "%3A".
    std::string escaped;
    for (char c : cursor) {
        static const char hex[] = "0123456789ABCDEF";
        if (isalnum((unsigned char)c)) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += hex[(unsigned char)c >> 4];
            escaped += hex[c & 15];
        }
    }
    // The log holds both polls by now, and back() takes the later one.
    r = Server().Log("M", "/parlinoMsgAction.do", "recvMsgYwzx").back();
    EXPECT_EQ("method=recvMsgYwzx&msgFromId=" + visitorId_ +
                  "&msgSenderType=visitor&visitorDisplay=&msgTime=" + escaped,
              WithoutCacheBuster(r.query));
    // The messages were handed out by the first poll, so the second must not queue them again.
    EXPECT_TRUE(Queued().empty());
}

TEST_F(ChatCallsTest, EachChannelHasItsCursorTableAndHotline) {
    // The sender is compared with this id: on channel 1 a message from 2001 belongs to the hotline
    // and goes to the hotline table instead of the customer service one.
    SetHotlineStaffId("2001");
    SessionState::GetInstance().SetKhjlMsgTime("2012-06-01 08:00:00");
    ASSERT_TRUE(Server().QueueMessage(1, "2001", "热线"));
    ASSERT_TRUE(Server().QueueMessage(3, "4001", "经理"));
    // Channel 3 is polled first, which is why its message leads the queue below although it was
    // given to the server second.
    RecvChatMessages(db_, 3, "");
    testsupport::FakeRequest r = OnlyRequest("M", "/parlinoMsgAction.do", "recvMsgKhjl");
    EXPECT_EQ("method=recvMsgKhjl&msgFromId=" + visitorId_ +
                  "&msgSenderType=visitor&visitorDisplay=&msgTime=2012%2D06%2D01%2008%3A00%3A00",
              WithoutCacheBuster(r.query));
    RecvChatMessages(db_, 1, "");
    std::vector<ChatMessage> q = Queued();
    ASSERT_EQ(2u, q.size());
    EXPECT_EQ(3, q[0].channel);
    EXPECT_EQ("经理", q[0].msgBody);
    EXPECT_EQ(1, q[1].channel);
    EXPECT_EQ("热线", q[1].msgBody);
    // The new cursor comes from the server's answer and is not known here, so the test only asks
    // that the old one was replaced.
    EXPECT_NE("2012-06-01 08:00:00", SessionState::GetInstance().GetKhjlMsgTime());

    Rows manager = ChatRows("TB_ClientManager_Msg");
    ASSERT_EQ(1u, manager.size());
    EXPECT_EQ("4001", manager[0][0]);
    EXPECT_EQ("经理", manager[0][7]);
    Rows hotline = ChatRows("TB_OnlineService73164_Msg");
    ASSERT_EQ(1u, hotline.size());
    EXPECT_EQ("2001", hotline[0][1]);
    EXPECT_EQ("热线", hotline[0][7]);
    EXPECT_TRUE(ChatRows("TB_OnlineService_Msg").empty());

    // Channels 2 and 0 have no poll route. The count stays at the two requests made above, so
    // these calls must return without sending anything.
    RecvChatMessages(db_, 2, "");
    RecvChatMessages(db_, 0, "");
    EXPECT_EQ(2u, Server().Log("M", "/parlinoMsgAction.do").size());
}

std::string Msg(const std::string& from, const std::string& body,
                const std::string& type = "customservice_chat") {
    return "{\"msgBody\":\"" + body + "\",\"msgFromId\":\"" + from +
           "\",\"msgFromName\":\"n\",\"msgToId\":\"v\",\"msgToName\":\"c\",\"msgType\":\"" + type +
           "\",\"type\":\"t\",\"visitorDisplay\":\"d\"}";
}

// Poll answers and what they leave: the cursor, the queued bodies, the stored rows.
TEST_F(ChatCallsTest, PollAnswersMoveTheCursorAndQueueEveryMessage) {
    // Holds its own JSON quotes, so the cases can splice it in as a complete value.
    const std::string t = "\"2012-06-20 10:00:00\"";
    // The time decides whether an answer is used at all. With a usable time the cursor moves, even
    // if no message came; with an absent, empty, short, overlong or non-string time the cursor
    // stays at "old" and the messages are dropped, neither queued nor stored. In the first case
    // customservice_tran is queued but not stored, hence two bodies and one row.
    const struct {
        const char* name;
        std::string answer;
        const char* cursor;  // after the call; "old" before
        std::vector<std::string> bodies;
        // The rows this case adds, not the total in the table.
        size_t rows;
    } cases[] = {
        {"two messages",
         "{\"time\":" + t + ",\"messages\":{\"message\":[" + Msg("1", "a") + "," +
             Msg("2", "b", "customservice_tran") + "]}}",
         kTime,
         {"a", "b"},
         1},
        {"one object instead of a list",
         "{\"time\":" + t + ",\"messages\":{\"message\":" + Msg("1", "one") + "}}",
         kTime,
         {"one"},
         1},
        {"stray elements are skipped, nothing after them is lost",
         "{\"time\":" + t + ",\"messages\":{\"message\":[" + Msg("1", "a") + ",null,7,\"x\"," +
             Msg("1", "b") + "]}}",
         kTime,
         {"a", "b"},
         2},
        {"no messages", "{\"time\":" + t + "}", kTime, {}, 0},
        {"empty list", "{\"time\":" + t + ",\"messages\":{\"message\":[]}}", kTime, {}, 0},
        {"message of another type",
         "{\"time\":" + t + ",\"messages\":{\"message\":\"x\"}}",
         kTime,
         {},
         0},
        {"no time", "{\"messages\":{\"message\":[" + Msg("1", "a") + "]}}", "old", {}, 0},
        {"empty time",
         "{\"time\":\"\",\"messages\":{\"message\":[" + Msg("1", "a") + "]}}",
         "old",
         {},
         0},
        {"a bare date",
         "{\"time\":\"2012-06-20\",\"messages\":{\"message\":[" + Msg("1", "a") + "]}}",
         "old",
         {},
         0},
        {"a time too long to be sent back",
         "{\"time\":\"2012-06-20 " + std::string(9000, '0') + "\",\"messages\":{\"message\":[" +
             Msg("1", "a") + "]}}",
         "old",
         {},
         0},
        {"a number",
         "{\"time\":20120620100000,\"messages\":{\"message\":[" + Msg("1", "a") + "]}}",
         "old",
         {},
         0},
        {"not an object", "[{\"time\":" + t + "}]", "old", {}, 0},
        {"not JSON", "time=2012-06-20 10:00:00", "old", {}, 0},
        {"empty", "", "old", {}, 0},
        {"escaped and unicode texts",
         "{\"time\":" + t + ",\"messages\":{\"message\":[" + Msg("1", "a*zxg;b&lt;c&gt;*fxg;") +
             "," + Msg("1", "\\u5f20\\u4e09") + "," + Msg("1", u8"李四") + "]}}",
         kTime,
         {"a/b<c>\\", "张三", "李四"},
         3},
    };
    SessionState& session = SessionState::GetInstance();
    for (const auto& c : cases) {
        // A known value before each call tells a cursor that was left alone from one that was
        // moved.
        session.SetYwzxMsgTime("old");
        Answer("M", "/parlinoMsgAction.do", "recvMsgYwzx", c.answer);
        // All cases write to the same database, so the rows are counted before and after. The
        // first case leaves 1 row; the second brings the table to 2, and 2 - 1 gives its expected
        // 1.
        Rows before = ChatRows("TB_OnlineService_Msg");
        RecvChatMessages(db_, 1, "");
        EXPECT_EQ(c.cursor, session.GetYwzxMsgTime()) << c.name;
        std::vector<std::string> bodies;
        // Reading the queue also empties it for the next case. The time check can use kTime
        // throughout, because the answers that get as far as the queue all carry that time.
        for (const ChatMessage& m : Queued()) {
            bodies.push_back(m.msgBody);
            EXPECT_EQ(kTime, m.time) << c.name;
            EXPECT_EQ(1, m.channel) << c.name;
            EXPECT_EQ("d", m.visitorDisplay) << c.name;
            EXPECT_EQ("t", m.type) << c.name;
        }
        EXPECT_EQ(c.bodies, bodies) << c.name;
        EXPECT_EQ(c.rows, ChatRows("TB_OnlineService_Msg").size() - before.size()) << c.name;
    }
}

// A number, a null and a list in place of a string each read as an empty string. The message
// itself is still queued, so one odd member does not lose the rest.
TEST_F(ChatCallsTest, MembersOfOtherTypesReadAsEmpty) {
    Answer("M", "/parlinoMsgAction.do", "recvMsgKhjl",
           "{\"time\":\"2012-06-20 10:00:00\",\"messages\":{\"message\":[{\"msgBody\":5,"
           "\"msgFromId\":null,\"msgType\":\"customservice_chat\",\"msgToName\":[\"x\"]}]}}");
    RecvChatMessages(db_, 3, "");
    std::vector<ChatMessage> q = Queued();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ("", q[0].msgBody);
    EXPECT_EQ("", q[0].msgFromId);
    EXPECT_EQ("", q[0].msgToName);
    EXPECT_EQ(3, q[0].channel);
}

// One send and what it must lead to. The fields down to appraisalLevel, after the name, are
// arguments of the call; those from server on are expected results.
struct SendCase {
    const char* name;
    const char* toId;
    int userCategory;
    int entryType;
    bool peerOffline;
    const char* msgType;
    const char* appraisalLevel;
    const char* server;  // where the post went
    const char* method;
    const char* typeTail;  // what follows the display in the body
    const char* table;     // the history row's table, "" for none
    const char* status;
};

TEST_F(ChatCallsTest, SendsGoToTheirServerWithTheirRow) {
    // An offline peer sends the post to server O with sendOfflineMsg and gives the row status 0;
    // otherwise category 1 uses sendYwzx and category 3 sendKhjl on server M, with status 1. Entry
    // type 1 selects the hotline table. File offers and closing notices are posted but leave no
    // history row.
    const SendCase cases[] = {
        {"customer service", "1001", 1, 3, false, "visitor_chat", "", "M", "sendYwzx", "",
         "TB_OnlineService_Msg", "1"},
        {"account manager", "4001", 3, 3, false, "visitor_chat", "", "M", "sendKhjl", "",
         "TB_ClientManager_Msg", "1"},
        {"offline account manager", "4001", 3, 3, true, "visitor_chat", "", "O", "sendOfflineMsg",
         "&type=khjl", "TB_ClientManager_Msg", "0"},
        {"offline customer service", "1002", 1, 3, true, "visitor_chat", "", "O", "sendOfflineMsg",
         "&type=zxkf", "TB_OnlineService_Msg", "0"},
        {"offline adviser", "3002", 2, 3, true, "visitor_chat", "", "O", "sendOfflineMsg", "",
         "TB_ClientManager_Msg", "0"},
        {"hotline", "2001", 1, 1, false, "visitor_chat", "", "M", "sendYwzx", "",
         "TB_OnlineService73164_Msg", "1"},
        {"file offer", "1001", 1, 3, false, "fileUpload", "", "M", "sendYwzx", "", "", ""},
        {"closing notice", "4001", 3, 3, false, "five_min_inform", "", "M", "sendKhjl", "", "", ""},
    };
    for (const SendCase& c : cases) {
        // The reset empties the request log, so that exactly one post can be expected per case.
        // The visitor is added again after it, and the id from SetUp is not used here.
        ASSERT_TRUE(Server().Reset());
        std::string vid = Server().AddVisitor("10001");
        db_->Close();
        // Each case gets a database file of its own, named after it. This lets the checks below
        // ask for exactly one row in one table and none in the others.
        ASSERT_TRUE(OpenMsgDb(db_, *dbFolder_ / (std::string(c.name) + ".db")));
        EXPECT_TRUE(SendChatMessage(db_, vid, "张三", c.toId, "客服", "你好", "张三",
                                    c.userCategory, kTime, c.entryType, c.peerOffline, c.msgType,
                                    c.appraisalLevel))
            << c.name;
        // The server is left open in this lookup, so a post that went to the wrong server is still
        // found and shows up in the comparison below.
        std::vector<testsupport::FakeRequest> posts = Server().Log("", "/morvekpost");
        ASSERT_EQ(1u, posts.size()) << c.name;
        EXPECT_EQ(c.server, posts[0].server) << c.name;
        // For entry type 1 the display name carries eight commas and a type mark, here in the
        // hotline case only.
        std::string display = c.entryType == 1 ? U8("张三") + ",,,,,,,,Type73164" : U8("张三");
        std::string body =
            "msgFromId=" + vid + "&msgFromName=" + U8("张三") + "&msgToId=" + c.toId +
            "&msgToName=" + U8("客服") + "&msgBody=" + U8("你好") + "&msgType=" + c.msgType +
            "&action=parlinoMsgAction.do&method=" + c.method +
            "&msgSenderType=visitor&isMsgRefresh=1&visitorDisplay=" + display + c.typeTail;
        // The body of an online send begins with an extra "&", that of an offline send does not.
        EXPECT_EQ(c.peerOffline ? body : "&" + body, posts[0].body) << c.name;
        EXPECT_EQ("application/x-www-form-urlencoded", posts[0].Header("Content-Type")) << c.name;

        const char* tables[] = {"TB_OnlineService_Msg", "TB_ClientManager_Msg",
                                "TB_OnlineService73164_Msg"};
        for (const char* table : tables) {
            Rows rows = ChatRows(table);
            // Compared as strings, because two char pointers would compare addresses. A case with
            // an empty table name takes this branch for all three tables and so proves that
            // nothing was stored.
            if (std::string(table) != c.table) {
                EXPECT_TRUE(rows.empty()) << c.name << " " << table;
                continue;
            }
            ASSERT_EQ(1u, rows.size()) << c.name;
            // A sent message is filed under the receiver's id. ChatRows gives an empty first
            // column for the hotline table.
            std::string custId = std::string(table) == "TB_OnlineService73164_Msg" ? "" : c.toId;
            // The message type can be fixed here, since the cases with another type expect no row
            // and never get this far.
            EXPECT_EQ((std::vector<std::string>{custId, vid, "张三", c.toId, "客服", "visitor_chat",
                                                kTime, "你好", c.status}),
                      rows[0])
                << c.name;
        }
        EXPECT_TRUE(Query("SELECT * FROM TB_Appraisal_Msg").empty()) << c.name;
    }
}

// A rating goes out like an online hotline send, with two differences: the display name has no
// type mark although the entry type is 1, and the level follows as the last parameter.
TEST_F(ChatCallsTest, ARatingToTheHotlineCarriesItsLevelAndWritesOnlyItsRow) {
    EXPECT_TRUE(SendChatMessage(db_, visitorId_, "张三", "2001", "热线", "满意", "张三", 1, kTime,
                                1, false, "visitor_appraisal", "3"));
    testsupport::FakeRequest r = OnlyRequest("M", "/morvekpost");
    EXPECT_EQ("&msgFromId=" + visitorId_ + "&msgFromName=" + U8("张三") +
                  "&msgToId=2001&msgToName=" + U8("热线") + "&msgBody=" + U8("满意") +
                  "&msgType=visitor_appraisal&action=parlinoMsgAction.do&method=sendYwzx"
                  "&msgSenderType=visitor&isMsgRefresh=1&visitorDisplay=" +
                  U8("张三") + "&appraisalLevel=3",
              r.body);
    // The rating is kept in its own table under the staff id. The chat tables must stay empty, or
    // the rating would also appear as a chat line.
    EXPECT_EQ((Rows{{"1", "2001", kTime, "3"}}),
              Query("SELECT userCategory, custId, time, appraisal FROM TB_Appraisal_Msg"));
    EXPECT_TRUE(ChatRows("TB_OnlineService73164_Msg").empty());
    EXPECT_TRUE(ChatRows("TB_OnlineService_Msg").empty());
}

TEST_F(ChatCallsTest, TextsAreEscapedOnTheWireAndStoredAsTyped) {
    // Holds the characters that would break the form body, the markup or the receiver's parsing,
    // together with plain text around them.
    const std::string typed = "50% <b>&\"引号\"' a+b=c?\\/";
    EXPECT_TRUE(SendChatMessage(db_, visitorId_, "张&三+", "1001", "客服", typed, "显示+&", 1,
                                kTime, 3, false, "visitor_chat", ""));
    testsupport::FakeRequest r = OnlyRequest("M", "/morvekpost");
    // The body is changed in two ways. Percent, ampersand, quotes and question mark become
    // full-width or curly characters, and backslash and slash become "*fxg;" and "*zxg;". Angle
    // brackets turn into entities whose ampersand is then percent-encoded, so "<" ends as
    // "%26lt;"; plus becomes "%2B", while "=" stays.
    std::string wireBody =
        "50" + U8("％") + " %26lt;b%26gt;" + U8("＆“引号“‘") + " a%2Bb=c" + U8("？") + "*fxg;*zxg;";
    // Names and display are only percent-encoded: "&" becomes "%26" and "+" becomes "%2B", without
    // the replacements made in the body.
    EXPECT_EQ("&msgFromId=" + visitorId_ + "&msgFromName=" + U8("张") + "%26" + U8("三") +
                  "%2B&msgToId=1001&msgToName=" + U8("客服") + "&msgBody=" + wireBody +
                  "&msgType=visitor_chat&action=parlinoMsgAction.do&method=sendYwzx"
                  "&msgSenderType=visitor&isMsgRefresh=1&visitorDisplay=" +
                  U8("显示") + "%2B%26",
              r.body);
    Rows rows = ChatRows("TB_OnlineService_Msg");
    ASSERT_EQ(1u, rows.size());
    // The escaping must work on a copy for the wire, as the history shows the text the visitor
    // typed.
    EXPECT_EQ(typed, rows[0][7]);
    EXPECT_EQ("张&三+", rows[0][2]);
}

TEST_F(ChatCallsTest, AFailedSendKeepsItsRowAndReportsFailure) {
    // Status 200 alone is not success: an error code, an HTML page and plain text all count as a
    // failed send.
    const struct {
        const char* name;
        const char* body;
        int status;
    } cases[] = {{"server error", "", 500},
                 {"refused", "{\"morvek_code\":\"error\"}", 200},
                 {"error page", "<html>down</html>", 200},
                 {"not JSON", "ok", 200}};
    // Rows pile up in one table over the cases, so after the third failure three rows are
    // expected.
    size_t n = 0;
    for (const auto& c : cases) {
        ASSERT_NE(0, Server().AnswerNext("M", "/morvekpost", "", c.body, c.status));
        // The case name doubles as the message text, which lets the check below recognise the
        // newest row as this case's own.
        EXPECT_FALSE(SendChatMessage(db_, visitorId_, "张三", "2001", "热线", c.name, "张三", 1,
                                     kTime, 1, false, "visitor_chat", ""))
            << c.name;
        Rows rows = ChatRows("TB_OnlineService73164_Msg");
        ASSERT_EQ(++n, rows.size()) << c.name;
        EXPECT_EQ(c.name, rows.back()[7]);
    }
    // Here the connection is dropped instead of answered, on the offline route. The row must
    // remain in this case as well.
    ASSERT_NE(0, Server().DropNext("O", "/morvekpost", ""));
    EXPECT_FALSE(SendChatMessage(db_, visitorId_, "张三", "4001", "经理", "x", "张三", 3, kTime, 3,
                                 true, "visitor_chat", ""));
    EXPECT_EQ(1u, ChatRows("TB_ClientManager_Msg").size());
}

}  // namespace
}  // namespace calls
