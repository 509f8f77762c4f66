#pragma once
// What the workers' tests share: a hidden window that records what the
// workers post and send to the main window, a program folder wired to the
// fake servers, and stopping a worker while its messages are still pumped.
#include <windows.h>

#include <boost/thread/thread.hpp>
#include <functional>
#include <string>
#include <vector>

#include "core/LoggedInState.h"
#include "core/Records.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"

namespace workertest {

// One message as it arrived, its record copied and deleted as the main window does.
struct Received {
    UINT message = 0;
    std::string text;          // WM_LOGIN_FAILED, WM_START_PARAM
    ChatMessage chat;          // WM_MESSAGE_RECEIVED
    Contact contact;           // WM_CONTACT_CHANGED
    LoginInfo loginAtArrival;  // g_loginInfo when the message arrived
};

// A message-only window on the creating thread.
class RecordingWindow {
public:
    RecordingWindow();
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    const std::vector<Received>& received() const { return received_; }
    std::vector<Received> Of(UINT message) const;
    size_t Count(UINT message) const { return Of(message).size(); }
    void Clear() { received_.clear(); }
    // Called after each message is recorded, on this window's thread.
    std::function<void(const Received&)> onReceived;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
    std::vector<Received> received_;
};

// Delivers every message already queued for this thread.
void DrainMessages();

// Requests interruption and pumps until the worker has ended (false if it
// did not end in time).
bool StopWorker(boost::thread& worker, unsigned timeoutMs = 20000);

// The fake servers of this test program.
testsupport::FakeServer& Server();

// A program folder with Config\domain.ini of the fake servers, loaded into
// the AppContext, with the store's opener registered. Made once per program.
const std::string& ProgramFolder();
std::string ConfigFile(const std::string& name);     // ProgramFolder()\Config\name
std::string UserFolder(const std::string& account);  // ProgramFolder()\User\account

// Sets (or, empty, removes) an environment variable of this process.
void SetEnv(const char* name, const std::string& value);

}  // namespace workertest
