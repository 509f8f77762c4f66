/*
 * Checks where layouts put their children, how they scroll and which page a tab layout shows. The
 * tests build a popup window from layout text, usually force a layout with Layout, then compare
 * control positions with exact pixel rectangles through RectIs. The windows have no frame, so the
 * size passed in is the whole client area and the expected numbers can be worked out from it.
 * Resizing and wheel scrolling go through window messages instead, so those tests pump the message
 * loop before reading the result.
 */
#include <gtest/gtest.h>

#include "KitTestWindow.h"

namespace {

::testing::AssertionResult RectIs(const RECT& r, long l, long t, long rr, long b) {
    if (r.left == l && r.top == t && r.right == rr && r.bottom == b)
        return ::testing::AssertionSuccess();
    // The failure prints both rectangles, since a bare false from EXPECT_TRUE would not tell which
    // edge moved.
    return ::testing::AssertionFailure()
           << "rect " << r.left << "," << r.top << "," << r.right << "," << r.bottom << " is not "
           << l << "," << t << "," << rr << "," << b;
}

TEST(Layout, VerticalFixedStretchedPaddedAndFloat) {
    KitTestWindow w(
        "<VerticalLayout inset=\"10,10,10,10\" childpadding=\"5\">"
        "<Control name=\"a\" height=\"50\"/>"
        "<Control name=\"b\"/>"
        "<Control name=\"hidden\" height=\"70\" visible=\"false\"/>"
        "<Control name=\"c\" height=\"40\" padding=\"5,0,5,0\"/>"
        "<Control name=\"d\" float=\"true\" pos=\"20,20,60,40\"/>"
        "<Control name=\"e\" width=\"100\" height=\"0\" float=\"false\" maxheight=\"9999\"/>"
        "</VerticalLayout>",
        400, 300);
    w.Layout();
    // e is stretched too: a, c and three gaps are fixed, b and e share the rest.
    int share = (280 - 50 - 40 - 3 * 5) / 2;
    // The inset leaves 280 pixels of height, so share is 175 / 2 = 87. The hidden and floating
    // children take neither room nor a gap, which leaves three gaps between a, b, c and e.
    EXPECT_TRUE(RectIs(w.Find("a")->GetPos(), 10, 10, 390, 60));
    EXPECT_TRUE(RectIs(w.Find("b")->GetPos(), 10, 65, 390, 65 + share));
    // The padding of c narrows it by 5 on the left and right, to 15..385.
    EXPECT_TRUE(RectIs(w.Find("c")->GetPos(), 15, 70 + share, 385, 110 + share));
    // A height of 0 stretches like a missing one. e runs from 202 to 290, 88 pixels, so the odd
    // pixel lost in the division ends up in the last stretched child.
    EXPECT_TRUE(RectIs(w.Find("e")->GetPos(), 10, 115 + share, 110, 290));
    EXPECT_TRUE(RectIs(w.Find("d")->GetPos(), 20, 20, 60, 40)) << "float: relative to the parent";
    EXPECT_FALSE(w.Find("hidden")->IsVisible());
}

TEST(Layout, HorizontalMinAndMaxWidths) {
    KitTestWindow w(
        "<HorizontalLayout>"
        "<Control name=\"fixed\" width=\"100\" height=\"30\"/>"
        "<Control name=\"atleast\" minwidth=\"260\"/>"
        "<Control name=\"atmost\" maxwidth=\"50\"/>"
        "</HorizontalLayout>",
        400, 300);
    w.Layout();
    EXPECT_TRUE(RectIs(w.Find("fixed")->GetPos(), 0, 0, 100, 30)) << "a fixed height is kept";
    // 100 pixels are fixed, so an even split would give 150 each. The minimum raises atleast to
    // 260, and atmost gets the 40 that remain, below its maximum of 50.
    EXPECT_TRUE(RectIs(w.Find("atleast")->GetPos(), 100, 0, 360, 300));
    EXPECT_TRUE(RectIs(w.Find("atmost")->GetPos(), 360, 0, 400, 300));
}

TEST(Layout, HorizontalFixedStretchedPaddedAndFloat) {
    KitTestWindow w(
        "<HorizontalLayout inset=\"10,10,10,10\" childpadding=\"5\">"
        "<Control name=\"a\" width=\"50\"/>"
        "<Control name=\"b\"/>"
        "<Control name=\"hidden\" width=\"70\" visible=\"false\"/>"
        "<Control name=\"c\" width=\"40\" padding=\"0,5,0,5\"/>"
        "<Control name=\"d\" float=\"true\" pos=\"20,20,60,40\"/>"
        "<Control name=\"e\" height=\"100\" maxwidth=\"9999\"/>"
        "</HorizontalLayout>",
        400, 300);
    w.Layout();
    // a, c and three gaps are fixed; b and e share the rest, the odd pixel to e.
    EXPECT_TRUE(RectIs(w.Find("a")->GetPos(), 10, 10, 60, 290));
    // The width left is 380 - 50 - 40 - 15 = 275: b gets 137 and ends at 202, e gets 138.
    EXPECT_TRUE(RectIs(w.Find("b")->GetPos(), 65, 10, 202, 290));
    EXPECT_TRUE(RectIs(w.Find("c")->GetPos(), 207, 15, 247, 285));
    EXPECT_TRUE(RectIs(w.Find("e")->GetPos(), 252, 10, 390, 110));
    EXPECT_TRUE(RectIs(w.Find("d")->GetPos(), 20, 20, 60, 40)) << "float: relative to the parent";
}

TEST(Layout, ScrollBarsOfBothDirections) {
    struct Case {
        const char* layout;  // ten children of 50 in a box of 300 along the flow
        int width, height;
        // A pointer to member picks cy or cx, so one test body serves both directions.
        LONG SIZE::*along;
        RECT bar, thumbAtStart, thumbAtEnd, firstAtEnd;
    };
    // Ten children of 50 make 500 in a view of 300, so the range is 200 and the thumb covers 300 *
    // 300 / 500 = 180. At the end it spans 120 to 300. The bar is 8 thick and leaves 192 across
    // for the children.
    const Case cases[] = {
        {"<VerticalLayout name=\"box\" vscrollbar=\"true\">",
         200,
         300,
         &SIZE::cy,
         {192, 0, 200, 300},
         {192, 0, 200, 180},
         {192, 120, 200, 300},
         {0, -200, 192, -150}},
        {"<HorizontalLayout name=\"box\" hscrollbar=\"true\">",
         300,
         200,
         &SIZE::cx,
         {0, 192, 300, 200},
         {0, 192, 180, 200},
         {120, 192, 300, 200},
         {-200, 0, -150, 192}},
    };
    for (const Case& c : cases) {
        const bool horizontal = c.along == &SIZE::cx;
        std::string children;
        for (int i = 0; i < 10; ++i)
            children += "<Control name=\"i" + std::to_string(i) + "\" " +
                        (horizontal ? "width" : "height") + "=\"50\"/>";
        const std::string tag = horizontal ? "HorizontalLayout" : "VerticalLayout";
        KitTestWindow w(c.layout + children + "</" + tag + ">", c.width, c.height);
        w.Layout();
        auto* box = w.Find<CContainerUI>("box");
        ASSERT_NE(nullptr, box) << tag;
        CScrollBarUI* bar =
            horizontal ? box->GetHorizontalScrollBar() : box->GetVerticalScrollBar();
        ASSERT_NE(nullptr, bar) << tag;
        EXPECT_TRUE(bar->IsVisible()) << tag;
        EXPECT_EQ(200, box->GetScrollRange().*c.along) << tag;
        EXPECT_TRUE(RectIs(bar->GetPos(), c.bar.left, c.bar.top, c.bar.right, c.bar.bottom)) << tag;
        const RECT& s = c.thumbAtStart;
        EXPECT_TRUE(RectIs(bar->GetThumbRect(), s.left, s.top, s.right, s.bottom)) << tag;

        SIZE beyond = {5000, 5000};
        box->SetScrollPos(beyond);
        EXPECT_EQ(200, box->GetScrollPos().*c.along) << tag << ": clamped to the range";
        const RECT& e = c.thumbAtEnd;
        EXPECT_TRUE(RectIs(bar->GetThumbRect(), e.left, e.top, e.right, e.bottom)) << tag;
        const RECT& f = c.firstAtEnd;
        EXPECT_TRUE(RectIs(w.Find("i0")->GetPos(), f.left, f.top, f.right, f.bottom)) << tag;

        // Content that fits needs no bar, and the children get the room back.
        for (int i = 9; i > 0; --i) ASSERT_TRUE(box->RemoveAt(i)) << tag;
        // Removal went from the back so that each index stayed valid, leaving i0 alone: 50 against
        // a view of 300. Without the bar it is 200 across again instead of 192.
        w.Layout();
        EXPECT_FALSE(bar->IsVisible()) << tag;
        EXPECT_EQ(0, box->GetScrollRange().*c.along) << tag;
        EXPECT_TRUE(
            RectIs(w.Find("i0")->GetPos(), 0, 0, horizontal ? 50 : 200, horizontal ? 200 : 50))
            << tag;
    }
}

TEST(Layout, ResizingTheWindowLaysOutAgain) {
    KitTestWindow w(
        "<VerticalLayout><Control name=\"top\" height=\"20\"/><Control name=\"rest\"/>"
        "</VerticalLayout>",
        200, 100);
    ::SetWindowPos(w.GetHWND(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    // Layout is not called: the resize itself has to move rest, which then takes 200 - 20 = 180 of
    // the height.
    uitest::Pump();
    EXPECT_TRUE(RectIs(w.Find("rest")->GetPos(), 0, 20, 300, 200));
}

TEST(Layout, TabLayoutShowsOnePage) {
    KitTestWindow w(
        "<TabLayout name=\"tabs\" selectedid=\"1\">"
        "<Control name=\"p0\"/><Control name=\"p1\"/><Control name=\"p2\"/>"
        "</TabLayout>",
        200, 100);
    auto* tabs = w.Find<CTabLayoutUI>("tabs");
    ASSERT_NE(nullptr, tabs);
    // selectedid counts from 0, so 1 means p1.
    EXPECT_EQ(1, tabs->GetCurSel());
    EXPECT_FALSE(w.Find("p0")->IsVisible());
    EXPECT_TRUE(w.Find("p1")->IsVisible());
    EXPECT_TRUE(tabs->SelectItem(2));
    EXPECT_FALSE(w.Find("p1")->IsVisible());
    EXPECT_TRUE(w.Find("p2")->IsVisible());
    // Three pages end at index 2. An index past them is refused and leaves the current page
    // selected.
    EXPECT_FALSE(tabs->SelectItem(3));
    EXPECT_EQ(2, tabs->GetCurSel());
    w.Layout();
    EXPECT_TRUE(RectIs(w.Find("p2")->GetPos(), 0, 0, 200, 100));
}

TEST(Layout, OverflowingContentScrolls) {
    std::string rows;
    for (int i = 0; i < 10; ++i)
        rows += "<Control name=\"r" + std::to_string(i) + "\" height=\"50\"/>";
    KitTestWindow w(
        "<VerticalLayout name=\"box\" vscrollbar=\"true\">" + rows + "</VerticalLayout>", 200, 300);
    w.Layout();
    auto* box = w.Find<CVerticalLayoutUI>("box");
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(200, box->GetScrollRange().cy);
    ASSERT_NE(nullptr, box->GetVerticalScrollBar());
    EXPECT_TRUE(box->GetVerticalScrollBar()->IsVisible());
    EXPECT_EQ(192, w.Find("r0")->GetPos().right) << "the bar takes its width from the content";
    box->EndDown();
    EXPECT_EQ(200, box->GetScrollPos().cy);
    // r0 moves up by the full range of 200, and r9 ends at 500 - 200 = 300, flush with the bottom
    // of the view.
    EXPECT_EQ(-200, w.Find("r0")->GetPos().top);
    EXPECT_EQ(300, w.Find("r9")->GetPos().bottom);
    box->SetScrollPos({0, 5000});
    EXPECT_EQ(200, box->GetScrollPos().cy) << "clamped to the range";
    box->HomeUp();
    EXPECT_EQ(0, w.Find("r0")->GetPos().top);

    // Content that fits needs no bar.
    box->RemoveAll();
    w.Layout();
    EXPECT_EQ(0, box->GetScrollRange().cy);
    EXPECT_FALSE(box->GetVerticalScrollBar()->IsVisible());
}

TEST(Layout, WheelScrollsAList) {
    std::string rows;
    for (int i = 0; i < 20; ++i)
        rows += "<ListLabelElement name=\"i" + std::to_string(i) + "\" text=\"row\"/>";
    KitTestWindow w("<List name=\"list\" itemheight=\"30\">" + rows + "</List>", 200, 300);
    w.Layout();
    auto* list = w.Find<CListUI>("list");
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(20 * 30 - 300, list->GetScrollRange().cy);

    // WM_MOUSEWHEEL carries screen coordinates, so the client point is converted first. The
    // negative delta in the high word means the wheel turned toward the user, which scrolls down.
    POINT screen = {50, 50};
    ::ClientToScreen(w.GetHWND(), &screen);
    ::PostMessageW(w.GetHWND(), WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-WHEEL_DELTA),
                   MAKELPARAM(screen.x, screen.y));
    // The message is posted, so the scroll shows only after pumping. How far one notch goes is
    // left open.
    EXPECT_TRUE(uitest::PumpUntil([&] { return list->GetScrollPos().cy > 0; }));

    // Back at the top the view shows 0 to 300, while i15 spans 450 to 480. The click must be
    // refused before the selection scrolls the row in.
    list->HomeUp();
    EXPECT_FALSE(uitest::Click(w.GetHWND(), "i15")) << "a row below the view cannot be clicked";
    list->SelectItem(15);
    EXPECT_TRUE(uitest::Click(w.GetHWND(), "i15")) << "selecting scrolls it into view";
}

}  // namespace
