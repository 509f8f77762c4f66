#pragma once
// The login worker: signs on with the sign-on library, logs the visitor in to
// the web servers and loads the contacts, then posts WM_LOGIN_SUCCEEDED or
// WM_LOGIN_FAILED (wParam `pass`, lParam a new std::string) to the main
// window. Run it on a boost::thread; an interrupted run posts nothing.
#include <windows.h>

#include "core/LoggedInState.h"

void LoginThreadProc(HWND mainWindow, LoginInfo request, unsigned pass);

// Waits up to `ms` for every login worker to end; true when none runs. The
// program waits before it lets the sign-on library go: a pass still inside it
// would otherwise fail, and throw, while the process is being torn down.
bool WaitForLoginWorkers(unsigned ms);

// How many login workers run now, a cancelled one still waiting for its answer included.
int LoginWorkersRunning();
