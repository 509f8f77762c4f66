// Signs on and ends the session over and over in one process, as a customer
// whose session is lost and who signs on again, against the fake servers and
// the stand-in libraries. Prints the heap bytes in use and the working set
// every few cycles, so growth per session shows.
//
//   python3 fakeserver/with_fakeserver.py -- wine build/bin/session_cycle_bench.exe [cycles]
//
// (inside ./run shell, from the build's bin folder). A second argument runs
// one piece alone, to see which grows: nochat (no chat window per session),
// chatonly, loginonly (windows within one session), threads, db, curl,
// notice, sso.
#include <ole2.h>
#include <windows.h>
// after ole2.h: GDI+ needs the COM declarations
#include <gdiplus.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/AppContext.h"
#include "core/LoggedInState.h"
#include "core/MsgDb.h"
#include "core/WindowMessages.h"
#include "kit/UITest.h"
#include "kit/UIlib.h"
#include "service/NoticeLibrary.h"
#include "service/SsoLibrary.h"
#include "service/VisitorCalls.h"
#include "shell/LoginFrame.h"
#include "shell/MainFrame.h"
#include "shell/SessionTiming.h"
#include "store/MsgDbSchema.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"
#include "windows/ContactWindowRegistry.h"

static SsoLibraryBinding ssoBinding;
static NoticeLibraryBinding noticeBinding;

namespace {

// The folder of this program (bin, beside the skin and the stand-in libraries).
std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.rfind('\\'));
}

// Bytes in busy blocks of every heap of the process.
size_t HeapBytesInUse() {
    HANDLE heaps[256];
    DWORD count = ::GetProcessHeaps(256, heaps);
    size_t total = 0;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        if (!::HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY e = {};
        while (::HeapWalk(heaps[i], &e))
            if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += e.cbData;
        ::HeapUnlock(heaps[i]);
    }
    return total;
}

int ThreadsOfThisProcess() {
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 te = {};
    te.dwSize = sizeof te;
    int n = 0;
    for (BOOL ok = ::Thread32First(snap, &te); ok; ok = ::Thread32Next(snap, &te))
        if (te.th32OwnerProcessID == ::GetCurrentProcessId()) ++n;
    ::CloseHandle(snap);
    return n;
}

// Committed private memory and the number of its regions.
void PrivateMemory(size_t& bytes, int& regions) {
    bytes = 0;
    regions = 0;
    MEMORY_BASIC_INFORMATION mbi;
    for (char* p = nullptr; ::VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi;
         p = static_cast<char*>(mbi.BaseAddress) + mbi.RegionSize) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) {
            bytes += mbi.RegionSize;
            ++regions;
        }
        if (static_cast<char*>(mbi.BaseAddress) + mbi.RegionSize < p) break;
    }
}

void Report(int cycle) {
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &pmc, sizeof pmc);
    size_t committed = 0;
    int regions = 0;
    PrivateMemory(committed, regions);
    std::printf("%5d  heap %8.1f KB  working set %8.1f KB  committed private %8.1f KB in %d"
                "  threads %d\n",
                cycle, HeapBytesInUse() / 1024.0, pmc.WorkingSetSize / 1024.0,
                committed / 1024.0, regions, ThreadsOfThisProcess());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 100;
    const std::string mode = argc > 2 ? argv[2] : "";
    testsupport::FakeServer fake;
    if (!fake.ok()) {
        std::fprintf(stderr, "no fake servers: %s\n", fake.LastError().c_str());
        return 2;
    }
    testsupport::TempDir dir("vara-cycles");
    testsupport::CopyTree(ProgramFolder() + "\\ClientSkin", dir / "ClientSkin");
    ::CreateDirectoryA((dir / "Config").c_str(), nullptr);
    ::CopyFileA(fake.DomainIniPath().c_str(), (dir / "Config\\domain.ini").c_str(), FALSE);
    ::CreateDirectoryA((dir / "sso").c_str(), nullptr);
    ::SetEnvironmentVariableA("VARA_STANDIN_SSO_DIR", (dir / "sso").c_str());
    Json::Value account = fake.Call("/state")["accounts"]["10001"];

    CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
    CPaintManagerUI::SetResourcePath(dir.path() + "\\");
    AppContext& app = AppContext::GetInstance();
    app.LoadConfiguration(dir.path());
    SetMsgDbOpener(&OpenMsgDb);
    HMODULE richEdit = ::LoadLibraryW(L"Riched20.dll");
    ::OleInitialize(nullptr);
    Gdiplus::GdiplusStartupInput gdiplusInput;
    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);

    // Each session polls, dispatches and fetches presence a few times.
    SessionTiming timing;
    timing.pollPauseMs = 100;
    timing.dispatchIdleMs = 50;
    timing.presencePauseMs = 100;
    timing.contactPauseMs = 10;
    SetSessionTiming(timing);

    LoginInfo info;
    info.branchId = account["branchId"].asString();
    info.branchName = testsupport::Utf8ToAnsiText(account["branchName"].asString());
    info.custId = "10001";
    info.password = "123456";
    info.userType = "1";
    info.isSave = true;

    int lastSeq = 0;
    auto* frame = new MainFrame();
    HWND main = frame->Create(nullptr, "KQ", 0x10CF0000 & ~WS_VISIBLE, 0x60000, 0, 0, 600, 800);
    if (!main) return 3;
    if (mode == "notice" || mode == "sso") {
        SsoSetServerUrl("http://" + app.ReadDomainIni("sso", "server"));
        NoticeSetServerUrl(app.ReadDomainIni("domain", "ANNOUNCEMENT_DOMAIN"));
        for (int cycle = 0; cycle <= cycles; ++cycle) {
            if (cycle % 10 == 0) Report(cycle);
            if (mode == "notice") {
                NoticeBeginCheck("10001", "0", info.branchId, main);
                testsupport::PumpUntil([] { return false; }, 50);
                NoticeEndCheck();
            } else {
                std::string out, err;
                SsoMorvekLoginQb(1, info.branchId, "10001", "123456", out, err);
                SsoMorvekLogout(1, "10001");
            }
        }
        return 0;
    }
    if (mode == "threads" || mode == "db" || mode == "curl") {
        app.PrepareUserFolders("10001");
        for (int cycle = 0; cycle <= cycles; ++cycle) {
            if (cycle % 10 == 0) Report(cycle);
            if (mode == "threads") {
                boost::thread a([] { boost::this_thread::sleep_for(boost::chrono::milliseconds(5)); });
                boost::thread b([] { std::mutex m; std::lock_guard<std::mutex> g(m); });
                a.join();
                b.join();
            } else if (mode == "db") {
                app.OpenUserMsgDb();
                app.CloseUserMsgDb();
            } else {
                for (int i = 0; i < 10; ++i) GetJSessionId();
            }
        }
        return 0;
    }
    if (mode == "chatonly" || mode == "loginonly") {
        testsupport::PumpUntil([&] { return frame->loginWindow != nullptr; }, 20000);
        ::PostMessageW(main, WM_LOGIN_REQUEST, 0, reinterpret_cast<LPARAM>(&info));
        testsupport::PumpUntil([&] { return frame->loggedIn; }, 30000);
        for (int cycle = 0; cycle <= cycles; ++cycle) {
            if (cycle % 10 == 0) Report(cycle);
            if (mode == "chatonly") {
                Contact c;
                c.id = "1001"; c.userCategory = 1; c.entryType = 3; c.onlineStatus = 1;
                c.realName = "x";
                g_contactWindows->OpenContactWindow(c, "", 0, false);
                testsupport::PumpUntil([] { return false; }, 100);
                g_contactWindows->CloseAll();
                testsupport::PumpUntil([] { return false; }, 100);
            } else {
                CUCLoginFrame* login = new CUCLoginFrame(g_skinImage, g_skinBkColor, false);
                HWND h = login->Create(nullptr, "x", 0x10CF0000, 0x60000, 0, 0, 600, 800);
                testsupport::PumpUntil([] { return false; }, 100);
                ::DestroyWindow(h);
                testsupport::PumpUntil([] { return false; }, 100);
            }
        }
        return 0;
    }
    for (int cycle = 0; cycle <= cycles; ++cycle) {
        if (cycle % 10 == 0) Report(cycle);
        if (cycle == cycles) break;
        // The login window is open; the sign-on goes through the main window.
        if (!testsupport::PumpUntil([&] { return frame->loginWindow != nullptr; }, 20000)) {
            std::fprintf(stderr, "cycle %d: no login window\n", cycle);
            return 4;
        }
        // Only the requests since the last cycle: the whole log grows with every cycle.
        std::vector<testsupport::FakeRequest> seen = fake.Log("", "", "", lastSeq, false);
        if (!seen.empty()) lastSeq = seen.back().seq;
        // Typed into the form and the button clicked, once the form takes input.
        HWND login = frame->loginWindow;
        if (!testsupport::PumpUntil([&] {
                CControlUI* account = uitest::Find(login, "account_loginForm");
                return account && account->IsEnabled();
            })) {
            std::fprintf(stderr, "cycle %d: the login form stays busy\n", cycle);
            return 4;
        }
        uitest::Find(login, "branch")->SetText(info.branchId);
        uitest::Find(login, "branchNum")->SetText(info.branchName);
        uitest::Find(login, "account_loginForm")->SetText(info.custId);
        uitest::Find(login, "password_loginForm")->SetText(info.password);
        uitest::Click(login, "loginButton_loginForm");
        if (!testsupport::PumpUntil([&] { return frame->loggedIn; }, 30000)) {
            std::fprintf(stderr, "cycle %d: no sign-on\n", cycle);
            return 5;
        }
        // A message received and shown, then a few polls and a presence round.
        if (mode != "nochat") fake.QueueMessage(1, "1001", "cycle " + std::to_string(cycle));
        testsupport::PumpUntil(
            [&] { return fake.Log("M", "", "", lastSeq, false).size() >= 3; }, 20000);
        ::PostMessageW(main, WM_SESSION_LOST, 0, 0);
        testsupport::PumpUntil([&] { return !frame->loggedIn; }, 20000);
    }
    ::DestroyWindow(main);
    testsupport::PumpUntil([] { return false; }, 200);
    Gdiplus::GdiplusShutdown(gdiplusToken);
    ::OleUninitialize();
    if (richEdit) ::FreeLibrary(richEdit);
    ::SetEnvironmentVariableA("VARA_STANDIN_SSO_DIR", nullptr);
    return 0;
}
