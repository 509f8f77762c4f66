/*
 * Pins how JSON answers are parsed and read when they are malformed or hold unexpected types.
 * Parsing comes first, then the success verdict or the typed member readers work on the resulting
 * value. Failures must show up as false or as a fallback number, not as exceptions. Most checks
 * are tables, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include "service/JsonAnswer.h"

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A text that fails
// to parse is reported, and the caller still goes on with whatever root holds.
Json::Value Parsed(const char* text) {
    Json::Value root;
    EXPECT_TRUE(ParseJson(text, root)) << text;
    return root;
}

// The match is exact in case, spacing and type, and roots that are not objects (an array, a
// string, null) give false as well.
TEST(IsSuccessAnswerTest, OnlyTheStringSuccess) {
    struct {
        const char* json;
        bool expected;
    } cases[] = {
        {"{\"morvek_code\":\"success\"}", true},
        {"{\"morvek_code\":\"success\",\"msg\":\"1\"}", true},
        {"{\"morvek_code\":\"SUCCESS\"}", false},
        {"{\"morvek_code\":\"success \"}", false},
        {"{\"morvek_code\":1}", false},
        {"{\"morvek_code\":null}", false},
        {"{}", false},
        {"[\"success\"]", false},
        {"\"success\"", false},
        {"null", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, IsSuccessAnswer(Parsed(c.json))) << c.json;
}

// Adds parsing to the verdict: an empty, truncated or non-JSON text counts as no success, while
// white space around the object does no harm.
TEST(IsSuccessAnswerTextTest, TheVerdictOfAnAnswer) {
    struct {
        const char* answer;
        bool expected;
    } cases[] = {
        {"", false},
        {"{\"morvek_code\":\"success\"}", true},
        {"  {\"morvek_code\":\"success\"}\r\n", true},
        {"{\"morvek_code\":\"fail\"}", false},
        {"{\"morvek_code\":\"success\"", false},  // cut short
        {"not json", false},
        {"[{\"morvek_code\":\"success\"}]", false},
        {"null", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, IsSuccessAnswerText(c.answer)) << c.answer;
}

// Fractions are cut toward zero, strings are read up to the first character that does not fit, and
// null, containers and numbers beyond int give -1. A caller therefore cannot tell a real -1 from a
// failure, whereas text without digits gives 0.
TEST(JsonToIntTest, TolerantConversion) {
    struct {
        const char* json;  // the value, as the member "v" of an object
        int expected;
    } cases[] = {
        {"12", 12},
        {"12.9", 12},
        {"-12.9", -12},
        {"\"34\"", 34},
        {"\" 7x\"", 7},
        {"\"-5\"", -5},
        {"\"x\"", 0},
        {"\"\"", 0},
        {"true", 1},
        {"false", 0},
        {"null", -1},
        {"[]", -1},
        {"{}", -1},
        {"4294967295", -1},  // beyond int
        {"1e20", -1},
        {"-1e20", -1},
        {"\"99999999999\"", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        // Wrapping makes each value a member, as in a real answer: the row " 7x" becomes {"v":"
        // 7x"}, and the result is 7.
        std::string text = std::string("{\"v\":") + c.json + "}";
        EXPECT_EQ(c.expected, JsonToInt(Parsed(text.c_str())["v"])) << c.json;
    }
}

TEST(JsonMemberTest, WrongTypesGiveFailureNotExceptions) {
    Json::Value root = Parsed(
        "{\"s\":\"text\",\"n\":5,\"big\":5000000000,\"r\":1.5,\"a\":[1],\"o\":{\"k\":1},"
        "\"z\":null,\"b\":true}");
    std::string s = "untouched";
    int n = -7;
    Json::Value v;

    EXPECT_TRUE(GetJsonString(root, "s", s));
    EXPECT_EQ("text", s);
    for (const char* key : {"n", "a", "o", "z", "missing"}) {
        // Reset in each round, so that a write made by one failing key cannot hide behind the
        // next.
        s = "untouched";
        EXPECT_FALSE(GetJsonString(root, key, s)) << key;
        EXPECT_EQ("untouched", s);
    }
    EXPECT_TRUE(GetJsonInt(root, "n", n));
    EXPECT_EQ(5, n);
    // Stricter than JsonToInt: 1.5 is refused and not cut to 1, and 5000000000 is refused because
    // it does not fit in an int. On failure the caller's default stays in place.
    for (const char* key : {"big", "r", "s", "a", "z", "missing"}) {
        n = -7;
        EXPECT_FALSE(GetJsonInt(root, key, n)) << key;
        EXPECT_EQ(-7, n);
    }
    EXPECT_TRUE(GetJsonArray(root, "a", v));
    EXPECT_EQ(1u, v.size());
    EXPECT_FALSE(GetJsonArray(root, "o", v));
    EXPECT_TRUE(GetJsonObject(root, "o", v));
    EXPECT_FALSE(GetJsonObject(root, "a", v));

    // GetJsonText is the lenient reader: numbers and booleans become text, and null or a missing
    // key succeeds with an empty string. Only arrays and objects fail here.
    struct {
        const char* key;
        bool ok;
        const char* text;
    } texts[] = {{"s", true, "text"}, {"n", true, "5"},     {"b", true, "true"},
                 {"z", true, ""},     {"missing", true, ""}, {"a", false, ""},
                 {"o", false, ""}};
    for (const auto& t : texts) {
        // Cleared so that text left by the row before cannot satisfy this one.
        s.clear();
        EXPECT_EQ(t.ok, GetJsonText(root, t.key, s)) << t.key;
        if (t.ok) EXPECT_EQ(t.text, s) << t.key;
    }

    // Not an object at all.
    Json::Value array = Parsed("[1,2]");
    EXPECT_FALSE(GetJsonString(array, "s", s));
    EXPECT_FALSE(GetJsonInt(array, "n", n));
    EXPECT_FALSE(GetJsonText(array, "s", s));
    EXPECT_FALSE(GetJsonText(Json::Value("x"), "s", s));
}

TEST(ParseJsonTest, EmptyAndBrokenTextsFail) {
    Json::Value root;
    for (const char* text : {"", "{", "{\"a\":}", "\xff\xfe"})
        EXPECT_FALSE(ParseJson(text, root)) << text;
    EXPECT_FALSE(ParseJsonObject("[1]", root));
    // A null root is accepted as an object, while an array is not; callers must expect an object
    // without members.
    EXPECT_TRUE(ParseJsonObject("null", root));
    EXPECT_TRUE(ParseJsonObject("{\"a\":1}", root));
    EXPECT_EQ(1, root["a"].asInt());
}

}  // namespace
