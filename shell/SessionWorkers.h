#pragma once
// The three workers of a signed-on session, each run on a boost::thread with
// the main window's handle until it is interrupted: the message poll, the
// received-message dispatch and the contact presence with the heartbeat.
// Their intervals come from SessionTiming.
#include <windows.h>

#include <atomic>

// Failed heartbeats in a row of the current session; 0 after the visitor's
// registration and after every successful heartbeat. Each presence worker
// counts its own session's and loses the session by that count alone.
extern std::atomic<int> g_heartbeatFailures;

// Posts a pending start command once (WM_START_PARAM, new std::string), then
// fetches both channels' messages every pause, with a keep-alive first on
// every keepAlivePolls-th cycle.
void MessagePollThreadProc(HWND mainWindow);
// Posts each queued ChatMessage (new) of its session as WM_MESSAGE_RECEIVED
// (wParam the session's id), oldest first, dropping "customservice_offline".
void PushMessageThreadProc(HWND mainWindow);
// Sends WM_CONTACT_CHANGED (new Contact) for every listed contact the fresh
// presence holds and for every one that went offline, then the heartbeat;
// posts WM_SESSION_LOST from the limit of failures in a row on. Both carry
// the id of the session the worker was started in as wParam.
void ContactStatusThreadProc(HWND mainWindow);
