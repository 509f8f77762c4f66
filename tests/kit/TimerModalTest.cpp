/*
 * Runs control timers and modal loops on live windows and checks which notifications arrive and
 * what ShowModal returns. A timer is known by its control and id, and its ticks are seen only
 * while messages are pumped. ShowModal blocks, so the modal tests set up their callbacks
 * beforehand and act from inside the loop. One further test covers window transparency.
 */
#include <gtest/gtest.h>

#include "KitTestWindow.h"

namespace {

TEST(Timers, ControlTimersNotifyWithTheirId) {
    KitTestWindow w(
        "<VerticalLayout><Label name=\"tip\" height=\"10\"/><Label name=\"other\"/>"
        "</VerticalLayout>");
    CControlUI* tip = w.Find("tip");
    CControlUI* other = w.Find("other");
    ASSERT_TRUE(w.pm.SetTimer(tip, 5000, 20));
    ASSERT_TRUE(w.pm.SetTimer(other, 6000, 20));
    EXPECT_TRUE(uitest::PumpUntil([&] { return w.Count("timer", "tip") >= 3; }));
    // Ticks of both controls are mixed in this list, and each has to carry the id set for its
    // sender.
    for (const SeenNotify& s : w.seen)
        if (s.type == "timer") {
            EXPECT_EQ(s.sender == "tip" ? 5000u : 6000u, s.wParam);
        }
    EXPECT_TRUE(w.pm.HasTimer(tip, 5000));
    EXPECT_TRUE(w.pm.KillTimer(tip, 5000));
    EXPECT_FALSE(w.pm.KillTimer(tip, 5000));
    // A tick that was already queued when the timer was killed may still arrive, so it is let
    // through before the count is taken.
    uitest::Pump();
    int ticks = w.Count("timer", "tip");
    int otherTicks = w.Count("timer", "other");
    // The other timer keeps running, so time passes while tip stays quiet.
    EXPECT_TRUE(uitest::PumpUntil([&] { return w.Count("timer", "other") >= otherTicks + 3; }));
    EXPECT_EQ(ticks, w.Count("timer", "tip"));
}

TEST(Timers, SettingAgainRestartsAndDestroyedControlsStop) {
    KitTestWindow w(
        "<VerticalLayout name=\"root\"><Label name=\"a\"/><Label name=\"clock\"/>"
        "</VerticalLayout>");
    CControlUI* a = w.Find("a");
    CControlUI* clock = w.Find("clock");
    ASSERT_TRUE(w.pm.SetTimer(a, 1, 20));
    // The same control and id are set twice on purpose. No second entry may linger, or HasTimer
    // would still find one after the removal.
    ASSERT_TRUE(w.pm.SetTimer(a, 1, 20));
    ASSERT_TRUE(w.pm.SetTimer(clock, 2, 20));
    EXPECT_TRUE(uitest::PumpUntil([&] { return w.Count("timer", "a") >= 2; }));
    auto* root = w.Find<CVerticalLayoutUI>("root");
    // The control may be gone after this, so the pointer serves below only as a lookup key and
    // must not be dereferenced.
    ASSERT_TRUE(root->Remove(a));
    EXPECT_FALSE(w.pm.HasTimer(a, 1));
    int ticks = w.Count("timer", "a");
    int clockTicks = w.Count("timer", "clock");
    EXPECT_TRUE(uitest::PumpUntil([&] { return w.Count("timer", "clock") >= clockTicks + 3; }));
    EXPECT_EQ(ticks, w.Count("timer", "a"));
    // Without an id the call is about the control's timers as a whole, so id 2 goes as well.
    w.pm.KillTimer(clock);
    EXPECT_FALSE(w.pm.HasTimer(clock, 2));
}

TEST(Modal, ReturnsTheCloseValueWhileOtherWindowsRun) {
    KitTestWindow owner("<Label name=\"clock\"/>", 200, 100);
    KitTestWindow box("<Button name=\"ok\"/>", 100, 50, false, owner.GetHWND());
    // Recorded in the click handler, because the owner is enabled again by the time ShowModal
    // returns.
    bool ownerDisabledInside = false;
    box.onNotify = [&](TNotifyUI& n) {
        if (n.type == "click") {
            ownerDisabledInside = !::IsWindowEnabled(owner.GetHWND());
            box.Close(7);
        }
    };
    // The box is clicked only after the owner's timer ran twice inside the modal loop.
    owner.onNotify = [&](TNotifyUI& n) {
        // Testing for exactly 2 clicks the box once, although the timer goes on ticking.
        if (n.type == "timer" && owner.Count("timer") == 2) uitest::Click(box.GetHWND(), "ok");
    };
    ASSERT_TRUE(owner.pm.SetTimer(owner.Find("clock"), 1, 20));
    UINT result = box.ShowModal();
    EXPECT_EQ(7u, result);
    EXPECT_TRUE(ownerDisabledInside);
    EXPECT_TRUE(::IsWindowEnabled(owner.GetHWND()));
    EXPECT_FALSE(::IsWindow(box.GetHWND()));
    EXPECT_GE(owner.Count("timer"), 2);
}

TEST(Modal, ClosedByTheSystemGivesZero) {
    KitTestWindow owner("<Label/>", 200, 100);
    KitTestWindow box("<Label name=\"l\"/>", 100, 50, false, owner.GetHWND());
    box.onNotify = [&](TNotifyUI& n) {
        // The window closes without a Close call that carries a value, so ShowModal has nothing to
        // return but 0.
        if (n.type == "windowinit") ::SendMessageW(box.GetHWND(), WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(0u, box.ShowModal());
    EXPECT_TRUE(::IsWindowEnabled(owner.GetHWND()));
}

TEST(Modal, AQuitMessageEndsTheLoopAndStaysQueued) {
    KitTestWindow box("<Label name=\"l\"/>", 100, 50, false);
    box.onNotify = [&](TNotifyUI& n) {
        if (n.type == "windowinit") ::PostQuitMessage(3);
    };
    box.ShowModal();
    // The quit message ends the loop without closing the box.
    EXPECT_TRUE(::IsWindow(box.GetHWND()));
    MSG msg;
    // The loop has to leave WM_QUIT for the message loop outside it. Removing it here also keeps
    // it away from tests that run later; its wParam is the exit code 3.
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(3u, msg.wParam);
}

TEST(Modal, TransparencyMakesALayeredWindow) {
    KitTestWindow w("<Label/>", 100, 50);
    w.pm.SetTransparent(35);
    EXPECT_NE(0, ::GetWindowLongW(w.GetHWND(), GWL_EXSTYLE) & WS_EX_LAYERED);
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(::GetLayeredWindowAttributes(w.GetHWND(), nullptr, &alpha, &flags));
    // The value is used directly as the alpha byte, out of 255, and is not scaled as a percentage.
    EXPECT_EQ(35, alpha);
    EXPECT_EQ(35, w.pm.GetTransparent());
}

}  // namespace

namespace {

TEST(Modal, TestActionsRunInsideTheModalLoopAndMayChain) {
    // The window class is fixed at creation: the box registers its own.
    class Box : public CWindowWnd, public INotifyUI {
    public:
        CPaintManagerUI pm;
        std::vector<std::string> steps;
        // WhenWindowShown finds the box by this name, so the two strings must stay the same.
        const char* GetWindowClassName() const override { return "KitModalBox"; }
        void Notify(TNotifyUI& n) override {
            if (n.type == "click") Close(9);
        }
        LRESULT HandleMessage(UINT m, WPARAM w, LPARAM l) override {
            // The content is attached during creation, so the button exists before the box is
            // shown and can be clicked.
            if (m == WM_CREATE) {
                pm.Init(hwnd);
                CDialogBuilder b;
                pm.AttachDialog(b.Create("<Button name=\"ok\"/>", "", nullptr, &pm));
                pm.AddNotifier(this);
                return 0;
            }
            LRESULT r = 0;
            // The manager sees each later message first; only what it does not claim goes on to
            // the base class.
            if (pm.MessageHandler(m, w, l, r)) return r;
            return CWindowWnd::HandleMessage(m, w, l);
        }
    } box;
    box.Create(nullptr, "box", WS_POPUP, 0, 0, 0, 100, 50);
    std::vector<std::string> steps;
    // Registered before ShowModal, which does not return until the box is closed.
    uitest::WhenWindowShown("KitModalBox", [&](HWND h) {
        steps.push_back("first");
        // h is captured by value because it is a parameter of the outer callback and is gone when
        // the inner one runs. Comparing it with the new handle shows that the second action met
        // the same box.
        uitest::WhenWindowShown("KitModalBox", [&, h](HWND again) {
            steps.push_back(again == h ? "second, same box" : "second, another box");
            uitest::Click(again, "ok");
        });
    });
    EXPECT_EQ(9u, box.ShowModal());
    EXPECT_EQ((std::vector<std::string>{"first", "second, same box"}), steps);
}

}  // namespace
