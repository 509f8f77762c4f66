// Our stand-in for the firm's notice library. BeginCheck starts a worker that
// asks the announcement server for the customer's new notices and, with
// prompting on, shows each in a small window of its own (with a beep when
// sound is on). It never sends anything to the host program's windows.
#include <json/json.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <sstream>
#include <string>

#include "StandinCommon.h"

using standin::Arg;
using standin::LogCall;
using standin::Masked;

namespace {

// Passed to each LogCall here, so the entries of this library can be told from those of others.
const char kLib[] = "notice";
const wchar_t kToastClass[] = L"StandinNoticeToast";
const DWORD kDefaultPollMs = 60000;
// The host sets the flags right after BeginCheck; the first check waits
// for them this long at most.
const DWORD kFlagsWaitMs = 2000;

// Set on process attach. It serves as the instance for the window class and as the module the
// worker gives back when it ends.
HMODULE selfModule = nullptr;

std::mutex stateLock;  // guards the settings and the worker slot below
std::string serverUrl;
standin::Proxy proxy;
// worker and stopEvent are set by BeginCheck and taken out together by StopWorker, which then
// closes them.
HANDLE worker = nullptr;
HANDLE stopEvent = nullptr;
// Manual reset. The first BeginCheck creates it and later ones reset and reuse it, so it is not
// closed with a worker.
HANDLE flagsEvent = nullptr;

// Atomic because the host sets the flags while the worker reads them for each notice. A change
// counts from the next notice on, even in the middle of a list.
std::atomic<bool> promptOn{false};
std::atomic<bool> soundOn{false};

// The settings of one worker, copied at its start, so a later SetServerUrl or SetProxyServer
// counts only from the next BeginCheck. Once the thread runs it owns this struct, but not the two
// handles in it.
struct CheckArgs {
    std::string custId;
    std::string levelCode;
    std::string branchId;
    std::string url;
    standin::Proxy proxy;
    HANDLE stop;
    HANDLE flags;
};

// The window keeps a raw pointer to this struct, so the window must be destroyed before the struct
// goes. A null window means that none is open.
struct Toast {
    HWND window = nullptr;
    std::wstring text;
};

LRESULT CALLBACK ToastProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until WM_NCCREATE has stored the pointer. Windows can send messages before that one,
    // hence the null tests below.
    Toast* toast = reinterpret_cast<Toast*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_NCCREATE:
            // Takes the pointer given as the last argument of CreateWindowExW. The message still
            // goes on to DefWindowProcW, whose result lets the creation continue.
            SetWindowLongPtrW(
                hwnd, GWLP_USERDATA,
                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(dc, &r, reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1));
            InflateRect(&r, -10, -10);
            SetBkMode(dc, TRANSPARENT);
            HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            // DT_NOPREFIX keeps an ampersand in a notice from turning into an underline.
            if (toast) DrawTextW(dc, toast->text.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX);
            SelectObject(dc, old);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_LBUTTONUP:
            DestroyWindow(hwnd);
            return 0;
        case WM_NCDESTROY:
            // Reached by a click as well as by the close box. Clearing the handle makes the next
            // ShowToast open a new window instead of using a dead one.
            if (toast) toast->window = nullptr;
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Must run on the worker's thread, which owns the window and pumps its messages. An open window
// gets the new text and is repainted; otherwise a new one is created.
void ShowToast(Toast& toast, const std::wstring& text) {
    toast.text = text;
    if (!toast.window) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ToastProc;
        wc.hInstance = selfModule;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kToastClass;
        RegisterClassW(&wc);  // fails harmlessly when already registered
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // With a work area from 0,0 to 1920,1040 the window's left edge is at 8 and its top at
        // 1040 - 160 - 8 = 872.
        const int w = 300, h = 160;
        // Bottom left: the program's own toasts pile up from the bottom right, and
        // Wine's tray stands at the top left.
        toast.window =
            CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kToastClass, L"公告",
                            WS_POPUP | WS_CAPTION | WS_SYSMENU, work.left + 8,
                            work.bottom - h - 8, w, h, nullptr, nullptr, selfModule, &toast);
        if (!toast.window) return;
        // Shows the window without taking the keyboard focus from the host program.
        ShowWindow(toast.window, SW_SHOWNOACTIVATE);
    } else {
        InvalidateRect(toast.window, nullptr, TRUE);
    }
    // Paints at once, because CheckOnce goes on to the next notice without pumping messages.
    UpdateWindow(toast.window);
}

// Reads a member as text whether the server sent a string or a whole number: 42 and "42" both give
// "42". A missing member or one of another type gives an empty string.
std::string MemberText(const Json::Value& v, const char* name) {
    if (!v.isObject() || !v.isMember(name)) return std::string();
    const Json::Value& m = v[name];
    if (m.isString()) return m.asString();
    if (m.isIntegral()) return std::to_string(m.asLargestInt());
    return std::string();
}

// One question to the server; `cursor` moves past the notices received.
void CheckOnce(const CheckArgs& args, std::string& cursor, Toast& toast) {
    // Slashes at the end are dropped so that adding the path below leaves just one.
    std::string url = args.url;
    while (!url.empty() && url.back() == '/') url.pop_back();
    Json::Value request;
    request["custId"] = standin::AnsiToUtf8(args.custId);
    request["levelCode"] = args.levelCode;
    request["branchId"] = standin::AnsiToUtf8(args.branchId);
    // Empty on a worker's first check, afterwards the cursor of the last good answer.
    request["since"] = cursor;
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;
    standin::HttpResult r = standin::HttpPostJson(
        url + "/notice/new", Json::writeString(w, request), args.proxy, args.stop);
    // Each early return up to the cursor's update leaves it as it was, so the next check asks
    // again from the same place.
    if (!r.reached || r.status != 200) return;
    Json::Value answer;
    Json::CharReaderBuilder rb;
    std::string errs;
    std::istringstream is(r.body);
    if (!Json::parseFromStream(rb, is, &answer, &errs) || !answer.isObject()) return;
    if (MemberText(answer, "result") != "ok") return;
    const Json::Value& list = answer["notices"];
    if (!list.isArray()) return;
    std::string next = MemberText(answer, "cursor");
    // Moves on before the notices are handled. An answer without a cursor keeps the old one.
    if (!next.empty()) cursor = next;
    for (const Json::Value& n : list) {
        std::string id = MemberText(n, "id");
        if (id.empty()) continue;
        LogCall(kLib, "Notice", {standin::Utf8ToAnsi(id)});
        if (promptOn) {
            ShowToast(toast, standin::Utf8ToWide(MemberText(n, "subject") + "\n\n" +
                                                 MemberText(n, "notice")));
            LogCall(kLib, "Shown", {standin::Utf8ToAnsi(id)});
        }
        if (soundOn) {
            MessageBeep(MB_ICONASTERISK);
            LogCall(kLib, "Beep", {});
        }
    }
}

// Waits for the event while this thread's windows keep working; true when
// it was signalled.
bool WaitPumping(HANDLE event, DWORD ms) {
    // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // present count of 0x10 give 32 ms.
    DWORD start = GetTickCount();
    for (;;) {
        DWORD spent = GetTickCount() - start;
        // Messages wake the wait early, so what is left is worked out anew each round: 15000 ms
        // into 60000 leaves 45000. The test for zero keeps the unsigned difference from turning
        // into a huge wait.
        DWORD left = spent >= ms ? 0 : ms - spent;
        DWORD r = MsgWaitForMultipleObjects(1, &event, FALSE, left, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return true;
        // Only the value just past the single handle means that messages came. A timeout, or a
        // failed wait, ends here with false.
        if (r != WAIT_OBJECT_0 + 1) return false;
        MSG msg;
        // The queue must be emptied, because the wait above wakes for new input only and would
        // sleep over messages already seen.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// Text that is no number reads as 0, and zero or less falls back to the default: "500" gives 500,
// "abc" and "-5" give 60000.
DWORD PollInterval() {
    std::string text = standin::GetEnv("VARA_STANDIN_NOTICE_POLL_MS");
    long ms = text.empty() ? 0 : strtol(text.c_str(), nullptr, 10);
    return ms > 0 ? static_cast<DWORD>(ms) : kDefaultPollMs;
}

// Checks once after the flags are set or their wait runs out, then once per interval until the
// stop event. It owns param and deletes it.
DWORD WINAPI CheckWorker(void* param) {
    CheckArgs* args = static_cast<CheckArgs*>(param);
    standin::HttpGlobalInit();
    Toast toast;
    try {
        std::string cursor;
        DWORD interval = PollInterval();
        // Stop comes first because the wait reports the lowest signalled index: with both events
        // set, the worker ends without a check.
        HANDLE both[2] = {args->stop, args->flags};
        bool stopped = WaitForMultipleObjects(2, both, FALSE, kFlagsWaitMs) == WAIT_OBJECT_0;
        while (!stopped) {
            CheckOnce(*args, cursor, toast);
            stopped = WaitPumping(args->stop, interval);
        }
    } catch (...) {
        // A failed check ends this worker quietly; EndCheck still joins it.
    }
    // Only the thread that created a window can destroy it, so this cannot be left to EndCheck.
    if (toast.window) DestroyWindow(toast.window);
    delete args;
    standin::HttpGlobalCleanup();
    // The thread holds its own reference to this library, so it may still
    // be running while the host frees it.
    FreeLibraryAndExitThread(selfModule, 0);
    // Not reached, since the call above ends the thread.
    return 0;
}

// Takes the handles out under the lock but waits outside it, so the setters are not held up
// meanwhile. A second caller finds null and returns at once.
void StopWorker() {
    HANDLE thread;
    HANDLE stop;
    {
        std::lock_guard<std::mutex> hold(stateLock);
        thread = worker;
        stop = stopEvent;
        worker = nullptr;
        stopEvent = nullptr;
    }
    if (!thread) return;
    SetEvent(stop);
    // The stop event may be closed only after this wait, because the worker uses it until its end.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(stop);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        selfModule = instance;
        // No per-thread state is kept here, so the calls for each thread's start and end can be
        // spared.
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        LogCall(kLib, "Unload", {});
    }
    return TRUE;
}

extern "C" {

int __stdcall SetServerUrl(const char* url) {
    return standin::Guarded([&] {
        LogCall(kLib, "SetServerUrl", {Arg(url)});
        std::lock_guard<std::mutex> hold(stateLock);
        serverUrl = standin::WithScheme(Arg(url));
        return 0;
    });
}

int __stdcall SetProxyServer(int type, const char* address, const char* port, const char* acount,
                             const char* pwd) {
    return standin::Guarded([&] {
        LogCall(kLib, "SetProxyServer",
                {std::to_string(type), Arg(address), Arg(port), Arg(acount), Masked(pwd)});
        std::lock_guard<std::mutex> hold(stateLock);
        proxy.type = type;
        proxy.address = Arg(address);
        proxy.port = Arg(port);
        proxy.acount = Arg(acount);
        proxy.pwd = Arg(pwd);
        return 0;
    });
}

// Returns 0 once a worker runs and -1 when it could not be started. kind and window are only
// logged.
int __stdcall BeginCheck(int kind, const char* custId, const char* levelCode, const char* branchId,
                         HWND window) {
    return standin::Guarded([&] {
        LogCall(kLib, "BeginCheck",
                {std::to_string(kind), Arg(custId), Arg(levelCode), Arg(branchId),
                 window ? "window" : "none"});
        // Must come before the lock below, since StopWorker takes stateLock itself and a
        // std::mutex cannot be locked twice by one thread.
        StopWorker();
        HMODULE self = nullptr;
        // Takes the library reference that the worker gives back on exit. If the thread cannot be
        // created, FreeLibrary below returns it.
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                reinterpret_cast<LPCWSTR>(&CheckWorker), &self))
            return -1;
        CheckArgs* args = new CheckArgs;
        args->custId = Arg(custId);
        args->levelCode = Arg(levelCode);
        args->branchId = Arg(branchId);
        std::lock_guard<std::mutex> hold(stateLock);
        args->url = serverUrl;
        args->proxy = proxy;
        if (!flagsEvent) flagsEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Without this, a signal left from an earlier round would start the first check before the
        // host has set its flags.
        ResetEvent(flagsEvent);
        args->flags = flagsEvent;
        stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        args->stop = stopEvent;
        worker = CreateThread(nullptr, 0, CheckWorker, args, 0, nullptr);
        if (!worker) {
            CloseHandle(stopEvent);
            stopEvent = nullptr;
            delete args;
            FreeLibrary(self);
            return -1;
        }
        return 0;
    });
}

// Does not wake a waiting worker; SetPlaySoundFlag does. Called before that one, it counts for the
// first check.
int __stdcall SetPromptFlag(int prompt) {
    return standin::Guarded([&] {
        LogCall(kLib, "SetPromptFlag", {std::to_string(prompt)});
        promptOn = prompt != 0;
        return 0;
    });
}

int __stdcall SetPlaySoundFlag(int sound) {
    return standin::Guarded([&] {
        LogCall(kLib, "SetPlaySoundFlag", {std::to_string(sound)});
        // Stored before the event is set, so the worker woken by it sees the new value.
        soundOn = sound != 0;
        std::lock_guard<std::mutex> hold(stateLock);
        if (flagsEvent) SetEvent(flagsEvent);
        return 0;
    });
}

// Returns only when the worker has ended. Without a worker it does nothing, so repeated calls do
// no harm.
int __stdcall EndCheck() {
    return standin::Guarded([&] {
        LogCall(kLib, "EndCheck", {});
        StopWorker();
        return 0;
    });
}

}  // extern "C"
