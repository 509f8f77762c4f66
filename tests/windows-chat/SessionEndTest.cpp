// The session ends while the chat window waits in a modal run of its own: the
// window lives on, hidden, until the run has returned, and only then goes.
#include <functional>
#include <memory>

#include "ChatFixture.h"
#include "core/AppContext.h"
#include "kit/UITest.h"
#include "tests/store/StoreTestSupport.h"

namespace chat {
namespace {

class SessionEndTest : public ChatTest {};

TEST_F(SessionEndTest, TheWindowOutlivesItsModalRunAndThenGoes) {
    const struct {
        const char* name;
        const char* runClass;  // the modal run's window
        bool storeFails;       // the database is held elsewhere, so the store shows its box
        std::function<void(HWND)> start;
        std::function<void(HWND)> finish;
    } cases[] = {
        {"screen capture", "CScreenCapture", false,
         [](HWND chat) { ASSERT_TRUE(uitest::Click(chat, "screenBtn")); },
         // a picture is cut after the session's end
         [](HWND capture) { CutSelection(capture); }},
        {"store box of the history page", "#32770", true,
         [](HWND chat) { ASSERT_TRUE(uitest::Click(chat, "showHistory")); },
         [](HWND box) { ::PostMessageA(box, WM_COMMAND, IDOK, 0); }},
        {"store box of the rating", "#32770", true,
         [](HWND chat) {
             ASSERT_TRUE(ShowRatingPage(chat));
             ASSERT_TRUE(uitest::Click(chat, "optionBtn"));
         },
         [](HWND box) { ::PostMessageA(box, WM_COMMAND, IDOK, 0); }},
        {"open-file dialog", "#32770", false,
         [](HWND chat) { ASSERT_TRUE(uitest::Click(chat, "upload_file")); },
         [](HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }},
    };
    const std::string dbPath = AppContext::GetInstance().GetUserFolder() + "\\msg.db";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_contactWindows.reset(new ContactWindowRegistry(profile_));
        CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
        ASSERT_NE(nullptr, chat);
        HWND hwnd = chat->GetHWND();
        std::unique_ptr<storetest::ExclusiveLocker> locker;
        if (c.storeFails) locker.reset(new storetest::ExclusiveLocker(dbPath));

        bool ran = false, aliveInRun = false, hiddenInRun = false;
        uitest::WhenWindowShown(c.runClass, [&](HWND run) {
            ran = true;
            g_contactWindows->CloseAll();
            uitest::Pump();  // the close arrives inside the run
            aliveInRun = ::IsWindow(hwnd) != FALSE;
            hiddenInRun = aliveInRun && !::IsWindowVisible(hwnd);
            if (locker) locker->Release();
            c.finish(run);
        });
        c.start(hwnd);
        EXPECT_TRUE(uitest::PumpUntil([&] { return ran && !::IsWindow(hwnd); }));
        EXPECT_TRUE(aliveInRun);
        EXPECT_TRUE(hiddenInRun);
    }
}

}  // namespace
}  // namespace chat
