// Poses as the running instance: a top-level window of class KQMainFrame titled
// "KQ" that answers WM_NEW_INSTANCE as its command line scripts it.
// Usage: InstancePoser.exe REPLY|hang LOGFILE
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static LRESULT g_reply = 2;
static bool g_hang = false;
static const char* g_log = nullptr;

static LRESULT CALLBACK PoserProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The log line is written and the file closed before the reply, so a sender that has its
    // answer can read the complete line at once.
    if (msg == WM_USER + 503) {
        if (FILE* f = std::fopen(g_log, "ab")) {
            std::fprintf(f, "wParam=%u\n", static_cast<unsigned>(wp));
            std::fclose(f);
        }
        // The handler never returns, so a sender gets no reply and has to give up by itself.
        if (g_hang) Sleep(INFINITE);
        // Posted rather than sent: the message waits in the queue until this handler has returned
        // its reply, and only then is the window destroyed and the process ended.
        if (g_reply == 1) PostMessageA(hwnd, WM_USER + 501, 0, 0);
        return g_reply;
    }
    if (msg == WM_USER + 501 || msg == WM_CLOSE) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    g_hang = std::strcmp(argv[1], "hang") == 0;
    // A REPLY that is not a number becomes 0 through atoi.
    g_reply = g_hang ? 0 : std::atoi(argv[1]);
    g_log = argv[2];
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PoserProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KQMainFrame";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, "KQMainFrame", "KQ", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwnd) return 3;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}
