// The three posting calls: their exact bodies, the answer's "msg", and what
// each stores.
#include <functional>

#include "CallsFixture.h"
#include "service/ConsultCalls.h"
#include "service/FeedbackCalls.h"
#include "service/LeaveMessageCalls.h"

namespace calls7 {
namespace {

// A fixed time passed to the calls that take one, so that the stored value can be compared
// exactly.
const char kTime[] = "2012-06-01 10:00:00";

// One posting call reduced to its message text; the other arguments are fixed in the lambda.
struct PostingCall {
    const char* name;
    const char* server;
    const char* route;
    const char* method;
    std::function<std::string(const std::string& text)> post;
    const char* stored;  // what a stored post leaves in msg.db; "" when nothing is stored
};

// The two select statements name different columns but give them in the same order: id, name,
// text, time, status. That lets one expected row serve both calls. The question passes true as its
// last argument, which stores status 0 like the branch message; false would store 1 and break the
// shared row. The account-manager message stores nothing, so its statement is empty.
const PostingCall kPostingCalls[] = {
    {"account-manager leave-message", "F", "/parlinoKhjlMsgAction.do", "sendParlinoKhjlMsgForKh",
     [](const std::string& text) {
         return SendParlinoKhjlMsgForKh("KH10001", "张三", "4001", text, "3101", "kq");
     },
     ""},
    {"branch leave-message", "F", "/userFeedBackAction.do", "saveForKQ",
     [](const std::string& text) {
         return SaveForKQ(ProgramDb(), "500001", "101", "KH10001", "101", "张三", text, "", "",
                          "127.0.0.1", "310010001", kTime);
     },
     "select backId, realName, backContent, backTime, delStatus from TB_Feedback_Msg"},
    {"question", "W", "/consult.do", "saveExpertConsult",
     [](const std::string& text) {
         return SaveExpertConsult(ProgramDb(), "600001", "KH10001", "张三", "3101", "3001", "张明",
                                  text, "kq", "127.0.0.1", kTime, true);
     },
     "select ID, fromRealName, fromContent, fromTime, status from TB_ExpertConsult_Msg"},
};

enum class Delivery { Answer, Fail };

// The result is what the call must return, and stored tells whether a row must exist afterwards.
// The two are separate because a refusal returns a text but stores nothing.
struct PostingCase {
    const char* what;
    Delivery delivery;
    const char* answer;
    const char* result;
    bool stored;
};

// Only a text or a number is taken as msg: 1234 gives the same "1234" as the text does, while
// true, an array, an object and null give "". The refusal "isFilter" is passed on to the caller
// but must not be taken for an id. JSON wrapped in HTML counts as no answer at all.
const PostingCase kPostingCases[] = {
    {"an id", Delivery::Answer, R"({"msg":"1234"})", "1234", true},
    {"an id given as a number", Delivery::Answer, R"({"msg":1234})", "1234", true},
    {"the refusal", Delivery::Answer, R"({"msg":"isFilter"})", "isFilter", false},
    {"an empty msg", Delivery::Answer, R"({"msg":""})", "", false},
    {"no msg", Delivery::Answer, R"({"morvek_code":"success"})", "", false},
    {"a null msg", Delivery::Answer, R"({"msg":null})", "", false},
    {"a msg that is an array", Delivery::Answer, R"({"msg":["1234"]})", "", false},
    {"a msg that is an object", Delivery::Answer, R"({"msg":{"id":"1234"}})", "", false},
    {"a msg that is a boolean", Delivery::Answer, R"({"msg":true})", "", false},
    {"a root that is null", Delivery::Answer, "null", "", false},
    {"a root that is an array", Delivery::Answer, R"([{"msg":"1234"}])", "", false},
    {"an answer that is no JSON", Delivery::Answer, R"({"msg":"1234")", "", false},
    {"an empty answer", Delivery::Answer, "", "", false},
    {"an HTML page", Delivery::Answer, R"(<HTML>{"msg":"1234"}</HTML>)", "", false},
    {"a server error", Delivery::Fail, "", "", false},
};

class PostingTest : public CallsTest {};

// The text has "+", "&" and "?" in it, which are changed for sending; the stored row must still
// hold it as it was given.
TEST_F(PostingTest, TheAnswersMsgIsTheResultAndOnlyAnIdIsStored) {
    const std::string text = "a+b&c?";
    for (const PostingCall& call : kPostingCalls) {
        for (const PostingCase& c : kPostingCases) {
            SCOPED_TRACE(std::string(call.name) + ": " + c.what);
            // Both tables are emptied whichever call is running, so no row of an earlier case can
            // be counted.
            Query("delete from TB_Feedback_Msg");
            Query("delete from TB_ExpertConsult_Msg");
            int rule = c.delivery == Delivery::Answer
                           ? Server().AnswerNext(call.server, call.route, call.method, c.answer)
                           : Server().FailNext(call.server, call.route, call.method, 500, "");
            ASSERT_NE(0, rule) << Server().LastError();

            EXPECT_EQ(c.result, call.post(text));
            // Tests the first character, so an empty statement skips the database check.
            if (*call.stored) {
                Rows expected;
                // When nothing may be stored, expected stays empty and the comparison demands a
                // result without rows.
                if (c.stored) expected.push_back({c.result, "张三", text, kTime, "0"});
                EXPECT_EQ(expected, Query(call.stored));
            }
            ASSERT_TRUE(Server().ClearRules());
        }
    }
}

// No rule is set here, so the refusal comes from the fake server's own filter. The test looks at
// both sides: no row in msg.db and no entry in the server's lists.
TEST_F(PostingTest, TextsTheServerRefusesAreReportedAndNotStored) {
    for (const PostingCall& call : kPostingCalls) {
        SCOPED_TRACE(call.name);
        EXPECT_EQ("isFilter", call.post("含违禁词的话"));
        if (*call.stored) {
            EXPECT_TRUE(Query(call.stored).empty());
        }
    }
    Json::Value state = Server().Call("/state");
    EXPECT_EQ(0u, state["leave"].size());
    EXPECT_EQ(0u, state["feedback"].size());
    EXPECT_EQ(0u, state["consults"].size());
}

// The body is a std::string because it is joined at run time from plain parts and texts converted
// by U8.
struct BodyCase {
    const char* name;
    const char* server;
    const char* route;
    const char* method;
    std::function<std::string()> post;
    std::string body;
};

// Bodies begin with "&" because the method is sent in the address. In message texts "&" becomes a
// full-width ＆ and "+" becomes %2B, while shorter fields escape "&" as %26: the city "1&01" is
// sent as 1%2601. The calls differ in which values they escape. The customer code KH+1 goes out
// unchanged in both leave-messages but as KH%2B1 in the question. Only the question also widens
// "?", and only the account-manager message replaces the backslash and the slash, by *fxg; and
// *zxg;.
const BodyCase kBodies[] = {
    {"account-manager leave-message: ids as they are, texts in UTF-8", "F",
     "/parlinoKhjlMsgAction.do", "sendParlinoKhjlMsgForKh",
     [] { return SendParlinoKhjlMsgForKh("KH+1", "张三", "4001", "a\\b/c+d&e", "3101", "k+q"); },
     "&customCode=KH+1&khName=" + U8("张三") + "&customManagerId=4001&content=a*fxg;b*zxg;c%2Bd" +
         U8("＆") + "e&branchId=3101&userSource=k%2Bq"},
    {"branch leave-message: source 11 after the customer code, no time", "F",
     "/userFeedBackAction.do", "saveForKQ",
     [] {
         return SaveForKQ(ProgramDb(), "u+1", "101", "KH+1", "1&01", "张三", "a+b&c", "021+1",
                          "a&b@x.cn", "1.2.3.4&x", "3100&1", kTime);
     },
     "&userId=u+1&branchNo=101&customerCode=KH+1&source=11&city=1%2601&name=" + U8("张三") +
         "&backContent=a%2Bb" + U8("＆") +
         "c&tel=021%2B1&email=a%26b@x.cn&ip=1.2.3.4%26x&capitalAcount=3100%261"},
    {"question: every value with & and + escaped", "W", "/consult.do", "saveExpertConsult",
     [] {
         return SaveExpertConsult(ProgramDb(), "v+1", "KH+1", "张三", "3101", "3001", "张明",
                                  "a+b&c?", "k+q", "1.2.3.4", kTime, false);
     },
     "&userId=v%2B1&customCode=KH%2B1&realName=" + U8("张三") +
         "&branchId=3101&expertId=3001&expertName=" + U8("张明") + "&content=a%2Bb" + U8("＆") +
         "c" + U8("？") + "&source=k%2Bq&ip=1.2.3.4"},
};

TEST_F(PostingTest, BodiesAreSentExactly) {
    for (const BodyCase& b : kBodies) {
        SCOPED_TRACE(b.name);
        ASSERT_TRUE(Server().Reset());
        // A fixed answer keeps the result independent of how the fake server reads these unusual
        // values.
        ASSERT_NE(0, Server().AnswerNext(b.server, b.route, b.method, R"({"msg":"1"})"));
        EXPECT_EQ("1", b.post());
        testsupport::FakeRequest r = OnlyRequest(b.server, b.route, b.method);
        EXPECT_EQ("POST", r.httpMethod);
        EXPECT_EQ(Server().Context() + b.route, r.path);
        // The query holds the method and nothing more; unlike the paged calls, a post has no
        // cache-buster.
        EXPECT_EQ(std::string("method=") + b.method, r.query);
        EXPECT_EQ(b.body, r.body) << testsupport::Hex(r.body);
    }
}

// With six bytes for each "<", 2000 make 12000, which is too much for the question's 7998 but fits
// the branch message's 19998; 4000 make 24000 and fit neither.
TEST_F(PostingTest, BodiesTooLongForTheirBufferAreNotSent) {
    // Each "<" grows to "%26lt;": 2000 of them pass 7998, 4000 pass 19998.
    EXPECT_EQ("",
              SaveExpertConsult(ProgramDb(), "600001", "KH10001", "张三", "3101", "3001", "张明",
                                std::string(2000, '<'), "kq", "127.0.0.1", kTime, false));
    EXPECT_EQ("", SaveForKQ(ProgramDb(), "500001", "101", "KH10001", "101", "张三",
                            std::string(4000, '<'), "", "", "127.0.0.1", "310010001", kTime));
    // The logs have to be read before the last call below, which does send a request to the second
    // address.
    EXPECT_TRUE(Server().Log("W", "/consult.do").empty());
    EXPECT_TRUE(Server().Log("F", "/userFeedBackAction.do").empty());
    // The window's own bound, 2000 bytes of the worst kind, still fits.
    EXPECT_FALSE(SaveForKQ(ProgramDb(), "500001", "101", "KH10001", "101", "张三",
                           std::string(2000, '<'), "", "", "127.0.0.1", "310010001", kTime)
                     .empty());
}

// Passing false as the last argument stores the question with status 1, where true gives 0. The
// two copies differ on purpose: msg.db keeps "a+b&c?" as typed, while the server receives the
// full-width ＆ and ？ with the "+" intact after decoding.
TEST_F(PostingTest, AQuestionToAnAdviserOnlineIsStoredAsSent) {
    std::string id = SaveExpertConsult(ProgramDb(), "600001", "KH10001", "张三", "3101", "3001",
                                       "张明", "a+b&c?", "kq", "127.0.0.1", kTime, false);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ((Rows{{id, "3001", "问", "张三", "a+b&c?", kTime, "1"}}),
              Query("select ID, custId, fromType, fromRealName, fromContent, fromTime, status "
                    "from TB_ExpertConsult_Msg"));
    Json::Value state = Server().Call("/state");
    ASSERT_EQ(1u, state["consults"].size());
    EXPECT_EQ(U8("a+b＆c？"), state["consults"][0]["content"].asString());
}

}  // namespace
}  // namespace calls7
