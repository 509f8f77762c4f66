// VARA.exe started as a user starts it, from a program folder of its own:
// its hidden main window, the hand-over between a new and a running
// instance, and a hidden start that shows no window at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/SingleInstance.h"
#include "tests/shell-start/ProgramFolder.h"

namespace {

// The top-level windows that processes started after it show, through a
// global hook; each line "pid class".
class ShowSpy {
public:
    explicit ShowSpy(const std::string& log) : log(log) {
        ::SetEnvironmentVariableA("VARA_SHOW_SPY_LOG", log.c_str());
        module = ::LoadLibraryA((testsupport::BinaryDir() + "\\bin\\show_spy.dll").c_str());
        auto proc = module ? (HOOKPROC)::GetProcAddress(module, "ShowSpyProc") : nullptr;
        if (proc) hook = ::SetWindowsHookExA(WH_CALLWNDPROC, proc, module, 0);
    }
    ~ShowSpy() {
        if (hook) ::UnhookWindowsHookEx(hook);
        if (module) ::FreeLibrary(module);
        ::SetEnvironmentVariableA("VARA_SHOW_SPY_LOG", nullptr);
    }
    bool active() const { return hook != nullptr; }
    // The classes of the windows that process showed, in order.
    std::vector<std::string> ShownBy(DWORD pid) const {
        std::vector<std::string> out;
        std::string text = testsupport::ReadFile(log), prefix = std::to_string(pid) + " ";
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line.substr(prefix.size()));
            at = end + 1;
        }
        return out;
    }

private:
    std::string log;
    HMODULE module = nullptr;
    HHOOK hook = nullptr;
};

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

HWND WaitForMainWindow(const Process& p) {
    HWND w = nullptr;
    testsupport::PumpUntil([&] { return (w = MainWindowOf(p.id())) != nullptr; });
    return w;
}

}  // namespace

TEST(Start, MainWindowShowsThenHidesWhenItsLayoutIsReady) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    ShowSpy spy(folder / "shown.txt");
    ASSERT_TRUE(spy.active());
    Process vara(Quoted(folder / "VARA.exe"));
    ASSERT_TRUE(vara.started());
    vara.Resume();

    HWND main = WaitForMainWindow(vara);
    ASSERT_NE(main, nullptr);
    // Shown by the start, hidden again by the window itself.
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return !spy.ShownBy(vara.id()).empty() && !::IsWindowVisible(main); }));
    // Then only the login window it opened shows; the main window stays hidden.
    auto loginShown = [&] {
        std::vector<std::string> shown = spy.ShownBy(vara.id());
        return std::find(shown.begin(), shown.end(), "CUCLoginFrame") != shown.end();
    };
    ASSERT_TRUE(testsupport::PumpUntil(loginShown));
    std::vector<std::string> shown = spy.ShownBy(vara.id());
    auto firstLogin = std::find(shown.begin(), shown.end(), "CUCLoginFrame");
    EXPECT_NE(firstLogin, shown.begin());
    for (auto it = shown.begin(); it != firstLogin; ++it) EXPECT_EQ(*it, "KQMainFrame");
    for (auto it = firstLogin; it != shown.end(); ++it) EXPECT_EQ(*it, "CUCLoginFrame");
    EXPECT_FALSE(::IsWindowVisible(main));
    RECT r;
    ::GetWindowRect(main, &r);
    EXPECT_EQ(r.right - r.left, 600);
    EXPECT_EQ(r.bottom - r.top, 800);
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromWindow(main, MONITOR_DEFAULTTOPRIMARY), &mi);
    EXPECT_EQ(r.left, (mi.rcWork.left + mi.rcWork.right) / 2 - 300);  // centred
    EXPECT_EQ(r.top, (mi.rcWork.top + mi.rcWork.bottom) / 2 - 400);

    // Told to give way, it closes and the process ends.
    ::PostMessageW(main, WM_INSTANCE_EXIT, 0, 0);
    DWORD code = 99;
    ASSERT_TRUE(vara.EndsWithin(10000, &code));
    EXPECT_EQ(code, 0u);
}

TEST(Start, HiddenStartsShowNoWindowAndTheSecondTakesOver) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    ShowSpy spy(folder / "shown.txt");
    ASSERT_TRUE(spy.active());
    Process first(Quoted(folder / "VARA.exe") + " visible=0");
    first.Resume();
    HWND firstMain = WaitForMainWindow(first);
    ASSERT_NE(firstMain, nullptr);

    // The second start asks the first, which gives way, and goes on itself.
    Process second(Quoted(folder / "VARA.exe") + " visible=0");
    second.Resume();
    DWORD code = 99;
    ASSERT_TRUE(first.EndsWithin(15000, &code));
    EXPECT_EQ(code, 0u);
    HWND secondMain = WaitForMainWindow(second);
    ASSERT_NE(secondMain, nullptr);
    EXPECT_FALSE(::IsWindowVisible(secondMain));

    ::PostMessageW(secondMain, WM_INSTANCE_EXIT, 0, 0);
    ASSERT_TRUE(second.EndsWithin(10000, &code));
    EXPECT_EQ(code, 0u);
    // The first one handled all it was posted before it closed, the readiness of
    // its layout included; neither of them ever showed its main window. (Only a
    // failed automatic login, as here without the sign-on library, shows the
    // login window.)
    for (DWORD pid : {first.id(), second.id()})
        for (const std::string& cls : spy.ShownBy(pid)) EXPECT_EQ(cls, "CUCLoginFrame");
}

TEST(Start, HandOverToAScriptedRunningInstance) {
    struct Case {
        const char* script;  // the running instance's reply
        const char* args;
        const char* logged;  // what the running instance was asked
        bool newGoesOn;
    } cases[] = {
        {"2", "", "wParam=1\n", false},
        {"2", "visible=0", "wParam=0\n", false},
        {"1", "", "wParam=1\n", true},
        {"1", "visible=0 StartKqParam=1001,ywzx", "wParam=0\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.args);
        ProgramFolder folder;
        ASSERT_TRUE(folder.ready());
        Process poser(Quoted(testsupport::BinaryDir() + "\\bin\\instance_poser.exe") + " " +
                      c.script + " " + Quoted(folder / "asked.txt"));
        poser.Resume();
        ASSERT_TRUE(testsupport::PumpUntil([] { return FindRunningInstance() != nullptr; }));

        ShowSpy spy(folder / "shown.txt");
        Process vara(Quoted(folder / "VARA.exe") + " " + c.args);
        vara.Resume();
        DWORD code = 99;
        if (c.newGoesOn) {
            HWND main = WaitForMainWindow(vara);
            ASSERT_NE(main, nullptr);
            EXPECT_TRUE(poser.EndsWithin(10000));
            ::PostMessageW(main, WM_INSTANCE_EXIT, 0, 0);
        }
        ASSERT_TRUE(vara.EndsWithin(10000, &code));
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(testsupport::ReadFile(folder / "asked.txt"), c.logged);
        if (!c.newGoesOn) {
            EXPECT_EQ(spy.ShownBy(vara.id()), std::vector<std::string>());
        }
    }
}

TEST(Start, ProxyOfTheCommandLineIsSavedEvenWhenTheProcessEndsAtOnce) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    Process poser(Quoted(testsupport::BinaryDir() + "\\bin\\instance_poser.exe") + " 2 " +
                  Quoted(folder / "asked.txt"));
    poser.Resume();
    ASSERT_TRUE(testsupport::PumpUntil([] { return FindRunningInstance() != nullptr; }));
    Process vara(Quoted(folder / "VARA.exe") + " proxyType=1 address=10.1.2.3 port=8080");
    vara.Resume();
    DWORD code = 99;
    ASSERT_TRUE(vara.EndsWithin(10000, &code));
    EXPECT_EQ(code, 0u);
    std::string ini = folder / "Config\\user.ini";
    char value[64];
    struct Key {
        const char* key;
        const char* value;
    } keys[] = {{"proxyType", "1"},
                {"address", "10.1.2.3"},
                {"port", "8080"},
                {"acount", ""},
                {"domain", ""}};
    for (const Key& k : keys) {
        ::GetPrivateProfileStringA("proxy", k.key, "<missing>", value, sizeof value, ini.c_str());
        EXPECT_STREQ(value, k.value) << k.key;
    }
}

// A proxy password whose protected form is too long to be stored (a start of
// it once crashed): the start tells it and goes on with the saved settings.
TEST(Start, AProxyTooLongToStoreIsToldAndTheSavedOneStays) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    const std::string ini = folder / "Config\\user.ini";
    ASSERT_TRUE(testsupport::WriteFile(
        ini, "[proxy]\r\nproxyType=3\r\naddress=kept.host\r\nport=1080\r\n"));
    Process vara(Quoted(folder / "VARA.exe") + " proxyType=1 address=10.1.2.3 port=8080 pwd=" +
                 std::string(17000, 'p'));
    ASSERT_TRUE(vara.started());
    vara.Resume();

    HWND box = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return (box = testsupport::ShownWindow(vara.id(), "CTipsBox")) != nullptr; }, 20000));
    wchar_t title[32] = {};
    ::GetWindowTextW(box, title, 32);
    EXPECT_STREQ(title, L"提示");
    ::PostMessageW(box, WM_CLOSE, 0, 0);

    HWND main = WaitForMainWindow(vara);
    ASSERT_NE(main, nullptr);
    struct Key {
        const char* key;
        const char* value;
    } keys[] = {{"proxyType", "3"}, {"address", "kept.host"}, {"port", "1080"}, {"pwd", "<missing>"}};
    for (const Key& k : keys) {
        char value[64];
        ::GetPrivateProfileStringA("proxy", k.key, "<missing>", value, sizeof value, ini.c_str());
        EXPECT_STREQ(value, k.value) << k.key;
    }
    ::PostMessageW(main, WM_INSTANCE_EXIT, 0, 0);
    DWORD code = 99;
    ASSERT_TRUE(vara.EndsWithin(10000, &code));
    EXPECT_EQ(code, 0u);
}
