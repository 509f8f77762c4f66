/*
 * Checks the helpers that parse attribute text, cut an image into grid cells, share out layout
 * space and convert strings. The tests call plain functions and need no window or message loop.
 * Several walk a table of inputs and expected results, with the input text or total in the failure
 * message to tell the rows apart.
 */
#include <gtest/gtest.h>

#include "kit/UIContainer.h"
#include "kit/UIUtil.h"

namespace {

// RECT has no comparison operator of its own, so the four sides are compared one by one.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(AttributeValues, RectsSizesBoolsAndInts) {
    struct Case {
        const char* text;
        bool ok;
        RECT rc;
    } cases[] = {
        {"1,2,3,4", true, {1, 2, 3, 4}},  {" 10 , -2, 30,40", true, {10, -2, 30, 40}},
        {"1,2,3", false, {0, 0, 0, 0}},   {"", false, {0, 0, 0, 0}},
        {"a,b,c,d", false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The sevens make a write visible: a failed parse that zeroed the rect would be caught.
        // The zero rects in the failing rows are never compared.
        RECT out = {7, 7, 7, 7};
        EXPECT_EQ(c.ok, kit::ParseRect(c.text, out)) << c.text;
        if (c.ok)
            EXPECT_TRUE(SameRect(out, c.rc)) << c.text;
        else
            EXPECT_TRUE(SameRect(out, RECT{7, 7, 7, 7})) << "untouched on failure: " << c.text;
    }
    SIZE sz = {0, 0};
    EXPECT_TRUE(kit::ParseSize("220,125", sz));
    EXPECT_EQ(220, sz.cx);
    EXPECT_EQ(125, sz.cy);
    EXPECT_FALSE(kit::ParseSize("220", sz));
    EXPECT_TRUE(kit::ParseBool("true"));
    EXPECT_FALSE(kit::ParseBool("false"));
    EXPECT_FALSE(kit::ParseBool(""));
    EXPECT_EQ(12, kit::ParseInt("12"));
    // The second argument is what comes back when the text is not a number.
    EXPECT_EQ(-1, kit::ParseInt("x", -1));
}

TEST(AttributeValues, Colours) {
    // Values are ARGB. -16777216 is -0x1000000, which is 0xFF000000 when read as unsigned 32 bits.
    // 16711680 is 0x00FF0000, so a decimal number is taken as it stands, while six hex digits get
    // an opaque alpha added.
    struct Case {
        const char* text;
        bool ok;
        DWORD value;
    } cases[] = {
        {"#FF112233", true, 0xFF112233},
        {"#112233", true, 0xFF112233},  // no alpha: opaque
        {"#00000000", true, 0},
        {"0x80FFFFFF", true, 0x80FFFFFF},
        {"-16777216", true, 0xFF000000},  // signed decimal as user.ini keeps it
        {"16711680", true, 0x00FF0000},
        {"", false, 0},
        {"#", false, 0},
        {"red", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects this value, so a parse that reports success without writing is noticed.
        DWORD out = 0x12345678;
        EXPECT_EQ(c.ok, kit::ParseColor(c.text, out)) << c.text;
        if (c.ok) EXPECT_EQ(c.value, out) << c.text;
    }
}

TEST(ImageAttributes, BareFileAndKeyValuePairs) {
    // Text without key='value' pairs is taken whole as the file name, and fade stays at its
    // default of 255.
    kit::ImageAttr bare = kit::ParseImageAttr("Skin\\bg1.png");
    EXPECT_EQ("Skin\\bg1.png", bare.file);
    EXPECT_FALSE(bare.hasSource);
    EXPECT_EQ(255, bare.fade);

    kit::ImageAttr a = kit::ParseImageAttr(
        "file='close.png' source='12,0,24,12' corner='600,200,1,1' fade='125' mask='#FFFF00FF'");
    EXPECT_EQ("close.png", a.file);
    EXPECT_TRUE(a.hasSource);
    EXPECT_TRUE(SameRect(a.source, RECT{12, 0, 24, 12}));
    EXPECT_TRUE(SameRect(a.corner, RECT{600, 200, 1, 1}));
    EXPECT_EQ(125, a.fade);
    EXPECT_EQ(0xFFFF00FFu, a.mask);

    // The quotes mark where a value ends, so a space inside a file name does not split it.
    kit::ImageAttr spaces =
        kit::ParseImageAttr("file='Skin\\my bg.png' dest='0,0,10,10' hole='true'");
    EXPECT_EQ("Skin\\my bg.png", spaces.file);
    EXPECT_TRUE(spaces.hasDest);
    EXPECT_TRUE(spaces.hole);

    // fade is clamped to the range 0 to 255, so -5 becomes 0 and 900 becomes 255.
    EXPECT_EQ(0, kit::ParseImageAttr("file='a.png' fade='-5'").fade);
    EXPECT_EQ(255, kit::ParseImageAttr("file='a.png' fade='900'").fade);
    EXPECT_EQ("", kit::ParseImageAttr("").file);
}

TEST(NineGrid, CornersKeepTheirSizeEdgesStretch) {
    RECT dst = {0, 0, 100, 50};
    RECT src = {0, 0, 30, 30};
    RECT corner = {10, 10, 10, 10};
    // Cells come row by row from the top left: 0 is a corner, 1 the top edge, 4 the middle and 8
    // the opposite corner. The top edge spans 100 - 10 - 10 = 80 pixels, from 10 to 90, and is
    // filled from source columns 10 to 20.
    std::vector<kit::GridCell> cells = kit::NineGrid(dst, src, corner, false);
    ASSERT_EQ(9u, cells.size());
    EXPECT_TRUE(SameRect(cells[0].dst, RECT{0, 0, 10, 10}));
    EXPECT_TRUE(SameRect(cells[0].src, RECT{0, 0, 10, 10}));
    EXPECT_TRUE(SameRect(cells[1].dst, RECT{10, 0, 90, 10}));  // top edge stretched
    EXPECT_TRUE(SameRect(cells[1].src, RECT{10, 0, 20, 10}));
    EXPECT_TRUE(SameRect(cells[4].dst, RECT{10, 10, 90, 40}));  // middle both ways
    EXPECT_TRUE(SameRect(cells[8].dst, RECT{90, 40, 100, 50}));
    EXPECT_TRUE(SameRect(cells[8].src, RECT{20, 20, 30, 30}));

    EXPECT_EQ(8u, kit::NineGrid(dst, src, corner, true).size()) << "a hole leaves out the middle";

    // No corners: one cell, the whole source over the whole target.
    std::vector<kit::GridCell> one = kit::NineGrid(dst, src, RECT{0, 0, 0, 0}, false);
    ASSERT_EQ(1u, one.size());
    EXPECT_TRUE(SameRect(one[0].dst, dst));
    EXPECT_TRUE(SameRect(one[0].src, src));
}

TEST(NineGrid, SkinCornerOnASmallerWindow) {
    // The skin backgrounds use corner 600,200,1,1 on windows smaller than 600 wide:
    // the left corner shrinks so that the right one still fits.
    RECT dst = {0, 0, 220, 125};
    RECT src = {0, 0, 800, 600};
    std::vector<kit::GridCell> cells = kit::NineGrid(dst, src, RECT{600, 200, 1, 1}, false);
    ASSERT_FALSE(cells.empty());
    // These collect the furthest edges reached. The loop forbids going past the target, and the
    // checks after it demand that the cells reach it. With 1 kept for the far side, the left
    // corner can take at most 219 of 220 and the top one at most 124 of 125.
    long right = 0, bottom = 0;
    for (const kit::GridCell& c : cells) {
        EXPECT_GE(c.dst.left, 0);
        EXPECT_LE(c.dst.right, 220);
        EXPECT_LE(c.dst.bottom, 125);
        right = std::max(right, c.dst.right);
        bottom = std::max(bottom, c.dst.bottom);
    }
    EXPECT_EQ(220, right);
    EXPECT_EQ(125, bottom);
}

TEST(Layout, StretchedSizesShareWhatIsLeft) {
    // An even share of 100 between two is 50. A minimum of 60 lifts the first to 60 and leaves 40;
    // a maximum of 20 holds it at 20 and leaves 80. With a total of -10 the minimums still stand,
    // so the sizes can add up to more than the total.
    struct Case {
        int total;
        std::vector<int> mins, maxs, expected;
    } cases[] = {
        {90, {0, 0, 0}, {9999, 9999, 9999}, {30, 30, 30}},
        {100, {0, 0, 0}, {9999, 9999, 9999}, {33, 33, 34}},  // the rest to the last
        {100, {60, 0}, {9999, 9999}, {60, 40}},              // a minimum takes its share first
        {100, {0, 0}, {20, 9999}, {20, 80}},                 // a maximum gives the rest away
        {-10, {0, 5}, {9999, 9999}, {0, 5}},                 // no room: minimums only
        {50, {}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, DistributeStretch(c.total, c.mins, c.maxs)) << c.total;
    }
}

TEST(Text, ConversionKeepsGbk) {
    // The escaped bytes below are the UTF-8 form of these four characters, three bytes each. Both
    // comparisons hold only if this literal is compiled in the code page that ToAnsi and
    // Utf8ToAnsi produce.
    std::string gbk = "微软雅黑";
    EXPECT_EQ(gbk, kit::ToAnsi(kit::ToWide(gbk)));
    EXPECT_EQ(gbk, kit::Utf8ToAnsi("\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91"));
    EXPECT_TRUE(kit::EqualsNoCase("ButtonUI", "buttonui"));
    // Case is ignored but length is not, so a mere prefix does not match.
    EXPECT_FALSE(kit::EqualsNoCase("ButtonUI", "Button"));
}

}  // namespace
