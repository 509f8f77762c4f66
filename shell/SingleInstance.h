#pragma once
// The new process's side of the single-instance protocol.
#include <windows.h>

#include "core/WindowMessages.h"

// Replies of the running instance.
constexpr LRESULT kInstanceStays = 2;
constexpr LRESULT kInstanceGivesWay = 1;

// The running instance's main window (class "KQMainFrame", title "KQ"), or null.
HWND FindRunningInstance();

// Sends WM_NEW_INSTANCE (wParam 1 = show yourself, 0 = stay hidden) and returns
// the reply. The wait is bounded: a receiver that hangs or takes longer than
// timeoutMs counts as having given way.
LRESULT AskRunningInstance(HWND running, bool showIt, UINT timeoutMs = 10000);
