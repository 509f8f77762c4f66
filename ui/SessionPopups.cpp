#include "ui/SessionPopups.h"

#include <string>
#include <vector>

#include "kit/UIlib.h"

namespace {

bool IsDialog(HWND window) {
    wchar_t name[8] = L"";
    return ::GetClassNameW(window, name, 8) == 6 && std::wstring(name) == L"#32770";
}

// Made by the kit (tooltips and the like are left to their owners).
bool IsKitWindow(HWND window) {
    return static_cast<ULONG_PTR>(::GetClassLongPtrW(window, GCLP_WNDPROC)) ==
           reinterpret_cast<ULONG_PTR>(&CWindowWnd::WindowProc);
}

BOOL CALLBACK CollectPopup(HWND window, LPARAM found) {
    // The session's own windows (main, contact windows, notice list) are
    // overlapped and ownerless; they close their own way.
    const bool popup =
        (::GetWindowLongW(window, GWL_STYLE) & WS_POPUP) || ::GetWindow(window, GW_OWNER);
    if (popup && (IsDialog(window) || IsKitWindow(window)))
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

// A box shown by another thread of the program (a worker's failed write into
// the history): it belongs to the session's work too.
BOOL CALLBACK CollectWorkerBox(HWND window, LPARAM found) {
    DWORD process = 0;
    const DWORD thread = ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId() && thread != ::GetCurrentThreadId() &&
        IsDialog(window) && ::IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

}  // namespace

void CloseSessionPopups() {
    std::vector<HWND> popups;
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectPopup, reinterpret_cast<LPARAM>(&popups));
    ::EnumWindows(CollectWorkerBox, reinterpret_cast<LPARAM>(&popups));
    for (HWND popup : popups) {
        if (IsDialog(popup))
            ::PostMessageW(popup, WM_COMMAND, IDCANCEL, 0);
        else
            ::PostMessageW(popup, WM_CLOSE, IDCANCEL, 0);
    }
}
