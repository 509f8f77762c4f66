// The login window driven through real clicks and keys, with a stand-in main window.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/AppContext.h"
#include "core/WindowMessages.h"
#include "kit/UITest.h"
#include "shell/LoginFrame.h"
#include "tests/shell-login/LoginFixture.h"
#include "tests/support/TestSupport.h"

namespace {

class LoginFrameTest : public ::testing::Test {
protected:
    // Opens the login window as the main window does.
    CUCLoginFrame* Open(bool autoLogin) {
        // The tests never delete the frame. They destroy its window, and read loginPending through
        // the returned pointer only while that window exists.
        auto* frame = new CUCLoginFrame("", 0xFF2B7CD3, autoLogin);
        // Set before Create, so the form has somewhere to send its request from the moment the
        // window exists.
        frame->ownerWindow = owner.hwnd;
        EXPECT_NE(nullptr, frame->Create(nullptr, "登录", 0x10CF0000, 0x60000, 0, 0, 600, 800));
        frame->CenterWindow();
        window = frame->GetHWND();
        // A window started hidden does not become visible by itself, so waiting for it here would
        // end in a failed check.
        if (!AppContext::GetInstance().IsStartHidden()) {
            EXPECT_TRUE(uitest::PumpUntil([&] { return ::IsWindowVisible(window) != 0; }));
        }
        return frame;
    }
    void TearDown() override {
        // Several tests have already closed the window, or let it close itself, by the time this
        // runs. The pump then handles what is still queued while owner and folder exist.
        if (::IsWindow(window)) ::DestroyWindow(window);
        uitest::Pump();
    }
    std::string Text(const char* name) { return uitest::Text(window, name); }
    bool Enabled(const char* name) {
        CControlUI* c = uitest::Find(window, name);
        return c && c->IsEnabled();
    }
    // Sets the controls directly instead of typing. An empty branch also empties the branch name,
    // so the two stay a pair. The type is matched against the items' user data, not their visible
    // text, and a type no item carries leaves the selection as it was.
    void Fill(const std::string& branch, const std::string& type, const std::string& account,
              const std::string& password) {
        uitest::Find(window, "branch")->SetText(branch);
        uitest::Find(window, "branchNum")->SetText(branch.empty() ? "" : "测试营业部");
        auto* combo = dynamic_cast<CComboUI*>(uitest::Find(window, "acountType"));
        for (int i = 0; i < combo->GetCount(); ++i)
            if (combo->GetItemAt(i)->GetUserData() == type) combo->SelectItem(i);
        uitest::Find(window, "account_loginForm")->SetText(account);
        uitest::Find(window, "password_loginForm")->SetText(password);
    }
    // Posts the failure as a login worker's report would arrive. The message is handled after this
    // call has returned, so the text lives on the heap and is not deleted here: it goes over with
    // the message.
    void Fail(const std::string& text) {
        ::PostMessageW(window, WM_LOGIN_FAILED, 0, (LPARAM) new std::string(text));
    }

    // Declared first, so it is built before the owner window and removed after it.
    ProgramFolder folder;
    OwnerWindow owner;
    // The window opened last. Open overwrites it, so a loop has to destroy the old window before
    // opening the next.
    HWND window = nullptr;
};

}  // namespace

// Opens the form once per user.ini and compares what was filled in. Among these cases only
// isSave=0 clears the remember box and leaves the stored account out; a missing or empty isSave
// counts as yes.
TEST_F(LoginFrameTest, RememberedAccountFromUserIni) {
    struct Case {
        const char* name;
        // A std::string, because the protected password is computed at run time and joined into
        // the text.
        std::string userIni;
        bool remember;
        const char* branch;
        const char* branchName;
        const char* type;
        const char* account;
        std::string password;
        // False only for type 16, which needs no branch.
        bool chooserShown;
    } cases[] = {
        {"no user.ini", "", true, "", "", "1", "", "", true},
        {"isSave 0", "[UserInfo]\r\nisSave=0\r\nbranchId=1001\r\ncustId=880001\r\nuserType=2\r\n",
         false, "", "", "1", "", "", true},
        {"remembered, plain password",
         "[UserInfo]\r\nisSave=1\r\nbranchId=1001\r\nbranchName=上海营业部\r\nuserType=2\r\n"
         "custId=880001\r\npassword=secret\r\n",
         true, "1001", "上海营业部", "2", "880001", "secret", true},
        {"remembered staff, protected password",
         "[UserInfo]\r\nisSave=\r\ncustId=staff7\r\nuserType=16\r\npassword=" +
             ProtectSecret("p@ss") + "\r\n",
         true, "", "", "16", "staff7", "p@ss", false},
        {"unknown type keeps the layout's", "[UserInfo]\r\nuserType=99\r\ncustId=1\r\n", true, "",
         "", "1", "1", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so a user.ini written for one case cannot fill the form of
        // the next.
        ProgramFolder own;
        if (!c.userIni.empty()) own.WriteConfig("user.ini", c.userIni);
        CUCLoginFrame* frame = Open(false);
        auto* option = dynamic_cast<COptionUI*>(uitest::Find(window, "isChecked_loginForm"));
        ASSERT_NE(nullptr, option);
        EXPECT_EQ(c.remember, option->IsSelected());
        EXPECT_EQ(c.branch, Text("branch"));
        EXPECT_EQ(c.branchName, Text("branchNum"));
        auto* combo = dynamic_cast<CComboUI*>(uitest::Find(window, "acountType"));
        // Compares the selected item's user data. For the unknown type 99 this is still "1", while
        // the account from the same file is taken over.
        EXPECT_EQ(c.type, combo->GetItemAt(combo->GetCurSel())->GetUserData());
        EXPECT_EQ(c.account, Text("account_loginForm"));
        EXPECT_EQ(c.password, Text("password_loginForm"));
        EXPECT_EQ(c.chooserShown, uitest::IsShown(window, "yybselect"));
        // A remembered password alone does not start a login when the window was opened without
        // the automatic attempt.
        EXPECT_FALSE(frame->loginPending);
        ::DestroyWindow(window);
    }
}

// The rows fix the order of the checks: branch, type, account, password. The second row lacks a
// branch and also has type 0, and the branch message wins. Types 2 and 16 pass without a branch.
TEST_F(LoginFrameTest, ChecksTheFormInOrderAndSendsTheRequest) {
    struct Case {
        const char* branch;
        const char* type;
        const char* account;
        const char* password;
        const char* message;     // "" when the request goes out
        // Null in the rows that expect a message, so it may be read only in the branch where a
        // request goes out.
        const char* sentBranch;  // branch id of the request
    } cases[] = {
        {"", "1", "880001", "pw", "请选择营业部！", nullptr},
        {"", "0", "880001", "pw", "请选择营业部！", nullptr},
        {"1001", "0", "880001", "pw", "请选择账户类型！", nullptr},
        {"1001", "1", "", "pw", "请输入您的账号！", nullptr},
        {"1001", "1", "880001", "", "请输入您的服务密码！", nullptr},
        {"", "16", "staff", "pw", "", ""},
        {"1001", "16", "staff", "pw", "", ""},  // staff never send a branch
        {"", "2", "880001", "pw", "", ""},
        {"1001", "2", "880001", "pw", "", "1001"},
        {"1001", "1", "880001", "pw", "", "1001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.branch) + "/" + c.type + "/" + c.account + "/" + c.password);
        // The owner window serves all rows; without this the wait for exactly one request would
        // count those of earlier rows.
        owner.requests.clear();
        CUCLoginFrame* frame = Open(false);
        Fill(c.branch, c.type, c.account, c.password);
        ASSERT_TRUE(uitest::Click(window, "loginButton_loginForm"));
        if (*c.message) {
            EXPECT_TRUE(uitest::PumpUntil([&] { return Text("msg_show_loginForm") == c.message; }))
                << Text("msg_show_loginForm");
            EXPECT_FALSE(frame->loginPending);
            EXPECT_EQ("登录", Text("loginButton_loginForm"));
            EXPECT_TRUE(Enabled("account_loginForm"));
        } else {
            ASSERT_TRUE(uitest::PumpUntil([&] { return owner.requests.size() == 1; }));
            const LoginInfo& r = owner.requests[0];
            EXPECT_EQ(c.sentBranch, r.branchId);
            // The name follows the id. For 1001 with type 16, Fill sets a branch name, yet both id
            // and name are expected to be empty in the request.
            EXPECT_EQ(*c.sentBranch ? "测试营业部" : "", r.branchName);
            EXPECT_EQ(c.type, r.userType);
            EXPECT_EQ(c.account, r.custId);
            EXPECT_EQ(c.password, r.password);
            // Fill does not touch the remember box, so this is the form's own default.
            EXPECT_TRUE(r.isSave);
            EXPECT_EQ("取消登录", Text("loginButton_loginForm"));
            // The button stays usable while the other inputs are locked, because it now cancels.
            EXPECT_TRUE(Enabled("loginButton_loginForm"));
            EXPECT_EQ("", Text("msg_show_loginForm"));
            for (const char* f : {"yybselect", "acountType", "account_loginForm",
                                  "password_loginForm", "isChecked_loginForm"})
                EXPECT_FALSE(Enabled(f)) << f;
            EXPECT_TRUE(uitest::IsShown(window, "loginprogress"));
        }
        ::DestroyWindow(window);
    }
}

// Selecting the type is enough to hide or show the chooser; no click on the login button is
// involved.
TEST_F(LoginFrameTest, AccountTypeStaffHidesTheChooser) {
    Open(false);
    Fill("", "16", "", "");
    EXPECT_FALSE(uitest::IsShown(window, "yybselect"));
    Fill("", "2", "", "");
    EXPECT_TRUE(uitest::IsShown(window, "yybselect"));
}

// An automatic attempt goes out with no account and no type, although nothing was filled in, so
// the form's checks do not apply to it.
TEST_F(LoginFrameTest, AutomaticAttemptAndItsSilentFailure) {
    CUCLoginFrame* frame = Open(true);
    ASSERT_TRUE(uitest::PumpUntil([&] { return owner.requests.size() == 1; }));
    EXPECT_EQ("", owner.requests[0].custId);
    EXPECT_EQ("", owner.requests[0].userType);
    EXPECT_TRUE(frame->loginPending);
    // The progress bar runs while the request is out.
    auto* progress = dynamic_cast<CProgressUI*>(uitest::Find(window, "loginprogress"));
    // Reaching 2 takes time, so the bar has to advance while messages are pumped.
    EXPECT_TRUE(uitest::PumpUntil([&] { return progress->GetValue() >= 2; }));

    // An empty text ends the attempt without a message, but the form must still unlock.
    Fail("");
    EXPECT_TRUE(uitest::PumpUntil([&] { return !frame->loginPending; }));
    EXPECT_EQ("", Text("msg_show_loginForm"));
    EXPECT_EQ("登录", Text("loginButton_loginForm"));
    EXPECT_FALSE(uitest::IsShown(window, "loginprogress"));
    EXPECT_TRUE(Enabled("account_loginForm"));
}

TEST_F(LoginFrameTest, TakesTheProgramIconOnceShownAlsoWhenStartedHidden) {
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        // Set before Open, which would otherwise wait for a window that stays hidden.
        AppContext::GetInstance().SetStartHidden(hidden);
        Open(false);
        // Both sizes: the taskbar's and the task switcher's.
        EXPECT_TRUE(uitest::PumpUntil([&] {
            return ::SendMessageW(window, WM_GETICON, ICON_BIG, 0) != 0 &&
                   ::SendMessageW(window, WM_GETICON, ICON_SMALL, 0) != 0;
        }));
        ::DestroyWindow(window);
    }
    // The flag belongs to the singleton and would carry over into the tests that follow.
    AppContext::GetInstance().SetStartHidden(false);
}

TEST_F(LoginFrameTest, HiddenStartIsShownByAFailure) {
    AppContext::GetInstance().SetStartHidden(true);
    Open(true);
    ASSERT_TRUE(uitest::PumpUntil([&] { return owner.requests.size() == 1; }));
    // Created visible by its style, as the main window makes it, then kept hidden.
    EXPECT_TRUE(uitest::PumpUntil([&] { return !::IsWindowVisible(window); }));
    Fail("ERROR-051:网络连接失败或服务器异常");
    EXPECT_TRUE(uitest::PumpUntil([&] { return ::IsWindowVisible(window) != 0; }));
    // The failure itself clears the flag, so this test has no reset of its own.
    EXPECT_FALSE(AppContext::GetInstance().IsStartHidden());
    EXPECT_EQ("ERROR-051:网络连接失败或服务器异常", Text("msg_show_loginForm"));
}

TEST_F(LoginFrameTest, LoginButtonCancelsThePendingRequest) {
    CUCLoginFrame* frame = Open(false);
    Fill("1001", "1", "880001", "pw");
    uitest::Click(window, "loginButton_loginForm");
    // The second click means cancel only once the first has put the form into the pending state.
    ASSERT_TRUE(uitest::PumpUntil([&] { return frame->loginPending; }));
    uitest::Click(window, "loginButton_loginForm");
    ASSERT_TRUE(uitest::PumpUntil([&] { return owner.cancels == 1; }));
    EXPECT_FALSE(frame->loginPending);
    EXPECT_EQ("登录", Text("loginButton_loginForm"));
    EXPECT_FALSE(uitest::IsShown(window, "loginprogress"));
    EXPECT_TRUE(Enabled("password_loginForm"));
    // Still the one request of the first click: cancelling must not send the form again.
    EXPECT_EQ(1u, owner.requests.size());
    // A worker that was already past cancelling still reports; the form takes it as usual.
    Fail("ERROR-052:登录失败");
    EXPECT_TRUE(uitest::PumpUntil([&] { return Text("msg_show_loginForm") == "ERROR-052:登录失败"; }));
}

// Enter can reach the form by two ways. If both acted, the second would find a login pending and
// cancel it, so one request and no cancel must be seen together.
TEST_F(LoginFrameTest, EnterInTheAccountFieldStartsExactlyOneLogin) {
    CUCLoginFrame* frame = Open(false);
    Fill("1001", "1", "880001", "pw");
    auto* edit = dynamic_cast<CEditUI*>(uitest::Find(window, "account_loginForm"));
    ::SetForegroundWindow(window);
    ::SetFocus(edit->GetNativeWindow());
    // The key goes to the edit's own native window, which has the focus, not to the login window.
    uitest::PostKey(edit->GetNativeWindow(), VK_RETURN);
    ASSERT_TRUE(uitest::PumpUntil([&] { return owner.requests.size() == 1; }));
    // Both roads of the key act in the same dispatch: a cancel would be in already.
    EXPECT_TRUE(frame->loginPending);
    EXPECT_EQ(0, owner.cancels);
}

// Closing only asks: the exit count rises by one for each way of closing, and the window stays
// until its owner acts.
TEST_F(LoginFrameTest, CloseButtonAndTitleBarCloseAskTheMainWindow) {
    Open(false);
    uitest::Click(window, "closebtn");
    ASSERT_TRUE(uitest::PumpUntil([&] { return owner.exits == 1; }));
    ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return owner.exits == 2; }));
    EXPECT_TRUE(::IsWindowVisible(window)) << "only the main window ends the program";
}

// The form destroys its own window on success, which is why TearDown checks the handle first.
TEST_F(LoginFrameTest, SuccessClosesTheWindow) {
    Open(true);
    ::PostMessageW(window, WM_LOGIN_SUCCEEDED, 0, 0);
    EXPECT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(window); }));
}

TEST_F(LoginFrameTest, WebLoginLinkOpensTheConfiguredPage) {
    // Names the file in which opened addresses are recorded; without it there is nothing to
    // compare.
    std::string log = testsupport::UnixToWindowsPath(testsupport::Env("VARA_BROWSER_LOG"));
    ASSERT_FALSE(log.empty()) << "VARA_BROWSER_LOG is not set";
    // The process id and tick count make the address differ from those of earlier runs, whose
    // lines may still be in the log. Two numbers of up to ten digits bring it to 49 characters at
    // most, well inside the buffer.
    char url[96];
    snprintf(url, sizeof url, "http://127.0.0.1:9/weblogin-%lu-%lu", ::GetCurrentProcessId(),
             ::GetTickCount());
    // Written before the window opens, so the address is in place when the link is clicked.
    folder.WriteConfig("domain.ini", std::string("[domain]\r\nwebLongin=") + url + "\r\n");
    Open(false);
    ASSERT_TRUE(uitest::Click(window, "ykdj"));
    // The log is read afresh on each try, since the entry may appear some time after the click.
    EXPECT_TRUE(uitest::PumpUntil(
        [&] { return testsupport::ReadFile(log).find(url) != std::string::npos; }));
}
