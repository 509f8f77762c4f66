/*
 * Finds the running main window and asks it whether this process should end, without ever waiting
 * beyond the timeout.
 */
#include "shell/SingleInstance.h"

HWND FindRunningInstance() { return FindWindowA("KQMainFrame", "KQ"); }

LRESULT AskRunningInstance(HWND running, bool showIt, UINT timeoutMs) {
    DWORD_PTR reply = 0;
    if (!SendMessageTimeoutA(running, WM_NEW_INSTANCE, showIt ? 1 : 0, 0,
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, timeoutMs, &reply))
        return kInstanceGivesWay;
    // Any reply but kInstanceStays, such as the 0 of a window that doesn't handle the message,
    // counts as giving way.
    return reply == static_cast<DWORD_PTR>(kInstanceStays) ? kInstanceStays : kInstanceGivesWay;
}
