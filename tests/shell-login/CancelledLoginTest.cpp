// A login cancelled while one of its requests is held at the server, then a
// sign-on with another account: the held answer, when it comes at last,
// leaves the signed-on customer's session as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/LoggedInState.h"
#include "kit/UITest.h"
#include "service/NoticeLibrary.h"
#include "service/SsoLibrary.h"
#include "shell/LoginWorker.h"
#include "shell/MainFrame.h"
#include "shell/SessionTiming.h"
#include "store/MsgDbSchema.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"
#include "ui/SkinBroadcast.h"
#include "windows/ContactWindowRegistry.h"

// Bound from the test's folder, as VARA.exe binds them.
static SsoLibraryBinding ssoBinding;
static NoticeLibraryBinding noticeBinding;

namespace {

using testsupport::FakeServer;
using testsupport::PumpUntil;

const char kVisitorRoute[] = "/visitorAction.do";
const char kFirst[] = "10001";  // has account manager 4001
const char kSecond[] = "10002";

FakeServer& Server() {
    static FakeServer server;
    return server;
}

BOOL CALLBACK CollectWindow(HWND h, LPARAM found) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(h);
    return TRUE;
}

class CancelledLogin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server().ok()) << Server().LastError();
        ASSERT_TRUE(Server().Reset()) << Server().LastError();
        ASSERT_TRUE(
            testsupport::CopyTree(testsupport::SourceDir() + "\\ClientSkin", dir / "ClientSkin"));
        ::CreateDirectoryA((dir / "Config").c_str(), nullptr);
        ASSERT_TRUE(::CopyFileA(Server().DomainIniPath().c_str(),
                                (dir / "Config\\domain.ini").c_str(), FALSE));
        ASSERT_TRUE(testsupport::WriteFile(dir / "Config\\user.ini", "[Skin]\r\n"));
        // No sign-on cached: the login window waits for the form.
        ::SetEnvironmentVariableA("VARA_STANDIN_SSO_DIR", dir.path().c_str());
        AppContext& app = AppContext::GetInstance();
        app.LoadConfiguration(dir.path());
        app.TakeStartParam();
        SetMsgDbOpener(&OpenMsgDb);
        // The session's presence walk would put its own list back over
        // whatever the cancelled pass left; here it waits.
        SessionTiming timing;
        timing.presencePauseMs = 600000;
        SetSessionTiming(timing);
    }

    // The program's main window, made as WinMain makes it, with its login window.
    void Start() {
        g_skinImage = "<unset>";
        frame = new MainFrame();
        main = frame->Create(nullptr, "KQ", 0x10CF0000, 0x60000, 0, 0, 600, 800);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(
            PumpUntil([&] { return frame->loginWindow && ::IsWindow(frame->loginWindow); }));
    }

    void TearDown() override {
        Server().ClearRules();
        if (frame && ::IsWindow(main)) {
            frame->EndSession();
            if (frame->loginWindow && ::IsWindow(frame->loginWindow))
                ::DestroyWindow(frame->loginWindow);
            ::DestroyWindow(main);
        }
        WaitForLoginWorkers(60000);
        uitest::Pump();
        MSG m;
        while (::PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        std::vector<HWND> left;
        ::EnumThreadWindows(::GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&left));
        for (HWND h : left) ::DestroyWindow(h);
        uitest::Pump();
        g_contactWindows.reset();
        SetSessionTiming(SessionTiming());
        ::SetEnvironmentVariableA("VARA_STANDIN_SSO_DIR", nullptr);
        frame = nullptr;
    }

    // Types the account into the login window once its form is ready, and clicks the button.
    void Submit(const std::string& account) {
        HWND login = frame->loginWindow;
        ASSERT_TRUE(login && ::IsWindow(login));
        ASSERT_TRUE(PumpUntil([&] {
            CControlUI* edit = uitest::Find(login, "account_loginForm");
            return edit && edit->IsEnabled() &&
                   uitest::Text(login, "loginButton_loginForm") == "登录";
        }));
        uitest::Find(login, "branch")->SetText("3101");
        uitest::Find(login, "branchNum")->SetText("上海浦东营业部");
        auto* combo = dynamic_cast<CComboUI*>(uitest::Find(login, "acountType"));
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->GetCount(); ++i)
            if (combo->GetItemAt(i)->GetUserData() == "1") combo->SelectItem(i);
        uitest::Find(login, "account_loginForm")->SetText(account);
        uitest::Find(login, "password_loginForm")->SetText("123456");
        ASSERT_TRUE(uitest::Click(login, "loginButton_loginForm"));
    }

    testsupport::TempDir dir{"vara-cancelled"};
    MainFrame* frame = nullptr;
    HWND main = nullptr;
};

}  // namespace

TEST_F(CancelledLogin, ItsLateAnswerLeavesTheNextSessionAlone) {
    const struct {
        const char* name;
        const char* server;
        const char* route;
        const char* method;
        bool refused;  // the held answer refuses the first account
    } cases[] = {
        {"web login answers", "W", kVisitorRoute, "loginForAir", false},
        {"web login refuses", "W", kVisitorRoute, "loginForAir", true},
        {"presence answers", "K", "/customServiceAction.do", "searchCustomServciesForAir", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Start();
        int held = Server().HangNext(c.server, c.route, c.method);
        ASSERT_NE(held, 0) << Server().LastError();
        Submit(kFirst);
        ASSERT_TRUE(PumpUntil(
            [&] { return Server().Log(c.server, c.route, c.method, 0, false).size() == 1; },
            30000));
        // The same button cancels the pass that is held.
        ASSERT_TRUE(uitest::Click(frame->loginWindow, "loginButton_loginForm"));
        Submit(kSecond);
        ASSERT_TRUE(PumpUntil([&] { return frame->loggedIn && !frame->loginWindow; }, 60000));
        const UserProfile second = GetUserProfile();
        ASSERT_EQ(second.visitorCode, std::string("KH") + kSecond);
        ASSERT_FALSE(second.id.empty());

        if (c.refused) {
            Json::Value account;
            account["custId"] = kFirst;
            account["password"] = "changed";
            ASSERT_FALSE(Server().Call("/account", account).isNull()) << Server().LastError();
        }
        ASSERT_TRUE(Server().Release(held));
        ASSERT_TRUE(WaitForLoginWorkers(60000));
        uitest::Pump();

        UserProfile now = GetUserProfile();
        EXPECT_EQ(now.id, second.id);
        EXPECT_EQ(now.visitorCode, second.visitorCode);
        EXPECT_EQ(FindContact(3, 3, "4001").id, "");  // the first customer's manager
        EXPECT_TRUE(g_noticeCheckBegun);              // the second customer's check goes on
        frame->EndSession();
        std::vector<testsupport::FakeRequest> logouts = Server().Log("K", kVisitorRoute, "logout");
        ASSERT_EQ(logouts.size(), 1u);
        EXPECT_EQ(logouts[0].Param("visitorId"), second.id);
    }
}
