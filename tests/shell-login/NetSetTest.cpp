// The proxy settings dialog: what it shows for the stored settings and what OK stores.
#include <gtest/gtest.h>

#include <string>

#include "core/AppContext.h"
#include "kit/UITest.h"
#include "shell/NetSet.h"
#include "tests/shell-login/LoginFixture.h"

namespace {

// The order matters: the letters of States and the parts of Texts follow it, so "ddEEE" means
// address and port disabled and the other three enabled.
const char* const kFields[] = {"address", "port", "acount", "pwd", "domain"};
const DWORD kGrey = 0xFF808080, kWhite = 0xFFFFFFFF;

// The dialog is reached through the global g_netSetDialog, which is null again once it has closed.
// TearDown relies on that to tell whether a failed test left one open.
class NetSetTest : public ::testing::Test {
protected:
    HWND Open() {
        // ShowNetSet hands back nothing, so the window is taken from the global. With a dialog
        // already open this yields the same window.
        ShowNetSet(&g_skinObserver, "", 0);
        EXPECT_NE(nullptr, g_netSetDialog);
        HWND w = g_netSetDialog ? g_netSetDialog->GetHWND() : nullptr;
        EXPECT_TRUE(uitest::PumpUntil([&] { return ::IsWindowVisible(w) != 0; }));
        return w;
    }
    void TearDown() override {
        if (g_netSetDialog) ::DestroyWindow(g_netSetDialog->GetHWND());
        uitest::Pump();
    }
    CComboUI* Type(HWND w) { return dynamic_cast<CComboUI*>(uitest::Find(w, "proxyType")); }
    // "E" enabled and white, "d" disabled and grey, one letter per field.
    std::string States(HWND w) {
        std::string s;
        for (const char* f : kFields) {
            CControlUI* c = uitest::Find(w, f);
            // Enabled state and colour must agree. A field that is enabled but still grey gives
            // '?', which no expected string contains, so the comparison fails.
            if (c->IsEnabled() && c->GetBkColor() == kWhite) s += 'E';
            else if (!c->IsEnabled() && c->GetBkColor() == kGrey) s += 'd';
            else s += '?';
        }
        return s;
    }
    std::string Texts(HWND w) {
        std::string s;
        for (const char* f : kFields) s += uitest::Text(w, f) + "|";
        return s;
    }

    ProgramFolder folder;
};

}  // namespace

// Type codes and list positions differ: "9" is item 1 and "1" is item 2. Each case stores all five
// values, so the blanks come from the dialog: with "9" it leaves out address and port, and with no
// proxy it shows none.
TEST_F(NetSetTest, OpensWithTheStoredSettings) {
    struct Case {
        const char* type;
        int item;
        const char* states;
        const char* texts;
    } cases[] = {
        {"", 0, "ddddd", "|||||"},
        {"0", 0, "ddddd", "|||||"},
        {"9", 1, "ddEEE", "||u|p|d|"},
        {"1", 2, "EEEEE", "h|80|u|p|d|"},
        {"2", 3, "EEEEE", "h|80|u|p|d|"},
        {"3", 4, "EEEEE", "h|80|u|p|d|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        AppContext::GetInstance().SaveProxySettings(c.type, "h", "80", "u", "p", "d");
        HWND w = Open();
        EXPECT_EQ(c.item, Type(w)->GetCurSel());
        EXPECT_EQ(c.states, States(w));
        EXPECT_EQ(c.texts, Texts(w));
        uitest::Click(w, "btnCancel");
        EXPECT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(w); }));
        EXPECT_EQ(nullptr, g_netSetDialog);
    }
}

TEST_F(NetSetTest, SwitchingToHttpAndSavingStoresItWithTheProtectedPassword) {
    AppContext::GetInstance().SaveProxySettings("9", "", "", "user", "", "");
    HWND w = Open();
    // Item 2 stands for type "1", which is the value expected in the stored settings below.
    // Selecting it must enable address and port, which type "9" had disabled.
    Type(w)->SelectItem(2);
    EXPECT_EQ("EEEEE", States(w));
    EXPECT_EQ("user", uitest::Text(w, "acount")) << "switching clears nothing";
    uitest::Find(w, "address")->SetText("127.0.0.1");
    uitest::Find(w, "port")->SetText("8080");
    uitest::Find(w, "pwd")->SetText("s3cret");
    ASSERT_TRUE(uitest::Click(w, "btnOk"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(w); }));
    ProxySettings p = AppContext::GetInstance().GetProxySettings();
    EXPECT_EQ("1", p.proxyType);
    EXPECT_EQ("127.0.0.1", p.address);
    EXPECT_EQ("8080", p.port);
    EXPECT_EQ("user", p.acount);
    EXPECT_EQ("s3cret", p.pwd);
    // The file is read raw to see what reached the disk, and the secret is then read back through
    // AppContext to show that the protected form can be undone.
    std::string ini = testsupport::ReadFile(folder.Config("user.ini"));
    EXPECT_NE(std::string::npos, ini.find("proxyType=1"));
    EXPECT_EQ(std::string::npos, ini.find("s3cret")) << "the password is never stored in the clear";
    EXPECT_EQ("s3cret", AppContext::GetInstance().ReadUserIniSecret("proxy", "pwd"));
}

// An empty type selects the first item and is stored as "0". Values in disabled fields are still
// saved, so they are there when a proxy is chosen later.
TEST_F(NetSetTest, NoProxyStillKeepsTheDisabledFields) {
    AppContext::GetInstance().SaveProxySettings("", "", "", "", "", "");
    HWND w = Open();
    uitest::Find(w, "acount")->SetText("u2");
    uitest::Find(w, "domain")->SetText("CORP");
    uitest::Click(w, "btnOk");
    ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(w); }));
    ProxySettings p = AppContext::GetInstance().GetProxySettings();
    EXPECT_EQ("0", p.proxyType);
    EXPECT_EQ("u2", p.acount);
    EXPECT_EQ("CORP", p.domain);
}

// The typed port tells the two apart: a new dialog would show the stored "1", the reused one shows
// "9999". After closing, the stored value must still be "1".
TEST_F(NetSetTest, CancelStoresNothingAndASecondOpenReusesTheDialog) {
    AppContext::GetInstance().SaveProxySettings("1", "h", "1", "", "", "");
    HWND w = Open();
    uitest::Find(w, "port")->SetText("9999");
    EXPECT_EQ(w, Open());
    EXPECT_EQ("9999", uitest::Text(w, "port")) << "the open dialog keeps what was typed";
    uitest::Click(w, "closebtn");
    ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(w); }));
    EXPECT_EQ("1", AppContext::GetInstance().GetProxySettings().port);
}
