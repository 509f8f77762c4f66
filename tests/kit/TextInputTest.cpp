/*
 * Tests the kit's text controls, CEditUI and CRichEditUI, together with the native Windows
 * controls behind them, and also tab order and the single Init of a control. The tests build a
 * KitTestWindow from layout text, find a control by name and mostly work from both sides: kit
 * calls such as SetText, and messages to the handle from GetNativeWindow. Posted input takes
 * effect only when messages are pumped, so checks after it wait in WaitFor or PumpUntil. Layout
 * can be pending too, so checks of position or visibility come after Layout or after pumping until
 * IsUpdateNeeded is false.
 */
#include <gtest/gtest.h>

#include "KitTestWindow.h"

namespace {

// The buffer starts zeroed, so if the call fails there is an empty string to convert and not
// garbage.
std::string ClassOf(HWND h) {
    wchar_t buf[64] = {};
    ::GetClassNameW(h, buf, 63);
    return kit::ToAnsi(buf);
}

TEST(Edit, HostsANativeEditInsideTheControl) {
    KitTestWindow w(
        "<VerticalLayout><Edit name=\"account\" height=\"28\" text=\"客户\"/>"
        "<VerticalLayout name=\"panel\"><Edit name=\"inner\" height=\"28\"/></VerticalLayout>"
        "</VerticalLayout>");
    w.Layout();
    auto* edit = w.Find<CEditUI>("account");
    ASSERT_NE(nullptr, edit);
    HWND native = edit->GetNativeWindow();
    ASSERT_NE(nullptr, native);
    // Only the first four letters are compared, so a class name that merely begins with Edit
    // passes too.
    EXPECT_EQ("Edit", ClassOf(native).substr(0, 4));
    EXPECT_EQ(w.GetHWND(), ::GetParent(native));
    EXPECT_EQ("客户", edit->GetText());
    RECT nr;
    ::GetWindowRect(native, &nr);
    ::MapWindowPoints(nullptr, w.GetHWND(), reinterpret_cast<POINT*>(&nr), 2);
    // MapWindowPoints treated the RECT as two points and moved it from screen to client
    // coordinates. Only now can it be compared with GetPos.
    RECT cr = edit->GetPos();
    EXPECT_GE(nr.left, cr.left);
    EXPECT_LE(nr.bottom, cr.bottom);
    EXPECT_TRUE(::IsWindowVisible(native));

    edit->SetText("新的");
    EXPECT_EQ("新的", edit->GetText());
    // Pumping first gives a notification that was merely queued the chance to arrive; without it a
    // count of 0 would prove little.
    uitest::Pump();
    EXPECT_EQ(0, w.Count("textchanged")) << "text set by code does not notify";
    ::PostMessageW(native, WM_CHAR, L'x', 1);
    EXPECT_TRUE(w.WaitFor("textchanged", "account"));
    EXPECT_EQ("新的x", edit->GetText());

    edit->SetEnabled(false);
    EXPECT_FALSE(::IsWindowEnabled(native));
    edit->SetEnabled(true);

    w.Find("panel")->SetVisible(false);
    // The native edit is a window of its own, so hiding the panel has to be carried over to it.
    // The test lets the pending update finish before it looks.
    uitest::PumpUntil([&] { return !w.pm.IsUpdateNeeded(); });
    EXPECT_FALSE(::IsWindowVisible(w.Find<CEditUI>("inner")->GetNativeWindow()))
        << "an edit in a hidden container hides";
}

// A hidden edit has no native window yet; what was set meanwhile is what the
// native window has when the edit first shows.
TEST(Edit, AnEditThatShowsLateGetsWhatWasSetWhileHidden) {
    KitTestWindow w(
        "<VerticalLayout><VerticalLayout name=\"panel\" visible=\"false\">"
        "<Edit name=\"pwd\" height=\"28\" password=\"true\" maxchar=\"6\"/></VerticalLayout>"
        "</VerticalLayout>");
    w.Layout();
    auto* edit = w.Find<CEditUI>("pwd");
    EXPECT_EQ(nullptr, edit->GetNativeWindow());
    edit->SetText("abc");
    edit->SetEnabled(false);
    // There is no native window to ask yet, so the control has to answer from what it stored
    // itself.
    EXPECT_EQ("abc", edit->GetText());

    w.Find("panel")->SetVisible(true);
    // The native window does not exist until the panel is shown and updated, so its handle is
    // fetched only after this wait.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !w.pm.IsUpdateNeeded(); }));
    HWND native = edit->GetNativeWindow();
    ASSERT_NE(nullptr, native);
    EXPECT_TRUE(::IsWindowVisible(native));
    EXPECT_FALSE(::IsWindowEnabled(native));
    EXPECT_TRUE(::GetWindowLongW(native, GWL_STYLE) & ES_PASSWORD);
    EXPECT_EQ(6, (int)::SendMessageW(native, EM_GETLIMITTEXT, 0, 0));
    EXPECT_EQ("abc", edit->GetText());
    RECT nr;
    ::GetWindowRect(native, &nr);
    ::MapWindowPoints(nullptr, w.GetHWND(), reinterpret_cast<POINT*>(&nr), 2);
    RECT cr = edit->GetPos();
    EXPECT_GT(nr.right - nr.left, 0);
    EXPECT_GE(nr.left, cr.left);
    EXPECT_LE(nr.right, cr.right);
    EXPECT_GE(nr.top, cr.top);
    EXPECT_LE(nr.bottom, cr.bottom);

    edit->SetEnabled(true);
    EXPECT_TRUE(::IsWindowEnabled(native));
}

TEST(Edit, FocusAndReturnNotify) {
    KitTestWindow w(
        "<VerticalLayout><Edit name=\"signature\" height=\"28\"/>"
        "<Button name=\"other\" height=\"28\"/></VerticalLayout>");
    ::SetForegroundWindow(w.GetHWND());
    w.Layout();
    auto* edit = w.Find<CEditUI>("signature");
    edit->SetFocus();
    EXPECT_TRUE(w.WaitFor("setfocus", "signature"));
    // The focus must be on the native edit itself, not on the window around it, or typed keys
    // would miss it.
    EXPECT_EQ(edit->GetNativeWindow(), ::GetFocus());
    uitest::PostKey(edit->GetNativeWindow(), VK_RETURN);
    EXPECT_TRUE(w.WaitFor("return", "signature"));
    // The button is in the layout only to take the focus away from the edit.
    uitest::Click(w.GetHWND(), "other");
    EXPECT_TRUE(w.WaitFor("killfocus", "signature"));
}

// A rich edit that records the codes passed to OnTextHostNotify in order of arrival. It drops the
// data and does not call the base class, so the tests can judge only which codes came and in what
// order.
class NotedRichEdit : public CRichEditUI {
public:
    std::vector<int> codes;
    void OnTextHostNotify(int code, void* data) override {
        (void)data;
        codes.push_back(code);
    }
};

TEST(RichEdit, IsARealRichEditWithItsNotificationsRouted) {
    class Window : public KitTestWindow {
    public:
        // The base class gets a placeholder layout, because a virtual call made during its
        // construction cannot reach the CreateControl below. The override applies once this body
        // runs, so the layout that needs NotedRichEdit is built and attached here.
        Window() : KitTestWindow("<Control/>", 300, 200) {
            CDialogBuilder b;
            pm.AttachDialog(b.Create(
                "<VerticalLayout><NotedRichEdit name=\"view\"/></VerticalLayout>", "", this, &pm));
        }
        CControlUI* CreateControl(const std::string& c) override {
            return c == "NotedRichEdit" ? new NotedRichEdit : nullptr;
        }
    } w;
    w.Layout();
    auto* edit = w.Find<NotedRichEdit>("view");
    ASSERT_NE(nullptr, edit);
    ASSERT_NE(nullptr, edit->GetNativeWindow());
    EXPECT_EQ("RichEdit20W", ClassOf(edit->GetNativeWindow()));
    IRichEditOle* ole = edit->GetRichEditOle();
    ASSERT_NE(nullptr, ole);
    // GetRichEditOle hands out a reference that the caller must release.
    ole->Release();

    edit->SetText("你好");
    EXPECT_EQ("你好", edit->GetText());
    // Lengths and positions count characters, not the bytes of the narrow string: two here, and
    // five after three more are inserted at position 2.
    EXPECT_EQ(2, edit->GetTextLength());
    edit->SetSel(2, 2);
    edit->ReplaceSel("，世界");
    EXPECT_EQ("你好，世界", edit->GetText());
    // The end is exclusive: the comma is at index 2, and the last two characters are at 3 and 4.
    EXPECT_EQ(std::wstring(L"世界"), edit->GetTextRange(3, 5));
    long s = 0, e = 0;
    edit->GetSel(s, e);
    EXPECT_EQ(5, s);
    EXPECT_EQ(5, e);
    EXPECT_FALSE(edit->codes.empty());
    EXPECT_EQ(EN_CHANGE, edit->codes.back()) << "EN_CHANGE reaches the text-host callback";

    CHARFORMAT2W cf = {};
    // dwMask names the attributes that count. The others are ignored although they are zero here,
    // so the font and size of the text stay as they were.
    cf.dwMask = CFM_BOLD | CFM_COLOR;
    cf.dwEffects = CFE_BOLD;
    cf.crTextColor = RGB(220, 0, 0);
    edit->SetSel(0, 2);
    EXPECT_TRUE(edit->SetSelectionCharFormat(cf));
    CHARFORMAT2W read = {};
    edit->GetSelectionCharFormat(read);
    EXPECT_TRUE(read.dwEffects & CFE_BOLD);
    EXPECT_EQ(RGB(220, 0, 0), read.crTextColor);

    // Without ENM_SELCHANGE in the mask a rich edit sends no EN_SELCHANGE. The old mask comes back
    // and shows that ENM_CHANGE was on before the test asked for it.
    DWORD old = edit->SetEventMask(ENM_CHANGE | ENM_LINK | ENM_SELCHANGE);
    EXPECT_NE(0u, old & ENM_CHANGE);
    // Cleared only now, so that a recorded EN_SELCHANGE must come from the SetSel below. It turns
    // the selection from 0 to 2 into a caret at 1, which is a real change.
    edit->codes.clear();
    edit->SetSel(1, 1);
    EXPECT_NE(edit->codes.end(), std::find(edit->codes.begin(), edit->codes.end(), EN_SELCHANGE))
        << "WM_NOTIFY codes reach the callback too";
}

TEST(RichEdit, TheWindowSeesItsKeysFirst) {
    KitTestWindow w("<VerticalLayout><RichEdit name=\"send\"/></VerticalLayout>", 300, 200);
    int windowKeys = 0;
    bool consume = true;
    // The hook sets handled for Enter in both rounds, so that flag does not decide whether the
    // rich edit gets the key. The return value does: 1 keeps the key away from it, 0 lets it
    // through.
    w.onMessage = [&](UINT m, WPARAM wp, LPARAM, bool& handled) -> LRESULT {
        if (m == WM_KEYDOWN && wp == VK_RETURN) {
            ++windowKeys;
            handled = true;
            return consume ? 1 : 0;
        }
        return 0;
    };
    w.Layout();
    auto* edit = w.Find<CRichEditUI>("send");
    HWND native = edit->GetNativeWindow();
    edit->SetText("ab");
    edit->SetSel(2, 2);
    uitest::PostKey(native, VK_RETURN);
    EXPECT_TRUE(uitest::PumpUntil([&] { return windowKeys == 1; }));
    uitest::Pump();
    EXPECT_EQ(2, edit->GetTextLength()) << "a consumed Enter does not reach the text";
    consume = false;
    uitest::PostKey(native, VK_RETURN);
    EXPECT_TRUE(uitest::PumpUntil([&] { return edit->GetTextLength() == 3; }))
        << "declined, the rich edit takes it";
    // One count for each key posted: a declined key is not offered to the window a second time.
    EXPECT_EQ(2, windowKeys);
}

}  // namespace

namespace {

// Tab follows the order of the layout and wraps round: from account past the disabled edit to
// password, and from there, as the last one, back to account.
TEST(Edit, TabMovesBetweenEdits) {
    KitTestWindow w(
        "<VerticalLayout><Edit name=\"account\" height=\"28\"/>"
        "<Edit name=\"off\" height=\"28\" enabled=\"false\"/>"
        "<Edit name=\"password\" height=\"28\" password=\"true\"/></VerticalLayout>");
    ::SetForegroundWindow(w.GetHWND());
    w.Layout();
    auto* account = w.Find<CEditUI>("account");
    auto* password = w.Find<CEditUI>("password");
    account->SetFocus();
    uitest::PostKey(account->GetNativeWindow(), VK_TAB);
    EXPECT_TRUE(uitest::PumpUntil([&] { return ::GetFocus() == password->GetNativeWindow(); }))
        << "the disabled edit is skipped";
    EXPECT_EQ(password, w.pm.GetFocus());
    uitest::PostKey(password->GetNativeWindow(), VK_TAB);
    EXPECT_TRUE(uitest::PumpUntil([&] { return ::GetFocus() == account->GetNativeWindow(); }));
}

class InitCounter : public CControlUI {
public:
    int* count;
    // The counter belongs to the test and must outlive the control, which writes through this
    // pointer whenever Init runs.
    explicit InitCounter(int* c) : count(c) {}
    void Init() override {
        CControlUI::Init();
        ++*count;
    }
};

TEST(Builder, InitRunsOnceWhenAControlJoinsAWindow) {
    int count = 0;
    KitTestWindow w("<VerticalLayout name=\"root\"/>", 100, 100);
    auto* root = w.Find<CVerticalLayoutUI>("root");
    auto* c = new InitCounter(&count);
    ASSERT_TRUE(root->Add(c));
    EXPECT_EQ(1, count);
    // Detach gives the control back alive, so the same object can be added again. Another Init at
    // that point would raise the count to 2.
    ASSERT_TRUE(root->Detach(c));
    ASSERT_TRUE(root->Add(c));
    EXPECT_EQ(1, count);
}

}  // namespace

namespace {

TEST(RichEdit, AClickOnLinkTextReachesTheCallback) {
    class Window : public KitTestWindow {
    public:
        Window() : KitTestWindow("<Control/>", 300, 200) {
            CDialogBuilder b;
            pm.AttachDialog(b.Create(
                "<VerticalLayout><NotedRichEdit name=\"view\"/></VerticalLayout>", "", this, &pm));
        }
        CControlUI* CreateControl(const std::string& c) override {
            return c == "NotedRichEdit" ? new NotedRichEdit : nullptr;
        }
    } w;
    w.Layout();
    auto* edit = w.Find<NotedRichEdit>("view");
    ASSERT_NE(nullptr, edit);
    edit->SetText("看这里 查看原图 完");
    CHARFORMAT2W cf = {};
    cf.dwMask = CFM_LINK;
    cf.dwEffects = CFE_LINK;
    // The link covers characters 4 to 7. Three characters and a space come before it, and index 8
    // is the space after it.
    edit->SetSel(4, 8);
    ASSERT_TRUE(edit->SetSelectionCharFormat(cf));
    // The selection is dropped because a rich edit may take a press on selected text for the start
    // of a drag.
    edit->SetSel(0, 0);
    POINTL at = {0, 0};
    // The message takes a pointer to the point in wParam and the character index in lParam. Index
    // 5 is the second character of the link; the few pixels added below move the point from its
    // top left corner into the character.
    edit->SendRichMessage(EM_POSFROMCHAR, (WPARAM)&at, 5);
    LPARAM lp = MAKELPARAM(at.x + 2, at.y + 4);
    edit->codes.clear();
    ::PostMessageW(edit->GetNativeWindow(), WM_MOUSEMOVE, 0, lp);
    ::PostMessageW(edit->GetNativeWindow(), WM_LBUTTONDOWN, MK_LBUTTON, lp);
    ::PostMessageW(edit->GetNativeWindow(), WM_LBUTTONUP, 0, lp);
    // A rich edit sends EN_LINK only with ENM_LINK in its event mask. The test does not set the
    // mask, so it relies on the control having done so.
    EXPECT_TRUE(uitest::PumpUntil([&] {
        return std::find(edit->codes.begin(), edit->codes.end(), EN_LINK) != edit->codes.end();
    })) << "EN_LINK comes through WM_NOTIFY to the control";
}

}  // namespace

namespace {

struct EditStartCase {
    const char* what;
    int width;
    const char* layoutText;  // the text attribute of the layout
    const char* codeText;    // set from code, or null
    bool beforeLayout;       // set before the first layout pass
};

TEST(Edit, TextSetFromCodeShowsFromItsStartAndTypingGoesOnAtItsEnd) {
    const EditStartCase cases[] = {
        {"short text before the first layout", 200, "", "880001", true},
        {"a date that about fills its box, before the first layout", 90, "", "2026-11-18", true},
        {"text longer than the box, before the first layout", 60, "", "12345678901234567890",
         true},
        {"text longer than the box, once laid out", 60, "", "12345678901234567890", false},
        {"text of the layout longer than the box", 60, "12345678901234567890", nullptr, false},
    };
    for (const EditStartCase& c : cases) {
        SCOPED_TRACE(c.what);
        KitTestWindow w("<HorizontalLayout><Edit name=\"e\" width=\"" + std::to_string(c.width) +
                        "\" height=\"28\" text=\"" + c.layoutText +
                        "\"/><Control/></HorizontalLayout>");
        auto* edit = w.Find<CEditUI>("e");
        ASSERT_NE(nullptr, edit);
        HWND native = edit->GetNativeWindow();
        // With beforeLayout the text arrives before the edit has been placed, otherwise after it.
        // Both ways must end in the same state.
        if (!c.beforeLayout) w.Layout();
        if (c.codeText) edit->SetText(c.codeText);
        uitest::PumpUntil([&] { return !w.pm.IsUpdateNeeded(); });
        RECT nr;
        ::GetClientRect(native, &nr);
        // The scroll check below would mean little for an edit without width, so the test first
        // insists on one that has been placed.
        ASSERT_GT(nr.right, 0) << "laid out";
        // For a single-line edit this message returns the index of the first visible character.
        // Twenty digits do not fit into 60 pixels, so scrolling to a caret at the end would give a
        // value above 0.
        EXPECT_EQ(0, ::SendMessageW(native, EM_GETFIRSTVISIBLELINE, 0, 0))
            << "the first character is the first one shown";
        // The typed x has to land behind the whole text, even where that end lies outside the
        // visible part.
        std::string text = c.codeText ? c.codeText : c.layoutText;
        ::PostMessageW(native, WM_CHAR, L'x', 1);
        EXPECT_TRUE(uitest::PumpUntil([&] { return edit->GetText() == text + "x"; }))
            << edit->GetText();
    }
}

TEST(Edit, TextSetWhileFocusedPutsTheCaretAtItsEnd) {
    KitTestWindow w("<VerticalLayout><Edit name=\"e\" height=\"28\"/></VerticalLayout>");
    ::SetForegroundWindow(w.GetHWND());
    w.Layout();
    auto* edit = w.Find<CEditUI>("e");
    edit->SetFocus();
    ASSERT_TRUE(uitest::PumpUntil([&] { return ::GetFocus() == edit->GetNativeWindow(); }));
    edit->SetText("abc");
    DWORD start = 0, end = 0;
    ::SendMessageW(edit->GetNativeWindow(), EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    // Equal start and end mean a caret without a selection, here behind the third character.
    EXPECT_EQ(3u, start);
    EXPECT_EQ(3u, end);
}

}  // namespace

namespace {

TEST(Edit, FocusGivenWhileHiddenReachesTheNativeEditOnceShown) {
    // A search line or signature edit shown on a click and focused at once,
    // before the layout pass has placed it.
    KitTestWindow w(
        "<VerticalLayout><Button name=\"tip\" height=\"28\"/>"
        "<Edit name=\"search\" height=\"28\" visible=\"false\"/></VerticalLayout>");
    ::SetForegroundWindow(w.GetHWND());
    w.Layout();
    auto* edit = w.Find<CEditUI>("search");
    // This holds for a hidden native edit and also for one not made yet, since IsWindowVisible
    // returns FALSE for a null handle.
    ASSERT_FALSE(::IsWindowVisible(edit->GetNativeWindow()));
    w.Find("tip")->SetVisible(false);
    edit->SetVisible(true);
    edit->SetText("abc");
    // No message has been pumped since SetVisible, so the request has to be kept until the native
    // edit is shown.
    edit->SetFocus();
    EXPECT_TRUE(uitest::PumpUntil([&] { return ::GetFocus() == edit->GetNativeWindow(); }));
    EXPECT_EQ(edit, w.pm.GetFocus());
    DWORD start = 0, end = 0;
    ::SendMessageW(edit->GetNativeWindow(), EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    EXPECT_EQ(3u, start) << "focused by code, the caret waits at the end";
    EXPECT_EQ(3u, end);
    ::PostMessageW(::GetFocus(), WM_CHAR, L'd', 1);
    EXPECT_TRUE(uitest::PumpUntil([&] { return edit->GetText() == "abcd"; })) << edit->GetText();

    // Focus moved elsewhere before the edit is shown is not taken back.
    edit->SetVisible(false);
    uitest::PumpUntil([&] { return !w.pm.IsUpdateNeeded(); });
    edit->SetVisible(true);
    edit->SetFocus();
    w.Find("tip")->SetVisible(true);
    // The edit's own request is still pending here. This later one must win, or the edit would
    // grab the focus when it appears.
    w.Find("tip")->SetFocus();
    uitest::PumpUntil([&] { return !w.pm.IsUpdateNeeded(); });
    EXPECT_TRUE(::IsWindowVisible(edit->GetNativeWindow()));
    EXPECT_EQ(w.GetHWND(), ::GetFocus());
}

}  // namespace

namespace {

TEST(Edit, AClickPlacesTheCaretOfTextSetFromCode) {
    KitTestWindow w("<VerticalLayout><Edit name=\"e\" height=\"28\"/></VerticalLayout>");
    ::SetForegroundWindow(w.GetHWND());
    auto* edit = w.Find<CEditUI>("e");
    edit->SetText("880001");
    uitest::PumpUntil([&] { return !w.pm.IsUpdateNeeded(); });
    HWND native = edit->GetNativeWindow();
    RECT r;
    ::GetClientRect(native, &r);
    // At x = 0 the click falls before the first character. Posted messages are handled in order,
    // so the x is typed after the click; a caret moved back to the end in between would give
    // 880001x.
    LPARAM atStart = MAKELPARAM(0, r.bottom / 2);
    ::PostMessageW(native, WM_LBUTTONDOWN, MK_LBUTTON, atStart);
    ::PostMessageW(native, WM_LBUTTONUP, 0, atStart);
    ::PostMessageW(native, WM_CHAR, L'x', 1);
    EXPECT_TRUE(uitest::PumpUntil([&] { return edit->GetText() == "x880001"; }))
        << edit->GetText();
}

}  // namespace
