/*
 * Checks the rich edit control that shows face tokens such as "[img:1]" as small pictures, and the
 * functions that append, insert and format text in it, by driving a hosted control and reading it
 * back. Most checks compare two views of the same content: ObjectPositions, where a face or
 * picture counts as one character, and GetTextWithTokens, where a face is its token again. The
 * fixture gives each test its own host and control; the Links fixture adds posted mouse clicks,
 * seen through a browser log or a recording opener. The clipboard and the link opener outlive a
 * single test. Checking a format moves the selection, so a caret must be read before that.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "RichEditHost.h"
#include "core/TextConv.h"
#include "kit/UITest.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Face(int i) { return GetFaceImagePath(i); }

// gtest builds a new fixture for each test, so text, links and the settings of the control do not
// carry over. An ASSERT that fails in SetUp keeps the test body from running, so the tests use
// edit without checking it.
class ImageRichEdit : public ::testing::Test {
protected:
    void SetUp() override {
        edit = host.Edit();
        ASSERT_NE(nullptr, edit);
        ASSERT_NE(nullptr, edit->GetNativeWindow());
    }
    // The control's text as it reads back, objects included (one character each).
    long Length() { return edit->GetTextLength(); }
    // The format of the character at cp.
    CHARFORMAT2W FormatAt(long cp) {
        // Selects the one character at cp and leaves it selected. One character has one format, so
        // no effect can be mixed; a test that also wants the caret has to call GetSel first.
        CHARFORMAT2W cf = {};
        cf.cbSize = sizeof cf;
        edit->SetSel(cp, cp + 1);
        edit->GetSelectionCharFormat(cf);
        return cf;
    }

    // Owns the window and the control; edit is borrowed from it in SetUp and is never deleted
    // here.
    RichEditHost host;
    CImageRichEditUI* edit = nullptr;
};

TEST_F(ImageRichEdit, TokensBecomeFacesAndReadBackAsTheSameText) {
    struct Case {
        const char* text;
        std::vector<long> faces;  // positions of the faces afterwards
    };
    // Positions count characters after conversion, a face being one. In "ab[img:1]cd[img:2]" the
    // characters are a 0, b 1, face 2, c 3, d 4, face 5. The two Chinese characters of the last
    // case are four GBK bytes but put the first face at 2. The "[img:24][img:][img:3" case holds a
    // number without a face, an empty one and an unclosed token: all stay text.
    const Case cases[] = {
        {"ab[img:1]cd[img:2]", {2, 5}}, {"[img:0][大哭]", {0, 1}},         {"[[img:2]", {1}},
        {"[img:24][img:][img:3", {}},   {"你好[img:23][img:10]!", {2, 3}},
    };
    for (const Case& c : cases) {
        edit->SetText(c.text);
        edit->ConvertFaceTokens(0);
        EXPECT_EQ(c.faces, ObjectPositions(edit)) << c.text;
        EXPECT_EQ(c.text, edit->GetTextWithTokens()) << c.text;
    }
}

TEST_F(ImageRichEdit, ConversionFromAPositionLeavesTheTextBeforeIt) {
    edit->SetText("[img:1]ab[img:2]");
    // The first token fills positions 0 to 6, so a start at 7 passes over it. It stays seven
    // characters of text, a and b stand at 7 and 8, and the second token becomes the face at 9.
    edit->ConvertFaceTokens(7);
    EXPECT_EQ(std::vector<long>{9}, ObjectPositions(edit));
    EXPECT_EQ("[img:1]ab[img:2]", edit->GetTextWithTokens());
}

TEST_F(ImageRichEdit, ContentPartsSplitAtPictures) {
    std::string picture = Face(4);
    using Parts = std::vector<std::pair<std::string, std::string>>;
    // Flattens the parts to pairs so that a whole list compares at once. Kind "1" is text and kind
    // "2" is a picture, whose content is its path.
    auto parts = [&] {
        Parts out;
        for (const ContentPart& p : edit->GetContentParts()) out.emplace_back(p.kind, p.content);
        return out;
    };

    edit->SetText("");
    edit->InsertImage(picture);
    // The text part after the last picture is there even when it is empty.
    EXPECT_EQ((Parts{{"2", picture}, {"1", ""}}), parts()) << "a picture alone";
    EXPECT_EQ("", edit->GetTextWithTokens()) << "pictures add no text";

    edit->SetText("ab");
    edit->SetSel(1, 1);
    edit->InsertImage(picture);
    EXPECT_EQ((Parts{{"1", "a"}, {"2", picture}, {"1", "b"}}), parts());

    edit->SetText("x[img:3]");
    edit->ConvertFaceTokens(0);
    // Puts the caret at the end of the text, so the picture and then "y" follow the face instead
    // of landing at the place the conversion left.
    edit->SetSelNone();
    edit->InsertImage(picture);
    edit->ReplaceSel("y");
    EXPECT_EQ((Parts{{"1", "x[img:3]"}, {"2", picture}, {"1", "y"}}), parts())
        << "faces are written as their tokens";
    EXPECT_EQ("x[img:3]y", edit->GetTextWithTokens());
}

TEST_F(ImageRichEdit, TypingTheClosingBracketMakesTheFace) {
    edit->SetAutoConvertFaces(true);
    edit->SetFocus();
    ASSERT_TRUE(TypeText(edit, L"好[img:5"));
    EXPECT_TRUE(ObjectPositions(edit).empty());
    ASSERT_TRUE(TypeText(edit, L"]"));
    EXPECT_EQ(std::vector<long>{1}, ObjectPositions(edit));
    // The Chinese character and the face: the seven characters of the token have become one.
    EXPECT_EQ(2, Length());
    ASSERT_TRUE(TypeText(edit, L"z"));
    EXPECT_EQ("好[img:5]z", edit->GetTextWithTokens()) << "typing goes on after the face";
}

TEST_F(ImageRichEdit, TypingConvertsOnlyBetweenTheNeighbouringFaces) {
    // Auto conversion is still off while the text is laid out: seven characters of plain token at
    // 0 to 6, a face at 7, and an unclosed token from 8 on.
    edit->SetText("[img:7]");
    edit->SetSelNone();
    edit->InsertFace(Face(1), "[img:1]");
    edit->ReplaceSel("[img:8");
    edit->SetAutoConvertFaces(true);
    edit->SetFocus();
    ASSERT_TRUE(TypeText(edit, L"]"));
    // The typed bracket completes the token that starts at 8. The search for tokens ends at the
    // face at 7, so the complete token in front of it is not touched.
    EXPECT_EQ((std::vector<long>{7, 8}), ObjectPositions(edit))
        << "the token before the face stays text";
    EXPECT_EQ("[img:7][img:1][img:8]", edit->GetTextWithTokens());
}

// A paste converts all its tokens, and typing goes on where the paste ended.
TEST_F(ImageRichEdit, PastedTokensBecomeFacesAndTypingGoesOnAfterThePaste) {
    // The "!" typed after each paste shows where the caret was left. In the first case the face is
    // at 0, " hello " fills 1 to 7 and the second face is at 8. In the third, the token begins in
    // the old text and ends in the pasted text, and still becomes the face at 2.
    const struct {
        const char* before;
        long caret;
        const wchar_t* pasted;
        const char* typed;  // the text after "!" is typed
        std::vector<long> faces;
    } cases[] = {
        {"", 0, L"[img:1] hello [img:2] world", "[img:1] hello [img:2] world!", {0, 8}},
        {"abcd", 2, L"[img:3]x", "ab[img:3]x!cd", {2}},
        {"ab[img:", 7, L"4]cd", "ab[img:4]cd!", {2}},
        {"x", 1, L"[img:5]", "x[img:5]!", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Off while the starting text is set, so that only the paste is put to the test; the
        // setting would otherwise still be on from the case before.
        edit->SetAutoConvertFaces(false);
        edit->SetText(c.before);
        edit->SetAutoConvertFaces(true);
        edit->SetFocus();
        edit->SetSel(c.caret, c.caret);
        ASSERT_TRUE(testsupport::SetClipboardText(c.pasted));
        ::SendMessageW(edit->GetNativeWindow(), WM_PASTE, 0, 0);
        ASSERT_TRUE(TypeText(edit, L"!"));
        EXPECT_EQ(c.typed, edit->GetTextWithTokens());
        EXPECT_EQ(c.faces, ObjectPositions(edit));
    }
}

// A copy that holds faces holds their tokens: pasted into a send box they
// are faces again, and other programs get the text as it would be sent.
TEST(ImageRichEditCopy, CopiedFacesPasteAsFacesThatReadBackAsTheirTokens) {
    RichEditHost host(
        "<VerticalLayout><ImageRichEdit name=\"view\" readonly=\"true\"/>"
        "<ImageRichEdit name=\"send\"/></VerticalLayout>");
    CImageRichEditUI* view = host.Edit("view");
    CImageRichEditUI* send = host.Edit("send");
    ASSERT_TRUE(view && send);
    RichTextAppend(view)
        .Add("客服 说:\n", 0, true)
        .Add("您好[img:1]请讲[大哭]", 0, false, RichTextAppend::Text::PeerWithFaces)
        .Append();
    // The heading is six characters with its line break, 0 to 5. The message follows with two
    // characters, the face at 8, two characters and the face at 11.
    ASSERT_EQ((std::vector<long>{8, 11}), ObjectPositions(view));
    send->SetAutoConvertFaces(true);
    send->SetFocus();

    // Exactly the message without its heading: the end, 12, lies just behind the last face.
    view->SetSel(6, 12);
    ::SendMessageW(view->GetNativeWindow(), WM_COPY, 0, 0);
    EXPECT_EQ(L"您好[img:1]请讲[大哭]", testsupport::ClipboardText());
    ::SendMessageW(send->GetNativeWindow(), WM_PASTE, 0, 0);
    EXPECT_EQ("您好[img:1]请讲[大哭]", send->GetTextWithTokens());
    EXPECT_EQ((std::vector<long>{2, 5}), ObjectPositions(send));

    // Cut and pasted again inside the send box.
    send->SetSel(0, 3);
    ::SendMessageW(send->GetNativeWindow(), WM_CUT, 0, 0);
    // Moves the caret from the place of the cut to the end, so the cut part comes back behind the
    // rest. The two halves are equally long, which is why the faces are at 2 and 5 again.
    send->SetSelNone();
    ::SendMessageW(send->GetNativeWindow(), WM_PASTE, 0, 0);
    EXPECT_EQ("请讲[大哭]您好[img:1]", send->GetTextWithTokens());
    EXPECT_EQ((std::vector<long>{2, 5}), ObjectPositions(send));

    // A copy without faces is the rich edit's own, with its formats.
    view->SetSel(0, 2);
    ::SendMessageW(view->GetNativeWindow(), WM_COPY, 0, 0);
    // Registering a name that is already registered returns its existing number, so this asks for
    // the same format that the copy wrote.
    EXPECT_TRUE(::IsClipboardFormatAvailable(::RegisterClipboardFormatA("Rich Text Format")));
    EXPECT_EQ(L"客服", testsupport::ClipboardText());
}

TEST_F(ImageRichEdit, NothingIsConvertedAroundASelection) {
    edit->SetText("[img:6]");
    // The argument -1 works from the caret, not from a given position. With characters 0 to 3
    // selected there is no single caret and nothing changes; with the caret at 7, just behind the
    // token, the same call makes the face.
    edit->SetSel(0, 3);
    edit->ConvertFaceTokens(-1);
    EXPECT_TRUE(ObjectPositions(edit).empty());
    edit->SetSel(7, 7);
    edit->ConvertFaceTokens(-1);
    EXPECT_EQ(std::vector<long>{0}, ObjectPositions(edit));
}

TEST_F(ImageRichEdit, FacesWithoutTokenAddNoText) {
    edit->SetText("ab");
    edit->SetSel(1, 1);
    EXPECT_TRUE(edit->InsertFace(Face(2), ""));
    EXPECT_FALSE(edit->InsertFace("", "[img:2]")) << "no path, no face";
    // The face does stand between a and b as an object; only its text is empty.
    EXPECT_EQ(std::vector<long>{1}, ObjectPositions(edit));
    EXPECT_EQ("ab", edit->GetTextWithTokens());
}

TEST_F(ImageRichEdit, AFaceIsDrawnWhereItStands) {
    edit->SetText("");
    ASSERT_TRUE(edit->InsertFace(Face(1), "[img:1]"));
    HWND native = edit->GetNativeWindow();
    POINTL at = {};
    // Gives the top left corner of the character at index 0 in client coordinates, the same that
    // GetPixel uses on the window's own device context.
    edit->SendRichMessage(EM_POSFROMCHAR, (WPARAM)&at, 0);
    // The face is 24 x 24 pixels and not all white; count its coloured pixels.
    auto coloured = [&] {
        ::RedrawWindow(native, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = ::GetDC(native);
        int n = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                COLORREF c = ::GetPixel(dc, at.x + x, at.y + y);
                // GetPixel returns CLR_INVALID for a point outside the clipping region; without
                // this test such points would count as coloured and the check could pass with
                // nothing drawn.
                if (c != CLR_INVALID && c != RGB(255, 255, 255)) ++n;
            }
        ::ReleaseDC(native, dc);
        return n;
    };
    // More than 40 of the 576 pixels are enough to tell a face from an empty control or a
    // caret-thin line, without tying the test to one drawing.
    EXPECT_TRUE(uitest::PumpUntil([&] { return coloured() > 40; }, 5000));
}

// Two frames of 8 x 8 pixels, red then blue, 50 ms each, looping.
const char kTwoFrameGif[] =
    "47494638396108000800f00000ff000000000021f904000500000021ff0b4e45545343415045322e"
    "3003010000002c0000000008000800000207848fa9cbed5d000021f90400050000002c0000000008"
    "000800800000ff0000000207848fa9cbed5d00003b";

TEST_F(ImageRichEdit, AnAnimatedFaceShowsItsFramesInTurn) {
    testsupport::TempDir dir("richface");
    std::string gif = dir / "anim.gif";
    ASSERT_TRUE(testsupport::WriteFile(gif, testsupport::HexToBytes(kTwoFrameGif)));
    edit->SetText("");
    ASSERT_TRUE(edit->InsertFace(gif, ""));
    HWND native = edit->GetNativeWindow();
    POINTL at = {};
    edit->SendRichMessage(EM_POSFROMCHAR, (WPARAM)&at, 0);
    // Pumps messages until one pixel inside the 8 x 8 picture has the wanted colour. UpdateWindow
    // paints only what is already marked invalid, so a new frame shows up only when the control
    // itself asked for the repaint; forcing a full redraw here would hide a missing one.
    auto shows = [&](COLORREF wanted) {
        return uitest::PumpUntil([&] {
            ::UpdateWindow(native);
            HDC dc = ::GetDC(native);
            COLORREF c = ::GetPixel(dc, at.x + 3, at.y + 3);
            ::ReleaseDC(native, dc);
            return c == wanted;
        });
    };
    EXPECT_TRUE(shows(RGB(255, 0, 0)));
    EXPECT_TRUE(shows(RGB(0, 0, 255)));
    EXPECT_TRUE(shows(RGB(255, 0, 0))) << "and again from the first";
}

TEST_F(ImageRichEdit, SetTextForgetsTheLinks) {
    edit->AppendLink("看", "http://127.0.0.1:9/a", false);
    edit->AppendLink("图", "http://127.0.0.1:9/b", false);
    edit->AppendLink("另", "http://127.0.0.1:9/c", false);
    EXPECT_EQ(3u, edit->GetLinks().size());
    // Links are numbered from 0 in the order they were appended, so 1 is the second.
    EXPECT_EQ("http://127.0.0.1:9/b", edit->GetLinks().at(1));
    edit->SetText("");
    EXPECT_TRUE(edit->GetLinks().empty());
}

// Adds clicks to the fixture. Positions are character positions, taken from Length() before and
// after a link is appended.
class Links : public ImageRichEdit {
protected:
    // Posts a click on the middle of [start, end).
    void Click(long start, long end) {
        POINTL at = {};
        // The middle keeps the click away from both ends of the link. For a link from 3 to 7 the
        // click goes to character 5; the offsets added below move the point from that character's
        // corner into its body.
        edit->SendRichMessage(EM_POSFROMCHAR, (WPARAM)&at, (start + end) / 2);
        LPARAM xy = MAKELPARAM(at.x + 2, at.y + 4);
        HWND native = edit->GetNativeWindow();
        ::PostMessageW(native, WM_LBUTTONDOWN, MK_LBUTTON, xy);
        ::PostMessageW(native, WM_LBUTTONUP, 0, xy);
    }
    // Clicks the middle of [start, end) and waits until the browser stub saw `url`.
    bool ClickAndSee(long start, long end, const std::string& url) {
        Click(start, end);
        // The log is searched for the address anywhere in it, so an address must not have been
        // used before. A missing log reads as "", which simply keeps the wait going.
        std::string log = testsupport::UnixToWindowsPath(testsupport::Env("VARA_BROWSER_LOG"));
        return uitest::PumpUntil(
            [&] { return testsupport::ReadFile(log).find(url) != std::string::npos; });
    }
    std::string Url(const char* what) {
        // The process id and the tick count keep apart the addresses of different runs, so an
        // entry left in the log by an earlier run cannot satisfy the wait.
        char url[96];
        std::snprintf(url, sizeof url, "http://127.0.0.1:9/%s-%lu-%lu", what,
                      ::GetCurrentProcessId(), ::GetTickCount());
        return url;
    }
};

TEST_F(Links, AClickOpensTheRecordedTarget) {
    std::string target = Url("target");
    AppendRichText(edit, "图片 ", RGB(0, 0, 0), false);
    long start = Length();
    edit->AppendLink("查看原图", target, false);
    AppendRichText(edit, "\n", RGB(0, 0, 0), false);
    EXPECT_TRUE(ClickAndSee(start, start + 4, target));
}

TEST_F(Links, ALinkWithoutTargetOpensItsOwnText) {
    std::string own = Url("own");
    AppendRichText(edit, "看: ", RGB(0, 0, 0), false);
    long start = Length();
    edit->AppendLink(own, "", true);
    // The address is plain ASCII, so its size in bytes is also its length in characters.
    EXPECT_TRUE(ClickAndSee(start, start + (long)own.size(), own));
}

// What the replaced opener was given, in order. It is a global because RecordOpened is a plain
// function with no object to keep it in; the test clears it before each click.
std::vector<std::string> g_opened;
void RecordOpened(const std::string& target) { g_opened.push_back(target); }

TEST_F(Links, TextFromOutsideOpensOnlyAsAWebAddress) {
    // The opener stays replaced until it is set back, so the old one is restored at the end of the
    // test. The loop uses only EXPECT: a failed ASSERT would return early and leave the recorder
    // in place for the tests that follow.
    LinkOpener previous = SetLinkOpener(&RecordOpened);
    const struct {
        const char* text;
        const char* opened;  // what the browser is given; null: nothing
    } cases[] = {
        {"file:///C:/windows/system32/winver.exe", nullptr},
        {"javascript:alert(1)", nullptr},
        {"\\\\127.0.0.1\\share\\run.exe", nullptr},
        {"mailto:staff@127.0.0.1", nullptr},
        {"ftp://127.0.0.1:9/file", nullptr},
        {"http://127.0.0.1:9/page", "http://127.0.0.1:9/page"},
        {"HTTPS://127.0.0.1:9/page", "HTTPS://127.0.0.1:9/page"},
        {"www.example.invalid/page", "http://www.example.invalid/page"},
    };
    for (const auto& c : cases) {
        // An appended link without a target, and link text as URL detection marks it.
        for (bool appended : {true, false}) {
            SCOPED_TRACE(std::string(c.text) + (appended ? " appended" : " detected"));
            edit->SetText("");
            AppendRichText(edit, "看: ", RGB(0, 0, 0), false);
            long start = Length();
            if (appended)
                edit->AppendLink(c.text, "", false);
            else
                AppendStyledText(edit, c.text, 0, "", false, false, false, true, RGB(0, 0, 0));
            g_opened.clear();
            Click(start, Length());
            // Click only posts its two messages, so nothing has been opened until they are pumped
            // here.
            uitest::Pump();
            EXPECT_EQ(c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{},
                      g_opened);
        }
    }
    SetLinkOpener(previous);
}

TEST_F(ImageRichEdit, TextAfterALinkIsNoLink) {
    edit->AppendLink("查看原图", "x", false);
    AppendRichText(edit, "\n", RGB(0, 0, 0), false);
    AppendStyledText(edit, "next", 12, "", false, false, false, false, RGB(0, 0, 0));
    CHARFORMAT2W cf = {};
    cf.dwMask = CFM_LINK;
    edit->SetSel(1, 2);
    edit->GetSelectionCharFormat(cf);
    EXPECT_TRUE(cf.dwEffects & CFE_LINK);
    // The second last character, the x of "next". Both checks look at a single character well
    // inside its text, where the link effect is either on or off.
    edit->SetSel(Length() - 2, Length() - 1);
    edit->GetSelectionCharFormat(cf);
    EXPECT_FALSE(cf.dwEffects & CFE_LINK);
}

TEST_F(ImageRichEdit, TextFunctionsFormatExactlyWhatTheyAdd) {
    CHARFORMAT2W cf = {};
    // Keeps the result in cf for the checks that follow and also returns it. Each call moves the
    // selection, which is why the caret is read before the first one.
    auto formatAt = [&](long cp) { return cf = FormatAt(cp); };
    AppendRichText(edit, "红", RGB(220, 0, 0), true);
    AppendStyledText(edit, "斜体", 20, "宋体", false, true, true, false, RGB(0, 0, 220));
    EXPECT_EQ(3, Length());
    long s = 0, e = 0;
    edit->GetSel(s, e);
    EXPECT_EQ(3, s) << "the caret ends after the text";
    EXPECT_EQ(3, e);
    formatAt(0);
    EXPECT_EQ(RGB(220, 0, 0), cf.crTextColor);
    EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
    EXPECT_FALSE(cf.dwEffects & CFE_ITALIC);
    formatAt(1);
    EXPECT_EQ(RGB(0, 0, 220), cf.crTextColor);
    EXPECT_FALSE(cf.dwEffects & CFE_BOLD);
    EXPECT_TRUE(cf.dwEffects & CFE_ITALIC);
    EXPECT_TRUE(cf.dwEffects & CFE_UNDERLINE);
    // The size is given in pixels and yHeight is in twips, 1440 to the inch. At 96 dots per inch
    // 20 pixels are 20 * 1440 / 96 = 300.
    HDC dc = host.pm.GetPaintDC();
    EXPECT_EQ(20 * 1440 / ::GetDeviceCaps(dc, LOGPIXELSY), cf.yHeight);

    // Returns the number of characters added. Inserted at 1, the two characters take positions 1
    // and 2, the caret follows at 3, and the old character from position 1 now stands at 3 with
    // its own colour.
    EXPECT_EQ(2, InsertRichText(edit, "插入", 1, RGB(0, 128, 0), false));
    edit->GetSel(s, e);
    EXPECT_EQ(3, s);
    EXPECT_EQ("红插入斜体", edit->GetText());
    formatAt(2);
    EXPECT_EQ(RGB(0, 128, 0), cf.crTextColor);
    EXPECT_FALSE(cf.dwEffects & CFE_BOLD);
    EXPECT_EQ(RGB(0, 0, 220), formatAt(3).crTextColor) << "the text after it keeps its format";

    // A selection of one character, to show that formatting the whole text reaches beyond it and
    // still puts it back.
    edit->SetSel(1, 2);
    FormatWholeRichText(edit, "宋体", 14, true, false, false, RGB(10, 20, 30));
    edit->GetSel(s, e);
    EXPECT_EQ(1, s) << "the selection is kept";
    EXPECT_EQ(2, e);
    for (long cp = 0; cp < Length(); ++cp) {
        formatAt(cp);
        EXPECT_EQ(RGB(10, 20, 30), cf.crTextColor) << cp;
        EXPECT_TRUE(cf.dwEffects & CFE_BOLD) << cp;
        EXPECT_FALSE(cf.dwEffects & CFE_ITALIC) << cp;
    }
}

// Pieces appended one by one and as one stream read back as the same text
// with the same formats, whatever characters they hold and whoever wrote them.
TEST_F(ImageRichEdit, PiecesAppendedEitherWayAreTheSame) {
    using Text = RichTextAppend::Text;
    struct Piece {
        const char* text;
        COLORREF color;
        bool bold;
        Text kind;
    };
    // The cases hold what is easily lost when pieces are joined: backslash and braces, which are
    // control characters in RTF, tabs and runs of blanks, all three kinds of line break, an empty
    // piece, non-ASCII characters that are not Chinese, a lone line break, and a token that is the
    // whole text.
    const std::vector<std::vector<Piece>> cases = {
        {{"客服小王", RGB(220, 0, 0), true, Text::Own},
         {" 说:  ", 0, false, Text::Own},
         {"10:00\n", RGB(0, 0, 220), true, Text::Own},
         {"您好[img:1]x[大哭]", 0, false, Text::PeerWithFaces},
         {"\n\n", 0, false, Text::Own}},
        {{"a\\b{c}d\te", RGB(1, 2, 3), false, Text::Own},
         {"\r\nx\ry\n", RGB(4, 5, 6), true, Text::Peer}},
        {{"x", 0, false, Text::Own},
         {"", 0, true, Text::Own},
         {"αЖ€①", RGB(7, 8, 9), false, Text::Own}},
        {{"\n", 0, false, Text::Own}},
        {{"[img:2]", RGB(0, 9, 0), false, Text::PeerWithFaces}},
    };
    struct Result {
        std::string text;  // faces as their tokens
        std::vector<long> faces;
        std::vector<CHARFORMAT2W> formats;
        // Where the appended text begins, as Append returns it.
        long first = 0;
        long caret = 0;
    };
    // Starts over with the same three characters each time, appends the pieces in the given way
    // and records what can be read back. The caret is taken before the formats, since FormatAt
    // selects every character in turn.
    auto append = [&](const std::vector<Piece>& pieces, RichTextAppend::Way way) {
        // What the text before leaves: a face, a size and a link effect.
        edit->SetText("");
        AppendStyledText(edit, "前", 20, "宋体", false, true, false, false, RGB(9, 9, 9));
        edit->AppendLink("链接", "", false);
        RichTextAppend run(edit);
        for (const Piece& p : pieces) run.Add(p.text, p.color, p.bold, p.kind);
        Result r;
        r.first = run.Append(way);
        long e = 0;
        edit->GetSel(r.caret, e);
        r.text = edit->GetTextWithTokens();
        r.faces = ObjectPositions(edit);
        for (long cp = 0; cp < Length(); ++cp) r.formats.push_back(FormatAt(cp));
        return r;
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        for (auto way : {RichTextAppend::Way::Stream, RichTextAppend::Way::StreamThenFaces}) {
            SCOPED_TRACE((int)way);
            // Appending one by one is the yardstick; the other ways must give the same result.
            // Each call replaces the control's text, so the results are copies and the control
            // holds the streamed text afterwards.
            const Result one = append(cases[n], RichTextAppend::Way::OneByOne);
            const Result stream = append(cases[n], way);
            std::string want = "前链接";
            for (const Piece& p : cases[n]) want += p.text;
            // CR LF is one character in the rich edit and reads back as CR.
            for (size_t at; (at = want.find("\r\n")) != std::string::npos;) want.erase(at + 1, 1);
            // With the CR LF pairs shortened, each remaining line feed becomes CR too:
            // "\r\nx\ry\n" is expected as "\rx\ry\r".
            for (char& c : want) c = c == '\n' ? '\r' : c;
            EXPECT_EQ(want, one.text) << n;
            EXPECT_EQ(want, stream.text) << n;
            EXPECT_EQ(3, one.first) << n;
            EXPECT_EQ(3, stream.first) << n;
            EXPECT_EQ(one.faces, stream.faces) << n;
            // Length() is that of the streamed text, which was appended last.
            EXPECT_EQ(Length(), stream.caret) << n << ": the caret ends after the text";
            EXPECT_EQ(one.caret, stream.caret) << n;
            // Must stop the test on a difference, because the loop below uses one index for both
            // lists.
            ASSERT_EQ(one.formats.size(), stream.formats.size()) << n;
            // The first three characters are the text that was there before; the appended ones
            // begin at 3.
            for (size_t cp = 3; cp < one.formats.size(); ++cp) {
                const CHARFORMAT2W& want = one.formats[cp];
                const CHARFORMAT2W& cf = stream.formats[cp];
                EXPECT_EQ(want.crTextColor, cf.crTextColor) << n << " at " << cp;
                EXPECT_EQ(want.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_LINK),
                          cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_LINK))
                    << n << " at " << cp;
                EXPECT_STREQ(want.szFaceName, cf.szFaceName) << n << " at " << cp;
                EXPECT_EQ(want.yHeight, cf.yHeight) << n << " at " << cp;
            }
        }
    }
    // A face that follows a link: the default face, as typed text takes.
    const Result after = append({{"x", 0, false, Text::Own}}, RichTextAppend::Way::OneByOne);
    CHARFORMAT2W plain = {};
    edit->GetDefaultCharFormat(plain);
    EXPECT_STREQ(plain.szFaceName, after.formats[3].szFaceName);
    EXPECT_FALSE(after.formats[3].dwEffects & CFE_LINK);
}

// With the view's URL detection on, a peer's web addresses become links on
// every line and the links appended before stay links.
TEST_F(ImageRichEdit, OnlyAPeersAddressesBecomeLinksAndOwnLinksStay) {
    using Text = RichTextAppend::Text;
    edit->SetAutoURLDetect(true);
    for (auto way : {RichTextAppend::Way::OneByOne, RichTextAppend::Way::Stream}) {
        edit->SetText("");
        edit->AppendLink("打开文件夹", "C:\\x", false);
        AppendRichText(edit, "  ", 0, true);
        edit->AppendLink("打开文件", "C:\\x\\a.txt", false);
        RichTextAppend(edit)
            .Add("\n", 0, false)
            .Add("客服 说:\n", 0, false)
            .Add("see http://a.example/x\nand www.b.example now\n"
                 "mail mailto:c@d.example or ftp://e.example/f", 0, false, Text::Peer)
            .Add("\n\n", 0, false)
            .Append(way);
        const std::wstring text = edit->GetTextW();
        auto linkAt = [&](const wchar_t* what) {
            // An index into the wide text serves as a position in the control, since this text has
            // no faces and a line break is one character in both.
            const size_t at = text.find(what);
            // Without this, a text that is missing altogether would pass the checks that expect no
            // link.
            EXPECT_NE(std::wstring::npos, at) << what;
            // Looks at the second character, inside the piece and clear of its border with the
            // text before.
            return at != std::wstring::npos && (FormatAt((long)at + 1).dwEffects & CFE_LINK);
        };
        const int w = (int)way;
        EXPECT_TRUE(linkAt(L"打开文件夹")) << w;
        // The CR is needed to find the second link: without it the search would stop at the first
        // one, whose text begins with the same four characters.
        EXPECT_TRUE(linkAt(L"打开文件\r")) << w;
        EXPECT_TRUE(linkAt(L"http://a.example")) << w;
        EXPECT_TRUE(linkAt(L"www.b.example")) << w;
        EXPECT_FALSE(linkAt(L"now")) << w;
        // Detected, but never opened: no link to look at either.
        EXPECT_FALSE(linkAt(L"mailto:c@d.example")) << w;
        EXPECT_FALSE(linkAt(L"ftp://e.example/f")) << w;
        EXPECT_TRUE(edit->SendRichMessage(EM_GETAUTOURLDETECT)) << w << ": detection is on again";
    }
}

// Width of the bitmap an embedded object gives as data, in text order.
std::vector<int> ObjectWidths(CRichEditUI* edit) {
    std::vector<int> widths;
    IRichEditOle* ole = edit->GetRichEditOle();
    if (!ole) return widths;
    for (LONG i = 0; i < ole->GetObjectCount(); ++i) {
        REOBJECT reo = {};
        reo.cbStruct = sizeof reo;
        if (FAILED(ole->GetObject(i, &reo, REO_GETOBJ_POLEOBJ))) break;
        IDataObject* data = nullptr;
        // Stays 0 when the object gives no bitmap, so the list still has an entry for it and the
        // order is kept.
        int width = 0;
        if (reo.poleobj && SUCCEEDED(reo.poleobj->QueryInterface(IID_IDataObject, (void**)&data))) {
            FORMATETC bitmap = {CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
            STGMEDIUM medium = {};
            if (data->GetData(&bitmap, &medium) == S_OK) {
                BITMAP bm = {};
                ::GetObjectW(medium.hBitmap, sizeof bm, &bm);
                width = bm.bmWidth;
                ::ReleaseStgMedium(&medium);
            }
            data->Release();
        }
        // GetObject hands out a counted reference to the object, which must be released on every
        // path, also when it gave no data.
        if (reo.poleobj) reo.poleobj->Release();
        widths.push_back(width);
    }
    ole->Release();
    return widths;
}

TEST_F(ImageRichEdit, PicturesOfOneFileShowWhatTheFileHeldWhenEachWasMade) {
    testsupport::TempDir dir;
    const std::string path = dir / "shot.png";
    const std::string face = testsupport::ReadFile(Face(1));  // 24 pixels wide
    const std::string button =
        testsupport::ReadFile(testsupport::SourceDir() + "\\ClientSkin\\close.png");  // 36
    // ReadFile returns "" for a missing file; stopping here keeps that apart from a picture that
    // failed to load.
    ASSERT_FALSE(face.empty());
    ASSERT_FALSE(button.empty());
    ASSERT_TRUE(testsupport::WriteFile(path, face));
    edit->SetText("");
    edit->InsertImage(path);
    edit->InsertImage(path);
    ASSERT_TRUE(testsupport::WriteFile(path, button));
    edit->InsertImage(path);
    // Three pictures from one path. Remembering pictures by path alone would give 24 for the last
    // one, and reading the file again later would give 36 for the first two.
    EXPECT_EQ((std::vector<int>{24, 24, 36}), ObjectWidths(edit));
}

TEST(ShownMessageText, LongTextIsCutAndLongLinesBroken) {
    // Five characters short of the limit. With the blank and nine more letters the line is five
    // over it, so it breaks behind the blank and the nine letters form the next line. In the token
    // case the limit would fall behind "[im", so the break moves in front of the whole token.
    const std::string line(kMaxShownLineChars - 5, 'a');
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"short", "你好[img:1]", "你好[img:1]"},
        {"a line of the longest length", std::string(kMaxShownLineChars, 'a'),
         std::string(kMaxShownLineChars, 'a')},
        {"broken after its last blank", line + " bcdefghij", line + " \nbcdefghij"},
        {"broken at the limit without a blank", std::string(kMaxShownLineChars + 3, 'x'),
         std::string(kMaxShownLineChars, 'x') + "\nxxx"},
        {"never inside a face token", std::string(kMaxShownLineChars - 3, 'x') + "[img:12]yy",
         std::string(kMaxShownLineChars - 3, 'x') + "\n[img:12]yy"},
        {"line breaks of the text start a new count",
         std::string(kMaxShownLineChars - 1, 'x') + "\n" + std::string(kMaxShownLineChars, 'y'),
         std::string(kMaxShownLineChars - 1, 'x') + "\n" + std::string(kMaxShownLineChars, 'y')},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, ShownMessageText(c.text)) << c.name;

    // Characters, not bytes: a GBK character counts once and is never split.
    std::string chinese;
    for (size_t i = 0; i < kMaxShownMessageChars + 10; ++i) chinese += "行";
    const std::wstring shown = AnsiToWide(ShownMessageText(chinese));
    size_t kept = 0;
    // Counts only the repeated character, because the shown text also holds added line breaks and
    // the closing notice, which does not contain that character.
    for (wchar_t ch : shown) kept += ch == L'\x884C';
    EXPECT_EQ(kMaxShownMessageChars, kept);
    EXPECT_NE(std::wstring::npos, shown.find(L"全文请查看消息记录"));
    // 2000 bytes are 1000 whole GBK characters, an even cut that splits none. A text of this
    // length gets no notice.
    EXPECT_EQ(std::wstring::npos,
              AnsiToWide(ShownMessageText(chinese.substr(0, 2000))).find(L"全文请查看消息记录"));
}

TEST(ImageRichEditAbsent, NoComponentNoObjectAndTheTextStays) {
    RichEditHost host;
    CImageRichEditUI* edit = host.Edit();
    ASSERT_NE(nullptr, edit);
    // Stands in for a missing object component until the end of the test. The host and its control
    // are made before it, so only the making of objects is affected.
    ObjectServerAbsent absent;
    ASSERT_TRUE(absent.ok());

    edit->SetText("ab");
    edit->SetSel(1, 1);
    // The caller learns of the failure from the result, and the text around the caret must stay as
    // it was.
    EXPECT_FALSE(edit->InsertFace(Face(1), "[img:1]"));
    edit->InsertImage(Face(1));
    EXPECT_TRUE(ObjectPositions(edit).empty());
    EXPECT_EQ("ab", edit->GetText());

    edit->SetText("[img:1]x[img:2]");
    edit->ConvertFaceTokens(0);
    EXPECT_TRUE(ObjectPositions(edit).empty());
    EXPECT_EQ("[img:1]x[img:2]", edit->GetTextWithTokens());

    edit->SetText("");
    edit->SetAutoConvertFaces(true);
    edit->SetFocus();
    // The closing bracket starts a conversion that cannot succeed. If the token were left selected
    // after the attempt, the "y" would replace it.
    ASSERT_TRUE(TypeText(edit, L"[img:3]y"));
    EXPECT_EQ("[img:3]y", edit->GetText()) << "a token that stays text is not typed over";
}

}  // namespace
