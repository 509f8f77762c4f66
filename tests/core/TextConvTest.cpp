/*
 * Checks conversion between code pages by way of UTF-16, and replacement of text in GBK strings
 * whose characters may take two bytes. Tables spell the bytes in hex; the tests decode them with
 * Bytes, run the conversion and compare the results as hex, so a failure prints exact bytes
 * whatever the console's encoding. The same inputs go through the call that returns raw buffers,
 * which FreeCodePageText must release, and through the one that returns a string, so both have to
 * agree. The Chinese rows that use CP_ACP hold only where the ANSI code page is GBK (936).
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "core/TextConv.h"
#include "tests/core/HexBytes.h"

namespace {

// The name becomes the suffix of the generated test's name, so it must be unique and made of
// letters, digits and underscores.
struct ConvCase {
    const char* name;
    unsigned from;
    const char* inputHex;
    unsigned to;
    const char* outputHex;
};

// 中文 is D6D0 CEC4 in GBK and E4B8AD E69687 in UTF-8; 张 is D5C5 / E5BCA0.
const ConvCase kConvCases[] = {
    {"gbk_to_utf8", CP_ACP, "D6D0CEC4", CP_UTF8, "E4B8ADE69687"},
    {"utf8_to_gbk", CP_UTF8, "E4B8ADE69687", CP_ACP, "D6D0CEC4"},
    {"mixed_ascii", CP_ACP, "61D5C562", CP_UTF8, "61E5BCA062"},
    {"ascii_unchanged", CP_ACP, "6162632D31", CP_UTF8, "6162632D31"},
    {"empty_utf8_to_gbk", CP_UTF8, "", CP_ACP, ""},
    {"empty_gbk_to_utf8", CP_ACP, "", CP_UTF8, ""},
    // U+0E01 (Thai) has no GBK form: the platform's replacement comes out.
    {"unknown_code_page", 54321, "6162", CP_UTF8, ""},
    {"unmappable_to_gbk", CP_UTF8, "61E0B88162", CP_ACP, "613F62"},
};

class ConvertCodePageTest : public testing::TestWithParam<ConvCase> {};

TEST_P(ConvertCodePageTest, ConvertsThroughUtf16) {
    const ConvCase& c = GetParam();
    std::string input = Bytes(c.inputHex);
    CodePageText r = ConvertCodePage(c.from, input.c_str(), c.to);
    // Both buffers must exist even for empty input or an unknown code page, where the result is an
    // empty string and not null. This stops the test before Hex builds a string from a null
    // pointer.
    ASSERT_NE(r.narrow, nullptr);
    ASSERT_NE(r.wide, nullptr);
    EXPECT_EQ(Hex(r.narrow), c.outputHex);
    EXPECT_EQ(Hex(ConvertCodePageString(c.from, input, c.to)), c.outputHex);
    FreeCodePageText(r);
    // Freeing also resets both pointers in the caller's struct.
    EXPECT_EQ(r.narrow, nullptr);
    EXPECT_EQ(r.wide, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertCodePageTest, testing::ValuesIn(kConvCases),
                         [](const testing::TestParamInfo<ConvCase>& i) { return i.param.name; });

TEST(ConvertCodePage, WideHoldsTheUtf16Step) {
    std::string gbk = Bytes("D6D0CEC4");
    CodePageText r = ConvertCodePage(CP_ACP, gbk.c_str(), CP_UTF8);
    EXPECT_EQ(std::wstring(r.wide), std::wstring(L"\x4E2D\x6587"));
    FreeCodePageText(r);
}

// A text that ends inside a character: with length -1 Wine's converters can
// take the terminator into that character and count no room for it. The heap
// is dirtied first, so a result read past its buffer shows as extra characters.
TEST(ConvertCodePage, UnfinishedLastCharacterEndsTheResult) {
    struct Case {
        unsigned from;
        const char* inputHex;
        unsigned to;
        const char* outputHex;
    } cases[] = {
        {CP_UTF8, "61E4", CP_ACP, "613F"},
        {CP_UTF8, "61E4", CP_UTF8, "61EFBFBD"},
        {CP_UTF8, "E4B8", CP_UTF8, "EFBFBD"},
        {CP_UTF8, "616263E4B8ADE6", CP_UTF8, "616263E4B8ADEFBFBD"},
        {CP_UTF8, "6162F09F98", CP_ACP, "61623F"},
        {CP_UTF8, "C3", CP_UTF8, "EFBFBD"},
        {CP_ACP, "61D6", CP_UTF8, "613F"},
        {936, "D6D0D6", CP_UTF8, "E4B8AD3F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputHex);
        std::string input = Bytes(c.inputHex);
        for (int round = 0; round < 3; ++round) {
            // Leaves freed blocks of 1 to 64 bytes filled with 'A', which the conversion's own
            // small buffers are likely to reuse. A missing terminator would then show as extra 41
            // bytes in the hex.
            for (size_t size = 1; size <= 64; ++size) {
                char* junk = new char[size];
                memset(junk, 0x41, size);
                delete[] junk;
            }
            CodePageText r = ConvertCodePage(c.from, input.c_str(), c.to);
            ASSERT_NE(r.narrow, nullptr);
            EXPECT_EQ(Hex(r.narrow), c.outputHex);
            EXPECT_EQ(Hex(ConvertCodePageString(c.from, input, c.to)), c.outputHex);
            // Checks the UTF-16 buffer's end as well, whatever the target page. For 61E4 to CP_ACP
            // the narrow text is 613F, while the wide text still holds U+FFFD and gives 61EFBFBD.
            EXPECT_EQ(Hex(WideToUtf8(r.wide)), Hex(ConvertCodePageString(c.from, input, CP_UTF8)));
            FreeCodePageText(r);
        }
    }
}

TEST(AnsiToUtf8, GbkPathBecomesUtf8PathCharacterForCharacter) {
    // C:\用户\张三\msg.db : each Chinese character becomes three bytes.
    std::string gbk = "C:\\" + Bytes("D3C3BBA7") + "\\" + Bytes("D5C5C8FD") + "\\msg.db";
    // Four Chinese characters grow from 8 bytes to 12, so the whole path goes from 19 bytes to 23.
    std::string expected = "C:\\" + Bytes("E794A8E688B7") + "\\" + Bytes("E5BCA0E4B889") + "\\msg.db";
    EXPECT_EQ(Hex(AnsiToUtf8(gbk)), Hex(expected));
    EXPECT_EQ(AnsiToUtf8(""), "");
}

TEST(TextConvHelpers, RoundTripsBetweenAnsiWideAndUtf8) {
    std::string gbk = Bytes("D6D0CEC4") + "ab";
    std::wstring wide = AnsiToWide(gbk);
    // The literal is split because a and b are hex digits: written together, they would be read as
    // part of the \x6587 escape.
    EXPECT_EQ(wide, std::wstring(L"\x4E2D\x6587" L"ab"));
    EXPECT_EQ(Hex(WideToAnsi(wide)), Hex(gbk));
    std::string utf8 = WideToUtf8(wide);
    EXPECT_EQ(Hex(utf8), "E4B8ADE69687" "6162");
    EXPECT_EQ(Utf8ToWide(utf8), wide);
    EXPECT_EQ(Hex(Utf8ToAnsi(utf8)), Hex(gbk));
}

// Holds strings and not pointers, because several rows are put together at start-up from Bytes.
struct ReplaceCase {
    const char* name;
    std::string text, from, to, expected;
};

// ％ (full-width percent) is A3A5 in GBK; 乗 is 815C, its trail byte a backslash.
const ReplaceCase kReplaceCases[] = {
    {"two_in_a_row", "5%%", "%", Bytes("A3A5"), "5" + Bytes("A3A5A3A5")},
    {"no_endless_growth", "aaa", "a", "aa", "aaaaaa"},
    {"absent_unchanged", "hello", "%", "x", "hello"},
    {"empty_text", "", "%", "x", ""},
    {"longer_from", "a&lt;b&lt;", "&lt;", "<", "a<b<"},
    {"replaced_by_nothing", "a-b-c", "-", "", "abc"},
    {"trail_byte_is_not_a_backslash", Bytes("815C") + "\\", "\\", "*fxg;",
     Bytes("815C") + "*fxg;"},
    {"double_byte_from", "a" + Bytes("A3BF") + "b", Bytes("A3BF"), "?", "a?b"},
};

class ReplaceAllTest : public testing::TestWithParam<ReplaceCase> {};

// Replacement is one pass that doesn't search its own output: "aaa" with a to aa gives six letters
// and stops. Matches must begin on a character boundary: in 81 5C 5C only the last byte is a
// backslash, so the first two stay.
TEST_P(ReplaceAllTest, ReplacesEveryOccurrenceOnce) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(Hex(ReplaceAll(c.text, c.from, c.to)), Hex(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, ReplaceAllTest, testing::ValuesIn(kReplaceCases),
                         [](const testing::TestParamInfo<ReplaceCase>& i) { return i.param.name; });

}  // namespace
