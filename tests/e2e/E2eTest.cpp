// VARA.exe as a customer uses it, against the fake firm servers and the
// stand-in libraries: sign on through the login window with clicks and typed
// text, see the contact list, receive a staff message in a chat window and in
// msg.db, and quit through the tray menu. Only what shows outside is looked at.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/UITest.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"
#include "ui/FriendsList.h"
#include "ui/WindowImplBase.h"

namespace {

std::string Bin() { return testsupport::BinaryDir() + "\\bin"; }

// The first file of that name anywhere below a folder, or "".
std::string FindFile(const std::string& folder, const std::string& name) {
    WIN32_FIND_DATAA fd;
    HANDLE h = ::FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return "";
    std::string found;
    do {
        std::string entry = fd.cFileName;
        if (entry == "." || entry == "..") continue;
        std::string path = folder + "\\" + entry;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) found = FindFile(path, name);
        else if (_stricmp(entry.c_str(), name.c_str()) == 0) found = path;
    } while (found.empty() && ::FindNextFileA(h, &fd));
    ::FindClose(h);
    return found;
}

HWND WaitForWindow(DWORD pid, const char* cls, unsigned ms = 20000) {
    HWND w = nullptr;
    testsupport::PumpUntil([&] { return (w = testsupport::ShownWindow(pid, cls)) != nullptr; }, ms);
    return w;
}

// The same layout built in this process at the real window's size: where its
// controls lie. The program's windows are drawn from their layout files alone.
class LayoutTwin : public WindowImplBase {
public:
    explicit LayoutTwin(std::string file) : file(std::move(file)) {}
    const char* GetWindowClassName() const override { return "E2eLayoutTwin"; }
    void Notify(TNotifyUI&) override {}
    CControlUI* CreateControl(const std::string& className) override {
        if (kit::EqualsNoCase(className, "FriendList")) return new CFriendsUI(paintManager);
        return nullptr;
    }
    std::string GetSkinFolder() override { return Bin() + "\\ClientSkin\\"; }
    std::string GetSkinFile() override { return file; }
    void OnFinalMessage(HWND h) override {
        WindowImplBase::OnFinalMessage(h);
        delete this;
    }

private:
    std::string file;
};

// The control's rectangle in a window of that client size built from the layout.
RECT RectIn(SIZE client, const std::string& layout, const std::string& control) {
    RECT r = {0, 0, 0, 0};
    auto* twin = new LayoutTwin(layout);
    HWND h = twin->Create(nullptr, "", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, client.cx, client.cy);
    if (!h) return r;
    twin->paintManager.UpdateLayout();
    r = uitest::Rect(h, control);
    ::DestroyWindow(h);
    return r;
}

// The control's rectangle in the client coordinates of `real`, from its layout.
RECT RectOf(HWND real, const std::string& layout, const std::string& control) {
    RECT client;
    ::GetClientRect(real, &client);
    return RectIn({client.right, client.bottom}, layout, control);
}

POINT CentreOf(HWND real, const std::string& layout, const std::string& control) {
    RECT r = RectOf(real, layout, control);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A real click: the window under the point (a native child, such as an edit,
// included) gets the mouse messages in its own coordinates.
HWND ClickAt(HWND real, POINT client) {
    HWND target = ::ChildWindowFromPointEx(real, client, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
    if (!target) target = real;
    POINT p = client;
    ::MapWindowPoints(real, target, &p, 1);
    LPARAM lp = MAKELPARAM(p.x, p.y);
    ::PostMessageW(target, WM_MOUSEMOVE, 0, lp);
    ::PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    ::PostMessageW(target, WM_LBUTTONUP, 0, lp);
    return target;
}

void Type(HWND target, const std::string& text) {
    for (char c : text) ::PostMessageW(target, WM_CHAR, static_cast<unsigned char>(c), 1);
}

// Pixels of the window on screen that differ from its first one, in a rectangle.
int DrawnPixels(HWND window, const RECT& area) {
    RECT w;
    ::GetWindowRect(window, &w);
    HDC screen = ::GetDC(nullptr);
    COLORREF background = ::GetPixel(screen, w.left + area.left, w.top + area.top);
    int drawn = 0;
    for (int y = area.top; y < area.bottom; y += 2)
        for (int x = area.left; x < area.right; x += 2)
            if (::GetPixel(screen, w.left + x, w.top + y) != background) ++drawn;
    ::ReleaseDC(nullptr, screen);
    return drawn;
}

// Rows of the chat history whose body matches the pattern.
int StoredRows(const std::string& db, const std::string& body) {
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        return -1;
    }
    sqlite3_stmt* st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(h, "SELECT COUNT(*) FROM TB_OnlineService_Msg WHERE msgBody LIKE ?", -1,
                           &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, body.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return n;
}

class Program {
public:
    explicit Program(const std::string& commandLine) {
        std::string cmd = commandLine;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        if (!::CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                              &pi))
            pi = {};
        if (pi.hThread) ::CloseHandle(pi.hThread);
    }
    ~Program() {
        if (!pi.hProcess) return;
        if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(pi.hProcess, 1);
        ::WaitForSingleObject(pi.hProcess, 5000);
        ::CloseHandle(pi.hProcess);
    }
    bool started() const { return pi.hProcess != nullptr; }
    DWORD id() const { return pi.dwProcessId; }
    HANDLE handle() const { return pi.hProcess; }
    bool EndsWithin(DWORD ms) {
        return testsupport::PumpUntil(
            [&] { return ::WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, ms);
    }
    DWORD ExitCode() const {
        DWORD code = 99;
        ::GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION pi = {};
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake.ok()) << fake.LastError();
        for (const char* file : {"VARA.exe", "RuvoSso.dll", "ParlinoNotice.dll"})
            ASSERT_TRUE(::CopyFileA((Bin() + "\\" + file).c_str(), (dir / file).c_str(), FALSE))
                << file;
        ASSERT_TRUE(testsupport::CopyTree(Bin() + "\\ClientSkin", dir / "ClientSkin"));
        ::CreateDirectoryA((dir / "Config").c_str(), nullptr);
        ASSERT_TRUE(::CopyFileA(fake.DomainIniPath().c_str(), (dir / "Config\\domain.ini").c_str(),
                                FALSE));
        // The branch and account type remembered from an earlier sign-on; the
        // account and password are typed.
        Json::Value account = fake.Call("/state")["accounts"]["10001"];
        ASSERT_TRUE(account.isObject()) << fake.LastError();
        ASSERT_TRUE(testsupport::WriteFile(
            dir / "Config\\user.ini",
            "[UserInfo]\r\nisSave=1\r\nbranchId=" + account["branchId"].asString() +
                "\r\nbranchName=" + testsupport::Utf8ToAnsiText(account["branchName"].asString()) +
                "\r\nuserType=1\r\n"));
        // No sign-on session cached from elsewhere: the automatic attempt fails.
        ::CreateDirectoryA((dir / "sso").c_str(), nullptr);
        ::SetEnvironmentVariableA("VARA_STANDIN_SSO_DIR", (dir / "sso").c_str());
    }
    // Signs on through the login window with clicks and typed text; the main window in `main`.
    void SignOn(Program& vara, HWND& main) {
        HWND login = WaitForWindow(vara.id(), "CUCLoginFrame");
        ASSERT_NE(login, nullptr);
        // The form is busy (its edits disabled) until the automatic attempt with a
        // cached session has failed.
        POINT accountAt = CentreOf(login, "LoginFrame.xml", "account_loginForm");
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            HWND edit = ::ChildWindowFromPointEx(login, accountAt, CWP_SKIPINVISIBLE);
            return edit && edit != login && ::IsWindowEnabled(edit);
        }));
        HWND account = ClickAt(login, accountAt);
        Type(account, "10001");
        HWND password = ClickAt(login, CentreOf(login, "LoginFrame.xml", "password_loginForm"));
        Type(password, "123456");
        ClickAt(login, CentreOf(login, "LoginFrame.xml", "loginButton_loginForm"));
        ASSERT_FALSE(fake.WaitForRequests("SSO", "/sso/login", "", 1, 10000).empty());

        main = WaitForWindow(vara.id(), "KQMainFrame", 30000);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !::IsWindow(login); }));
    }

    // Signed on with a chat window open for each of three staff members, then
    // settled: the windows have drawn and the tips bars have faded.
    void SignOnWithThreeChats(Program& vara, HWND& main, size_t& windows) {
        ASSERT_NO_FATAL_FAILURE(SignOn(vara, main));
        ASSERT_TRUE(fake.QueueMessage(1, "1001", "idle-1"));
        ASSERT_TRUE(fake.QueueMessage(1, "1002", "idle-2"));
        ASSERT_TRUE(fake.QueueMessage(3, "4001", "idle-3"));
        auto chats = [&] { return testsupport::ShownWindows(vara.id(), "CChatWinDialog").size(); };
        testsupport::PumpUntil([&] { return chats() >= 3; }, 30000);
        windows = chats();
        testsupport::PumpUntil([] { return false; }, 15000);
    }

    // Quit from the tray icon's menu: the process ends with code 0. The menu
    // closes when it loses the focus (to a chat window just shown, or a pop-up
    // of the notice library), at times before it is seen or clicked, so as a
    // user would, the test opens it again.
    void QuitFromTheTray(Program& vara, HWND main) {
        // The quit entry is placed before the menu opens, so the click follows at once.
        RECT quit = RectIn({120, 94}, "NotifyIconMenu.xml", "quitBtn");
        POINT quitAt = {(quit.left + quit.right) / 2, (quit.top + quit.bottom) / 2};
        bool ended = false;
        int menusSeen = 0;
        for (int attempt = 0; attempt < 10 && !ended; ++attempt) {
            ::PostMessageW(main, 0x778, 133, WM_RBUTTONUP);
            HWND menu = WaitForWindow(vara.id(), "MenuWnd", 3000);
            if (!menu) continue;
            ++menusSeen;
            ClickAt(menu, quitAt);
            ended = vara.EndsWithin(5000);
        }
        EXPECT_GT(menusSeen, 0) << "the tray menu never opened";
        ASSERT_TRUE(ended);
        EXPECT_EQ(vara.ExitCode(), 0u);
    }

    void TearDown() override {
        fake.Release();
        fake.ClearRules();
        ::SetEnvironmentVariableA("VARA_STANDIN_SSO_DIR", nullptr);
        ::SetEnvironmentVariableA("VARA_STANDIN_LOG", nullptr);
    }

    testsupport::FakeServer fake;
    testsupport::TempDir dir{"vara-e2e"};
};

}  // namespace

TEST_F(EndToEnd, SignOnReceiveAMessageAndQuitFromTheTray) {
    Program vara("\"" + (dir / "VARA.exe") + "\"");
    ASSERT_TRUE(vara.started());
    HWND main = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignOn(vara, main));
    // It took the login window's place, at the size both windows are made with.
    RECT placed;
    ::GetWindowRect(main, &placed);
    EXPECT_EQ(600, placed.right - placed.left);
    EXPECT_EQ(800, placed.bottom - placed.top);

    // The contact tree has drawn its rows: three group headers and their contacts.
    RECT list = RectOf(main, "mainFrame.xml", "friends");
    ASSERT_GT(list.right, list.left);
    RECT rows = {list.left + 2, list.top + 2, list.right - 2, list.top + 3 * 32};
    EXPECT_TRUE(testsupport::PumpUntil([&] { return DrawnPixels(main, rows) > 100; }));

    // The web buttons open the firm's pages that domain.ini names.
    const std::string browserLog =
        testsupport::UnixToWindowsPath(testsupport::Env("VARA_BROWSER_LOG"));
    ASSERT_FALSE(browserLog.empty()) << "VARA_BROWSER_LOG is not set";
    const struct {
        const char* button;
        const char* key;
    } pages[] = {{"websiteBtn", "websiteUrl"}, {"stockBtn", "stockUrl"}, {"tradeBtn", "tradeUrl"}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.button);
        char url[512] = {};
        ::GetPrivateProfileStringA("sys", page.key, "", url, sizeof url,
                                   (dir / "Config\\domain.ini").c_str());
        ASSERT_NE(url[0], 0);
        auto opened = [&] { return testsupport::CountOf(testsupport::ReadFile(browserLog), url); };
        const size_t before = opened();
        ClickAt(main, CentreOf(main, "mainFrame.xml", page.button));
        EXPECT_TRUE(testsupport::PumpUntil([&] { return opened() > before; })) << url;
    }

    // A staff message reaches a chat window and the history.
    ASSERT_TRUE(fake.QueueMessage(1, "1001", "您好，欢迎咨询 e2e-7781"));
    HWND chat = WaitForWindow(vara.id(), "CChatWinDialog", 30000);
    EXPECT_NE(chat, nullptr);
    std::string db;
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        db = FindFile(dir / "User", "msg.db");
        return !db.empty() && StoredRows(db, "%e2e-7781%") == 1;
    })) << db;

    ASSERT_NO_FATAL_FAILURE(QuitFromTheTray(vara, main));
}

// Quit leaves without a logout while a poll and a presence cycle are held at
// the servers: the session's workers and the notice check stop before the
// program frees the libraries they use, and it ends cleanly.
TEST_F(EndToEnd, QuitFromTheTrayWhileAPollAndAPresenceCycleAreHeld) {
    const std::string log = dir / "standins.log";
    ::SetEnvironmentVariableA("VARA_STANDIN_LOG", log.c_str());
    Program vara("\"" + (dir / "VARA.exe") + "\"");
    ASSERT_TRUE(vara.started());
    HWND main = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignOn(vara, main));
    const struct {
        const char *server, *route, *method;
    } held[] = {{"M", "/parlinoMsgAction.do", "recvMsgYwzx"},
                {"K", "/customServiceAction.do", "searchCustomServciesForAir"}};
    for (const auto& h : held) ASSERT_NE(fake.HangNext(h.server, h.route, h.method), 0);
    for (const auto& h : held)
        EXPECT_TRUE(testsupport::PumpUntil(
            [&] {
                for (const testsupport::FakeRequest& r : fake.Log(h.server, h.route, h.method, 0,
                                                                  false))
                    if (r.status == 0) return true;
                return false;
            },
            30000))
            << h.method << " never held";

    ASSERT_NO_FATAL_FAILURE(QuitFromTheTray(vara, main));
    fake.Release();
    EXPECT_TRUE(fake.Log("K", "/visitorAction.do", "logout", 0, false).empty());
    // Of the notice library: begun, ended, then freed.
    const std::string calls = testsupport::ReadFile(log);
    const size_t begun = calls.find("notice\tBeginCheck"), ended = calls.find("notice\tEndCheck"),
                 freed = calls.find("notice\tUnload");
    ASSERT_NE(begun, std::string::npos) << calls;
    ASSERT_NE(ended, std::string::npos) << "the notice check was never ended\n" << calls;
    ASSERT_NE(freed, std::string::npos) << calls;
    EXPECT_LT(begun, ended);
    EXPECT_LT(ended, freed);
}

// Benchmarks, built with the tests and run by hand; they print figures and
// assert no times:
//   VARA_SOURCE_DIR=$PWD VARA_BINARY_DIR=$PWD/build ./run shell python3
//     fakeserver/with_fakeserver.py -- wine build/bin/e2e_test.exe
//     --gtest_also_run_disabled_tests --gtest_filter=*Bench*
// (one command line)

namespace {

BOOL CALLBACK ViewHolds(HWND h, LPARAM lp) {
    auto* text = reinterpret_cast<std::pair<const wchar_t*, bool>*>(lp);
    wchar_t cls[32] = {};
    ::GetClassNameW(h, cls, 32);
    if (wcscmp(cls, L"RichEdit20W") != 0) return TRUE;
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
        return TRUE;
    std::wstring buffer(length + 1, L'\0');
    DWORD_PTR got = 0;
    ::SendMessageTimeoutW(h, WM_GETTEXT, length + 1, (LPARAM)&buffer[0], SMTO_ABORTIFHUNG, 2000,
                          &got);
    if (buffer.find(text->first) != std::wstring::npos) text->second = true;
    return !text->second;
}

// A rich edit of the window shows the text.
bool Shows(HWND window, const wchar_t* text) {
    std::pair<const wchar_t*, bool> search = {text, false};
    ::EnumChildWindows(window, &ViewHolds, reinterpret_cast<LPARAM>(&search));
    return search.second;
}

// The head of a process's entry in the system's process list.
struct ProcessEntry {
    ULONG next;
    ULONG threads;
    LARGE_INTEGER privateWorkingSet;
    ULONG hardFaults;
    ULONG threadsPeak;
    ULONGLONG cycles;
    LARGE_INTEGER created;
    LARGE_INTEGER user;
    LARGE_INTEGER kernel;
    struct {
        USHORT length;
        USHORT capacity;
        PWSTR text;
    } name;
    LONG basePriority;
    HANDLE id;
};

// User and kernel time of another process, in milliseconds, from the
// system's process list: Wine's GetProcessTimes gives any process the times
// of the caller.
double CpuMs(HANDLE process) {
    using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<Query>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation"));
    const DWORD id = ::GetProcessId(process);
    if (!query || !id) return -1;
    std::vector<unsigned char> buffer(1 << 16);
    const ULONG kProcessList = 5;
    const LONG kTooSmall = (LONG)0xC0000004;
    LONG status;
    while ((status = query(kProcessList, buffer.data(), (ULONG)buffer.size(), nullptr)) ==
           kTooSmall)
        buffer.resize(buffer.size() * 2);
    if (status < 0) return -1;
    for (size_t at = 0;;) {
        const auto* entry = reinterpret_cast<const ProcessEntry*>(&buffer[at]);
        if ((DWORD)(ULONG_PTR)entry->id == id)
            return (double)(entry->kernel.QuadPart + entry->user.QuadPart) / 10000.0;
        if (!entry->next) return -1;
        at += entry->next;
    }
}
}  // namespace

TEST_F(EndToEnd, DISABLED_BenchIdleWithThreeChatWindows) {
    Program vara("\"" + (dir / "VARA.exe") + "\"");
    ASSERT_TRUE(vara.started());
    HWND main = nullptr;
    size_t windows = 0;
    ASSERT_NO_FATAL_FAILURE(SignOnWithThreeChats(vara, main, windows));
    const double cpu0 = CpuMs(vara.handle()), t0 = testsupport::NowMs();
    testsupport::PumpUntil([] { return false; }, 60000);
    const double cpu = CpuMs(vara.handle()) - cpu0, wall = testsupport::NowMs() - t0;
    std::printf(
        "idle, signed on, %zu chat windows, over %.0f s: %.0f ms of CPU, %.2f %% of one "
        "core\n",
        windows, wall / 1000, cpu, 100.0 * cpu / wall);
}

TEST_F(EndToEnd, DISABLED_BenchPollAnswerToShown) {
    Program vara("\"" + (dir / "VARA.exe") + "\"");
    ASSERT_TRUE(vara.started());
    HWND main = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignOn(vara, main));
    ASSERT_TRUE(fake.QueueMessage(1, "1001", "warm-up"));
    HWND chat = WaitForWindow(vara.id(), "CChatWinDialog", 30000);
    ASSERT_NE(chat, nullptr);
    for (int round = 0; round < 3; ++round) {
        const std::vector<testsupport::FakeRequest> before =
            fake.Log("M", "", "recvMsgYwzx", 0, false);
        const int since = before.empty() ? 0 : before.back().seq;
        const std::string tag = "r" + std::to_string(round) + "-";
        for (int i = 0; i < 100; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "%s%03d", tag.c_str(), i);
            ASSERT_TRUE(fake.QueueMessage(1, "1001", text));
        }
        // The poll that takes them: when its answer went out, as the server
        // stamped it (seeing it in the log comes later).
        double answered = 0;
        testsupport::PumpUntil(
            [&] {
                for (const testsupport::FakeRequest& r :
                     fake.Log("M", "", "recvMsgYwzx", since, false))
                    if (r.seq > since && r.sentMs > 0) {
                        answered = r.sentMs;
                        return true;
                    }
                return false;
            },
            20000);
        const std::wstring first = std::wstring(tag.begin(), tag.end()) + L"000";
        const std::wstring last = std::wstring(tag.begin(), tag.end()) + L"099";
        double firstShown = 0;
        testsupport::PumpUntil(
            [&] {
                if (!firstShown && Shows(chat, first.c_str())) firstShown = testsupport::NowMs();
                return Shows(chat, last.c_str());
            },
            30000);
        const double lastShown = testsupport::NowMs();
        std::printf(
            "100 messages of one poll answer: the first shown after %.0f ms, the last after "
            "%.0f ms\n",
            firstShown ? firstShown - answered : -1, lastShown - answered);
    }
}

namespace {

// Private memory of a process as Linux counts it, from /proc/PID/smaps through
// Wine's Z: drive (Wine's own counters answer 0 under 32-bit Wine): the dirty
// pages of its own, what Windows counts as private bytes; and the clean ones,
// file pages that only it maps (the program's code, read from its files),
// which the system can drop and read again.
struct PrivateMemory {
    double dirtyKb = 0;
    double cleanKb = 0;
    // The mappings with the most dirty pages: kB and the mapping's line.
    std::vector<std::pair<double, std::string>> largest;
};

// The Linux process whose command line starts with the program's path.
std::string LinuxProcessOf(const std::string& exePath) {
    WIN32_FIND_DATAA fd;
    HANDLE h = ::FindFirstFileA("Z:\\proc\\*", &fd);
    if (h == INVALID_HANDLE_VALUE) return "";
    std::string found;
    do {
        std::string pid = fd.cFileName;
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmd = testsupport::ReadFile("Z:\\proc\\" + pid + "\\cmdline");
        cmd = cmd.substr(0, cmd.find('\0'));
        if (!cmd.empty() && _stricmp(cmd.c_str(), exePath.c_str()) == 0) found = pid;
    } while (found.empty() && ::FindNextFileA(h, &fd));
    ::FindClose(h);
    return found;
}

PrivateMemory PrivateMemoryOf(const std::string& exePath) {
    PrivateMemory m;
    std::string pid = LinuxProcessOf(exePath);
    if (pid.empty()) return m;
    std::string smaps = testsupport::ReadFile("Z:\\proc\\" + pid + "\\smaps");
    std::string mapping;
    double kb = 0;
    auto close = [&] {
        if (!mapping.empty() && kb > 0) m.largest.emplace_back(kb, mapping);
        m.dirtyKb += kb;
        kb = 0;
    };
    for (size_t at = 0; at < smaps.size();) {
        size_t end = smaps.find('\n', at);
        if (end == std::string::npos) end = smaps.size();
        std::string line = smaps.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && std::isxdigit((unsigned char)line[0]) &&
            line.find('-') < line.find(' ')) {
            close();
            mapping = line;
        } else if (line.rfind("Private_Dirty:", 0) == 0) {
            kb += std::atof(line.c_str() + 14);
        } else if (line.rfind("Private_Clean:", 0) == 0) {
            m.cleanKb += std::atof(line.c_str() + 14);
        }
    }
    close();
    std::sort(m.largest.rbegin(), m.largest.rend());
    if (m.largest.size() > 16) m.largest.resize(16);
    return m;
}

// Threads of a process: under Wine each keeps stacks of its own in private memory.
int ThreadsOf(DWORD processId) {
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 t = {};
    t.dwSize = sizeof t;
    int n = 0;
    for (BOOL more = ::Thread32First(snap, &t); more; more = ::Thread32Next(snap, &t))
        if (t.th32OwnerProcessID == processId) ++n;
    ::CloseHandle(snap);
    return n;
}

}  // namespace

TEST_F(EndToEnd, DISABLED_BenchPrivateMemoryWithThreeChatWindows) {
    // The floor, and the floor with as many waiting threads as the session has
    // workers (the poll, the dispatch, the presence and the notice check).
    const std::string floorExe = Bin() + "\\memory_bench_floor.exe";
    testsupport::TempDir floorCopy("vara-floor");
    const std::string threadsExe = floorCopy / "memory_bench_floor.exe";
    ASSERT_TRUE(::CopyFileA(floorExe.c_str(), threadsExe.c_str(), FALSE));
    Program floor("\"" + floorExe + "\""), threads("\"" + threadsExe + "\" 4");
    ASSERT_TRUE(floor.started() && threads.started());
    Program vara("\"" + (dir / "VARA.exe") + "\"");
    ASSERT_TRUE(vara.started());
    HWND main = nullptr;
    size_t windows = 0;
    ASSERT_NO_FATAL_FAILURE(SignOnWithThreeChats(vara, main, windows));
    ASSERT_EQ(windows, 3u);
    const PrivateMemory program = PrivateMemoryOf(dir / "VARA.exe"),
                        platform = PrivateMemoryOf(floorExe),
                        withThreads = PrivateMemoryOf(threadsExe);
    ASSERT_GT(program.dirtyKb, 0) << "no Linux process for VARA.exe";
    ASSERT_GT(platform.dirtyKb, 0) << "no Linux process for the floor";
    std::printf(
        "private memory, idle, signed on, 3 chat windows: VARA.exe %.1f MB, the platform's floor "
        "with the same windows %.1f MB: %.2fx, %.1f MB above it (clean private file pages "
        "besides: %.1f MB and %.1f MB)\n",
        program.dirtyKb / 1024, platform.dirtyKb / 1024, program.dirtyKb / platform.dirtyKb,
        (program.dirtyKb - platform.dirtyKb) / 1024, program.cleanKb / 1024,
        platform.cleanKb / 1024);
    std::printf("threads: VARA.exe %d, the floor %d; the floor with %d threads: %.1f MB\n",
                ThreadsOf(vara.id()), ThreadsOf(floor.id()), ThreadsOf(threads.id()),
                withThreads.dirtyKb / 1024);
    for (const auto* m : {&program, &platform}) {
        std::printf("largest private mappings of %s:\n", m == &program ? "VARA.exe" : "the floor");
        for (const auto& entry : m->largest)
            std::printf("  %7.0f kB  %s\n", entry.first, entry.second.c_str());
    }
}
