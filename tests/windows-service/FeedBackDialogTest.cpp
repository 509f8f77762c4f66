// The leave-a-message window in both modes against the fake servers, driven
// by real clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "ServiceWindowsFixture.h"
#include "core/AppContext.h"
#include "kit/UITest.h"
#include "kit/UIlib.h"
#include "service/FeedbackCalls.h"
#include "ui/SkinBroadcast.h"
#include "windows/FeedBackDialog.h"

namespace svcwin {
namespace {

// Drives the leave-a-message window through its controls and judges it by the texts it shows and
// by the requests the fake servers logged. The fixture puts one manager into the contact list,
// Open then creates and shows the window for a category, 3 for the manager mode and 1 for the
// branch mode, and the tests type, click and pump messages until a condition holds. window_ is
// shared by Open, the tests and TearDown, so a test that destroys the window itself must set it to
// null. Request counts are taken relative to an earlier count, or the server is reset per case,
// because one test can make several requests. The table of province codes is checked apart,
// without a window.
const DWORD kStyle = 0x10CF0000;
const DWORD kExStyle = 0x60000;

// Category 3 gets the id 4001, the same as the manager SetUp lists; any other category gets 0.
// realName is the text the tests expect as the window's title.
Contact LeaveEntry(int category) {
    Contact c;
    c.id = category == 3 ? "4001" : "0";
    c.userCategory = category;
    c.entryType = 2;
    c.realName = category == 3 ? "给客户经理留言" : "给营业部留言";
    return c;
}

// A manager differs from the category 3 entry of LeaveEntry by entryType, 3 here and 2 there,
// although both may carry the same id.
Contact Manager(const std::string& id, const std::string& name) {
    Contact c;
    c.id = id;
    c.userCategory = 3;
    c.entryType = 3;
    c.realName = name;
    return c;
}

class FeedBackDialogTest : public ServiceWindowTest {
protected:
    void SetUp() override {
        ServiceWindowTest::SetUp();
        // Exactly one manager: the tests rely on it for the combo's single, preselected item, for
        // sends addressed to 4001 and for the name 赵敏 in the heading of loaded messages.
        SetContactList({Manager("4001", "赵敏")});
    }
    void TearDown() override {
        // Null when a test opened no window or has already destroyed it. The close button merely
        // hides this window, so forceClose is set first to let CloseAndWait, which pumps until the
        // window is gone, succeed.
        if (window_) {
            window_->forceClose = true;
            EXPECT_TRUE(CloseAndWait(window_->GetHWND()));
        }
        ServiceWindowTest::TearDown();
    }

    // Made and shown as the contact-window registry does.
    HWND Open(int category, const UserProfile& profile = Customer()) {
        // The cast is unchecked: it holds as long as MakeFeedBackWindow answers a CFeedBackDialog
        // for the categories passed here.
        window_ = static_cast<CFeedBackDialog*>(
            MakeFeedBackWindow(profile, "", 0, LeaveEntry(category)));
        HWND w = window_->Create(nullptr, "", kStyle, kExStyle, 0, 0, 0, 0);
        window_->CenterWindow();
        window_->ShowWindow(true, true);
        g_skinObserver.AddReceiver(window_);
        // EXPECT, because the fatal ASSERT macros can be used only in functions returning void.
        // After a timeout the failure is recorded and the handle is still returned.
        EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(w, "sendBtn"); }));
        return w;
    }

    // The default control is the current conversation; the history column is read by passing
    // "viewKhlyVbox".
    static std::string View(HWND w, const char* name = "msg_textVBox") {
        return uitest::Text(w, name);
    }
    // A plain substring search: looking for 历史留言1 would also be satisfied by 历史留言12, so texts must
    // be chosen with that in mind.
    static bool ViewHas(HWND w, const std::string& text, const char* name = "msg_textVBox") {
        return View(w, name).find(text) != std::string::npos;
    }
    static void Type(HWND w, const std::string& text) { SetText(w, "sendContentTextArea", text); }

    // Counts manager-mode sends that reached the server, whatever became of them; a request held
    // without an answer is in the log too. Branch-mode sends go to saveForKQ and are not counted
    // here.
    size_t SentCount() {
        return Server().Log("F", "/parlinoKhjlMsgAction.do", "sendParlinoKhjlMsgForKh").size();
    }

    CFeedBackDialog* window_ = nullptr;
};

TEST(ProvinceCodeOfBranch, MapsBranchIdsToTheirProvince) {
    // Most rows follow one pattern, the first two digits and then 00: 3101 gives 3100 and 5109
    // gives 5100. The exceptions are single branches, not whole prefixes: 4405 and 4416 go to 4000
    // while 4407 stays with 4400, and 5108 goes to 5188 while its neighbour 5109 does not.
    struct Case {
        const char* branch;
        const char* province;
    } cases[] = {
        {"4405", "4000"}, {"4416", "4000"}, {"4407", "4400"}, {"5108", "5188"},
        {"5188", "5188"}, {"4000", "4000"}, {"3101", "3100"}, {"5109", "5100"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProvinceCodeOfBranch(c.branch), c.province) << c.branch;
}

TEST_F(FeedBackDialogTest, ManagerModeLoadsTheLatestTwoAndSelectsTheOnlyManager) {
    // Left before the window opens, so that the first load finds three records and has to drop the
    // oldest.
    for (const char* text : {"第一条留言", "第二条留言", "第三条留言"}) {
        Json::Value m;
        m["account"] = "10001";
        m["msg"] = U8(text);
        ASSERT_FALSE(Server().Call("/leave_message", m).isNull()) << Server().LastError();
    }
    HWND w = Open(3);
    EXPECT_EQ(uitest::Text(w, "title"), "给客户经理留言");
    // Both expected texts are awaited before the absence of the first one is checked; on a view
    // not yet filled that check would pass without meaning anything.
    ASSERT_TRUE(uitest::PumpUntil([&] { return ViewHas(w, "第二条留言"); })) << View(w);
    EXPECT_TRUE(uitest::PumpUntil([&] { return ViewHas(w, "第三条留言"); }));
    EXPECT_FALSE(ViewHas(w, "第一条留言"));
    EXPECT_TRUE(ViewHas(w, "您的客户经理 赵敏 留言:"));
    auto log = Server().Log("F", "/parlinoKhjlMsgAction.do", "getAllMsg");
    // One request with a page size of 2 means the window asked for just the latest two, rather
    // than loading more and hiding the rest.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Param("customCode"), "KH10001");
    EXPECT_EQ(log[0].Param("pageSize"), "2");

    // The cast gives null both for a missing control and for one of another type, and the
    // assertion stops the test before the pointer is used.
    auto* managers = dynamic_cast<CComboUI*>(uitest::Find(w, "cboManager"));
    ASSERT_TRUE(managers);
    EXPECT_EQ(managers->GetCount(), 1);
    EXPECT_EQ(managers->GetCurSel(), 0);
    EXPECT_FALSE(managers->IsOwnVisible());  // one manager: the layout's visibility stays
    EXPECT_FALSE(uitest::IsShown(w, "personalInfoView"));
}

TEST_F(FeedBackDialogTest, SendsWithinTheLengthBoundsAndRefusesOutside) {
    HWND w = Open(3);
    struct Case {
        std::string text;
        const char* tip;  // null: sent
    } cases[] = {
        {"abcd", "输入内容太短，请输入要咨询的问题!"},
        {"abcde", nullptr},
        {std::string(2001, 'x'), "一次只能发送2000个字符!"},
        {[] {
             // The limit counts bytes: 留 takes two in GBK, so 1000 of them make 2000, exactly the
             // upper bound, and are sent. The other cases sit at 4 and 5 bytes around the lower
             // bound and at 2001, one past the upper.
             std::string s;
             for (int i = 0; i < 1000; ++i) s += "留";
             return s;
         }(),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        // Taken anew for each case, as the log grows: it is 0 for the first two cases and 1 for
        // the last two.
        size_t before = SentCount();
        // Cleared so that the tip awaited below must come from this click and not from an earlier
        // case.
        SetText(w, "labelTips", "");
        Type(w, c.text);
        ASSERT_TRUE(uitest::Click(w, "sendBtn"));
        if (c.tip) {
            ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::Text(w, "labelTips") == c.tip; }))
                << uitest::Text(w, "labelTips");
            EXPECT_EQ(uitest::Text(w, "sendContentTextArea"), c.text);  // the text stays
            EXPECT_EQ(SentCount(), before);
        } else {
            ASSERT_TRUE(uitest::PumpUntil([&] { return SentCount() == before + 1; }));
            auto sent = Server().Log("F", "/parlinoKhjlMsgAction.do", "sendParlinoKhjlMsgForKh");
            EXPECT_EQ(sent.back().FormAnsi("content"), c.text);
            EXPECT_EQ(sent.back().Form("customManagerId"), "4001");
            EXPECT_EQ(sent.back().Form("customCode"), "KH10001");
            // Read without further waiting: by the time the request is in the log, the box must be
            // empty and the echo shown.
            EXPECT_EQ(uitest::Text(w, "sendContentTextArea"), "");
            EXPECT_TRUE(ViewHas(w, "我 说:  "));
        }
    }
}

// Its longest tip is read whole at the default width and with the history open.
TEST_F(FeedBackDialogTest, TheLongestTipIsReadWholeAtEveryWidth) {
    HWND w = Open(3);
    const std::string tip = "输入内容太短，请输入要咨询的问题!";
    EXPECT_TRUE(uitest::TextFits(w, "labelTips", tip));
    ASSERT_TRUE(uitest::Click(w, "showHistory"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(w, "rightChatLayoutID"); }));
    EXPECT_TRUE(uitest::TextFits(w, "labelTips", tip));
}

TEST_F(FeedBackDialogTest, OpeningAndClosingTheHistoryGivesBackTheWindowsSize) {
    HWND w = Open(3);
    int work = WorkAreaWidth(w);
    // With a column of 400, 408 would grow to 808 and 600 to 1000 where the work area allows it.
    // The last width leaves room for only 100 more, so opening is cut off at the work area and
    // closing must still give back the width from before, not the grown width less 400.
    for (int width : {408, 600, work - 100}) {
        SCOPED_TRACE(width);
        ExpectHistoryToggleKeepsSize(w, width, 400);
    }
}

TEST_F(FeedBackDialogTest, EachSendKeySendsOnlyWhenItIsTheChosenOne) {
    HWND w = Open(3);
    ExpectOnlyTheChosenKeySends(w, "热键发送的留言", [this] { return SentCount(); }, "labelTips");
}

TEST_F(FeedBackDialogTest, RefusedAndFailedSendsAreShownUnderTheEcho) {
    HWND w = Open(3);
    // Two different outcomes: here the server answers and refuses the text, while below the
    // request itself fails. Each has its own line in the view, and a refusal must not also be told
    // as a failed send.
    Type(w, "这里有违禁词吗");
    ASSERT_TRUE(uitest::Click(w, "sendBtn"));
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return ViewHas(w, "“这里有违禁词吗”您输入了非法字符,请重新输入!"); }))
        << View(w);
    EXPECT_FALSE(ViewHas(w, "消息发送失败"));

    ASSERT_TRUE(Server().FailNext("F", "/parlinoKhjlMsgAction.do", "sendParlinoKhjlMsgForKh"));
    Type(w, "服务器没有回答");
    ASSERT_TRUE(uitest::Click(w, "sendBtn"));
    // The failure line quotes the text as well. Without an echo, the first find below would hit
    // that quotation, which lies behind the start of the failure line, and the comparison would
    // fail.
    ASSERT_TRUE(uitest::PumpUntil([&] { return ViewHas(w, "该“服务器没有回答”消息发送失败！"); }))
        << View(w);
    // The echo stays above its failure line.
    EXPECT_LT(View(w).find("服务器没有回答"), View(w).find("该“服务器没有回答”"));
}

TEST_F(FeedBackDialogTest, HistoryPagesAndRefusesAnInvertedRange) {
    for (int i = 0; i < 13; ++i) {
        Json::Value m;
        m["account"] = "10001";
        m["msg"] = U8("历史留言" + std::to_string(i));
        ASSERT_FALSE(Server().Call("/leave_message", m).isNull());
    }
    HWND w = Open(3);
    RECT before;
    GetClientRect(w, &before);
    // Pages are numbered from the oldest: the history opens on page 3 of 3 with the newest record,
    // 12, and there First and Previous are disabled. The button lbtnLast therefore leads to page
    // 1, where record 0 is.
    ASSERT_TRUE(ClickAndWait(w, "showHistory", [&] {
        return uitest::Text(w, "lbtnText") == "第3页/共3页  共13条记录";
    })) << uitest::Text(w, "lbtnText");
    EXPECT_TRUE(uitest::IsShown(w, "rightChatLayoutID"));
    RECT after;
    GetClientRect(w, &after);
    EXPECT_GT(after.right, before.right);
    EXPECT_FALSE(IsEnabled(w, "lbtnFirst"));
    EXPECT_FALSE(IsEnabled(w, "lbtnPrevious"));
    EXPECT_TRUE(IsEnabled(w, "lbtnNext"));
    EXPECT_TRUE(ViewHas(w, "历史留言12", "viewKhlyVbox"));
    ASSERT_TRUE(ClickAndWait(w, "lbtnLast", [&] {
        return uitest::Text(w, "lbtnText") == "第1页/共3页  共13条记录";
    }));
    // Unambiguous despite the substring search, since in 历史留言10 the digit after the text is 1.
    EXPECT_TRUE(ViewHas(w, "历史留言0", "viewKhlyVbox"));

    SetText(w, "sDate", "2030-01-02");
    SetText(w, "eDate", "2030-01-01");
    // Compared again after the box: the inverted range must be refused before any request goes
    // out, and the page label must stay as it was.
    size_t pages = Server().Log("F", "/parlinoKhjlMsgAction.do", "getAllMsg").size();
    std::string boxTitle, boxText;
    // Registered before the click, so that the box is read and dismissed while ClickAndWait pumps.
    // boxText is filled after boxTitle, so once the wait ends on boxText both are set.
    uitest::WhenWindowShown("CTipsBox", [&](HWND box) {
        boxTitle = uitest::Text(box, "title");
        boxText = uitest::Text(box, "tipsText");
        EXPECT_TRUE(uitest::Click(box, "BtnOK"));
    });
    ASSERT_TRUE(ClickAndWait(w, "search", [&] { return !boxText.empty(); }));
    EXPECT_EQ(boxTitle, "提示");
    EXPECT_EQ(boxText, "开始日期不能大于截止日期！");
    EXPECT_EQ(Server().Log("F", "/parlinoKhjlMsgAction.do", "getAllMsg").size(), pages);
    EXPECT_EQ(uitest::Text(w, "lbtnText"), "第1页/共3页  共13条记录");
}

TEST_F(FeedBackDialogTest, TheSessionsEndUnderTheStoreBoxOfAHistoryPageWaitsForTheBox) {
    HWND w = Open(1);  // the branch office's history is read from msg.db
    // An ASSERT inside the lambda leaves just the lambda, not the test.
    ExpectClosedUnderTheStoreBox(window_, [&] { ASSERT_TRUE(uitest::Click(w, "showHistory")); });
    // The window is gone once the helper returns; null keeps TearDown from closing it again.
    window_ = nullptr;
}

TEST_F(FeedBackDialogTest, BranchModePreselectsTheCustomersBranchAndSendsToIt) {
    // The fake server's directory lists 上海浦东 (101, 3101) and 上海徐汇
    // (102, 3102) under the province 3100.
    struct Case {
        const char* branchId;
        const char* branchName;
        int selected;
        const char* branchNo;
    } cases[] = {
        {"3101", "上海浦东营业部", 0, "101"},  // the first item, kept from the fill
        {"3102", "上海徐汇营业部", 1, "102"},  // a later item, found by its id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.branchId);
        // Needed for the counts of exactly one request below, which would otherwise include those
        // of the previous case.
        ASSERT_TRUE(Server().Reset());
        UserProfile p = Customer();
        p.branchId = c.branchId;
        p.branchName = c.branchName;
        HWND w = Open(1, p);
        EXPECT_EQ(uitest::Text(w, "title"), "给营业部留言");
        // The control names mislead: cboDept lists the provinces and cboProvince the branches of
        // the chosen province.
        auto* dept = dynamic_cast<CComboUI*>(uitest::Find(w, "cboDept"));
        auto* branch = dynamic_cast<CComboUI*>(uitest::Find(w, "cboProvince"));
        ASSERT_TRUE(dept && branch);
        // Nothing selected would be a negative index, which must not reach GetItemAt below.
        ASSERT_GE(dept->GetCurSel(), 0);
        EXPECT_EQ(dept->GetItemAt(dept->GetCurSel())->GetUserData(), "3100");
        auto asked = Server().Log("W", "/userFeedBackAction.do", "getBranchListForKQ");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].Param("provinceId"), "3100");
        ASSERT_EQ(branch->GetCount(), 2);
        EXPECT_EQ(branch->GetItemAt(0)->GetText(), "上海浦东营业部");
        // The item data starts with the branch number, then the branch id, each followed by a
        // comma. The send uses the number, 102, while the preselection goes by the id, 3102.
        EXPECT_EQ(branch->GetItemAt(1)->GetUserData(), "102,3102,");
        EXPECT_EQ(branch->GetCurSel(), c.selected);

        SetText(w, "txtEmail", "a@b.cn");
        SetText(w, "txtTelphone", "021-1234");
        Type(w, "请回电话给我");
        ASSERT_TRUE(uitest::Click(w, "sendBtn"));
        ASSERT_TRUE(uitest::PumpUntil(
            [&] { return !Server().Log("F", "/userFeedBackAction.do", "saveForKQ").empty(); }));
        auto sent = Server().Log("F", "/userFeedBackAction.do", "saveForKQ");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Form("branchNo"), c.branchNo);
        EXPECT_EQ(sent[0].Form("city"), c.branchNo);
        EXPECT_EQ(sent[0].Form("customerCode"), "KH10001");
        EXPECT_EQ(sent[0].FormAnsi("backContent"), "请回电话给我");
        EXPECT_EQ(sent[0].Form("tel"), "021-1234");
        EXPECT_EQ(sent[0].Form("email"), "a@b.cn");
        // Each case opens its own window, so this one must be gone before Open overwrites window_;
        // TearDown could no longer reach it.
        window_->forceClose = true;
        ASSERT_TRUE(CloseAndWait(w));
        window_ = nullptr;
    }
}

TEST_F(FeedBackDialogTest, ABranchListedTwiceIsPreselectedByItsName) {
    // Three rows share the id 3101, and only the middle one, at index 2, bears the name 上海浦东营业部.
    // Taking the first match by id would select index 1 and taking the last would select index 3.
    const char* branches =
        "{\"results\":[{\"branchNo\":\"301\",\"branchId\":\"3102\",\"branchName\":\"上海徐汇营业部\"},"
        "{\"branchNo\":\"302\",\"branchId\":\"3101\",\"branchName\":\"上海别名营业部\"},"
        "{\"branchNo\":\"303\",\"branchId\":\"3101\",\"branchName\":\"上海浦东营业部\"},"
        "{\"branchNo\":\"304\",\"branchId\":\"3101\",\"branchName\":\"上海其他营业部\"}]}";
    // Set before Open, because the window asks for the branches while it opens.
    ASSERT_TRUE(Server().AnswerNext("W", "/userFeedBackAction.do", "getBranchListForKQ",
                                    U8(branches), 200, "application/json"));
    HWND w = Open(1);
    auto* branch = dynamic_cast<CComboUI*>(uitest::Find(w, "cboProvince"));
    ASSERT_TRUE(branch);
    ASSERT_EQ(branch->GetCount(), 4);
    EXPECT_EQ(branch->GetCurSel(), 2);  // the item whose name also matches wins
    EXPECT_EQ(branch->GetItemAt(1)->GetUserData(), "302,3101,");
    Type(w, "请回电话给我");
    ASSERT_TRUE(uitest::Click(w, "sendBtn"));
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return !Server().Log("F", "/userFeedBackAction.do", "saveForKQ").empty(); }));
    // The number tells the rows apart where the id cannot: 303 belongs to the row selected above.
    EXPECT_EQ(Server().Log("F", "/userFeedBackAction.do", "saveForKQ")[0].Form("branchNo"), "303");
}

TEST_F(FeedBackDialogTest, BranchModeWithoutABranchRefusesToSend) {
    struct Case {
        const char* branchId;
        const char* why;
    } cases[] = {
        {"9901", "its province is not one of the layout's"},
        {"1201", "the directory has no branch in its province"},
    };
    // Both reasons end in an empty branch list, and the send must then be refused in the window
    // without a request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(Server().Reset());
        UserProfile p = Customer();
        p.branchId = c.branchId;
        HWND w = Open(1, p);
        auto* branch = dynamic_cast<CComboUI*>(uitest::Find(w, "cboProvince"));
        ASSERT_TRUE(branch);
        EXPECT_EQ(branch->GetCount(), 0);
        Type(w, "请回电话给我");
        ASSERT_TRUE(ClickAndWait(w, "sendBtn",
                                 [&] { return uitest::Text(w, "labelTips") == "请选择营业部!"; }));
        EXPECT_TRUE(Server().Log("F", "/userFeedBackAction.do", "saveForKQ").empty());
        window_->forceClose = true;
        ASSERT_TRUE(CloseAndWait(w));
        window_ = nullptr;
    }
}

TEST_F(FeedBackDialogTest, InternalStaffNeitherLoadsNorSends) {
    UserProfile p = Customer();
    p.isInternalStaff = true;
    HWND w = Open(3, p);
    EXPECT_EQ(uitest::Text(w, "labelTips"), "内部员工不能使用该功能!");
    // The tip already stands there from opening; cleared, it can only come back through the send.
    SetText(w, "labelTips", "");
    Type(w, "内部员工的留言");
    ASSERT_TRUE(ClickAndWait(w, "sendBtn", [&] {
        return uitest::Text(w, "labelTips") == "内部员工不能使用该功能!";
    }));
    // Asked without a method name, so the empty log covers loading as well as sending.
    EXPECT_TRUE(Server().Log("F", "/parlinoKhjlMsgAction.do").empty());
}

TEST_F(FeedBackDialogTest, ClosingHidesAndReopeningResets) {
    HWND w = Open(3);
    Type(w, "还没发出去的话");
    SetText(w, "sDate", "2020-01-01");
    ASSERT_TRUE(ClickAndWait(w, "showHistory", [&] { return uitest::IsShown(w, "rightChatLayoutID"); }));
    ASSERT_TRUE(ClickAndWait(w, "closeBtn", [&] { return !IsWindowVisible(w); }));
    // The close button hides the window but keeps it alive, which is why window_ may still be used
    // below.
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(uitest::Text(w, "sendContentTextArea"), "");
    // Counted while the window is hidden, so that the one extra load can be put down to Activate.
    // The dates and the closed history are checked at once, but the load is awaited.
    size_t loads = Server().Log("F", "/parlinoKhjlMsgAction.do", "getAllMsg").size();
    window_->Activate();
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(uitest::Text(w, "sDate"), FormatDateMonthsFromNow(-1));
    EXPECT_FALSE(window_->historyShown);
    EXPECT_TRUE(uitest::PumpUntil([&] {
        return Server().Log("F", "/parlinoKhjlMsgAction.do", "getAllMsg").size() == loads + 1;
    }));
}

// The user sends, closes the window, and the send fails meanwhile: reopening
// empties the view, and the failure is told in the new one.
TEST_F(FeedBackDialogTest, ASendThatFailsWhileTheWindowIsClosedIsToldOnReopening) {
    const char kRoute[] = "/parlinoKhjlMsgAction.do";
    const char kSend[] = "sendParlinoKhjlMsgForKh";
    HWND w = Open(3);
    long idle = db_.use_count();  // the send's worker holds the history until it ends
    int hold = Server().HangNext("F", kRoute, kSend);
    ASSERT_NE(hold, 0);
    Type(w, "这里有违禁词吗");
    // Waiting for the request to arrive makes sure the send is under way, held by the server,
    // before the window is closed.
    ASSERT_TRUE(
        ClickAndWait(w, "sendBtn", [&] { return Server().Log("F", kRoute, kSend).size() == 1; }));
    ASSERT_TRUE(ClickAndWait(w, "closeBtn", [&] { return !IsWindowVisible(w); }));
    ASSERT_TRUE(Server().Release(hold));
    // The order matters: once the worker has ended it can post nothing more, and the pump after it
    // handles what was posted while the window is still hidden.
    ASSERT_TRUE(uitest::PumpUntil([&] { return db_.use_count() == idle; }));
    uitest::Pump();

    window_->Activate();
    const std::string told = "“这里有违禁词吗”您输入了非法字符,请重新输入!";
    EXPECT_EQ(testsupport::CountOf(View(w), told), 1u) << View(w);
    // Told once: closing and opening again without another send shows it no more.
    ASSERT_TRUE(ClickAndWait(w, "closeBtn", [&] { return !IsWindowVisible(w); }));
    window_->Activate();
    EXPECT_EQ(testsupport::CountOf(View(w), told), 0u) << View(w);
}

TEST_F(FeedBackDialogTest, ReopenedWhileTheLastLoadWaitsShowsEachRecordOnce) {
    struct Case {
        int category;
        const char* route;
        const char* load;
        const char* send;
        std::function<bool(const std::string&)> leave;  // a record the load will find
    } cases[] = {
        {3, "/parlinoKhjlMsgAction.do", "getAllMsg", "sendParlinoKhjlMsgForKh",
         [](const std::string& text) {
             Json::Value m;
             m["account"] = "10001";
             m["msg"] = U8(text);
             return !Server().Call("/leave_message", m).isNull();
         }},
        {1, "/userFeedBackAction.do", "getFeedBackForKQ", "saveForKQ",
         [this](const std::string& text) {
             // Here the record is saved by a direct call, with a non-empty result taken as
             // success; the other case uses the server's control call.
             return !SaveForKQ(db_, "U10001", "101", "KH10001", "101", "张三", text, "", "",
                               "127.0.0.1", "310010001", FormatNow())
                         .empty();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.load);
        ASSERT_TRUE(Server().Reset());
        for (const char* text : {"第一条留言", "第二条留言", "第三条留言"})
            ASSERT_TRUE(c.leave(text));
        long idle = db_.use_count();  // each worker holds the history until it ends
        // Set before Open so that it catches the first opening's load. The load made by reopening
        // is not held and fills the view.
        ASSERT_NE(Server().HangNext("F", c.route, c.load), 0);
        HWND w = Open(c.category);
        ASSERT_TRUE(
            uitest::PumpUntil([&] { return Server().Log("F", c.route, c.load).size() == 1; }));
        // A send the server refuses only once the window was opened again.
        ASSERT_NE(Server().HangNext("F", c.route, c.send), 0);
        // Counted after the records were left, since the branch case leaves them through
        // SaveForKQ; the wait below asks for one more than this.
        size_t sends = Server().Log("F", c.route, c.send).size();
        Type(w, "这里有违禁词吗");
        ASSERT_TRUE(ClickAndWait(
            w, "sendBtn", [&] { return Server().Log("F", c.route, c.send).size() == sends + 1; }));
        ASSERT_TRUE(ClickAndWait(w, "closeBtn", [&] { return !IsWindowVisible(w); }));
        window_->Activate();
        ASSERT_TRUE(uitest::PumpUntil([&] {
            return ViewHas(w, "第二条留言") && ViewHas(w, "第三条留言");
        })) << View(w);

        ASSERT_TRUE(Server().Release());
        // A request still held has status 0. An empty log would count as answered, but both
        // requests were seen in the log before the release.
        auto answered = [&](const char* method) {
            auto log = Server().Log("F", c.route, method, 0, false);
            return std::all_of(log.begin(), log.end(), [](const auto& r) { return r.status != 0; });
        };
        ASSERT_TRUE(uitest::PumpUntil([&] { return answered(c.load) && answered(c.send); }));
        // The first opening's workers have ended; what they posted is handled.
        ASSERT_TRUE(uitest::PumpUntil([&] { return db_.use_count() == idle; }));
        uitest::Pump();
        // Read only after the late answers were handled. Had the first opening's load been added
        // to the reopened view, the second and third texts would be counted twice.
        std::string v = View(w);
        EXPECT_EQ(testsupport::CountOf(v, "第三条留言"), 1u) << v;
        EXPECT_EQ(testsupport::CountOf(v, "第二条留言"), 1u) << v;
        EXPECT_EQ(testsupport::CountOf(v, "第一条留言"), 0u) << v;
        // The refusal names the text, so it is still told though its echo went with the view.
        EXPECT_EQ(testsupport::CountOf(v, "“这里有违禁词吗”您输入了非法字符,请重新输入!"), 1u) << v;
        window_->forceClose = true;
        ASSERT_TRUE(CloseAndWait(w));
        window_ = nullptr;
    }
}

}  // namespace
}  // namespace svcwin
