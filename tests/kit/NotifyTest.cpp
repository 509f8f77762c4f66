/*
 * Checks what controls report and when: clicks, focus, selection, slider values, asynchronous
 * notifications, message filters, event handlers and tooltips. The tests drive a window with mouse
 * and key messages or with calls from code, then read its recorded notifications and the controls'
 * state. Work that goes through the message queue is awaited with WaitFor or PumpUntil, while the
 * effects of direct calls can often be checked straight after. To show that something did not
 * happen, several tests cause a later event that does, wait for that one, and only then look.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "KitTestWindow.h"

namespace {

const char* kButtons =
    "<VerticalLayout>"
    "<Button name=\"ok\" text=\"OK\" height=\"30\"/>"
    "<Button name=\"off\" text=\"off\" height=\"30\" enabled=\"false\"/>"
    "<Button name=\"gone\" height=\"30\" visible=\"false\"/>"
    "<Button name=\"send\" height=\"30\" shortcut=\"S\"/>"
    "<Label name=\"label\" height=\"30\"/>"
    "</VerticalLayout>";

TEST(Notify, ClickOnAButtonThroughRealMouseMessages) {
    KitTestWindow w(kButtons);
    ASSERT_TRUE(uitest::Click(w.GetHWND(), "ok"));
    EXPECT_TRUE(w.WaitFor("click", "ok"));
    // Without a sender, Count covers clicks from any control, so this also shows that no other
    // button fired.
    EXPECT_EQ(1, w.Count("click"));

    // Click reports success on the disabled button too, so the proof lies in the order: once the
    // second click of ok is counted, the earlier press on off has been dealt with.
    ASSERT_TRUE(uitest::Click(w.GetHWND(), "off"));
    ASSERT_TRUE(uitest::Click(w.GetHWND(), "ok"));
    EXPECT_TRUE(uitest::PumpUntil([&] { return w.Count("click", "ok") == 2; }));
    EXPECT_FALSE(w.Seen("click", "off")) << "a disabled button does not click";
    EXPECT_FALSE(uitest::Click(w.GetHWND(), "gone")) << "an invisible control cannot be clicked";
    EXPECT_FALSE(uitest::Click(w.GetHWND(), "nosuch"));
}

TEST(Notify, PressOutsideReleasesWithoutClick) {
    KitTestWindow w(kButtons);
    RECT ok = uitest::Rect(w.GetHWND(), "ok");
    RECT label = uitest::Rect(w.GetHWND(), "label");
    LPARAM down = MAKELPARAM((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
    LPARAM up = MAKELPARAM((label.left + label.right) / 2, (label.top + label.bottom) / 2);
    ::PostMessageW(w.GetHWND(), WM_MOUSEMOVE, 0, down);
    ::PostMessageW(w.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, down);
    // Waiting for the pushed state makes sure the press has taken hold before the pointer leaves.
    EXPECT_TRUE(uitest::PumpUntil(
        [&] { return (uitest::State(w.GetHWND(), "ok") & UISTATE_PUSHED) != 0; }));
    EXPECT_NE(0u, uitest::State(w.GetHWND(), "ok") & UISTATE_HOT);
    ::PostMessageW(w.GetHWND(), WM_MOUSEMOVE, MK_LBUTTON, up);
    ::PostMessageW(w.GetHWND(), WM_LBUTTONUP, 0, up);
    EXPECT_TRUE(uitest::PumpUntil(
        [&] { return (uitest::State(w.GetHWND(), "ok") & UISTATE_PUSHED) == 0; }));
    EXPECT_FALSE(w.Seen("click", "ok"));
}

TEST(Notify, AltLetterShortcutClicks) {
    // Bit 29 of lParam marks Alt as held. The layout says S and the message carries s, so the
    // match ignores case.
    KitTestWindow w(kButtons);
    ::PostMessageW(w.GetHWND(), WM_SYSCHAR, 's', 1 << 29);
    EXPECT_TRUE(w.WaitFor("click", "send"));
    w.Find("send")->SetShortcut(0);
    ::PostMessageW(w.GetHWND(), WM_SYSCHAR, 's', 1 << 29);
    ::PostMessageW(w.GetHWND(), WM_SYSCHAR, 'x', 1 << 29);
    // Neither character has a taker now: the shortcut of send is cleared and x never had one. The
    // count must stay at the 1 from before.
    uitest::Pump();
    EXPECT_EQ(1, w.Count("click", "send"));
}

TEST(Notify, FocusMovesWithClicks) {
    KitTestWindow w(kButtons);
    ::SetForegroundWindow(w.GetHWND());
    uitest::Click(w.GetHWND(), "ok");
    EXPECT_TRUE(w.WaitFor("setfocus", "ok"));
    uitest::Click(w.GetHWND(), "label");
    EXPECT_TRUE(w.WaitFor("killfocus", "ok"));
    // No wait here: by the time the loss is seen, the gain must be recorded as well. A label takes
    // focus like a button does.
    EXPECT_TRUE(w.Seen("setfocus", "label"));
    EXPECT_EQ(w.Find("label"), w.pm.GetFocus());
}

TEST(Notify, OptionsOfAGroupSelectOneAtATime) {
    KitTestWindow w(
        "<VerticalLayout>"
        "<Option name=\"o1\" group=\"g\" height=\"30\" selected=\"true\"/>"
        "<Option name=\"o2\" group=\"g\" height=\"30\"/>"
        "<Option name=\"bold\" height=\"30\"/>"
        "</VerticalLayout>");
    auto* o1 = w.Find<COptionUI>("o1");
    auto* o2 = w.Find<COptionUI>("o2");
    auto* bold = w.Find<COptionUI>("bold");
    uitest::Click(w.GetHWND(), "o2");
    EXPECT_TRUE(w.WaitFor("selectchanged", "o2"));
    EXPECT_TRUE(o2->IsSelected());
    EXPECT_FALSE(o1->IsSelected());
    EXPECT_NE(0u, o2->GetState() & UISTATE_SELECTED);
    EXPECT_FALSE(w.Seen("selectchanged", "o1")) << "only the option that became selected notifies";

    // The click on bold follows the repeated one on o2, so its notification shows that the repeat
    // has been handled before the count is checked.
    uitest::Click(w.GetHWND(), "o2");
    uitest::Click(w.GetHWND(), "bold");
    EXPECT_TRUE(w.WaitFor("selectchanged", "bold"));
    EXPECT_EQ(1, w.Count("selectchanged", "o2")) << "clicking the selected one changes nothing";
    EXPECT_TRUE(o2->IsSelected());
    EXPECT_TRUE(bold->IsSelected());
    uitest::Click(w.GetHWND(), "bold");
    EXPECT_TRUE(uitest::PumpUntil([&] { return w.Count("selectchanged", "bold") == 2; }));
    EXPECT_FALSE(bold->IsSelected()) << "an option without a group toggles";

    // The second argument turns the notification off, but the rest of the group is still
    // deselected.
    o1->Selected(true, false);
    EXPECT_TRUE(o1->IsSelected());
    EXPECT_FALSE(o2->IsSelected());
    EXPECT_FALSE(w.Seen("selectchanged", "o1")) << "selection from code may stay silent";
    o1->Selected(false);
    EXPECT_FALSE(o1->IsSelected());
    EXPECT_FALSE(w.Seen("selectchanged", "o1")) << "deselecting a grouped option is silent";
}

TEST(Notify, ListSelectsClicksAndActivatesRows) {
    KitTestWindow w(
        "<List name=\"list\" itemheight=\"30\">"
        "<ListLabelElement name=\"r0\" text=\"甲\" userdata=\"10\"/>"
        "<ListLabelElement name=\"r1\" text=\"乙\" userdata=\"11\"/>"
        "<ListContainerElement name=\"r2\" height=\"40\">"
        "<HorizontalLayout><Label name=\"nick\" width=\"100\"/><Button name=\"op\" width=\"40\"/>"
        "</HorizontalLayout></ListContainerElement>"
        "</List>");
    auto* list = w.Find<CListUI>("list");
    ASSERT_NE(nullptr, list);
    uitest::Click(w.GetHWND(), "r1");
    EXPECT_TRUE(w.WaitFor("itemclick", "r1"));
    ASSERT_TRUE(w.Seen("itemselect", "list"));
    // Finds the latest itemselect. The pointer goes into w.seen, which may reallocate on the next
    // notification, so it is used before anything else is clicked.
    const SeenNotify* sel = nullptr;
    for (const SeenNotify& s : w.seen)
        if (s.type == "itemselect") sel = &s;
    // wParam is the new index and lParam the previous one, -1 as nothing was selected.
    EXPECT_EQ(1u, sel->wParam);
    EXPECT_EQ(-1, (int)sel->lParam);
    EXPECT_EQ(1, list->GetCurSel());
    EXPECT_EQ("11", list->GetItemAt(list->GetCurSel())->GetUserData());
    EXPECT_NE(0u, uitest::State(w.GetHWND(), "r1") & UISTATE_SELECTED);

    uitest::Click(w.GetHWND(), "nick");
    EXPECT_TRUE(w.WaitFor("itemclick", "r2")) << "a click on a row's label belongs to the row";
    EXPECT_EQ(2, list->GetCurSel());
    EXPECT_FALSE(w.Find<CListLabelElementUI>("r1")->IsSelected());

    // Selection moves off r2 first; otherwise a button click that wrongly selected its row would
    // go unnoticed.
    list->SelectItem(0);
    uitest::Click(w.GetHWND(), "op");
    EXPECT_TRUE(w.WaitFor("click", "op"));
    EXPECT_EQ(0, list->GetCurSel()) << "a button of a row takes its own click";

    uitest::DoubleClick(w.GetHWND(), "r1");
    EXPECT_TRUE(w.WaitFor("itemactivate", "r1"));
    // With three rows, index 7 fails and also clears the selection, where a tab layout would keep
    // its page.
    EXPECT_FALSE(list->SelectItem(7));
    EXPECT_EQ(-1, list->GetCurSel());
}

TEST(Notify, ListKeepsItsSelectionWhenRowsMove) {
    KitTestWindow w("<List name=\"list\"/>");
    auto* list = w.Find<CListUI>("list");
    // Holds the rows in creation order, which stays fixed while their order in the list changes.
    std::vector<CListLabelElementUI*> rows;
    for (int i = 0; i < 4; ++i) {
        auto* r = new CListLabelElementUI;
        r->SetName("r" + std::to_string(i));
        rows.push_back(r);
        ASSERT_TRUE(list->Add(r));
    }
    // Row 2 is followed through the changes: a row inserted in front makes it 3, moving it to the
    // front makes it 0, and removing rows[0], now behind it, leaves it at 0.
    list->SelectItem(2);
    auto* first = new CListLabelElementUI;
    ASSERT_TRUE(list->AddAt(first, 0));
    EXPECT_EQ(3, list->GetCurSel());
    EXPECT_EQ(3, rows[2]->GetIndex());
    ASSERT_TRUE(list->SetItemIndex(rows[2], 0));
    EXPECT_EQ(0, list->GetCurSel());
    EXPECT_EQ(0, rows[2]->GetIndex());
    ASSERT_TRUE(list->Remove(rows[0]));
    EXPECT_EQ(0, list->GetCurSel());
    ASSERT_TRUE(list->RemoveAt(0));
    EXPECT_EQ(-1, list->GetCurSel()) << "removing the selected row clears the selection";
    list->RemoveAll();
    EXPECT_EQ(0, list->GetCount());
}

TEST(Notify, RowsOfBothKindsShowTheMouseOverThem) {
    KitTestWindow w(
        "<List name=\"list\" itemheight=\"30\">"
        "<ListLabelElement name=\"label\" text=\"甲\"/>"
        "<ListContainerElement name=\"box\"/>"
        "<ListLabelElement name=\"other\" text=\"乙\"/>"
        "</List>");
    auto moveTo = [&](const char* name) {
        RECT r = uitest::Rect(w.GetHWND(), name);
        ::PostMessageW(w.GetHWND(), WM_MOUSEMOVE, 0,
                       MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    };
    auto hot = [&](const char* name) {
        return (uitest::State(w.GetHWND(), name) & UISTATE_HOT) != 0;
    };
    for (const char* row : {"label", "box"}) {
        moveTo(row);
        EXPECT_TRUE(uitest::PumpUntil([&] { return hot(row); })) << row;
        moveTo("other");
        // Both halves matter: the row left behind must lose its hot state and the new one gain it.
        EXPECT_TRUE(uitest::PumpUntil([&] { return !hot(row) && hot("other"); })) << row;
        EXPECT_EQ(0u, uitest::State(w.GetHWND(), row) & UISTATE_SELECTED) << row;
    }
}

TEST(Notify, ComboKeepsItsSelectionWhenItemsComeAndGo) {
    KitTestWindow w(
        "<VerticalLayout><Combo name=\"type\" height=\"26\"/><Control/></VerticalLayout>");
    auto* combo = w.Find<CComboUI>("type");
    ASSERT_NE(nullptr, combo);
    std::vector<CListLabelElementUI*> items;
    for (const char* text : {"a", "b", "c"}) {
        auto* item = new CListLabelElementUI;
        item->SetText(text);
        items.push_back(item);
        ASSERT_TRUE(combo->Add(item));
    }
    // b is selected. A blank item in front moves it from 1 to 2, dropping c behind it changes
    // nothing, and dropping the blank brings it back to 1, with its text unchanged throughout.
    ASSERT_TRUE(combo->SelectItem(1));
    ASSERT_TRUE(combo->AddAt(new CListLabelElementUI, 0));
    EXPECT_EQ(2, combo->GetCurSel());
    EXPECT_EQ(2, items[1]->GetIndex());
    EXPECT_EQ("b", combo->GetText());
    ASSERT_TRUE(combo->Remove(items[2]));
    EXPECT_EQ(2, combo->GetCurSel()) << "a later item going changes nothing";
    ASSERT_TRUE(combo->RemoveAt(0));
    EXPECT_EQ(1, combo->GetCurSel());
    EXPECT_EQ(0, items[0]->GetIndex());
    EXPECT_EQ("b", combo->GetText());
    ASSERT_TRUE(combo->Remove(items[1]));
    EXPECT_EQ(-1, combo->GetCurSel()) << "removing the selected item clears the selection";
    EXPECT_EQ("", combo->GetText());
}

TEST(Notify, ComboItemsCarryCodes) {
    KitTestWindow w(
        "<VerticalLayout><Combo name=\"type\" height=\"26\" dropboxsize=\"0,200\">"
        "<ListLabelElement text=\"请选择\" userdata=\"0\"/>"
        "<ListLabelElement text=\"普通账户\" userdata=\"1\" selected=\"true\"/>"
        "<ListLabelElement text=\"内部员工\" userdata=\"16\"/>"
        "</Combo><Control/></VerticalLayout>");
    auto* combo = w.Find<CComboUI>("type");
    ASSERT_NE(nullptr, combo);
    EXPECT_EQ(1, combo->GetCurSel());
    EXPECT_EQ("普通账户", combo->GetText());
    EXPECT_EQ(0, w.Count("itemselect")) << "the layout's selection is silent";

    EXPECT_TRUE(combo->SelectItem(2));
    EXPECT_EQ(1, w.Count("itemselect", "type"));
    // The code kept in userdata is independent of the position: index 2 carries 16.
    EXPECT_EQ("16", combo->GetItemAt(combo->GetCurSel())->GetUserData());
    EXPECT_TRUE(combo->SelectItem(2));
    EXPECT_EQ(1, w.Count("itemselect", "type")) << "the same item again notifies nothing";

    ::SetForegroundWindow(w.GetHWND());
    uitest::Click(w.GetHWND(), "type");
    EXPECT_TRUE(w.WaitFor("dropdown", "type"));
    HWND drop = nullptr;
    // The list opens as a window of its own. Its handle is kept from inside the wait, since the
    // messages below go to it and not to w.
    ASSERT_TRUE(
        uitest::PumpUntil([&] { return (drop = uitest::FindShownWindow("ComboWnd")) != nullptr; }));
    RECT cr = uitest::Rect(w.GetHWND(), "type");
    int itemHeight = combo->itemHeight;
    // Coordinates are relative to the drop window, and half a row down lies inside the first row.
    LPARAM at = MAKELPARAM(10, 1 + itemHeight / 2);  // the first item
    ::PostMessageW(drop, WM_MOUSEMOVE, 0, at);
    ::PostMessageW(drop, WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(uitest::PumpUntil([&] { return combo->GetCurSel() == 0; }));
    EXPECT_TRUE(uitest::PumpUntil([&] { return !combo->IsDroppedDown(); }));
    // One came from SelectItem(2) and one from the pick; the repeated selection added none.
    EXPECT_EQ(2, w.Count("itemselect", "type"));
    (void)cr;

    combo->RemoveAll();
    EXPECT_EQ(-1, combo->GetCurSel());
    EXPECT_EQ("", combo->GetText());
}

TEST(Notify, SliderReportsTheUsersChangesOnly) {
    KitTestWindow w(
        "<VerticalLayout><Slider name=\"r\" height=\"20\" max=\"100\"/><Control/>"
        "</VerticalLayout>",
        201, 100);
    auto* slider = w.Find<CSliderUI>("r");
    slider->SetValue(30);
    uitest::Pump();
    EXPECT_EQ(0, w.Count("valuechanged"));
    w.Layout();
    // At a width of 201 the pixels run from 0 to 200. The click goes to 201 * 3 / 4 = 150, three
    // quarters of 200, hence the value 75 of 100.
    RECT r = slider->GetPos();
    uitest::ClickAt(w.GetHWND(), {r.left + (r.right - r.left) * 3 / 4, (r.top + r.bottom) / 2});
    EXPECT_TRUE(w.WaitFor("valuechanged", "r"));
    EXPECT_EQ(75, slider->GetValue());
}

TEST(Notify, WindowInitArrivesForAHiddenWindowToo) {
    KitTestWindow w(
        "<VerticalLayout name=\"root\"><Label name=\"l\" height=\"10\"/></VerticalLayout>", 200,
        100, false);
    EXPECT_FALSE(::IsWindowVisible(w.GetHWND()));
    EXPECT_TRUE(w.WaitFor("windowinit", "root"));
    EXPECT_EQ(10, w.Find("l")->GetPos().bottom) << "laid out without being painted";
}

TEST(Notify, AsyncNotificationsComeFromTheLoopAndReachOtherWindows) {
    KitTestWindow menu("<Button name=\"about\"/>", 100, 100);
    KitTestWindow owner("<Button name=\"sysMenuButton\"/>", 100, 100);
    CControlUI* target = owner.Find("sysMenuButton");
    menu.onNotify = [&](TNotifyUI& n) {
        // The last argument makes the notification asynchronous: it is queued for the message
        // loop. The manager used is that of target, which belongs to the other window.
        if (n.type == "click")
            target->GetManager()->SendNotify(target, "menu_aboutBtn", 0, 0, true);
    };
    uitest::Click(menu.GetHWND(), "about");
    EXPECT_TRUE(owner.WaitFor("menu_aboutBtn", "sysMenuButton"));
    EXPECT_FALSE(menu.Seen("menu_aboutBtn", "sysMenuButton"));

    // Sent through the menu's own manager, it still reaches the control's window.
    menu.pm.SendNotify(target, "menu_quitBtn", 0, 0, true);
    EXPECT_TRUE(owner.WaitFor("menu_quitBtn", "sysMenuButton"));
    EXPECT_FALSE(menu.Seen("menu_quitBtn", "sysMenuButton"));

    owner.pm.SendNotify(target, "later", 0, 0, true);
    EXPECT_FALSE(owner.Seen("later", "sysMenuButton")) << "not delivered at once";
    EXPECT_TRUE(owner.WaitFor("later", "sysMenuButton"));
}

TEST(Notify, ANotifierRemovedDuringDeliveryIsNotCalled) {
    KitTestWindow w(kButtons);
    // second is declared after w and so destroyed before it, which is why it has to be off the
    // list by the end of the test.
    struct Counter : INotifyUI {
        int calls = 0;
        void Notify(TNotifyUI&) override { ++calls; }
    } second;
    w.pm.AddNotifier(&second);
    w.onNotify = [&](TNotifyUI& n) {
        // Runs from inside the delivery of a click, while the manager is going through its
        // notifiers.
        if (n.type == "click") w.pm.RemoveNotifier(&second);
    };
    uitest::Click(w.GetHWND(), "ok");
    EXPECT_TRUE(w.WaitFor("click", "ok"));
    // Notifications before the removal may have reached second, so its count is compared with this
    // snapshot and not with zero.
    int before = second.calls;
    uitest::Click(w.GetHWND(), "ok");
    EXPECT_TRUE(uitest::PumpUntil([&] { return w.Count("click", "ok") == 2; }));
    EXPECT_EQ(before, second.calls);
}

TEST(Notify, PreMessageFiltersSeeMessagesFirst) {
    KitTestWindow w(
        "<VerticalLayout><Edit name=\"edit\" height=\"24\"/><Control/></VerticalLayout>");
    // Records key presses alone, so other messages around a key do not disturb the count, and
    // swallows only Q by setting handled.
    struct KeyFilter : IMessageFilterUI {
        std::vector<WPARAM> keys;
        LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& handled) override {
            if (uMsg == WM_KEYDOWN) {
                keys.push_back(wParam);
                handled = wParam == 'Q';
            }
            return 0;
        }
    } filter;
    w.pm.AddPreMessageFilter(&filter);
    w.Layout();
    auto* edit = w.Find<CEditUI>("edit");
    ASSERT_NE(nullptr, edit->GetNativeWindow());
    uitest::PostKey(edit->GetNativeWindow(), VK_RETURN);  // to a child of the window
    uitest::PostKey(w.GetHWND(), VK_ESCAPE);
    uitest::PostKey(edit->GetNativeWindow(), 'Q');
    // Q is posted last. Once the filter has it, the Return ahead of it has been dispatched, so its
    // notification needs no wait.
    EXPECT_TRUE(uitest::PumpUntil([&] { return filter.keys.size() == 3; }));
    // The extra parentheses keep the commas in the braces from being taken as macro argument
    // separators.
    EXPECT_EQ((std::vector<WPARAM>{VK_RETURN, VK_ESCAPE, 'Q'}), filter.keys);
    EXPECT_TRUE(w.Seen("return", "edit")) << "a key the filter left alone goes on";
    EXPECT_EQ("", edit->GetText()) << "a swallowed key does not reach the edit";
    // filter goes out of scope before w, so it must be removed while the manager still exists.
    w.pm.RemovePreMessageFilter(&filter);
}

}  // namespace

namespace {

TEST(Events, HandlersRunFirstAndKeyedOnesAreKeptOnce) {
    KitTestWindow w(
        "<VerticalLayout><Button name=\"logo\" height=\"30\"/><Control/></VerticalLayout>");
    CControlUI* logo = w.Find("logo");
    int calls = 0, keyed = 0;
    bool stop = false;
    // Returning true passes the event on, false stops it. stop is captured by reference, so the
    // test can switch this handler over later.
    logo->AddEventHandler([&](TEventUI& e) {
        if (e.type == UIEVENT_BUTTONDOWN) ++calls;
        return !(stop && e.type == UIEVENT_BUTTONDOWN);
    });
    // Only the address of key matters: it identifies the handler when it is added again and when
    // it is removed.
    int key = 0;
    for (int i = 0; i < 3; ++i)
        logo->AddEventHandler(&key, [&](TEventUI& e) {
            if (e.type == UIEVENT_BUTTONDOWN) ++keyed;
            return true;
        });
    uitest::Click(w.GetHWND(), "logo");
    EXPECT_TRUE(w.WaitFor("click", "logo"));
    EXPECT_EQ(1, calls);
    EXPECT_EQ(1, keyed) << "one handler per key";

    stop = true;  // a handler that stops the press: the button never clicks
    uitest::Click(w.GetHWND(), "logo");
    EXPECT_TRUE(uitest::PumpUntil([&] { return calls == 2; }));
    // calls rises on the press. The release may still be queued then, and pumping lets it through
    // before the click count is checked.
    uitest::Pump();
    EXPECT_EQ(1, w.Count("click", "logo"));
    logo->RemoveEventHandler(&key);
    stop = false;
    uitest::Click(w.GetHWND(), "logo");
    EXPECT_TRUE(uitest::PumpUntil([&] { return w.Count("click", "logo") == 2; }));
    // Still 1 after three clicks: the second was stopped by the handler added earlier, the third
    // came after the removal.
    EXPECT_EQ(1, keyed) << "handlers after a stopping one, and removed ones, are not called";
}

}  // namespace

namespace {

struct ToolTipSearch {
    HWND owner;
    HWND found;
};

// Returning FALSE ends the enumeration at the first match. Window class names ignore case, hence
// lstrcmpiW.
BOOL CALLBACK FindToolTipOf(HWND h, LPARAM lp) {
    auto* s = reinterpret_cast<ToolTipSearch*>(lp);
    wchar_t cls[64] = {};
    ::GetClassNameW(h, cls, 63);
    if (lstrcmpiW(cls, TOOLTIPS_CLASSW) == 0 && ::GetWindow(h, GW_OWNER) == s->owner) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

// The text the window's tooltip holds for the paint window's one tool.
std::string ToolTipText(HWND paintWindow) {
    ToolTipSearch s = {paintWindow, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), FindToolTipOf, reinterpret_cast<LPARAM>(&s));
    // Tells a missing tooltip window apart from one with empty text, which is what a control
    // without a tip is expected to give.
    if (!s.found) return "<none>";
    wchar_t buf[256] = {};
    TTTOOLINFOW ti = {};
    ti.cbSize = sizeof ti;
    ti.hwnd = paintWindow;
    // hwnd and uId together identify the tool, so both must match what the window registered.
    ti.uId = 1;
    ti.lpszText = buf;
    ::SendMessageW(s.found, TTM_GETTEXTW, 255, (LPARAM)&ti);
    return kit::ToAnsi(buf);
}

void MoveMouseTo(KitTestWindow& w, const std::string& name) {
    RECT r = uitest::Rect(w.GetHWND(), name);
    ::PostMessageW(w.GetHWND(), WM_MOUSEMOVE, 0,
                   MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

TEST(ToolTips, FollowTheControlUnderTheMouse) {
    KitTestWindow w(
        "<VerticalLayout>"
        "<Button name=\"close\" height=\"30\" tooltip=\"关闭\"/>"
        "<Button name=\"min\" height=\"30\" tooltip=\"最小化\"/>"
        "<Label name=\"plain\" height=\"30\"/>"
        "</VerticalLayout>");
    w.Layout();
    // plain has no tip and must clear the text of min; the return to close shows that the tip
    // comes back afterwards.
    const struct {
        const char* control;
        const char* tip;
    } steps[] = {{"close", "关闭"}, {"min", "最小化"}, {"plain", ""}, {"close", "关闭"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.control);
        MoveMouseTo(w, s.control);
        EXPECT_TRUE(uitest::PumpUntil([&] { return ToolTipText(w.GetHWND()) == s.tip; }))
            << ToolTipText(w.GetHWND());
    }
    // A tip changed while its control is under the mouse shows at the next move.
    w.Find("close")->SetToolTip("关闭窗口");
    // This is the same point again: the posted message arrives even though the position has not
    // changed, and so the new text is picked up.
    MoveMouseTo(w, "close");
    EXPECT_TRUE(uitest::PumpUntil([&] { return ToolTipText(w.GetHWND()) == "关闭窗口"; }))
        << ToolTipText(w.GetHWND());
}

}  // namespace
