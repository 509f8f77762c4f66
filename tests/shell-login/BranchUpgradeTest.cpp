// The branch chooser's update of branch.ini from the fake web server.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "kit/UITest.h"
#include "shell/LoginFrame.h"
#include "tests/shell-login/LoginFixture.h"
#include "tests/support/FakeServer.h"

namespace {

// The three states of versionAnswer pick how the version request goes: null leaves the server's
// own answer, a non-empty text is queued as the reply, and an empty text makes the request fail
// with status 500.
struct UpgradeCase {
    const char* name;
    const char* versionAnswer;  // null: the server's own answer to an older version
    bool downloadFails;
    const char* message;
    bool listChanged;
};

}  // namespace

TEST(BranchUpgrade, UpdatesTheDirectoryAndShowsWhatHappened) {
    testsupport::FakeServer server;
    ASSERT_TRUE(server.ok()) << server.LastError();
    // A failed version request is expected to read the same as "no newer list", while a failed
    // download has a message of its own.
    const UpgradeCase cases[] = {
        {"no newer list", "false", false, "营业部为最新版本！", false},
        {"version request fails", "", false, "营业部为最新版本！", false},
        {"newer list", nullptr, false, "更新营业部成功！", true},
        {"download fails", nullptr, true, "更新营业部失败！", false},
    };
    for (const UpgradeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.Reset());
        ProgramFolder folder;
        ASSERT_TRUE(::CopyFileA(server.DomainIniPath().c_str(), folder.Config("domain.ini").c_str(), FALSE));
        AppContext::GetInstance().LoadConfiguration(folder.Path());
        // The old list holds one row with a known name, so one row reading 旧营业部 after the click
        // means that the list was kept.
        folder.WriteConfig("branch.ini", "[VERSION]\r\nversion=old\r\n[HD]\r\nid0=0999,旧营业部\r\n");
        if (c.versionAnswer && *c.versionAnswer)
            server.AnswerNext("W", "/customServiceAction.do", "getBranchVersion", c.versionAnswer, 200,
                              "text/plain");
        else if (c.versionAnswer)
            server.FailNext("W", "/customServiceAction.do", "getBranchVersion", 500);
        if (c.downloadFails) server.FailNext("W", "/lastbranch.txt", "", 500);

        OwnerWindow owner;
        auto* frame = new CUCLoginFrame("", 0, false);
        frame->ownerWindow = owner.hwnd;
        frame->Create(nullptr, "登录", 0x10CF0000, 0x60000, 0, 0, 0, 0);
        HWND login = frame->GetHWND();
        ASSERT_TRUE(uitest::PumpUntil([&] { return ::IsWindowVisible(login) != 0; }));

        std::string message, firstRow;
        int rows = 0;
        bool ran = false;
        // The handler is registered before the click that opens the chooser. It fills the locals
        // by reference, so they are read further down once ran is set and the chooser has gone.
        uitest::WhenWindowShown("CBranchChooser", [&](HWND chooser) {
            ran = true;
            uitest::Click(chooser, "upgrade");
            // A non-empty errLabel is the sign that the upgrade attempt has ended; rows counted
            // before that could still be the old ones.
            uitest::PumpUntil([&] { return !uitest::Text(chooser, "errLabel").empty(); });
            message = uitest::Text(chooser, "errLabel");
            auto* list = dynamic_cast<CListUI*>(uitest::Find(chooser, "branchList"));
            rows = list->GetCount();
            if (rows) firstRow = list->GetItemAt(0)->GetText();
            uitest::Click(chooser, "closebtn");
        });
        ASSERT_TRUE(uitest::Click(login, "yybselect"));
        ASSERT_TRUE(uitest::PumpUntil([&] { return ran && !uitest::FindShownWindow("CBranchChooser"); }));
        EXPECT_EQ(c.message, message);
        // "ALL" is shown again from the new file after a successful update.
        if (c.listChanged) {
            EXPECT_GT(rows, 1);
            EXPECT_NE("旧营业部", firstRow);
        } else {
            EXPECT_EQ(1, rows);
            EXPECT_EQ("旧营业部", firstRow);
        }
        ::DestroyWindow(login);
        // The login window goes while its owner still exists, as owner is destroyed at the end of
        // the loop body.
        uitest::Pump();
    }
}
