#include <gtest/gtest.h>

#include "service/Escapes.h"
#include "tests/support/TestSupport.h"

using testsupport::Hex;

namespace {

struct Case {
    const char* input;
    const char* expected;
};

TEST(UrlEscapeTest, EscapesEveryByteButLettersAndDigits) {
    const Case cases[] = {
        {"", ""},
        {"a b", "a%20b"},
        {"\xE5\xBC\xA0", "%E5%BC%A0"},  // one Chinese character in UTF-8
        {"A-1_z", "A%2D1%5Fz"},
        {"azAZ09", "azAZ09"},
        {"&=?#%+/", "%26%3D%3F%23%25%2B%2F"},
        {"\x01\x7F\xFF", "%01%7F%FF"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, UrlEscape(c.input)) << c.input;
}

TEST(EscapeAmpPlusTest, EscapesOnlyAmpersandAndPlus) {
    const Case cases[] = {
        {"", ""},
        {"1+1=2 & more", "1%2B1=2 %26 more"},
        {"50%", "50%"},
        {"张三 =%?#", "张三 =%?#"},
        {"&&++", "%26%26%2B%2B"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, EscapeAmpPlus(c.input)) << c.input;
}

TEST(EscapeQueryValueTest, EscapesOnlyWhatWouldChangeTheUrl) {
    const Case cases[] = {
        {"", ""},
        {"20120620abcdefg.jpg", "20120620abcdefg.jpg"},  // ordinary ids unchanged
        {"V-123_x.y", "V-123_x.y"},
        {"a b#c&d%e+f?g", "a%20b%23c%26d%25e%2Bf%3Fg"},
        {"报告 1.doc", "报告%201.doc"},
        {"乗嘰", "乗嘰"},  // trail byte 0x5C stays
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, EscapeQueryValue(c.input)) << c.input;
}

TEST(MessageEscapeTest, EncodesTheNineCharacters) {
    const Case cases[] = {
        {"", ""},
        {"plain 文本 without any", "plain 文本 without any"},
        {"a/b<c>?d", "a*zxg;b&lt;c&gt;？d"},
        {"5% & more", "5％ ＆ more"},
        {"say \"hi\" it's", "say “hi“ it‘s"},
        {"c:\\dir", "c:*fxg;dir"},
        {"<&>", "&lt;＆&gt;"},  // the inserted ampersands are not escaped again
        {"%%", "％％"},
        {"”’", "”’"},  // right curly quotes are not in the table
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.expected), Hex(EncodeMessageText(c.input))) << c.input;
}

TEST(MessageEscapeTest, DecodesEscapedAndTypedForms) {
    const Case cases[] = {
        {"", ""},
        {"a*zxg;b&lt;c&gt;？d", "a/b<c>?d"},
        {"5％ ＆ more", "5% & more"},
        {"“q“ ‘s", "\"q\" 's"},
        {"*fxg;*zxg;", "\\/"},
        {"＆lt;", "<"},  // pair 5 then pair 8, in table order
        {"”’", "”’"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.expected), Hex(DecodeMessageText(c.input))) << c.input;
}

TEST(MessageEscapeTest, NeverMatchesTheSecondByteOfACharacter) {
    // 嘰 is 87 5C and 塡 is 89 5C: the 5C is no backslash. 埃靠 is B0 A3 BF BF,
    // which holds A3 BF (the full-width question mark) across two characters.
    const Case cases[] = {
        {"嘰塡", "嘰塡"},
        {"埃靠", "埃靠"},
        {"乗\\嘰", "乗*fxg;嘰"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(c.expected), Hex(EncodeMessageText(c.input))) << c.input;
        EXPECT_EQ(Hex(c.input), Hex(DecodeMessageText(c.expected))) << c.expected;
        EXPECT_EQ(Hex(c.input), Hex(DecodeMessageText(EncodeMessageText(c.input))));
    }
    EXPECT_EQ(Hex("埃靠"), Hex(DecodeMessageText("埃靠")));
}

TEST(MessageEscapeTest, RoundTripsMixedText) {
    const char* texts[] = {
        "价格是 5% 吗? a/b \\ <tag> & 'x' \"y\" 嘰塡乗",
        "\x81",  // a lone lead byte at the end
        "abc\x81",
        "\x81\x30",  // a lead byte before a byte that cannot follow it
    };
    for (const char* text : texts)
        EXPECT_EQ(Hex(text), Hex(DecodeMessageText(EncodeMessageText(text)))) << Hex(text);
}

}  // namespace
