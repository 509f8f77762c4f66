#pragma once
// The login worker: signs on with the sign-on library, logs the visitor in to
// the web servers and loads the contacts, then posts WM_LOGIN_SUCCEEDED or
// WM_LOGIN_FAILED (lParam a new std::string) to the main window. Run it on a
// boost::thread; an interrupted run posts nothing.
#include <windows.h>

#include "core/LoggedInState.h"

void LoginThreadProc(HWND mainWindow, LoginInfo request);
