/*
 * Runs the contact tree inside a real popup window and checks row order, icons, expansion,
 * selection, removal and wheel scrolling; the comparison and the scroll arithmetic are checked as
 * plain functions without a window. A tree test builds contacts in memory, adds or updates them,
 * then reads the result back from the nodes and the controls of their rows. Clicks and wheel turns
 * travel as window messages, so they need current row positions beforehand and a pumped message
 * loop afterwards. Toasts land in one global list that the tree fixture empties after each of its
 * tests, which lets a test count them from zero.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/AppContext.h"
#include "kit/UITest.h"
#include "tests/support/TestSupport.h"
#include "ui/FriendsList.h"
#include "ui/WindowImplBase.h"

namespace {

// Fields not passed here keep their defaults. The merge test depends on that: an empty telephone
// or branch means "not known", not "erase it".
Contact Make(int category, int entryType, int status, const std::string& name,
             const std::string& id) {
    Contact c;
    c.userCategory = category;
    c.entryType = entryType;
    c.onlineStatus = status;
    c.realName = name;
    c.id = id;
    return c;
}

// Kind and presence stay at their defaults; isFolder is what makes the tree treat the record as a
// group header.
Contact Header(int category, const std::string& text, const std::string& id) {
    Contact c;
    c.isFolder = true;
    c.userCategory = category;
    c.realName = text;
    c.id = id;
    return c;
}

// Holds its own copies of the strings, so a record can be checked after the call that made it has
// returned.
struct ToastCall {
    HWND parent;
    int userCategory;
    int entryType;
    std::string realName;
    std::string id;
};
std::vector<ToastCall> g_toasts;

size_t ToastCount() { return g_toasts.size(); }

}  // namespace

// The tree's only way to the online toast, recorded here in place of the real one.
void ShowOnlineTipsBox(HWND parent, int userCategory, int entryType, std::string realName,
                       std::string id) {
    // Defined outside the unnamed namespace: it needs external linkage for the tree's call to
    // reach it.
    g_toasts.push_back({parent, userCategory, entryType, realName, id});
}

namespace {

// A window that holds only the tree, as the main window does.
class TreeHost : public WindowImplBase {
public:
    // Filled by CreateControl while the layout is built, so it is null until Create has run. SetUp
    // checks it before a test uses it.
    CFriendsUI* tree = nullptr;
    ~TreeHost() override {
        // Done here and not in the base, because destroying a window sends it messages at once and
        // the overrides of this class still apply. The IsWindow test covers a window that is
        // already gone.
        if (hwnd && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
    }
    const char* GetWindowClassName() const override { return "FriendsTreeTestHost"; }
    std::string GetSkinFolder() override { return testsupport::SourceDir() + "\\ClientSkin\\"; }
    // Returns the layout markup itself instead of a file name, so the host needs no layout file of
    // its own.
    std::string GetSkinFile() override {
        return "<Window size=\"260,300\"><VerticalLayout><FriendList name=\"friends\"/>"
               "</VerticalLayout></Window>";
    }
    CControlUI* CreateControl(const std::string& cls) override {
        // Null for any other class name: this window builds only the tree itself.
        if (!kit::EqualsNoCase(cls, "FriendList")) return nullptr;
        tree = new CFriendsUI(paintManager);
        return tree;
    }
    // Empty on purpose for the tests: selection and expansion seen here come from the tree, not
    // from a reaction of its window.
    void Notify(TNotifyUI&) override {}
};

class FriendsTreeTest : public ::testing::Test {
protected:
    // Runs once for the suite, because AppContext is a singleton and one load serves all its
    // tests.
    static void SetUpTestSuite() {
        AppContext::GetInstance().LoadConfiguration(testsupport::SourceDir());
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so tests may use the tree
        // pointer without checking it again.
        ASSERT_NE(nullptr,
                  host.Create(nullptr, "tree", WS_POPUP | WS_VISIBLE, 0, 100, 100, 260, 300));
        ASSERT_NE(nullptr, host.tree);
        tree = host.tree;
    }
    void TearDown() override { g_toasts.clear(); }

    // The rows' texts from top to bottom.
    std::vector<std::string> Order() {
        std::vector<std::string> names;
        // Goes by row index and so lists the rows of collapsed groups too. A row without a node
        // must not be present, since the result of NodeOf is dereferenced.
        for (int i = 0; i < tree->GetCount(); ++i)
            names.push_back(CFriendsUI::NodeOf(tree->GetItemAt(i))->text);
        return names;
    }
    // Searches below one row only, because the same control names repeat in each row. The helpers
    // below dereference the result, so the name must exist.
    CControlUI* Sub(FriendNode* node, const std::string& name) {
        return host.paintManager.FindSubControlByName(node->row, name);
    }
    std::string Nickname(FriendNode* node) { return Sub(node, "nickname")->GetText(); }
    std::string Logo(FriendNode* node) {
        return static_cast<CButtonUI*>(Sub(node, "logo"))->GetNormalImage();
    }
    void Layout() { host.paintManager.UpdateLayout(); }
    // Clicks the middle of a row's name through the window's mouse messages.
    void ClickRow(FriendNode* node) {
        // Rows added, moved or shown since the last pass would otherwise report an outdated
        // position, and the click would miss.
        Layout();
        RECT r = Sub(node, "nickname")->GetPos();
        // A failed ASSERT leaves only this helper, not the calling test; the selection checks that
        // follow a click then fail by themselves.
        ASSERT_TRUE(
            uitest::ClickAt(host.GetHWND(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
        uitest::Pump();
    }

    TreeHost host;
    CFriendsUI* tree = nullptr;
};

TEST(CompareContactsTest, GroupThenKindAndPresenceThenName) {
    // The later keys mostly point the other way, so a wrong key order shows up. In the second case
    // the left contact loses on name and presence but still comes first, because its kind 2 goes
    // before kind 1. In the Chinese name case the byte B0 is 176 unsigned and sorts after "a"
    // (97); as a signed char it would be -80 and sort before.
    struct Case {
        Contact a, b;
        int expected;
        const char* what;
    } cases[] = {
        {Make(1, 3, 0, "a", "1"), Make(2, 2, 1, "a", "2"), -1, "group first"},
        {Make(1, 2, 0, "z", "1"), Make(1, 1, 2, "a", "2"), -1, "leave-message before hotline"},
        {Make(1, 1, 0, "z", "1"), Make(1, 3, 2, "a", "2"), -1, "hotline before staff"},
        {Make(1, 3, 2, "z", "1"), Make(1, 3, 1, "a", "2"), -1, "busy before online"},
        {Make(1, 3, 1, "z", "1"), Make(1, 3, 0, "a", "2"), -1, "online before offline"},
        {Make(1, 3, 5, "z", "1"), Make(1, 3, 1, "a", "2"), -1, "unknown status weighs as busy"},
        {Make(1, 3, 1, "b", "1"), Make(1, 3, 1, "a", "2"), 1, "then the name"},
        {Make(1, 3, 1, "\xB0\xA1", "1"), Make(1, 3, 1, "a", "2"), 1, "names as unsigned bytes"},
        {Make(1, 3, 1, "same", "1"), Make(1, 3, 1, "same", "2"), 0, "equal keys"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, CompareContacts(c.a, c.b)) << c.what;
        // Sorting needs both directions to agree: swapping the arguments flips the sign, and equal
        // keys stay 0.
        EXPECT_EQ(-c.expected, CompareContacts(c.b, c.a)) << c.what << " (swapped)";
    }
}

TEST(SmoothScrollTest, WheelNotchesAddUpToTheSpeedLimit) {
    // The numbers fit a speed that fades with the square of the steps left: -16 with 10 of 20
    // steps left counts as -16 * 0.25 = -4, and a notch of -8 makes -12. Against the running
    // direction a notch counts 12, so -8 turns into 4. Expected step counts grow with the speed,
    // 10 for 8 and 20 for 16, and stay between 10 and 50.
    struct Case {
        SmoothScroll now;
        bool down;
        int speed;
        unsigned steps;
        const char* what;
    } cases[] = {
        {{0, 0, 0}, false, 8, 10, "idle, up"},
        {{0, 0, 0}, true, -8, 10, "idle, down"},
        {{-8, 10, 10}, true, -16, 20, "a second notch adds to the running speed"},
        {{-16, 20, 10}, true, -12, 15, "what is left of the scroll counts, not its start"},
        {{-8, 10, 10}, false, 4, 10, "turning back pushes harder"},
        {{8, 10, 10}, true, -4, 10, "turning back downwards too"},
        {{-100, 50, 50}, true, -100, 50, "the speed stops at 100"},
        {{100, 50, 50}, false, 100, 50, "both ways"},
        {{-8, 10, 0}, true, -8, 10, "a finished scroll starts afresh"},
    };
    for (const Case& c : cases) {
        SmoothScroll next = SmoothScrollAfterWheel(c.now, c.down);
        EXPECT_EQ(c.speed, next.speed) << c.what;
        EXPECT_EQ(c.steps, next.steps) << c.what;
        // A notch restarts the run at full length, so the steps left equal the total.
        EXPECT_EQ(c.steps, next.stepsLeft) << c.what;
    }
    SmoothScroll s{0, 0, 0};
    // No step runs between these notches, so nothing fades: 20 * 8 would be 160, and the limit
    // holds it at 100.
    for (int i = 0; i < 20; ++i) s = SmoothScrollAfterWheel(s, true);
    EXPECT_EQ(-100, s.speed) << "fast turning reaches the limit";
}

TEST(SmoothScrollTest, StepOffsetsShrinkAndTruncateToZero) {
    std::vector<int> offsets;
    SmoothScroll s{8, 10, 10};
    while (s.stepsLeft > 0) {
        // The count drops before the offset is taken, so the first step is computed with 9 of 10
        // left: 8 * 0.81 = 6.48, cut to 6. With 3 left, 8 * 0.09 = 0.72 is cut to 0, hence the
        // four zeros at the end. The sum is 19, which the wheel test relies on.
        --s.stepsLeft;
        offsets.push_back(SmoothScrollOffset(s));
    }
    EXPECT_EQ((std::vector<int>{6, 5, 3, 2, 2, 1, 0, 0, 0, 0}), offsets);
    // Guards the division by the step count.
    EXPECT_EQ(0, SmoothScrollOffset({5, 0, 0})) << "no steps: no offset";
}

TEST_F(FriendsTreeTest, RowsKeepTheirSortedPlaceWithinAndBetweenGroups) {
    // The groups arrive in the wrong order, 2 before 1, so the header rows have to be sorted as
    // well. Without a parent argument a node goes under the root.
    FriendNode* advisers = tree->AddContactNode(Header(2, "advisers", "4"));
    FriendNode* service = tree->AddContactNode(Header(1, "service", "0"));
    ASSERT_TRUE(advisers && service);
    tree->SetChildVisible(service, true);
    tree->AddContactNode(Make(1, 3, 0, "a-offline", "31"), service);
    tree->AddContactNode(Make(1, 3, 1, "z-online", "32"), service);
    tree->AddContactNode(Make(1, 1, 0, "hot", "-1"), service);
    tree->AddContactNode(Make(1, 3, 2, "m-busy", "33"), service);
    tree->AddContactNode(Make(1, 2, 0, "leave", "2"), service);
    // The advisers group stays collapsed; its rows still take their places in the list and count
    // in the indices.
    tree->AddContactNode(Make(2, 3, 1, "twin", "41"), advisers);
    tree->AddContactNode(Make(2, 3, 1, "twin", "42"), advisers);
    FriendNode* managers = tree->AddContactNode(Header(3, "managers", "6"));
    ASSERT_NE(nullptr, managers);
    // The hotline entry was added as "hot", but its row carries a fixed text. Counting from 0, the
    // two twins stand at indices 7 and 8.
    EXPECT_EQ((std::vector<std::string>{"service", "leave", "73164客服", "m-busy", "z-online",
                                        "a-offline", "advisers", "twin", "twin", "managers"}),
              Order());
    // Equal keys keep the order of arrival.
    EXPECT_EQ("41", CFriendsUI::NodeOf(tree->GetItemAt(7))->id);
    EXPECT_EQ("42", CFriendsUI::NodeOf(tree->GetItemAt(8))->id);
    // Levels and paddings.
    EXPECT_EQ(0, service->level);
    EXPECT_EQ(1, service->children[0]->level);
    // A level adds 10 to the left padding: 10 for a header, 20 for its contacts.
    EXPECT_EQ(10, service->row->GetPadding().left);
    EXPECT_EQ(20, service->children[0]->row->GetPadding().left);
}

TEST_F(FriendsTreeTest, RowsShowStatusIconsTextsAndBranch) {
    FriendNode* group = tree->AddContactNode(Header(3, "{x 4}我的客户经理", "6"));
    ASSERT_NE(nullptr, group);
    struct Case {
        Contact c;
    } cases[] = {{Make(3, 3, 0, "off", "1")},
                 {Make(3, 3, 1, "on", "2")},
                 {Make(3, 3, 2, "busy", "3")},
                 {Make(3, 1, 1, "hotline", "4")},
                 {Make(3, 2, 0, "leave", "5")}};
    for (Case& k : cases) {
        FriendNode* n = tree->AddContactNode(k.c, group);
        ASSERT_NE(nullptr, n);
        // The expected picture comes from the same function the application offers for it, so this
        // checks that the row uses it, not which file it names.
        EXPECT_EQ(GetContactStatusIcon(k.c), Logo(n)) << k.c.realName;
        // Without this, two empty names would pass as equal.
        EXPECT_FALSE(Logo(n).empty());
        EXPECT_TRUE(Sub(n, "logo_container")->IsOwnVisible());
        EXPECT_EQ(n->text, Nickname(n)) << "contacts show no expand marker";
    }
    EXPECT_FALSE(Sub(group, "logo_container")->IsOwnVisible()) << "headers show no picture";
    // A header's text is preceded by the picture of the collapsed state and a gap of 10. Markup
    // inside the name, here {x 4}, is passed on unchanged.
    EXPECT_EQ("<i tree_expand_1.png><x 10>{x 4}我的客户经理", Nickname(group));
    EXPECT_EQ(0, Sub(group, "nickname")->GetFixedWidth());

    Contact withBranch = Make(3, 3, 1, "branch", "9");
    withBranch.branchName = "上海分公司";
    FriendNode* b = tree->AddContactNode(withBranch, group);
    ASSERT_NE(nullptr, b);
    // The row shows the branch indented and in grey, while the tooltip holds the plain text
    // without markup.
    EXPECT_EQ("<x 8><c #808080>上海分公司</c>", Sub(b, "description")->GetText());
    EXPECT_EQ("上海分公司", Sub(b, "description")->GetToolTip());
    for (int i = 0; i < tree->GetCount(); ++i) EXPECT_EQ(32, tree->GetItemAt(i)->GetFixedHeight());
}

TEST_F(FriendsTreeTest, CollapsedGroupHidesNewRowsUntilExpanded) {
    FriendNode* group = tree->AddContactNode(Header(1, "service", "0"));
    FriendNode* a = tree->AddContactNode(Make(1, 3, 1, "a", "1"), group);
    ASSERT_TRUE(group && a);
    EXPECT_TRUE(group->row->IsOwnVisible());
    EXPECT_FALSE(a->row->IsOwnVisible()) << "new groups start collapsed";

    tree->SetChildVisible(group, true);
    EXPECT_TRUE(group->expanded);
    EXPECT_TRUE(a->row->IsOwnVisible());
    EXPECT_EQ("<i tree_expand_2.png><x 10>service", Nickname(group));
    // A new row takes its visibility from the state of its group at that moment, so no further
    // SetChildVisible call is needed.
    FriendNode* b = tree->AddContactNode(Make(1, 3, 1, "b", "2"), group);
    EXPECT_TRUE(b->row->IsOwnVisible()) << "added to an open group";

    tree->SetChildVisible(group, false);
    EXPECT_FALSE(a->row->IsOwnVisible());
    EXPECT_FALSE(b->row->IsOwnVisible());
    EXPECT_EQ("<i tree_expand_1.png><x 10>service", Nickname(group));

    // No node, the root, or no change: nothing happens.
    tree->SetChildVisible(nullptr, true);
    // Collapsing the root is refused. New rows follow the state of their parent, so a collapsed
    // root would hide headers added later.
    tree->SetChildVisible(tree->GetRoot(), false);
    EXPECT_TRUE(tree->GetRoot()->expanded);
    tree->SetChildVisible(group, false);
    EXPECT_FALSE(a->row->IsOwnVisible());
}

TEST_F(FriendsTreeTest, ToastOnlyWhenComingOnlineFromOffline) {
    FriendNode* group = tree->AddContactNode(Header(1, "service", "0"));
    struct Case {
        int from, to;
        bool toast;
    } cases[] = {{0, 1, true},  {0, 2, true},  {2, 1, false}, {1, 2, false},
                 {1, 0, false}, {0, 0, false}, {1, 1, false}};
    int id = 100;
    for (const Case& c : cases) {
        // A fresh id for each case makes the first update an addition and keeps the cases
        // independent of each other.
        std::string cid = std::to_string(id++);
        ASSERT_NE(nullptr, tree->UpdateContactNode(Make(1, 3, c.from, "n" + cid, cid), group))
            << "an unknown contact is added";
        // Taken after the contact was added, so only the change of presence is measured.
        size_t before = ToastCount();
        FriendNode* n = tree->UpdateContactNode(Make(1, 3, c.to, "n" + cid, cid), group);
        ASSERT_NE(nullptr, n);
        EXPECT_EQ(c.to, n->contact.onlineStatus);
        // Fatal on a mismatch, because back() below needs a recorded toast.
        ASSERT_EQ(before + (c.toast ? 1 : 0), ToastCount()) << c.from << " -> " << c.to;
        if (c.toast) {
            const ToastCall& t = g_toasts.back();
            EXPECT_EQ(host.GetHWND(), t.parent) << "owned by the tree's window";
            EXPECT_EQ(1, t.userCategory);
            EXPECT_EQ(3, t.entryType);
            EXPECT_EQ("n" + cid, t.realName);
            EXPECT_EQ(cid, t.id);
        }
        EXPECT_EQ(GetContactStatusIcon(n->contact), Logo(n));
    }
    // Seven cases with two updates each leave seven contacts.
    EXPECT_EQ(7u, group->children.size()) << "updates never add twins";
}

TEST_F(FriendsTreeTest, UpdateMergesAndMovesTheRow) {
    FriendNode* group = tree->AddContactNode(Header(1, "service", "0"));
    tree->SetChildVisible(group, true);
    Contact first = Make(1, 3, 1, "a", "1");
    Contact full = Make(1, 3, 0, "b", "2");
    full.telephone = "021-1234";
    full.branchName = "浦东营业部";
    full.email = "b@x";
    tree->AddContactNode(first, group);
    tree->AddContactNode(full, group);
    tree->AddContactNode(Make(1, 3, 0, "c", "3"), group);
    // "a" is online and goes first; "b" and "c" are both offline and follow by name.
    ASSERT_EQ((std::vector<std::string>{"service", "a", "b", "c"}), Order());

    Contact sparse = Make(1, 3, 2, "", "2");  // busy now, nothing else known
    FriendNode* n = tree->UpdateContactNode(sparse, group);
    ASSERT_NE(nullptr, n);
    // With the same id, empty fields of the update leave the stored values in place, while the
    // status is taken over.
    EXPECT_EQ("b", n->contact.realName);
    EXPECT_EQ("021-1234", n->contact.telephone);
    EXPECT_EQ("b@x", n->contact.email);
    EXPECT_EQ("<x 8><c #808080>浦东营业部</c>", Sub(n, "description")->GetText());
    EXPECT_EQ((std::vector<std::string>{"service", "b", "a", "c"}), Order()) << "busy moves up";

    // Offline again, "b" falls behind the online "a" but stays before "c" by name. Its row was
    // moved, and must come out visible because the group is open.
    n = tree->UpdateContactNode(Make(1, 3, 0, "b", "2"), group);
    EXPECT_EQ((std::vector<std::string>{"service", "a", "b", "c"}), Order()) << "and back";
    EXPECT_TRUE(n->row->IsOwnVisible());
    EXPECT_EQ(GetContactStatusIcon(n->contact), Logo(n));
}

TEST_F(FriendsTreeTest, HotlineEntryMatchesWhateverItsId) {
    FriendNode* group = tree->AddContactNode(Header(1, "service", "0"));
    Contact hot = Make(1, 1, 0, "desk", "-1");
    hot.telephone = "95555";
    tree->AddContactNode(hot, group);
    // Only kind 1 ties this record to the stored one: the ids "777" and "-1" differ. The node must
    // be reused and take the new id, or the group would show two hotline rows.
    Contact staffed = Make(1, 1, 1, "Wang", "777");
    FriendNode* n = tree->UpdateContactNode(staffed, group);
    ASSERT_NE(nullptr, n);
    EXPECT_EQ(1u, group->children.size());
    EXPECT_EQ("777", n->id);
    EXPECT_EQ("777", n->contact.id);
    EXPECT_EQ("", n->contact.telephone) << "another id replaces the whole record";
    EXPECT_EQ("73164客服", n->text);
    EXPECT_EQ("73164客服", Nickname(n));
    ASSERT_EQ(1u, ToastCount());
    EXPECT_EQ(1, g_toasts[0].entryType);
    // The record keeps the real name although the row shows the fixed hotline text.
    EXPECT_EQ("Wang", g_toasts[0].realName) << "the toast shows the new record";
    EXPECT_EQ("777", g_toasts[0].id);
    // The same id under another group is another contact.
    FriendNode* other = tree->AddContactNode(Header(3, "managers", "6"));
    EXPECT_NE(n, tree->UpdateContactNode(Make(3, 3, 1, "x", "777"), other));
}

TEST_F(FriendsTreeTest, ClickSelectsAndOnlyTheSelectedContactShowsOperation) {
    FriendNode* group = tree->AddContactNode(Header(1, "service", "0"));
    tree->SetChildVisible(group, true);
    FriendNode* a = tree->AddContactNode(Make(1, 3, 1, "a", "1"), group);
    FriendNode* b = tree->AddContactNode(Make(1, 3, 1, "b", "2"), group);
    ASSERT_TRUE(a && b);

    ClickRow(a);
    // The selection is an index among all rows, so it has to be compared with the row's present
    // index.
    EXPECT_EQ(tree->GetItemIndex(a->row), tree->GetCurSel());
    EXPECT_TRUE(Sub(a, "operation")->IsOwnVisible());
    EXPECT_FALSE(Sub(b, "operation")->IsOwnVisible());

    ClickRow(b);
    EXPECT_EQ(tree->GetItemIndex(b->row), tree->GetCurSel());
    EXPECT_FALSE(Sub(a, "operation")->IsOwnVisible());
    EXPECT_TRUE(Sub(b, "operation")->IsOwnVisible());

    ClickRow(group);
    EXPECT_EQ(tree->GetItemIndex(group->row), tree->GetCurSel());
    EXPECT_FALSE(Sub(group, "operation")->IsOwnVisible()) << "never on a header";
    EXPECT_FALSE(Sub(b, "operation")->IsOwnVisible());

    // A click on the status picture selects its row too.
    Layout();
    // The selection has changed since the last click was placed, and with it which operation part
    // is shown, so positions are read after a new layout pass.
    RECT logo = Sub(a, "logo")->GetPos();
    ASSERT_TRUE(uitest::ClickAt(host.GetHWND(),
                                {(logo.left + logo.right) / 2, (logo.top + logo.bottom) / 2}));
    uitest::Pump();
    EXPECT_EQ(tree->GetItemIndex(a->row), tree->GetCurSel());
    EXPECT_TRUE(Sub(a, "operation")->IsOwnVisible());

    EXPECT_TRUE(tree->SelectItem(tree->GetCurSel())) << "the current row again";
    // An invalid index returns false but still clears the selection and hides the operation part
    // of the row that had it.
    EXPECT_FALSE(tree->SelectItem(-1));
    EXPECT_EQ(-1, tree->GetCurSel());
    EXPECT_FALSE(Sub(a, "operation")->IsOwnVisible());
    for (int i = 0; i < tree->GetCount(); ++i) EXPECT_EQ(32, tree->GetItemAt(i)->GetFixedHeight());
}

TEST_F(FriendsTreeTest, RemovingRowsAndRefilling) {
    FriendNode* service = tree->AddContactNode(Header(1, "service", "0"));
    FriendNode* advisers = tree->AddContactNode(Header(2, "advisers", "4"));
    tree->AddContactNode(Make(1, 3, 1, "a", "1"), service);
    tree->AddContactNode(Make(1, 3, 1, "b", "2"), service);
    tree->AddContactNode(Make(2, 3, 1, "c", "3"), advisers);
    ASSERT_EQ(5, tree->GetCount());

    // The plain row goes to the end, index 5. It is removed again before Order is called, because
    // Order needs a node behind each row.
    EXPECT_TRUE(tree->Add(new CListContainerElementUI)) << "plain rows are taken";
    EXPECT_EQ(6, tree->GetCount());
    EXPECT_TRUE(tree->RemoveAt(5)) << "a row without a node goes as the kit removes it";
    // On the stack: the tree must refuse it, since a control it accepted and later deleted would
    // have to come from the heap.
    CLabelUI label;
    EXPECT_FALSE(tree->Add(&label));
    EXPECT_FALSE(tree->AddAt(&label, 0));
    EXPECT_FALSE(tree->Remove(&label));

    // Removes three of the five rows, the header and its two contacts, and the node from the
    // root's children.
    EXPECT_TRUE(tree->Remove(service->row)) << "a header goes with its contacts";
    EXPECT_EQ((std::vector<std::string>{"advisers", "c"}), Order());
    EXPECT_EQ(1u, tree->GetRoot()->children.size());
    EXPECT_FALSE(tree->RemoveNode(tree->GetRoot()));
    EXPECT_FALSE(tree->RemoveNode(nullptr));

    tree->RemoveAll();
    EXPECT_EQ(0, tree->GetCount());
    EXPECT_TRUE(tree->GetRoot()->children.empty());
    // The root must stay expanded after clearing, or headers added by the refill would start
    // hidden.
    EXPECT_TRUE(tree->GetRoot()->expanded);
    FriendNode* again = tree->AddContactNode(Header(1, "service", "0"));
    ASSERT_NE(nullptr, again);
    EXPECT_NE(nullptr, tree->AddContactNode(Make(1, 3, 1, "a", "1"), again));
    EXPECT_EQ(2, tree->GetCount());
}

TEST_F(FriendsTreeTest, WheelScrollsSmoothlyAndStopsAtTheEnds) {
    FriendNode* group = tree->AddContactNode(Header(1, "service", "0"));
    tree->SetChildVisible(group, true);
    for (int i = 0; i < 40; ++i) {
        char name[16];
        // Two digits make the order by name equal the numeric order; "n9" would sort after "n10".
        snprintf(name, sizeof name, "n%02d", i);
        tree->AddContactNode(Make(1, 3, 1, name, std::to_string(i)), group);
    }
    Layout();
    // Leaves enough room for the first scroll of 19 to end well before the bottom. 41 rows of 32
    // make 1312 in a window 300 high.
    ASSERT_GT(tree->GetScrollRange().cy, 200);
    RECT r = tree->GetPos();
    // Wheel messages carry screen coordinates, unlike the other mouse messages, so the point is
    // converted below.
    POINT pt = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ::ClientToScreen(host.GetHWND(), &pt);
    auto wheel = [&](int delta) {
        ::PostMessageW(host.GetHWND(), WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(pt.x, pt.y));
    };
    // Asks for both: a finished run must also have removed its timer.
    auto idle = [&] {
        return tree->scrollSteps == 0 &&
               !host.paintManager.HasTimer(tree, CFriendsUI::kScrollTimer);
    };

    wheel(-120);
    // The wheel message is only posted, so the tree is still idle at first. Without waiting for
    // the start, the next wait could succeed before anything has moved.
    ASSERT_TRUE(uitest::PumpUntil([&] { return tree->scrollSteps != 0; }));
    EXPECT_EQ(-8, tree->scrollSpeed);
    ASSERT_TRUE(uitest::PumpUntil(idle));
    EXPECT_EQ(19, tree->GetScrollPos().cy) << "6+5+3+2+2+1, then the offset truncates to 0";
    EXPECT_EQ(0, tree->scrollSpeed);
    EXPECT_EQ(0u, tree->scrollStepsLeft);

    // Down to the end: the scroll stops there early.
    for (int i = 0; i < 14; ++i) wheel(-120);
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return tree->GetScrollPos().cy == tree->GetScrollRange().cy && idle(); }));

    wheel(120);
    ASSERT_TRUE(uitest::PumpUntil(idle));
    int afterUp = tree->GetScrollPos().cy;
    // Exactly 19 again shows that stopping at the end left no speed behind: against a running
    // scroll the notch would have counted 12 instead of 8.
    EXPECT_EQ(tree->GetScrollRange().cy - 19, afterUp);
    for (int i = 0; i < 14; ++i) wheel(120);
    ASSERT_TRUE(uitest::PumpUntil([&] { return tree->GetScrollPos().cy == 0 && idle(); }));
}

}  // namespace
