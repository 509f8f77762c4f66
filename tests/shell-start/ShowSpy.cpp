// A global message hook, loaded by the system into every process of the
// desktop: each top-level window being shown is appended to the file that
// VARA_SHOW_SPY_LOG names, as "pid class".
#include <windows.h>

#include <cstdio>

extern "C" __declspec(dllexport) LRESULT CALLBACK ShowSpyProc(int code, WPARAM wp, LPARAM lp) {
    auto* m = reinterpret_cast<CWPSTRUCT*>(lp);
    bool shown = (m->message == WM_SHOWWINDOW && m->wParam) ||
                 (m->message == WM_WINDOWPOSCHANGING &&
                  (reinterpret_cast<WINDOWPOS*>(m->lParam)->flags & SWP_SHOWWINDOW));
    char log[MAX_PATH] = {};
    if (code == HC_ACTION && shown && !::GetParent(m->hwnd) &&
        ::GetEnvironmentVariableA("VARA_SHOW_SPY_LOG", log, MAX_PATH) > 0) {
        char line[128] = {}, cls[64] = {};
        ::GetClassNameA(m->hwnd, cls, sizeof cls);
        int n = std::snprintf(line, sizeof line, "%lu %s\n", ::GetCurrentProcessId(), cls);
        HANDLE f = ::CreateFileA(log, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            ::SetFilePointer(f, 0, nullptr, FILE_END);
            DWORD written = 0;
            ::WriteFile(f, line, (DWORD)n, &written, nullptr);
            ::CloseHandle(f);
        }
    }
    return ::CallNextHookEx(nullptr, code, wp, lp);
}
