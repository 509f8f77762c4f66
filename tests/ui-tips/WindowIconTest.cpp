// The window icon of boxes and toasts: every window takes the same shared
// icon, so however many of them open and close, none leaves icons behind.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/AppContext.h"
#include "kit/UITest.h"
#include "tests/support/TestSupport.h"
#include "ui/OnlineTipsBox.h"
#include "ui/TipsBox.h"

namespace {

// Sets keep equal handles once, so one element after fifty windows means that all of them gave the
// same icon.
struct Icons {
    std::set<HICON> big, small;
    void Record(HWND window) {
        // WM_GETICON lends the handle that the window uses, so it must not be destroyed here. A
        // window without an icon would add null, which the checks at the end catch.
        big.insert(reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, ICON_BIG, 0)));
        small.insert(reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, ICON_SMALL, 0)));
    }
};

// GetIconInfo fails on a destroyed handle, which makes it a test for a living icon. On success it
// creates new bitmaps that the caller must delete; a monochrome icon has no colour bitmap.
bool IsValidIcon(HICON icon) {
    ICONINFO info = {};
    if (!::GetIconInfo(icon, &info)) return false;
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    return true;
}

}  // namespace

TEST(WindowIcons, FiftyBoxesAndToastsShareOneIconThatOutlivesThem) {
    AppContext::GetInstance().LoadConfiguration(testsupport::SourceDir());
    Icons icons;
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE("box " + std::to_string(i));
        bool answered = false;
        uitest::WhenWindowShown("CTipsBox", [&](HWND box) {
            // Recorded before the click, since the window cannot be asked once it has closed.
            icons.Record(box);
            answered = uitest::Click(box, "BtnOK");
        });
        EXPECT_EQ(ShowTipsBox(nullptr, 1, 0, "确定退出吗?", "提示"), 1);
        ASSERT_TRUE(answered);
    }
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE("toast " + std::to_string(i));
        ShowOnlineTipsBox(nullptr, 1, 3, "张三", std::to_string(1000 + i));
        HWND toast = nullptr;
        {
            // The lock covers only the look at the list and is free again before messages are
            // pumped below.
            std::lock_guard<std::mutex> guard(g_onlineToastsLock);
            // Exactly one, because each round waits until its toast is gone before the next
            // begins.
            ASSERT_EQ(g_onlineToasts.size(), 1u);
            toast = g_onlineToasts.back()->GetHWND();
        }
        icons.Record(toast);
        // The close button can be clicked only once the toast's layout is up, so wait for it
        // first.
        ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(toast, "closebtn"); }));
        ASSERT_TRUE(uitest::Click(toast, "closebtn"));
        ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(toast); }));
    }
    // Fifty windows were recorded; one that loaded an icon of its own would add a second handle.
    ASSERT_EQ(icons.big.size(), 1u);
    ASSERT_EQ(icons.small.size(), 1u);
    HICON big = *icons.big.begin(), small = *icons.small.begin();
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    // Big and small are separate icons, so one handle serving both sizes would fail here.
    EXPECT_NE(big, small);
    // Their windows are gone; the shared icons stay for the next ones.
    EXPECT_TRUE(IsValidIcon(big));
    EXPECT_TRUE(IsValidIcon(small));
}
