/*
 * Checks the table that maps face tokens to face numbers, the match of a token at the start of a
 * text, and the path of a face's image. The match tests need the table built, or its entries
 * filled by hand, before they ask for a match. The path tests go through the shared AppContext, so
 * their fixture loads the source folder's configuration again after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/AppContext.h"
#include "core/TextConv.h"
#include "tests/support/TestSupport.h"
#include "ui/FaceTokens.h"

namespace {

// A match packs the token's length above the face's 16 bits: "[img:10]" has 8 characters and face
// 10, so (8 << 16) | 10 = 524298.
int Match(int length, int face) { return (length << 16) | face; }

TEST(FaceTokenTable, HoldsEveryTokenOnceSortedByToken) {
    CTokenParse parser;
    parser.BuildFaceTokenTable();
    parser.BuildFaceTokenTable();  // a second build starts afresh
    ASSERT_EQ(25u, parser.entries.size());
    // Strictly less, so an entry held twice would fail here as well as a wrong order.
    for (size_t i = 1; i < parser.entries.size(); ++i)
        EXPECT_LT(parser.entries[i - 1], parser.entries[i]);
    int faceZero = 0;
    for (const auto& e : parser.entries) faceZero += e.second == 0;
    EXPECT_EQ(2, faceZero) << "face 0 has two tokens";
}

TEST(FaceTokenMatch, AnswersTheTokenAtTheStartOfTheText) {
    CTokenParse parser;
    parser.BuildFaceTokenTable();
    struct Case {
        const wchar_t* text;
        int expected;
    };
    const Case cases[] = {
        {L"[img:0]", Match(7, 0)},
        {L"[大哭]", Match(4, 0)},
        {L"[img:1]", Match(7, 1)},
        {L"[img:1]你好[img:2]", Match(7, 1)},
        {L"[img:10]", Match(8, 10)},
        {L"[img:23]x", Match(8, 23)},
        {L"[img:2]]", Match(7, 2)},
        {L"[img:24]", CTokenParse::kNoMatch},
        {L"[img:]", CTokenParse::kNoMatch},
        {L"[img:1", CTokenParse::kNoMatch},
        {L"[img:01]", CTokenParse::kNoMatch},
        {L"[IMG:1]", CTokenParse::kNoMatch},
        {L"[[img:2]", CTokenParse::kNoMatch},
        {L"x[img:1]", CTokenParse::kNoMatch},
        {L"[", CTokenParse::kNoMatch},
        {L"", CTokenParse::kNoMatch},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, parser.MatchFaceToken(c.text))
            << testsupport::Hex(WideToAnsi(c.text));
}

TEST(FaceTokenMatch, ATokenThatBeginsALongerOneIsNoMatch) {
    CTokenParse parser;
    // Filled by hand in sorted order. "[a]" also begins "[a]b", and the matcher is expected to
    // refuse both texts, even "[a]x", where the shorter token alone would fit.
    parser.entries = {{L"[a]", 1}, {L"[a]b", 2}, {L"[c]", 3}};
    EXPECT_EQ(CTokenParse::kNoMatch, parser.MatchFaceToken(L"[a]b"));
    EXPECT_EQ(CTokenParse::kNoMatch, parser.MatchFaceToken(L"[a]x"));
    EXPECT_EQ(Match(3, 3), parser.MatchFaceToken(L"[c]b"));
}

class FaceImagePath : public ::testing::Test {
protected:
    void TearDown() override {
        AppContext::GetInstance().LoadConfiguration(testsupport::SourceDir());
    }
};

TEST_F(FaceImagePath, IsTheSkinsFaceFolder) {
    AppContext::GetInstance().LoadConfiguration(testsupport::SourceDir());
    std::string skin = AppContext::GetInstance().GetClientSkinFolder();
    EXPECT_EQ(skin + "\\face\\0.gif", GetFaceImagePath(0));
    EXPECT_EQ(skin + "\\face\\23.gif", GetFaceImagePath(23));
    for (int i = 0; i < kFaceCount; ++i)
        EXPECT_TRUE(testsupport::FileExists(GetFaceImagePath(i))) << i;
}

TEST_F(FaceImagePath, IsEmptyRatherThanCutWhenTooLong) {
    // The folder has 3 + 234 = 237 characters and "\ClientSkin\face\1.gif" adds 22, which makes
    // 259. The second digit of face 10 makes 260, and the answer is then empty instead of a
    // shortened path to some other file.
    std::string folder = "C:\\" + std::string(234, 'a');
    AppContext::GetInstance().LoadConfiguration(folder);
    EXPECT_EQ(folder + "\\ClientSkin\\face\\1.gif", GetFaceImagePath(1)) << "259 characters fit";
    EXPECT_EQ("", GetFaceImagePath(10)) << "260 characters do not";
}

}  // namespace
