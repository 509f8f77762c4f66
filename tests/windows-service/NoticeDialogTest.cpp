// The notice list and its detail window against the fake web server, driven
// by real clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServiceWindowsFixture.h"
#include "core/AppContext.h"
#include "kit/UITest.h"
#include "kit/UIlib.h"
#include "ui/SkinBroadcast.h"
#include "windows/NoticeDialog.h"

namespace svcwin {
namespace {

// Each test drives the one window behind g_noticeDialog: Publish fills the server, Open shows the
// window, and the static helpers read its rows, pager buttons and page label. The helpers return
// plain values, so they also serve as conditions for ClickAndWait.
class NoticeDialogTest : public ServiceWindowTest {
protected:
    // Closes a dialog the test left open before the base class closes msg.db. A test that closed
    // its own window finds the pointer null here and skips the wait.
    void TearDown() override {
        if (g_noticeDialog) {
            EXPECT_TRUE(CloseAndWait(g_noticeDialog->GetHWND()));
        }
        // The global has to be cleared with the window: ShowNoticeDialog raises an existing
        // dialog, so a leftover would carry its rows into the next test.
        EXPECT_EQ(g_noticeDialog, nullptr);
        ServiceWindowTest::TearDown();
    }

    // Returns once the search button is shown, or null when no dialog was made. The checks are
    // EXPECT because ASSERT works only in functions returning void.
    HWND Open() {
        ShowNoticeDialog("", 0);
        EXPECT_TRUE(g_noticeDialog);
        if (!g_noticeDialog) return nullptr;
        HWND w = g_noticeDialog->GetHWND();
        EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(w, "search"); }));
        return w;
    }

    // Notices published now, for every customer; "公告01" is the oldest.
    void Publish(int count) {
        // Publishing in ascending order makes the highest number the newest; a count of 0
        // publishes nothing.
        for (int i = 1; i <= count; ++i) {
            Json::Value n;
            char subject[32];
            snprintf(subject, sizeof subject, "公告%02d", i);
            n["subject"] = U8(subject);
            n["notice"] = U8(std::string("正文") + subject);
            n["realName"] = U8("客户服务中心");
            // A failed call ends Publish but not the test that called it.
            ASSERT_FALSE(Server().Call("/notice", n).isNull()) << Server().LastError();
        }
    }

    // Gives -1 when the list is missing or of another type, so that a wait for 0 rows cannot pass
    // by mistake.
    static int Rows(HWND w) {
        auto* list = dynamic_cast<CListUI*>(uitest::Find(w, "noticelist"));
        return list ? list->GetCount() : -1;
    }

    // The order is First, Previous, Next, Last. A missing button reads as disabled, because
    // IsEnabled returns false for it.
    static std::vector<bool> Pager(HWND w) {
        return {IsEnabled(w, "lbtnFirst"), IsEnabled(w, "lbtnPrevious"), IsEnabled(w, "lbtnNext"),
                IsEnabled(w, "lbtnLast")};
    }

    // The whole label must match, including the two spaces before the total, so one wait covers
    // page number, page count and total together.
    static bool LabelIs(HWND w, const std::string& text) {
        return uitest::Text(w, "lbtnText") == text;
    }
};

using Enabled = std::vector<bool>;

TEST_F(NoticeDialogTest, StartsEmptyWithTheLastMonthAndFetchesNothing) {
    HWND w = Open();
    EXPECT_EQ(uitest::Text(w, "sDate"), FormatDateMonthsFromNow(-1));
    EXPECT_EQ(uitest::Text(w, "eDate"), FormatDateMonthsFromNow(0));
    EXPECT_EQ(Rows(w), 0);
    // Opening must send no request; the first one goes out when search is clicked.
    EXPECT_TRUE(Server().Log("W", "/parlinoNoticeAction.do").empty());
    char title[64] = {0};
    GetWindowTextA(w, title, sizeof title);
    EXPECT_STREQ(title, "通知公告");
}

TEST_F(NoticeDialogTest, PagesThroughThirteenNotices) {
    // With 6 rows a page, 13 notices make pages of 6, 6 and 1, which gives a first, a middle and a
    // last page to visit.
    Publish(13);
    HWND w = Open();
    ASSERT_TRUE(ClickAndWait(w, "search", [&] { return LabelIs(w, "第1页/共3页  共13条记录"); }))
        << uitest::Text(w, "lbtnText");
    EXPECT_EQ(Rows(w), 6);
    EXPECT_EQ(uitest::Text(w, "subject"), "公告13");  // the newest first, as the server orders
    EXPECT_EQ(Pager(w), (Enabled{false, false, true, true}));

    auto log = Server().Log("W", "/parlinoNoticeAction.do", "getHistoryNotices");
    // This must stop the test on failure, since log[0] is read next. It also shows that one click
    // made one request.
    ASSERT_EQ(log.size(), 1u);
    // The code sent is the visitorCode of the fixture's Customer(), not its id or userId.
    EXPECT_EQ(log[0].Param("customCode"), "KH10001");
    EXPECT_EQ(log[0].Param("pageNo"), "1");
    EXPECT_EQ(log[0].Param("pageSize"), "6");
    EXPECT_EQ(log[0].Param("startDate"), FormatDateMonthsFromNow(-1));
    EXPECT_EQ(log[0].Param("endDate"), FormatDateMonthsFromNow(0));

    // Two full pages hold 12 notices, so the last page has one row, the oldest notice.
    ASSERT_TRUE(ClickAndWait(w, "lbtnLast", [&] { return LabelIs(w, "第3页/共3页  共13条记录"); }));
    EXPECT_EQ(Rows(w), 1);
    EXPECT_EQ(uitest::Text(w, "subject"), "公告01");
    EXPECT_EQ(Pager(w), (Enabled{true, true, false, false}));

    // Page 2 is the one page here with neighbours on both sides, so all four buttons must be
    // enabled.
    ASSERT_TRUE(
        ClickAndWait(w, "lbtnPrevious", [&] { return LabelIs(w, "第2页/共3页  共13条记录"); }));
    EXPECT_EQ(Rows(w), 6);
    EXPECT_EQ(Pager(w), (Enabled{true, true, true, true}));
    ASSERT_TRUE(ClickAndWait(w, "lbtnFirst", [&] { return LabelIs(w, "第1页/共3页  共13条记录"); }));
    ASSERT_TRUE(ClickAndWait(w, "lbtnNext", [&] { return LabelIs(w, "第2页/共3页  共13条记录"); }));
}

TEST_F(NoticeDialogTest, PageCountFollowsTheTotal) {
    // The totals sit on the edges of the page count: 0 still reads as one page, 6 fills one page
    // exactly, and 7 starts a second while the first keeps 6 rows.
    struct Case {
        int notices;
        const char* label;
        int rows;
        Enabled pager;
    } cases[] = {
        {0, "第1页/共1页  共0条记录", 0, {false, false, false, false}},
        {6, "第1页/共1页  共6条记录", 6, {false, false, false, false}},
        {7, "第1页/共2页  共7条记录", 6, {false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notices);
        // Without the reset the notices would add up, and the case of 7 would show a total of 13.
        ASSERT_TRUE(Server().Reset());
        Publish(c.notices);
        HWND w = Open();
        ASSERT_TRUE(ClickAndWait(w, "search", [&] { return LabelIs(w, c.label); }))
            << uitest::Text(w, "lbtnText");
        EXPECT_EQ(Rows(w), c.rows);
        EXPECT_EQ(Pager(w), c.pager);
        // Closing inside the loop gives the next case a new, empty window; otherwise Open would
        // raise this one with its old label.
        ASSERT_TRUE(CloseAndWait(w));
        EXPECT_EQ(g_noticeDialog, nullptr);
    }
}

TEST_F(NoticeDialogTest, AFailedAnswerEmptiesTheList) {
    Publish(7);
    HWND w = Open();
    // Seven notices give two pages, and moving to the second enables First, the button clicked for
    // the failing request.
    ASSERT_TRUE(ClickAndWait(w, "search", [&] { return LabelIs(w, "第1页/共2页  共7条记录"); }));
    ASSERT_TRUE(ClickAndWait(w, "lbtnNext", [&] { return LabelIs(w, "第2页/共2页  共7条记录"); }));
    // Armed after the two good requests, so that it hits the one sent by the First click.
    ASSERT_TRUE(Server().FailNext("W", "/parlinoNoticeAction.do", "getHistoryNotices"));
    // The failed page keeps its number: only First and Previous can move.
    ASSERT_TRUE(ClickAndWait(w, "lbtnFirst", [&] { return Rows(w) == 0; }));
    // The search covers just the page count and total, leaving the page number in front of them
    // out of the check.
    EXPECT_NE(uitest::Text(w, "lbtnText").find("共1页  共0条记录"), std::string::npos)
        << uitest::Text(w, "lbtnText");
    EXPECT_FALSE(IsEnabled(w, "lbtnNext"));
    EXPECT_FALSE(IsEnabled(w, "lbtnLast"));
}

TEST_F(NoticeDialogTest, DateRangeIsCheckedBeforeSearching) {
    Publish(2);
    HWND w = Open();
    std::string today = FormatDateMonthsFromNow(0);
    // Sets the baseline for the refusal below: two rows shown and one request logged.
    ASSERT_TRUE(ClickAndWait(w, "search", [&] { return LabelIs(w, "第1页/共1页  共2条记录"); }));

    // A start one day after the end is refused and the rows stay.
    SetText(w, "sDate", "2030-01-02");
    SetText(w, "eDate", "2030-01-01");
    std::string boxTitle, boxText;
    // The callback is registered before the click that brings up the box. It copies the texts
    // while the box exists, then presses OK to dismiss it.
    uitest::WhenWindowShown("CTipsBox", [&](HWND box) {
        boxTitle = uitest::Text(box, "title");
        boxText = uitest::Text(box, "tipsText");
        EXPECT_TRUE(uitest::Click(box, "BtnOK"));
    });
    // A filled boxText proves that the callback ran; the list itself gives no sign of a refused
    // search.
    ASSERT_TRUE(ClickAndWait(w, "search", [&] { return !boxText.empty(); }));
    EXPECT_EQ(boxTitle, "提示");
    EXPECT_EQ(boxText, "开始日期不能大于截止日期！");
    EXPECT_EQ(Rows(w), 2);
    // Still the one request from the first search, so the range was refused before anything
    // reached the server.
    EXPECT_EQ(Server().Log("W", "/parlinoNoticeAction.do", "getHistoryNotices").size(), 1u);

    // Equal dates are accepted.
    SetText(w, "sDate", today);
    SetText(w, "eDate", today);
    // The list already has 2 rows, so a row count could not tell that a new search ran. The second
    // log entry can.
    ASSERT_TRUE(ClickAndWait(w, "search", [&] {
        return Server().Log("W", "/parlinoNoticeAction.do", "getHistoryNotices").size() == 2;
    }));
    auto log = Server().Log("W", "/parlinoNoticeAction.do", "getHistoryNotices");
    EXPECT_EQ(log[1].Param("startDate"), today);
    EXPECT_EQ(log[1].Param("endDate"), today);
    // The request may be logged before its answer is in the list, so the rows get their own wait.
    EXPECT_TRUE(uitest::PumpUntil([&] { return Rows(w) == 2; }));
}

TEST_F(NoticeDialogTest, OpeningAgainRaisesTheSameWindowWithItsRows) {
    Publish(3);
    HWND w = Open();
    ASSERT_TRUE(ClickAndWait(w, "search", [&] { return Rows(w) == 3; }));
    // Both the object and its window handle are compared afterwards, as a new object could be
    // given the same address.
    CNoticeDialog* first = g_noticeDialog;
    ShowNoticeDialog("", 0);
    EXPECT_EQ(g_noticeDialog, first);
    EXPECT_EQ(g_noticeDialog->GetHWND(), w);
    EXPECT_EQ(Rows(w), 3);
    EXPECT_EQ(GetForegroundWindow(), w);
}

TEST_F(NoticeDialogTest, DetailShowsTheRowTextsAndFollowsTheSkin) {
    Publish(1);
    HWND w = Open();
    ASSERT_TRUE(ClickAndWait(w, "search", [&] { return Rows(w) == 1; }));
    // The publishing call sets no time, so the row's own text is the reference for the detail. It
    // must not be empty, or two blank texts would compare equal.
    std::string rowTime = uitest::Text(w, "noticeTime");
    ASSERT_FALSE(rowTime.empty());

    // Values are copied out inside the callback, because the detail's controls are gone once it
    // closes.
    struct Seen {
        std::string title, subject, noticeTime, realName, notice;
        DWORD listColor = 0, detailColor = 0;
        std::string detailImage;
    } seen;
    bool closed = false;
    uitest::WhenWindowShown("CNoticeDetailDialog", [&](HWND d) {
        char title[64] = {0};
        GetWindowTextA(d, title, sizeof title);
        seen.title = title;
        seen.subject = uitest::Text(d, "subject");
        seen.noticeTime = uitest::Text(d, "noticeTime");
        seen.realName = uitest::Text(d, "realName");
        seen.notice = uitest::Text(d, "notice");
        // The skin is broadcast while both windows are open, and the colours are read straight
        // after without pumping, so both must take it during the Broadcast call.
        SkinChangedParam skin;
        skin.bkColor = 0xFF336699;
        skin.bkImage = "Skin\\bg1.png";
        g_skinObserver.Broadcast(skin);
        seen.listColor = uitest::Find(w, "bg")->GetBkColor();
        seen.detailColor = uitest::Find(d, "bg")->GetBkColor();
        seen.detailImage = uitest::Find(d, "bg")->GetBkImage();
        EXPECT_TRUE(uitest::Click(d, "closeBtn"));
    });
    // The subject is filled only by the callback, so waiting for it means the detail was shown.
    ASSERT_TRUE(ClickAndWait(w, "showview", [&] { return !seen.subject.empty(); }));
    closed = uitest::PumpUntil([] { return !uitest::FindShownWindow("CNoticeDetailDialog"); });
    EXPECT_TRUE(closed);
    EXPECT_EQ(seen.title, "查看完整信息");
    EXPECT_EQ(seen.subject, "公告01");
    EXPECT_EQ(seen.noticeTime, rowTime);
    EXPECT_EQ(seen.realName, "客户服务中心");
    EXPECT_EQ(seen.notice, "正文公告01");
    EXPECT_EQ(seen.listColor, 0xFF336699u);
    EXPECT_EQ(seen.detailColor, 0xFF336699u);
    // The broadcast carries a bare path; the detail is expected to wrap it in file and corner
    // attributes.
    EXPECT_EQ(seen.detailImage, "file='Skin\\bg1.png' corner='600,200,1,1'");
    // The list stays open and usable after the detail closed.
    EXPECT_TRUE(IsWindow(w));
    // A window left disabled by the detail would still exist but take no clicks.
    EXPECT_TRUE(IsWindowEnabled(w));
}

// Top of the character at `index` in the view's client area.
long CharacterTop(CRichEditUI* view, long index) {
    // A rich edit control writes the position through wParam and takes the character index in
    // lParam. The result is negative for a line scrolled above the top.
    POINTL at = {0, 0};
    view->SendRichMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), index);
    return at.y;
}

// Whether the view shows the last line of its text whole.
bool LastLineShows(CRichEditUI* view) {
    // Counts lines as wrapped on screen. The text needs at least two, because the line height
    // comes from the distance between the last two.
    long lines = (long)view->SendRichMessage(EM_GETLINECOUNT);
    long last = CharacterTop(view, (long)view->SendRichMessage(EM_LINEINDEX, lines - 1));
    long before = CharacterTop(view, (long)view->SendRichMessage(EM_LINEINDEX, lines - 2));
    RECT shown = {};
    ::GetClientRect(view->GetNativeWindow(), &shown);
    // With the last two lines at 180 and 200 the height is 20, so the last line is whole when the
    // client bottom is 220 or more, and cut off at 219.
    return last >= 0 && last + (last - before) <= shown.bottom;
}

TEST_F(NoticeDialogTest, ALongNoticeIsReadToItsEndInTheDetail) {
    std::string body;
    // Forty sentences in a row, with a closing mark after them, make a text taller than the detail
    // window.
    for (int i = 1; i <= 40; ++i)
        body += "第" + std::to_string(i) + "条：本公司提醒投资者注意市场风险，理性投资。";
    body += "全文完";
    Json::Value n;
    n["subject"] = U8("长公告");
    n["notice"] = U8(body);
    n["realName"] = U8("客户服务中心");
    ASSERT_FALSE(Server().Call("/notice", n).isNull()) << Server().LastError();
    HWND w = Open();
    ASSERT_TRUE(ClickAndWait(w, "search", [&] { return Rows(w) == 1; }));

    struct Seen {
        std::string notice;
        bool scrolls = false, endHidden = false, endShown = false;
    } seen;
    bool done = false;
    uitest::WhenWindowShown("CNoticeDetailDialog", [&](HWND d) {
        seen.notice = uitest::Text(d, "notice");
        // The cast gives null for another control type; scrolls then stays false, the wheel part
        // is skipped and the window is still closed.
        auto* view = dynamic_cast<CRichEditUI*>(uitest::Find(d, "notice"));
        // Taller than the window: only a view that scrolls shows all of it.
        seen.scrolls = view && view->GetNativeWindow();
        if (seen.scrolls) {
            EXPECT_TRUE(
                uitest::PumpUntil([&] { return ::IsWindowVisible(view->GetNativeWindow()); }));
            // Measured before the first wheel turn: if the end were already visible, scrolling to
            // it would prove nothing.
            seen.endHidden = !LastLineShows(view);
            // The wheel over the text, as the reader turns it.
            RECT r = view->GetPos();
            // The control's position is in window client coordinates, while WM_MOUSEWHEEL carries
            // screen coordinates, hence the conversion after this.
            POINT over = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            ::ClientToScreen(d, &over);
            // Turns one notch down at a time until the end shows. The limit of 100 lets a view
            // that never scrolls fail the test instead of hanging it.
            for (int turn = 0; turn < 100 && !LastLineShows(view); ++turn) {
                ::PostMessageW(d, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-WHEEL_DELTA),
                               MAKELPARAM(over.x, over.y));
                // The wheel message is only posted, so it has to be handled before the loop
                // measures again.
                uitest::Pump();
            }
            seen.endShown = LastLineShows(view);
        }
        EXPECT_TRUE(uitest::Click(d, "closeBtn"));
        done = true;
    });
    ASSERT_TRUE(ClickAndWait(w, "showview", [&] { return done; }));
    EXPECT_EQ(seen.notice, body);
    // Stops here if there was no scrolling view, since the two results below were then never
    // measured.
    ASSERT_TRUE(seen.scrolls);
    EXPECT_TRUE(seen.endHidden) << "the notice fits: the case shows nothing";
    EXPECT_TRUE(seen.endShown);
}

}  // namespace
}  // namespace svcwin
