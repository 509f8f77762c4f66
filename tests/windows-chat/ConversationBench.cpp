// Times appends to a chat window's conversation view holding 100, 1,000 and
// 10,000 messages with faces and without, with the process's memory, and the
// append of one long message. Beside each figure: the platform's floor, a bare
// RichEdit20W of the view's size and font given the same content (faces as
// the same objects) at its end, in the same rounds, and the median of the
// per-round ratios. Then the longest single dispatch of the GUI thread while
// the tips bar of the last message comes and goes. Run by hand:
//   ./run shell wine build/bin/conversation_bench.exe [lines [plain|faces] | long]
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/TextConv.h"
#include "tests/support/TestSupport.h"
#include "ui/FaceTokens.h"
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

// Pumps until the window is on screen with nothing left to paint.
void PumpUntilDrawn(HWND native) {
    const double start = testsupport::NowMs();
    for (;;) {
        PumpPending();
        if (::IsWindowVisible(native) && !::GetUpdateRect(native, nullptr, FALSE)) return;
        if (testsupport::NowMs() - start > 10000) return;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    }
}

void PumpUntilDrawn(CRichEditUI* view) { PumpUntilDrawn(view->GetNativeWindow()); }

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

// The floor: a bare rich edit in a window of its own beside the chat window,
// of the view's size and default font, read-only without undo and detecting
// web addresses as the view is.
class BareView {
public:
    explicit BareView(CRichEditUI* view) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BareViewHost";
        ::RegisterClassW(&wc);
        // The view's window, its scroll bar included: an empty view has hidden
        // its bar and taken WS_VSCROLL off its style, which it gets back
        // with its text.
        RECT r = {};
        ::GetWindowRect(view->GetNativeWindow(), &r);
        ::OffsetRect(&r, -r.left, -r.top);
        const DWORD style = ::GetWindowLongW(view->GetNativeWindow(), GWL_STYLE);
        host = ::CreateWindowExW(0, L"BareViewHost", L"floor", WS_POPUP | WS_VISIBLE, 660, 0,
                                 r.right + 40, r.bottom + 40, nullptr, nullptr, wc.hInstance,
                                 nullptr);
        edit = ::CreateWindowExW(
            0, L"RichEdit20W", L"",
            WS_CHILD | WS_VISIBLE | WS_VSCROLL |
                (style & (ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL)) | ES_READONLY,
            0, 0, r.right, r.bottom, host, nullptr, wc.hInstance, nullptr);
        ::SendMessageW(edit, EM_SETUNDOLIMIT, 0, 0);
        // The view finds the web addresses in a peer's text.
        ::SendMessageW(edit, EM_AUTOURLDETECT, TRUE, 0);
        CHARFORMAT2W cf = {};
        cf.cbSize = sizeof cf;
        view->SendRichMessage(EM_GETCHARFORMAT, SCF_DEFAULT, (LPARAM)&cf);
        ::SendMessageW(edit, EM_SETCHARFORMAT, SCF_ALL, (LPARAM)&cf);
        ::SendMessageW(edit, EM_SETCHARFORMAT, SCF_DEFAULT, (LPARAM)&cf);
        ::SendMessageW(edit, EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
    }
    ~BareView() {
        if (ole) ole->Release();
        ::DestroyWindow(host);
    }
    HWND Edit() const { return edit; }
    // One received message as the chat window shows it, every piece at the end.
    void Append(const ChatMessage& m, bool faces) {
        Text(m.msgFromName, 0x0000DC, true);
        Text(" 说:  ", 0, false);
        Text(m.time + "\n", 0xDC0000, true);
        std::string body = m.msgBody + "\n\n";
        if (faces) {
            // The two tokens of the faces' body.
            for (const auto& token : {std::pair<const char*, int>{"[img:1]", 1}, {"[大哭]", 0}}) {
                const size_t at = body.find(token.first);
                Text(body.substr(0, at), 0, false);
                Face(token.second, token.first);
                body = body.substr(at + std::string(token.first).size());
            }
        }
        Text(body, 0, false);
    }
    // Its cheapest way, as the view's: drawing off for the append, then the
    // view scrolled to the end and drawn once.
    // Its scroll bar is drawn again only when it changed, as the view's.
    void DrawingOff() {
        bar = ScrollBar();
        ::SendMessageW(edit, WM_SETREDRAW, FALSE, 0);
    }
    void DrawAtEnd() {
        ::SendMessageW(edit, WM_VSCROLL, SB_BOTTOM, 0);
        ::SendMessageW(edit, WM_SETREDRAW, TRUE, 0);
        const SCROLLBARINFO now = ScrollBar();
        const bool kept = std::memcmp(&now, &bar, sizeof now) == 0;
        ::RedrawWindow(edit, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | (kept ? 0 : RDW_FRAME));
    }

private:
    SCROLLBARINFO ScrollBar() const {
        SCROLLBARINFO info = {};
        info.cbSize = sizeof info;
        if (!::GetScrollBarInfo(edit, OBJID_VSCROLL, &info)) {
            info = {};
            info.cbSize = sizeof info;
        }
        return info;
    }
    void AtEnd() {
        CHARRANGE end = {-1, -1};
        ::SendMessageW(edit, EM_EXSETSEL, 0, (LPARAM)&end);
    }
    void Text(const std::string& text, COLORREF color, bool bold) {
        AtEnd();
        CHARFORMAT2W cf = {};
        cf.cbSize = sizeof cf;
        cf.dwMask = CFM_COLOR | CFM_BOLD;
        cf.crTextColor = color;
        cf.dwEffects = bold ? CFE_BOLD : 0;
        ::SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
        const std::wstring wide = AnsiToWide(text);
        ::SendMessageW(edit, EM_REPLACESEL, FALSE, (LPARAM)wide.c_str());
    }
    void Face(int index, const char* token) {
        AtEnd();
        objects.InsertFace(ole, GetFaceImagePath(index), token);
    }

    HWND host = nullptr;
    HWND edit = nullptr;
    IRichEditOle* ole = nullptr;
    ObjectSource objects;
    SCROLLBARINFO bar = {};
};

// Size changes of one native window, counted in front of its own handling.
class SizeCounter {
public:
    explicit SizeCounter(HWND window) : window(window) {
        self = this;
        old = (WNDPROC)::SetWindowLongPtrW(window, GWLP_WNDPROC, (LONG_PTR)&Proc);
    }
    ~SizeCounter() {
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, (LONG_PTR)old);
        self = nullptr;
    }
    int sizes = 0;

private:
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_SIZE) ++self->sizes;
        return ::CallWindowProcW(self->old, h, msg, wp, lp);
    }
    static SizeCounter* self;
    HWND window;
    WNDPROC old = nullptr;
};
SizeCounter* SizeCounter::self = nullptr;

// Pumps for a while; the longest single dispatch.
double LongestDispatchFor(double ms) {
    double longest = 0;
    const double start = testsupport::NowMs();
    while (testsupport::NowMs() - start < ms) {
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            const double t0 = testsupport::NowMs();
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
            longest = std::max(longest, testsupport::NowMs() - t0);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return longest;
}

// Median of the per-round ratios.
double MedianRatio(const std::vector<double>& program, const std::vector<double>& floor) {
    std::vector<double> ratios;
    for (size_t i = 0; i < program.size() && i < floor.size(); ++i)
        if (floor[i] > 0) ratios.push_back(program[i] / floor[i]);
    return Median(ratios);
}

void Lines(int lines, const char* body, bool report = true) {
    CChatWinDialog* w = OpenWindow();
    CImageRichEditUI* view = w ? View(w) : nullptr;
    if (!view) {
        std::printf("no chat window\n");
        return;
    }
    PumpUntilDrawn(view);
    const bool faces = body == kBody;
    BareView bare(view);
    PumpUntilDrawn(bare.Edit());
    // The fill itself is not what is timed: it runs with the views' drawing off.
    ::SendMessageW(view->GetNativeWindow(), WM_SETREDRAW, FALSE, 0);
    bare.DrawingOff();
    // Handed over as one poll's messages are, in runs of up to 200, the floor's
    // between them: both views grow in the same heap alike.
    double fillMs = 0, grown = 0, bareGrown = 0;
    for (int i = 0; i < lines;) {
        std::vector<ChatMessage> run;
        for (; i < lines && run.size() < 200; ++i) run.push_back(Message(i, body));
        double mb = WorkingSetMb();
        const double t0 = testsupport::NowMs();
        w->OnReceiveMessages(run);
        fillMs += testsupport::NowMs() - t0;
        grown += WorkingSetMb() - mb;
        mb = WorkingSetMb();
        for (const ChatMessage& m : run) bare.Append(m, faces);
        bareGrown += WorkingSetMb() - mb;
    }
    ::SendMessageW(view->GetNativeWindow(), WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(view->GetNativeWindow(), nullptr, nullptr,
                   RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    view->EndDown();
    PumpUntilDrawn(view);
    bare.DrawAtEnd();
    PumpUntilDrawn(bare.Edit());
    // Program and floor back to back in each round.
    std::vector<double> hold, shown, bareHold, bareShown;
    for (int i = 0; i < 15; ++i) {
        double t0 = testsupport::NowMs();
        w->OnReceiveMessage(Message(lines + i, body));
        double t1 = testsupport::NowMs();
        PumpUntilDrawn(view);
        double t2 = testsupport::NowMs();
        hold.push_back(t1 - t0);
        shown.push_back(t2 - t0);
        t0 = testsupport::NowMs();
        bare.DrawingOff();
        bare.Append(Message(lines + i, body), faces);
        t1 = testsupport::NowMs();
        bare.DrawAtEnd();
        PumpUntilDrawn(bare.Edit());
        t2 = testsupport::NowMs();
        bareHold.push_back(t1 - t0);
        bareShown.push_back(t2 - t0);
    }
    // The tips bar of the last message shows, stays and hides (11 s).
    CControlUI* tips = w->paintManager.FindControl("tipsBox");
    int tipsSeen = 0;
    double longest = 0;
    int sizes = 0;
    {
        SizeCounter counter(view->GetNativeWindow());
        w->OnReceiveMessage(Message(lines + 15, body));
        const double start = testsupport::NowMs();
        while (testsupport::NowMs() - start < 14000) {
            longest = std::max(longest, LongestDispatchFor(50));
            const bool shown = tips && tips->IsVisible();
            if (tipsSeen == 0 && shown) tipsSeen = 1;
            if (tipsSeen == 1 && !shown) tipsSeen = 2;
        }
        sizes = counter.sizes;
    }
    auto pumpFor = [](double ms) {
        const double start = testsupport::NowMs();
        while (testsupport::NowMs() - start < ms) {
            PumpPending();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    };
    // Left alone: what the view costs while nothing happens.
    const double idleCpu0 = CpuMs(), idle0 = testsupport::NowMs();
    pumpFor(5000);
    const double idlePercent = 100.0 * (CpuMs() - idleCpu0) / (testsupport::NowMs() - idle0);
    if (report) {
        std::printf(
            "%6d lines%s (medians of 15 rounds; floor: a bare rich edit, same content):\n"
            "    append holds the GUI thread %7.2f ms, floor %7.2f ms, ratio %.2fx\n"
            "    append to painted           %7.2f ms, floor %7.2f ms, ratio %.2fx\n"
            "    view memory +%.1f MB (%.1f KB a line), floor +%.1f MB, ratio %.2fx; fill %.0f ms\n"
            "    longest dispatch while the tips bar %s (14 s): %.1f ms, %d size changes of the "
            "view; idle %.2f %% of a core\n",
            lines, faces ? " with faces" : ", plain", Median(hold), Median(bareHold),
            MedianRatio(hold, bareHold), Median(shown), Median(bareShown),
            MedianRatio(shown, bareShown), grown, grown * 1024.0 / lines, bareGrown,
            bareGrown > 0 ? grown / bareGrown : 0.0, fillMs,
            tipsSeen == 2 ? "came and went" : tipsSeen == 1 ? "came (and stayed)" : "did not come",
            longest, sizes, idlePercent);
    }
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
