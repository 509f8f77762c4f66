// The four paged calls: one reading of {"total", "page", "results"}, their
// exact queries, and what each takes from its records and stores.
#include <algorithm>
#include <functional>
#include <set>

#include "CallsFixture.h"
#include "service/ConsultCalls.h"
#include "service/FeedbackCalls.h"
#include "service/LeaveMessageCalls.h"
#include "service/NoticeCalls.h"

namespace calls7 {
namespace {

// The part that the four page types have in common, so that one table of expectations can serve
// all the calls.
struct PageSeen {
    int total = 0;
    int page = 0;
    std::vector<std::string> ids;
};

// Works for any page type with total, page and results. The caller passes idOf because the id
// member differs: feedback records use backId, the others id.
template <typename Page, typename IdOf>
PageSeen Seen(const Page& page, IdOf idOf) {
    PageSeen seen;
    seen.total = page.total;
    seen.page = page.page;
    for (const auto& r : page.results) seen.ids.push_back(idOf(r));
    return seen;
}

// All that the shared test needs to script an answer for one call, run it and look up what it
// stored.
struct PagedCall {
    const char* name;
    const char* server;
    const char* route;
    const char* method;
    const char* idKey;  // the member that names a record
    const char* table;  // where the records are stored; "" when they are not
    const char* tableKey;
    std::function<PageSeen(int pageNo)> call;
};

// The lambdas ask for ProgramDb() only when they run. The table itself is built before any SetUp,
// when the program has not yet been given the test's database. Leave-messages have an empty table
// name because their records are not stored, and that switches off the database checks for them.
const PagedCall kPagedCalls[] = {
    {"notices", "W", "/parlinoNoticeAction.do", "getHistoryNotices", "id", "TB_Notice_Msg", "ID",
     [](int pageNo) {
         return Seen(GetHistoryNotices("KH10001", pageNo, 6, "", ""),
                     [](const Notice& n) { return n.id; });
     }},
    {"leave-messages", "F", "/parlinoKhjlMsgAction.do", "getAllMsg", "id", "", "",
     [](int pageNo) {
         return Seen(GetAllMsg("KH10001", pageNo, 6, "", ""),
                     [](const LeaveMessage& m) { return m.id; });
     }},
    {"feedback", "F", "/userFeedBackAction.do", "getFeedBackForKQ", "backId", "TB_Feedback_Msg",
     "backId",
     [](int pageNo) {
         return Seen(GetFeedBackForKQ(ProgramDb(), "KH10001", pageNo, 6, "", ""),
                     [](const Feedback& f) { return f.backId; });
     }},
    {"consultations", "W", "/consult.do", "getExpertConsult", "id", "TB_ExpertConsult_Msg", "ID",
     [](int pageNo) {
         return Seen(GetExpertConsult(ProgramDb(), "KH10001", "3001", "", pageNo, 6, "", ""),
                     [](const Consult& c) { return c.id; });
     }},
};

// "@x" in an answer stands for a record whose id member is "x".
std::string Expand(const std::string& answer, const std::string& idKey) {
    std::string out;
    for (size_t i = 0; i < answer.size(); ++i) {
        // An "@" at the very end has no letter after it and is copied as it stands, which also
        // keeps the read of i + 1 inside the text.
        if (answer[i] == '@' && i + 1 < answer.size()) {
            // With idKey "backId", "[@a]" becomes [{"backId":"a","time":"2012-06-01 10:00:00"}],
            // so one answer text serves calls that name their ids differently.
            out += "{\"" + idKey + "\":\"" + answer[i + 1] + "\",\"time\":\"2012-06-01 10:00:00\"}";
            // Steps over the id letter, which is already part of the record.
            ++i;
        } else {
            out += answer[i];
        }
    }
    return out;
}

// How the fake server treats the request: it sends the scripted text, answers with status 500, or
// drops the connection.
enum class Delivery { Answer, Fail, Drop };

// An answer before "@" is expanded, and what each of the paged calls must make of it.
struct PagedCase {
    const char* what;
    Delivery delivery;
    const char* answer;
    int total;
    int page;  // 0: the requested page
    std::vector<std::string> ids;
};

// No scripted answer names page 5, so a result of 5 can only be the requested page kept, never one
// read from the answer.
const int kRequestedPage = 5;

// The total decides first: unless it is above 0, neither the records nor the page are taken, so
// {"total":0,"page":1} still reports the requested page 5. A page counts only when it is above 0;
// "-3" reads as -3 and is dropped, while 1.5 becomes 1. The total is not checked against the list,
// so a total of 2 with one record stays 2. An empty object is a record with an empty id, unlike a
// text or a number, which is skipped.
const PagedCase kPagedCases[] = {
    {"total, page and records",
     Delivery::Answer,
     R"({"total":3,"page":2,"results":[@a,@b,@c]})",
     3,
     2,
     {"a", "b", "c"}},
    {"a total of 0 gives no records",
     Delivery::Answer,
     R"({"total":0,"page":1,"results":[@a]})",
     0,
     0,
     {}},
    {"a negative total gives no records",
     Delivery::Answer,
     R"({"total":-1,"page":1,"results":[@a]})",
     0,
     0,
     {}},
    {"a missing total gives no records",
     Delivery::Answer,
     R"({"page":1,"results":[@a]})",
     0,
     0,
     {}},
    {"a null total gives no records",
     Delivery::Answer,
     R"({"total":null,"results":[@a]})",
     0,
     0,
     {}},
    {"a total that is no number gives no records",
     Delivery::Answer,
     R"({"total":"x","results":[@a]})",
     0,
     0,
     {}},
    {"page 0 keeps the requested page",
     Delivery::Answer,
     R"({"total":2,"page":0,"results":[@a,@b]})",
     2,
     0,
     {"a", "b"}},
    {"a missing page keeps the requested page",
     Delivery::Answer,
     R"({"total":2,"results":[@a]})",
     2,
     0,
     {"a"}},
    {"numbers given as texts",
     Delivery::Answer,
     R"({"total":"4","page":"2","results":[@a]})",
     4,
     2,
     {"a"}},
    {"texts read as atol reads them",
     Delivery::Answer,
     R"({"total":" 9x","page":"-3","results":[]})",
     9,
     0,
     {}},
    {"reals are truncated",
     Delivery::Answer,
     R"({"total":2.9,"page":1.5,"results":[@a]})",
     2,
     1,
     {"a"}},
    {"a null element ends the walk",
     Delivery::Answer,
     R"({"total":3,"page":1,"results":[@a,@b,null,@c]})",
     3,
     1,
     {"a", "b"}},
    {"elements that are not objects are skipped",
     Delivery::Answer,
     R"({"total":5,"page":1,"results":["s",7,[@c],@a,true,{},@b]})",
     5,
     1,
     {"a", "", "b"}},
    {"results that are no array give no records",
     Delivery::Answer,
     R"({"total":1,"page":1,"results":{"0":@a}})",
     1,
     1,
     {}},
    {"a root that is an array", Delivery::Answer, R"([{"total":1,"results":[@a]}])", 0, 0, {}},
    {"a root that is null", Delivery::Answer, "null", 0, 0, {}},
    {"an answer that is no JSON", Delivery::Answer, R"({"total":1,"results":[@a)", 0, 0, {}},
    {"an empty answer", Delivery::Answer, "", 0, 0, {}},
    {"an HTML page",
     Delivery::Answer,
     R"(<html><body>{"total":1,"results":[@a]}</body></html>)",
     0,
     0,
     {}},
    {"a server error", Delivery::Fail, "", 0, 0, {}},
    {"a dropped connection", Delivery::Drop, "", 0, 0, {}},
};

class PagedAnswerTest : public CallsTest {};

// Runs every case against every call, so a change to how one call reads its answer shows up as a
// difference from the others.
TEST_F(PagedAnswerTest, EveryPagedCallReadsTheOutlineAlike) {
    for (const PagedCall& call : kPagedCalls) {
        for (const PagedCase& c : kPagedCases) {
            SCOPED_TRACE(std::string(call.name) + ": " + c.what);
            const std::string table = call.table;
            // Each case is judged by the whole content of the table, so it has to start empty.
            if (!table.empty()) Query("delete from " + table);
            // The expansion is done per call because the id member comes from the call, not from
            // the case.
            std::string answer = Expand(c.answer, call.idKey);
            int rule = 0;
            if (c.delivery == Delivery::Answer)
                rule = Server().AnswerNext(call.server, call.route, call.method, answer, 200,
                                           "application/json; charset=UTF-8");
            else if (c.delivery == Delivery::Fail)
                rule = Server().FailNext(call.server, call.route, call.method, 500, "");
            else
                rule = Server().DropNext(call.server, call.route, call.method);
            // A rule number of 0 means the server did not take the rule; going on would test its
            // ordinary answer instead of the scripted one.
            ASSERT_NE(0, rule) << Server().LastError();

            PageSeen seen = call.call(kRequestedPage);
            EXPECT_EQ(c.total, seen.total);
            // A 0 in the table stands for the requested page, so it is replaced by 5 here before
            // comparing.
            EXPECT_EQ(c.page ? c.page : kRequestedPage, seen.page);
            EXPECT_EQ(c.ids, seen.ids);
            if (!table.empty()) {
                // The set drops duplicates and sorts, to match one row per id in the order of the
                // query below. Records with an empty id are returned but not stored: the ids "a",
                // "", "b" leave just the rows a and b.
                std::set<std::string> expected;
                for (const std::string& id : c.ids)
                    if (!id.empty()) expected.insert(id);
                std::vector<std::string> stored;
                for (const auto& row : Query(std::string("select ") + call.tableKey + " from " +
                                             table + " order by " + call.tableKey))
                    stored.push_back(row[0]);
                EXPECT_EQ(std::vector<std::string>(expected.begin(), expected.end()), stored);
            }
            // Removes the rule even if the call never used it, so that it cannot reach the next
            // case.
            ASSERT_TRUE(Server().ClearRules());
        }
    }
}

// A call with fixed arguments and the query it must send; what the call returns is ignored.
struct QueryCase {
    const char* name;
    const char* server;
    const char* route;
    std::function<void()> call;
    const char* query;  // without the cache-buster
};

// Letters and digits pass unchanged and other bytes become %XX: "+" is %2B, a space %20 and the
// "-" in a date %2D. The encodings differ between calls. Notices escape the program's own GBK
// bytes, so 张 goes out as %D5%C5, while the consultation search is turned into UTF-8 first, so 股票
// becomes six escaped bytes, %E8%82%A1%E7%A5%A8. Empty dates and ids are still sent, as names
// without a value, and the order of the fields is part of the check.
const QueryCase kQueries[] = {
    {"notices: code and dates escaped byte by byte, no conversion", "W", "/parlinoNoticeAction.do",
     [] { GetHistoryNotices("KH+1 张", 2, 6, "2012-06-01", "2012-06-30"); },
     "method=getHistoryNotices&customCode=KH%2B1%20%D5%C5&pageNo=2&pageSize=6"
     "&startDate=2012%2D06%2D01&endDate=2012%2D06%2D30"},
    {"leave-messages: the fixed edition last", "F", "/parlinoKhjlMsgAction.do",
     [] { GetAllMsg("KH+1", 1, 2, "", ""); },
     "method=getAllMsg&customCode=KH%2B1&pageNo=1&pageSize=2&sDate=&eDate=&edition=air"},
    {"feedback", "F", "/userFeedBackAction.do",
     [] { GetFeedBackForKQ(ProgramDb(), "KH10001", 3, 6, "2012-01-01", "2012-12-31"); },
     "method=getFeedBackForKQ&userId=KH10001&pageNo=3&pageSize=6&sDate=2012%2D01%2D01"
     "&eDate=2012%2D12%2D31"},
    {"consultations: the search text in UTF-8", "W", "/consult.do",
     [] { GetExpertConsult(ProgramDb(), "", "3001", "股票", 1, 6, "", ""); },
     "method=getExpertConsult&userId=&expertId=3001&content=%E8%82%A1%E7%A5%A8&pageNo=1"
     "&pageSize=6&sDate=&eDate="},
};

TEST_F(PagedAnswerTest, QueriesAreSentExactly) {
    for (const QueryCase& q : kQueries) {
        SCOPED_TRACE(q.name);
        // Starts each case on a reset server, so that the one request looked up below belongs to
        // this case.
        ASSERT_TRUE(Server().Reset());
        q.call();
        testsupport::FakeRequest r = OnlyRequest(q.server, q.route);
        EXPECT_EQ("GET", r.httpMethod);
        EXPECT_EQ(Server().Context() + q.route, r.path);
        // The raw query is printed on failure because the stripped one is just "" when the suffix
        // is missing.
        EXPECT_EQ(q.query, WithoutCacheBuster(r.query)) << r.query;
    }
}

TEST_F(PagedAnswerTest, AnAddressTooLongForItsBufferIsNotSent) {
    // Each "-" takes three bytes as %2D, hence 2700 of them make 8100. The call must give up
    // before sending, and its page then looks like that of a failed request: total 0 and the
    // requested page 1.
    NoticePage page = GetHistoryNotices(std::string(2700, '-'), 1, 6, "", "");  // 8100 escaped
    EXPECT_EQ(0, page.total);
    EXPECT_EQ(1, page.page);
    // An empty log proves that the address was not cut short and sent anyway.
    EXPECT_TRUE(Server().Log("W", "/parlinoNoticeAction.do").empty());
}

class NoticeCallTest : public CallsTest {};

// Notices are not unescaped. The sequences *fxg; and &lt; are put into the text because other
// calls do turn them into a backslash and "<"; here they must arrive and be stored exactly as
// sent.
TEST_F(NoticeCallTest, NoticesComeAsSentAndAreStoredOnce) {
    // "誠" is D5 5C in GBK: its second byte is a backslash.
    Json::Value n;
    n["subject"] = U8("誠信提示");
    n["notice"] = U8("路径 C:*fxg;a 与 &lt;b&gt;");
    n["realName"] = U8("客户服务中心");
    n["noticeTime"] = "2012-07-01 09:00:00";
    ASSERT_TRUE(Server().Call("/notice", n).isObject()) << Server().LastError();

    // The second round fetches the same notice again; the table must still hold one row, so
    // storing has to recognise an id it already has.
    for (int round = 0; round < 2; ++round) {
        NoticePage page = GetHistoryNotices("KH10001", 1, 6, "2012-07-01", "2012-07-31");
        ASSERT_EQ(1, page.total);
        ASSERT_EQ(1u, page.results.size());
        const Notice& got = page.results[0];
        // The bytes are printed in hex because a damaged double-byte character is hard to
        // recognise as text.
        EXPECT_EQ("誠信提示", got.subject) << testsupport::Hex(got.subject);
        EXPECT_EQ("路径 C:*fxg;a 与 &lt;b&gt;", got.notice);
        EXPECT_EQ("客户服务中心", got.realName);
        EXPECT_EQ("2012-07-01 09:00:00", got.noticeTime);
        EXPECT_FALSE(got.id.empty());
        Rows rows =
            Query("select ID, subject, notice, noticeTime, realName, khh from TB_Notice_Msg");
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ((std::vector<std::string>{got.id, got.subject, got.notice, got.noticeTime,
                                            got.realName, ""}),
                  rows[0]);
    }
}

// An id may be a number here: 15 gives "15" and 16.0 gives "16", without the fraction. Notices
// with an empty or missing id stay in the returned page but leave no row, so four results make two
// rows.
TEST_F(NoticeCallTest, NumericIdsAreTakenAsTextAndIdlessNoticesAreNotStored) {
    ASSERT_NE(0, Server().AnswerNext("W", "/parlinoNoticeAction.do", "getHistoryNotices",
                                     R"({"total":4,"page":1,"results":[)"
                                     R"({"id":15,"subject":"a"},{"id":"","subject":"b"},)"
                                     R"({"subject":"c"},{"id":16.0,"subject":"d","khh":7}]})"));
    NoticePage page = GetHistoryNotices("KH10001", 1, 6, "", "");
    ASSERT_EQ(4u, page.results.size());
    EXPECT_EQ("15", page.results[0].id);
    EXPECT_EQ("", page.results[1].id);
    EXPECT_EQ("", page.results[2].id);
    EXPECT_EQ("16", page.results[3].id);
    EXPECT_EQ("", page.results[3].khh);  // only texts are taken for the other fields
    EXPECT_EQ((Rows{{"15", "a"}, {"16", "d"}}),
              Query("select ID, subject from TB_Notice_Msg order by ID"));
}

class LeaveMessageCallTest : public CallsTest {};

// Follows a message through the whole round: it is posted, answered on the server and fetched. The
// backslash and slash travel as escape sequences in the body, so getting the same text back shows
// that reading undoes what sending did.
TEST_F(LeaveMessageCallTest, MessagesAndRepliesComeBackUnescaped) {
    std::string id =
        SendParlinoKhjlMsgForKh("KH10001", "张三", "4001", "路径 a\\b/c?", "3101", "kq");
    ASSERT_FALSE(id.empty());
    // A refused text also gives a result that is not empty, so the check above would not notice
    // it.
    ASSERT_NE("isFilter", id);
    Json::Value reply;
    reply["id"] = id;
    reply["reply"] = U8("收到 <b>&\"");
    reply["time"] = "2030-01-01 10:00:00";
    ASSERT_TRUE(Server().Call("/leave_reply", reply).isObject()) << Server().LastError();

    LeaveMessagePage page = GetAllMsg("KH10001", 1, 2, "", "");
    EXPECT_EQ(1, page.total);
    EXPECT_EQ(1, page.page);
    ASSERT_EQ(1u, page.results.size());
    const LeaveMessage& m = page.results[0];
    EXPECT_EQ(id, m.id);
    EXPECT_EQ("khly", m.msgType);
    EXPECT_EQ("路径 a\\b/c?", m.msg);
    EXPECT_EQ("收到 <b>&\"", m.msgReply);
    EXPECT_EQ("2030-01-01 10:00:00", m.msgReplyTime);
    EXPECT_EQ("赵敏", m.realName);  // the manager who replies
    EXPECT_FALSE(m.msgTime.empty());
}

// A JSON null becomes an empty text, but the four letters "null" are an ordinary reply and must
// not be taken for a missing one. The number 3 as msgType gives "", since that field takes only
// texts. The sequence *zxg; stands for a slash, so "x*zxg;y" reads as "x/y".
TEST_F(LeaveMessageCallTest, ANullReplyIsEmptyAndTheTextNullStays) {
    ASSERT_NE(0, Server().AnswerNext("F", "/parlinoKhjlMsgAction.do", "getAllMsg",
                                     R"({"total":2,"page":1,"results":[)"
                                     R"({"id":"1","msgReply":null,"msg":"x*zxg;y"},)"
                                     R"({"id":"2","msgReply":"null","msgType":3}]})"));
    LeaveMessagePage page = GetAllMsg("KH10001", 1, 2, "", "");
    ASSERT_EQ(2u, page.results.size());
    EXPECT_EQ("", page.results[0].msgReply);
    EXPECT_EQ("x/y", page.results[0].msg);
    EXPECT_EQ("null", page.results[1].msgReply);
    EXPECT_EQ("", page.results[1].msgType);
}

class FeedbackCallTest : public CallsTest {};

// Saving stores the message with status 0. Fetching it after the reply must overwrite that row by
// its backId, so one row with status 1 and the reply remains.
TEST_F(FeedbackCallTest, AnAnsweredLeaveMessageReplacesTheStoredOne) {
    std::string id = SaveForKQ(ProgramDb(), "500001", "101", "KH10001", "101", "张三", "何时开户?",
                               "", "", "127.0.0.1", "310010001", "2012-06-01 10:00:00");
    ASSERT_FALSE(id.empty());
    Json::Value reply;
    reply["backId"] = id;
    reply["delNotion"] = U8("请带身份证/银行卡 <原件>");
    reply["delUserName"] = U8("营业部客服");
    reply["handleTime"] = "2012-06-02 09:00:00";
    ASSERT_TRUE(Server().Call("/feedback_reply", reply).isObject()) << Server().LastError();

    // Fetching twice shows that replacing is repeatable: the second round meets a row that is
    // already answered and must leave the same single row.
    for (int round = 0; round < 2; ++round) {
        FeedbackPage page = GetFeedBackForKQ(ProgramDb(), "KH10001", 1, 2, "", "");
        ASSERT_EQ(1u, page.results.size());
        const Feedback& f = page.results[0];
        EXPECT_EQ(id, f.backId);
        EXPECT_EQ("何时开户?", f.backContent);
        EXPECT_EQ("请带身份证/银行卡 <原件>", f.delNotion);
        // The reply posted above carries no status; the record itself comes back marked as
        // answered.
        EXPECT_EQ("1", f.delStatus);
        EXPECT_EQ("营业部客服", f.delUserName);
        EXPECT_EQ("2012-06-02 09:00:00", f.handleTime);
        EXPECT_EQ((Rows{{id, "张三", "何时开户?", "1", "请带身份证/银行卡 <原件>"}}),
                  Query("select backId, realName, backContent, delStatus, delNotion "
                        "from TB_Feedback_Msg"));
    }
}

// The number 77 is accepted as a backId, yet the number 1 is not accepted as a delStatus and reads
// as "". All three records are returned, but only the one with an id is stored.
TEST_F(FeedbackCallTest, NumericIdsAreTakenAsTextAndIdlessRecordsAreNotStored) {
    ASSERT_NE(0, Server().AnswerNext("F", "/userFeedBackAction.do", "getFeedBackForKQ",
                                     R"({"total":3,"page":1,"results":[)"
                                     R"({"backId":77,"backContent":"a"},{"backContent":"b"},)"
                                     R"({"backId":"","backContent":"c","delStatus":1}]})"));
    FeedbackPage page = GetFeedBackForKQ(ProgramDb(), "KH10001", 1, 2, "", "");
    ASSERT_EQ(3u, page.results.size());
    EXPECT_EQ("77", page.results[0].backId);
    EXPECT_EQ("", page.results[2].delStatus);
    EXPECT_EQ((Rows{{"77", "a"}}), Query("select backId, backContent from TB_Feedback_Msg"));
}

class ConsultPageTest : public CallsTest {};

// The question and the answer share the id 21 and arrive as two records. The page keeps them
// apart, while the database joins them in one row, with the "问" record in the from columns and the
// "答" record in the to columns.
TEST_F(ConsultPageTest, RecordsAreDecodedAndFiledUnderTheAdviser) {
    ASSERT_NE(
        0,
        Server().AnswerNext(
            "W", "/consult.do", "getExpertConsult",
            U8(R"({"total":3,"page":1,"results":[)"
               R"({"id":"21","type":"问","realName":"张三","content":"a％b＆c","time":"2012-06-01 10:00:00"},)"
               R"({"id":"21","type":"答","realName":"张明","content":"*fxg;&lt;x&gt;","time":"2012-06-01 11:00:00"},)"
               R"({"id":15,"type":"问","content":"q"}]})")));
    ConsultPage page = GetExpertConsult(ProgramDb(), "KH10001", "3001", "", 1, 2, "", "");
    ASSERT_EQ(3u, page.results.size());
    // Full-width ％ and ＆ come back as the plain signs, the reverse of what is done to "&" when a
    // text is posted.
    EXPECT_EQ("a%b&c", page.results[0].content);
    // Both layers are undone: *fxg; gives the backslash, and &lt; and &gt; give the angle
    // brackets.
    EXPECT_EQ("\\<x>", page.results[1].content);
    EXPECT_EQ("张明", page.results[1].realName);
    EXPECT_EQ("", page.results[2].id);  // a number is no id here
    // The records name no adviser, so the 3001 in custId comes from the expertId given to the
    // call. The third record, having an empty id, leaves no row.
    EXPECT_EQ((Rows{{"21", "3001", "问", "a%b&c", "答", "\\<x>", "1"}}),
              Query("select ID, custId, fromType, fromContent, toType, toContent, status "
                    "from TB_ExpertConsult_Msg"));
}

}  // namespace
}  // namespace calls7
