// Times appends to a chat window's conversation view holding 100, 1,000 and
// 10,000 messages with faces and without, with the process's memory, and the
// append of one long message. Run by hand:
//   ./run shell wine build/bin/conversation_bench.exe [lines [plain|faces] | long]
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "tests/support/TestSupport.h"
#include "windows/ChatWinDialog.h"

namespace {

double WorkingSetMb() {
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &pmc, sizeof pmc);
    return (double)pmc.WorkingSetSize / (1024.0 * 1024.0);
}

void PumpPending() {
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
}

// Pumps until the view is on screen with nothing left to paint.
void PumpUntilDrawn(CRichEditUI* view) {
    const double start = testsupport::NowMs();
    for (;;) {
        PumpPending();
        HWND native = view->GetNativeWindow();
        if (::IsWindowVisible(native) && !::GetUpdateRect(native, nullptr, FALSE)) return;
        if (testsupport::NowMs() - start > 10000) return;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    }
}

// This process's CPU so far, in milliseconds.
double CpuMs() {
    FILETIME created, ended, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
    auto ms = [](const FILETIME& f) {
        return (double)(((ULONGLONG)f.dwHighDateTime << 32) | f.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

ChatMessage Message(int i, const std::string& body) {
    ChatMessage m;
    m.msgType = "customservice_chat";
    m.msgFromName = "客服小王";
    m.msgFromId = "1001";
    m.time = "2026-12-19 10:00:00";
    m.msgBody = body + " " + std::to_string(i);
    return m;
}

const char kBody[] = "您好[img:1],今天的行情请看公告[大哭]谢谢";
const char kPlainBody[] = "您好,今天的行情请看公告,谢谢";

CChatWinDialog* OpenWindow() {
    Contact c;
    c.id = "1001";
    c.userCategory = 1;
    c.entryType = 3;
    c.onlineStatus = 1;
    c.realName = "客服小王";
    UserProfile profile;
    profile.id = "v1";
    profile.realName = profile.display = "张三";
    auto* w = new CChatWinDialog(profile, "", 0, c);
    if (!w->Create(nullptr, "", 0x10CF0000, 0x60000, 0, 0, 0, 0)) return nullptr;
    w->ShowWindow(true, true);
    PumpPending();
    return w;
}

CImageRichEditUI* View(CChatWinDialog* w) {
    return dynamic_cast<CImageRichEditUI*>(w->paintManager.FindControl("msg_textVBox"));
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void CloseWindow(CChatWinDialog* w) {
    HWND h = w->GetHWND();
    ::DestroyWindow(h);
    PumpPending();
}

void Lines(int lines, const char* body, bool report = true) {
    CChatWinDialog* w = OpenWindow();
    CImageRichEditUI* view = w ? View(w) : nullptr;
    if (!view) {
        std::printf("no chat window\n");
        return;
    }
    PumpUntilDrawn(view);
    const double before = WorkingSetMb();
    const double fillStart = testsupport::NowMs();
    // The fill itself is not what is timed: it runs with the view's drawing off.
    ::SendMessageW(view->GetNativeWindow(), WM_SETREDRAW, FALSE, 0);
    // Handed over as one poll's messages are, in runs of up to 200.
    for (int i = 0; i < lines;) {
        std::vector<ChatMessage> run;
        for (; i < lines && run.size() < 200; ++i) run.push_back(Message(i, body));
        w->OnReceiveMessages(run);
    }
    ::SendMessageW(view->GetNativeWindow(), WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(view->GetNativeWindow(), nullptr, nullptr,
                   RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    view->EndDown();
    PumpUntilDrawn(view);
    const double fillMs = testsupport::NowMs() - fillStart;
    const double filled = WorkingSetMb();

    std::vector<double> hold, shown;
    for (int i = 0; i < 15; ++i) {
        const double t0 = testsupport::NowMs();
        w->OnReceiveMessage(Message(lines + i, body));
        const double t1 = testsupport::NowMs();
        PumpUntilDrawn(view);
        const double t2 = testsupport::NowMs();
        hold.push_back(t1 - t0);
        shown.push_back(t2 - t0);
    }
    // Left alone: what the view costs while nothing happens, once the tips
    // bar of the last message has faded (11 s).
    auto pumpFor = [](double ms) {
        const double start = testsupport::NowMs();
        while (testsupport::NowMs() - start < ms) {
            PumpPending();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    };
    pumpFor(12000);
    const double idleCpu0 = CpuMs(), idle0 = testsupport::NowMs();
    pumpFor(5000);
    const double idlePercent = 100.0 * (CpuMs() - idleCpu0) / (testsupport::NowMs() - idle0);
    if (report)
        std::printf(
            "%6d lines%s: append holds the GUI thread %7.2f ms, shown after %7.2f ms (medians of "
            "15); working set %.1f MB (+%.1f MB, %.1f KB a line); fill %.0f ms; idle %.2f %% of "
            "a core\n",
            lines, body == kBody ? " with faces" : ", plain", Median(hold), Median(shown), filled,
            filled - before, (filled - before) * 1024.0 / lines, fillMs, idlePercent);
    std::fflush(stdout);
    CloseWindow(w);
}

void LongMessage(size_t chars) {
    CChatWinDialog* w = OpenWindow();
    CImageRichEditUI* view = w ? View(w) : nullptr;
    if (!view) return;
    PumpUntilDrawn(view);
    std::string body;
    const std::string word = "行情";  // two GBK characters
    while (body.size() < chars * 2) body += word + (body.size() % 60 == 0 ? " " : "");
    const double before = WorkingSetMb();
    const double t0 = testsupport::NowMs();
    w->OnReceiveMessage(Message(0, body));
    const double t1 = testsupport::NowMs();
    PumpUntilDrawn(view);
    const double t2 = testsupport::NowMs();
    std::printf(
        "one message of %zu characters: holds the GUI thread %.1f ms, shown after %.1f ms, "
        "view holds %ld characters, +%.1f MB\n",
        chars, t1 - t0, t2 - t0, view->GetTextLength(), WorkingSetMb() - before);
    CloseWindow(w);
}

}  // namespace

int main(int argc, char** argv) {
    ::OleInitialize(nullptr);
    std::string source = testsupport::SourceDir();
    if (source.empty()) {
        // build/bin/NAME.exe inside the repo.
        char exe[MAX_PATH] = {};
        ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
        source = exe;
        for (int i = 0; i < 3; ++i) source.resize(source.find_last_of('\\'));
    }
    AppContext::GetInstance().LoadConfiguration(source);
    CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
    if (argc < 2) {
        // Each size in a process of its own: a large view freed before the next
        // leaves the heap cut up, and that would be measured too.
        char exe[MAX_PATH] = {};
        ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
        for (const char* run : {"100 faces", "100 plain", "1000 faces", "1000 plain", "10000 faces",
                                "10000 plain", "long"}) {
            std::string command = "\"" + std::string(exe) + "\" " + run;
            STARTUPINFOA si = {};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi = {};
            if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &si, &pi))
                return 1;
            ::WaitForSingleObject(pi.hProcess, INFINITE);
            ::CloseHandle(pi.hThread);
            ::CloseHandle(pi.hProcess);
        }
        return 0;
    }
    // The first window of the process pays for loading the rich edit, its
    // fonts and the object server: not part of any figure.
    Lines(20, kBody, false);
    if (std::string(argv[1]) == "long") {
        for (size_t chars : {10000u, 100000u}) LongMessage(chars);
    } else {
        // "plain" or "faces" as a second argument: only the lines without or with faces.
        const int lines = std::atoi(argv[1]);
        const std::string kind = argc > 2 ? argv[2] : "";
        if (kind != "plain") Lines(lines, kBody);
        if (kind != "faces") Lines(lines, kPlainBody);
    }
    ::OleUninitialize();
    return 0;
}
