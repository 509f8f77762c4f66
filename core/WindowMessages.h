#pragma once
// The program's own window messages, shared by the windows and their workers.
#include <windows.h>

constexpr UINT WM_LOGIN_REQUEST = WM_USER + 10;    // login window -> main window (posted)
constexpr UINT WM_LOGIN_CANCEL = WM_USER + 11;     // login window -> main window (sent)
constexpr UINT WM_LOGIN_FAILED = WM_USER + 12;     // lParam: new std::string text
constexpr UINT WM_LOGIN_SUCCEEDED = WM_USER + 13;
constexpr UINT WM_MESSAGE_RECEIVED = WM_USER + 14; // lParam: new record
constexpr UINT WM_CONTACT_CHANGED = WM_USER + 15;  // lParam: new Contact (sent)
constexpr UINT WM_EXIT_REQUEST = WM_USER + 16;
constexpr UINT WM_SEND_FAILED = WM_USER + 17;      // lParam: new WorkerResult
constexpr UINT WM_SESSION_LOST = WM_USER + 19;
constexpr UINT WM_SCREENSHOT_FETCHED = WM_USER + 20;  // wParam: serial; lParam: new record
constexpr UINT WM_UPLOAD_DONE = WM_USER + 101;     // lParam: the worker's WorkerResult (sent)
constexpr UINT WM_DOWNLOAD_DONE = WM_USER + 102;   // lParam: the worker's WorkerResult (sent)
// WM_USER + 103 is the transfer progress of service/HttpTransport.h.
constexpr UINT WM_INSTANCE_EXIT = WM_USER + 501;
constexpr UINT WM_START_PARAM = WM_USER + 502;     // lParam: new std::string start command
constexpr UINT WM_NEW_INSTANCE = WM_USER + 503;    // wParam 1 show, 0 stay hidden; reply 1 or 2
constexpr UINT WM_TRAY_NOTIFY = 0x778;
