// The branch chooser opened from the login window, filled from branch.ini.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/UITest.h"
#include "shell/LoginFrame.h"
#include "tests/shell-login/LoginFixture.h"

namespace {

// Gives one "id|label" string per row, the id coming from the item's user data. Without a list the
// result is empty.
std::vector<std::string> Rows(HWND chooser) {
    std::vector<std::string> rows;
    auto* list = dynamic_cast<CListUI*>(uitest::Find(chooser, "branchList"));
    if (!list) return rows;
    for (int i = 0; i < list->GetCount(); ++i)
        rows.push_back(list->GetItemAt(i)->GetUserData() + "|" + list->GetItemAt(i)->GetText());
    return rows;
}

class BranchChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new CUCLoginFrame("", 0, false);
        frame->ownerWindow = owner.hwnd;
        frame->Create(nullptr, "登录", 0x10CF0000, 0x60000, 0, 0, 0, 0);
        login = frame->GetHWND();
        // The tests click in this window, so SetUp pumps messages until it is really visible.
        ASSERT_TRUE(uitest::PumpUntil([&] { return ::IsWindowVisible(login) != 0; }));
    }
    void TearDown() override {
        // Checked first, as a test may already have closed the window; the pump afterwards handles
        // messages left by its destruction.
        if (::IsWindow(login)) ::DestroyWindow(login);
        uitest::Pump();
    }
    // Opens the chooser with a click and runs `inside` from its modal loop.
    void RunChooser(const std::function<void(HWND)>& inside) {
        bool ran = false;
        // Registered before the click, because the chooser's modal loop may keep Click from
        // returning until the window closes.
        uitest::WhenWindowShown("CBranchChooser", [&](HWND chooser) {
            ran = true;
            inside(chooser);
        });
        ASSERT_TRUE(uitest::Click(login, "yybselect"));
        // Waits for the callback to have run and the chooser to be gone, so inside must itself
        // close it, by a search with a row selected or by closebtn. Only then are the login fields
        // final.
        ASSERT_TRUE(uitest::PumpUntil([&] { return ran && !uitest::FindShownWindow("CBranchChooser"); }));
    }

    ProgramFolder folder;
    OwnerWindow owner;
    CUCLoginFrame* frame = nullptr;
    HWND login = nullptr;
};

}  // namespace

TEST_F(BranchChooserTest, LastBranchIsOfferedAndHandedBack) {
    folder.WriteConfig("branch.ini",
                       "[MY]\r\nid0=1001,上海,浦东营业部\r\n[HD]\r\nid0=2001,杭州营业部\r\n");
    std::vector<std::string> rows;
    RunChooser([&](HWND chooser) {
        rows = Rows(chooser);
        auto* list = dynamic_cast<CListUI*>(uitest::Find(chooser, "branchList"));
        // Row 0 has to be selected before "search", which confirms the choice; without a selection
        // it reports an error.
        list->SelectItem(0);
        uitest::Click(chooser, "search");
    });
    // Only the first comma separates the id from the label.
    EXPECT_EQ(std::vector<std::string>{"1001|上海,浦东营业部"}, rows);
    // The id lands in "branch" and the label in "branchNum". The [HD] entry was not among the
    // rows, as [MY] came first.
    EXPECT_EQ("1001", uitest::Text(login, "branch"));
    EXPECT_EQ("上海,浦东营业部", uitest::Text(login, "branchNum"));
}

TEST_F(BranchChooserTest, AllGroupsInOrderAndOneGroupByItsOption) {
    // [XN] stands first in the file but comes last in the expected rows, so the order is the
    // chooser's own. In [HN] the entry "broken" stops the reading, which is why 2003 is missing,
    // and [DB] is empty.
    std::string ini = "[XN]\r\nid0=7001,成都\r\n[HD]\r\nid0=1001,上海\r\nid1=1002,杭州\r\n"
                      "[HN]\r\nid0=2001,广州\r\nid1=broken\r\nid2=2003,深圳\r\n"
                      "[HZ]\r\nid0=3001,武汉\r\n[QT]\r\nid0=9001,其他\r\n[DB]\r\n[HB]\r\n"
                      "id0=4001,北京\r\n[XB]\r\nid0=6001,西安\r\n";
    folder.WriteConfig("branch.ini", ini);
    std::vector<std::string> all, east;
    std::string err;
    RunChooser([&](HWND chooser) {
        all = Rows(chooser);
        uitest::Click(chooser, "groupHD");
        // The full list has seven rows, so a count of two shows that the switch to [HD] has taken
        // effect.
        uitest::PumpUntil([&] { return Rows(chooser).size() == 2; });
        east = Rows(chooser);
        // Nothing is selected, so the chooser stays open with a message and has to be closed
        // through closebtn.
        uitest::Click(chooser, "search");
        uitest::PumpUntil([&] { return !uitest::Text(chooser, "errLabel").empty(); });
        err = uitest::Text(chooser, "errLabel");
        uitest::Click(chooser, "closebtn");
    });
    // An entry without a comma ends its group; a group of another name is not in "ALL".
    EXPECT_EQ((std::vector<std::string>{"1001|上海", "1002|杭州", "2001|广州", "3001|武汉",
                                        "4001|北京", "6001|西安", "7001|成都"}),
              all);
    EXPECT_EQ((std::vector<std::string>{"1001|上海", "1002|杭州"}), east);
    EXPECT_EQ("请选择营业部", err);
    EXPECT_EQ("", uitest::Text(login, "branch")) << "closing writes nothing back";
}

TEST_F(BranchChooserTest, AGroupShowsAtMostTwoHundredBranches) {
    std::string ini = "[HD]\r\n";
    // Writes id0 to id249, fifty more than are shown. The ids equal their index, so the last row,
    // "199|b", proves that the first 200 are kept.
    for (int i = 0; i < 250; ++i) ini += "id" + std::to_string(i) + "=" + std::to_string(i) + ",b\r\n";
    folder.WriteConfig("branch.ini", ini);
    size_t count = 0;
    std::string last;
    RunChooser([&](HWND chooser) {
        count = Rows(chooser).size();
        last = Rows(chooser).back();
        uitest::Click(chooser, "closebtn");
    });
    EXPECT_EQ(200u, count);
    EXPECT_EQ("199|b", last);
}
