// The message box, run modally and answered with real clicks from inside its
// own message loop.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "kit/UITest.h"
#include "tests/support/TestSupport.h"
#include "ui/TipsBox.h"

namespace {

// ShownGroups reports in this order, so the expected lists below must name their groups in the
// same order.
const char* const kGroups[] = {"layoutOK", "layoutCancel", "layoutYes", "layoutNo"};

class TipsBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        AppContext::GetInstance().LoadConfiguration(testsupport::SourceDir());
    }
    // The skin values are globals that one test changes, so each test starts from no image and
    // colour 0.
    void SetUp() override {
        g_skinImage.clear();
        g_skinBkColor = 0;
    }

    // Opens the box and runs `inside` on it from within the modal loop.
    int Run(int icon, int buttons, const std::function<void(HWND)>& inside) {
        // Without this flag a box that never showed up would skip the checks in inside, and the
        // test could still pass.
        bool ran = false;
        // Registered before the box is opened, because ShowTipsBox returns only once the box has
        // closed. For that reason inside must also bring about the close.
        uitest::WhenWindowShown("CTipsBox", [&](HWND box) {
            ran = true;
            inside(box);
        });
        int result = ShowTipsBox(nullptr, icon, buttons, "确定退出吗?", "提示");
        EXPECT_TRUE(ran);
        return result;
    }
};

std::vector<std::string> ShownGroups(HWND box) {
    std::vector<std::string> shown;
    for (const char* g : kGroups)
        if (uitest::IsShown(box, g)) shown.push_back(g);
    return shown;
}

}  // namespace

TEST_F(TipsBoxTest, ButtonSetsAndTheirResults) {
    using Groups = std::vector<std::string>;
    // Each answer has its own result whatever the set: OK 1, Cancel 2, Yes 3, No 4. Cancel gives 2
    // both beside OK and on its own. Yes and No are clicked on their groups, the other two on
    // buttons inside theirs.
    struct Case {
        int buttons;
        const char* click;
        int result;
        Groups shown;
    } cases[] = {
        {0, "BtnOK", 1, {"layoutOK"}},
        {1, "BtnOK", 1, {"layoutOK", "layoutCancel"}},
        {1, "BtnCancel", 2, {"layoutOK", "layoutCancel"}},
        {2, "layoutYes", 3, {"layoutYes", "layoutNo"}},
        {2, "layoutNo", 4, {"layoutYes", "layoutNo"}},
        {3, "BtnCancel", 2, {"layoutCancel"}},
        // The close button leaves 0 whatever the set.
        {0, "closebtn", 0, {"layoutOK"}},
        {1, "closebtn", 0, {"layoutOK", "layoutCancel"}},
        {2, "closebtn", 0, {"layoutYes", "layoutNo"}},
        {3, "closebtn", 0, {"layoutCancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.buttons) + " " + c.click);
        Groups shown;
        // Filled from within the box and compared afterwards, since its controls are gone once Run
        // returns.
        std::string title, text;
        int result = Run(1, c.buttons, [&](HWND box) {
            shown = ShownGroups(box);
            // Everything is read before the click, which ends the box.
            title = uitest::Text(box, "title");
            text = uitest::Text(box, "tipsText");
            EXPECT_TRUE(uitest::Click(box, c.click));
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(title, "提示");
        EXPECT_EQ(text, "确定退出吗?");
        EXPECT_EQ(uitest::FindShownWindow("CTipsBox"), nullptr);
    }
}

TEST_F(TipsBoxTest, EscDoesNothingAndAltF4ClosesWithZero) {
    bool stillOpenAfterEsc = false;
    // Button set 1 has a Cancel button, so an Esc that acted as Cancel would close the box with 2.
    int result = Run(1, 1, [&](HWND box) {
        uitest::PostKey(box, VK_ESCAPE);
        // The posted key is handled only when messages are pumped; without this the check below
        // would run too early and prove nothing.
        uitest::Pump();  // the key, and a close it might have caused
        stillOpenAfterEsc = ::IsWindow(box) && ::IsWindowVisible(box);
        ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_TRUE(stillOpenAfterEsc);
    // Closing through the system command counts as the close button does, not as Cancel.
    EXPECT_EQ(result, 0);
}

TEST_F(TipsBoxTest, IconImages) {
    // Values 0 to 3 choose an image. Others, such as 7 and -1, leave the one from the layout,
    // which is the same as for 1.
    struct Case {
        int icon;
        const char* image;
    } cases[] = {
        {0, "AlertIcon\\error.png"},   {1, "AlertIcon\\info.png"}, {2, "AlertIcon\\question.png"},
        {3, "AlertIcon\\warning.png"}, {7, "AlertIcon\\info.png"},  // the layout's own image
        {-1, "AlertIcon\\info.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        std::string image;
        Run(c.icon, 0, [&](HWND box) {
            // If the control is not found, image stays empty and the comparison fails. The click
            // still follows, so the box closes either way.
            if (CControlUI* icon = uitest::Find(box, "tipsIcon")) image = icon->GetBkImage();
            uitest::Click(box, "BtnOK");
        });
        EXPECT_EQ(image, c.image);
    }
}

TEST_F(TipsBoxTest, StartsWithTheCurrentSkinAndFollowsChanges) {
    g_skinImage = "Skin\\bg2.png";
    g_skinBkColor = 0xFF112233;
    // Taken as a baseline, so the checks hold even if other receivers are registered already.
    size_t receiversBefore = g_skinObserver.ReceiverCount();
    std::string firstImage, laterImage;
    DWORD firstColor = 0, laterColor = 0;
    size_t receiversWhileOpen = 0;
    int result = Run(3, 2, [&](HWND box) {
        CControlUI* bg = uitest::Find(box, "bg");
        ASSERT_NE(bg, nullptr);
        firstImage = bg->GetBkImage();
        firstColor = bg->GetBkColor();
        receiversWhileOpen = g_skinObserver.ReceiverCount();
        // The new values are read right after this call with no pumping between, so the box must
        // take them within the broadcast itself. The empty image has to clear the earlier one, not
        // leave it under the colour.
        g_skinObserver.Broadcast({0xFF445566, ""});  // a colour skin
        laterImage = bg->GetBkImage();
        laterColor = bg->GetBkColor();
        uitest::Click(box, "layoutYes");
    });
    EXPECT_EQ(result, 3);
    EXPECT_EQ(firstImage, "file='Skin\\bg2.png' corner='600,200,1,1'");
    EXPECT_EQ(firstColor, 0xFF112233u);
    EXPECT_EQ(laterImage, "");
    EXPECT_EQ(laterColor, 0xFF445566u);
    // The open box accounts for exactly one more receiver.
    EXPECT_EQ(receiversWhileOpen, receiversBefore + 1);
    // The closed box unregistered itself: a later broadcast reaches nobody dead.
    EXPECT_EQ(g_skinObserver.ReceiverCount(), receiversBefore);
    g_skinObserver.Broadcast({0xFF000000, "Skin\\bg1.png"});
}
