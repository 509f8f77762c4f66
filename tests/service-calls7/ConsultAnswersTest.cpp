// The answer poll of the consultation: the announcement server's answers to
// the pending questions.
#include "CallsFixture.h"
#include "service/ConsultCalls.h"

namespace calls7 {
namespace {

// One scripted answer and the ids the call must return for it, in order; an empty list also means
// that nothing may be stored.
struct AnswersCase {
    const char* what;
    const char* answer;  // "" with fail: a server error
    bool fail;
    std::vector<std::string> ids;
};

// The cases fix how an id becomes an int and then text: 15.7 gives "15" and -3.5 gives "-3", cut
// toward zero. 2147483647 is the largest int and survives, while 4294967296 does not fit and gives
// "0". An element without a usable id still counts as an answer with id "0"; only elements that
// are not objects are passed over, and a null stops the reading.
const AnswersCase kAnswersCases[] = {
    {"an id given as a number", R"({"morvek_code":"success","data":[{"id":15}]})", false, {"15"}},
    {"an id given as a text names no question",
     R"({"morvek_code":"success","data":[{"id":"15"}]})",
     false,
     {"0"}},
    {"a real id is truncated",
     R"({"morvek_code":"success","data":[{"id":15.7},{"id":-3.5}]})",
     false,
     {"15", "-3"}},
    {"booleans",
     R"({"morvek_code":"success","data":[{"id":true},{"id":false}]})",
     false,
     {"1", "0"}},
    {"a null or missing id",
     R"({"morvek_code":"success","data":[{"id":null},{}]})",
     false,
     {"0", "0"}},
    {"an id outside int",
     R"({"morvek_code":"success","data":[{"id":4294967296},{"id":2147483647}]})",
     false,
     {"0", "2147483647"}},
    {"a null element ends the walk",
     R"({"morvek_code":"success","data":[{"id":1},null,{"id":2}]})",
     false,
     {"1"}},
    {"elements that are not objects are skipped",
     R"({"morvek_code":"success","data":["x",[{"id":9}],3,{"id":2}]})",
     false,
     {"2"}},
    {"data null", R"({"morvek_code":"success","data":null})", false, {}},
    {"no data", R"({"morvek_code":"success"})", false, {}},
    {"data that is an object", R"({"morvek_code":"success","data":{"id":1}})", false, {}},
    {"a code other than success", R"({"morvek_code":"error","data":[{"id":1}]})", false, {}},
    {"the code in capitals", R"({"morvek_code":"SUCCESS","data":[{"id":1}]})", false, {}},
    {"no code", R"({"data":[{"id":1}]})", false, {}},
    {"a root that is an array", R"([{"morvek_code":"success","data":[{"id":1}]}])", false, {}},
    {"an answer that is no JSON", R"({"morvek_code":"success","data":[{"id":1})", false, {}},
    {"an HTML page", "<html></html>", false, {}},
    {"a server error", "", true, {}},
};

class ConsultAnswersTest : public CallsTest {};

TEST_F(ConsultAnswersTest, AnswersAreReadFromASuccessfulAnswerOnly) {
    for (const AnswersCase& c : kAnswersCases) {
        SCOPED_TRACE(c.what);
        // Rows left by the case before would spoil the check below that a rejected answer stores
        // nothing.
        Query("delete from TB_ExpertConsult_Msg");
        int rule = c.fail ? Server().FailNext("A", "/morvek", "", 500, "")
                          : Server().AnswerNext("A", "/morvek", "", c.answer);
        ASSERT_NE(0, rule) << Server().LastError();
        ConsultPage page = GetFxsLyAnswers(ProgramDb(), "15", "3001");
        // Both stay 0 even for a good answer, because this answer format carries only a list and
        // no paging.
        EXPECT_EQ(0, page.total);
        EXPECT_EQ(0, page.page);
        std::vector<std::string> ids;
        for (const Consult& a : page.results) {
            EXPECT_EQ("答", a.type);
            ids.push_back(a.id);
        }
        EXPECT_EQ(c.ids, ids);
        // Only whether anything was stored is compared with the expected ids, not which ids the
        // rows hold.
        Rows stored = Query("select distinct ID from TB_ExpertConsult_Msg");
        EXPECT_EQ(c.ids.empty(), stored.empty());
        // A rule that was not used up must not answer the request of the next case.
        ASSERT_TRUE(Server().ClearRules());
    }
}

TEST_F(ConsultAnswersTest, TheQueryNamesThePendingQuestions) {
    GetFxsLyAnswers(ProgramDb(), "7,12", "3001");
    testsupport::FakeRequest r = OnlyRequest("A", "/morvek");
    EXPECT_EQ("GET", r.httpMethod);
    EXPECT_EQ("/morvek", r.path);
    // This query parts its fields with "^" instead of "&" and sends the comma between ids
    // unescaped. WithoutCacheBuster gives "" when the suffix is absent, so the comparison also
    // proves that the suffix was sent.
    EXPECT_EQ("type=FXS_LY^id=7,12^random=2143124", WithoutCacheBuster(r.query)) << r.query;
}

// Saving the question first creates the row and gives the id that the answer must refer to. The
// poll then has to fill the answer columns of that same row, which is why the final query expects
// one row holding both halves.
TEST_F(ConsultAnswersTest, AnAnswerIsDecodedAndFiledWithItsQuestion) {
    std::string id =
        SaveExpertConsult(ProgramDb(), "600001", "KH10001", "张三", "3101", "3001", "张明",
                          "后市如何?", "kq", "127.0.0.1", "2012-06-01 10:00:00", false);
    ASSERT_FALSE(id.empty());
    Json::Value answer;
    answer["questionId"] = id;
    answer["notice"] = U8("谨慎/观望 <短线> 100%");
    answer["time"] = "2012-06-01 10:05:00";
    ASSERT_TRUE(Server().Call("/consult_answer", answer).isObject()) << Server().LastError();

    // 99999 is an extra pending id without an answer, so asking for two questions must still give
    // one result.
    ConsultPage page = GetFxsLyAnswers(ProgramDb(), id + ",99999", "3001");
    ASSERT_EQ(1u, page.results.size());
    const Consult& a = page.results[0];
    EXPECT_EQ(id, a.id);
    EXPECT_EQ("答", a.type);
    // The posted answer names nobody; this is the adviser's name given when the question was
    // saved.
    EXPECT_EQ("张明", a.realName);
    EXPECT_EQ("谨慎/观望 <短线> 100%", a.content);
    EXPECT_EQ("2012-06-01 10:05:00", a.time);
    EXPECT_EQ((Rows{{id, "3001", "问", "后市如何?", "答", "张明", "谨慎/观望 <短线> 100%",
                     "2012-06-01 10:05:00"}}),
              Query("select ID, custId, fromType, fromContent, toType, toRealName, toContent, "
                    "toTime from TB_ExpertConsult_Msg"));
}

}  // namespace
}  // namespace calls7
