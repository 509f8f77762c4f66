/*
 * Plays the main window for tests of the workers: a message-only window takes their messages,
 * copies and frees the heap record a message carries, and keeps the copy for the test. The window
 * is served only while its own thread pumps, so StopWorker pumps as it waits and DrainMessages
 * delivers what is still queued. The fake server and the program folder are made on first use and
 * then shared by the whole process.
 */
#include "WorkerTestSupport.h"

#include <gtest/gtest.h>

#include <boost/chrono.hpp>

#include "core/AppContext.h"
#include "core/MsgDb.h"
#include "core/WindowMessages.h"
#include "store/MsgDbSchema.h"

namespace workertest {

namespace {
const char kClassName[] = "WorkerTestRecorder";
}

RecordingWindow::RecordingWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);  // fails harmlessly when already registered
    hwnd_ = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                            nullptr);
    // Messages sent while CreateWindowExA runs reach Proc before this pointer is set, which is why
    // Proc must cope with a null self.
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

RecordingWindow::~RecordingWindow() {
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
}

std::vector<Received> RecordingWindow::Of(UINT message) const {
    std::vector<Received> out;
    for (const Received& r : received_)
        if (r.message == message) out.push_back(r);
    return out;
}

LRESULT CALLBACK RecordingWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    Received r;
    r.message = msg;
    switch (msg) {
        case WM_LOGIN_FAILED:
        // The sender hands over ownership through lParam: it must be a non-null object made with
        // new, and it is deleted here even when no recorder is attached to the window.
        case WM_START_PARAM: {
            auto* text = reinterpret_cast<std::string*>(lParam);
            r.text = *text;
            delete text;
            break;
        }
        case WM_MESSAGE_RECEIVED: {
            auto* chat = reinterpret_cast<ChatMessage*>(lParam);
            r.chat = *chat;
            delete chat;
            break;
        }
        case WM_CONTACT_CHANGED: {
            auto* contact = reinterpret_cast<Contact*>(lParam);
            r.contact = *contact;
            delete contact;
            break;
        }
        case WM_LOGIN_SUCCEEDED:
        case WM_SESSION_LOST:
            break;
        default:
            return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    // For a posted message this is the login state at dispatch, which may be later than the moment
    // of posting.
    r.loginAtArrival = GetLoginInfo();
    if (self) {
        self->received_.push_back(r);
        if (self->onReceived) self->onReceived(r);
    }
    return 0;
}

void DrainMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool StopWorker(boost::thread& worker, unsigned timeoutMs) {
    if (!worker.joinable()) return true;
    worker.interrupt();
    // The zero-length join only polls. A blocking join would deadlock with a worker that is inside
    // SendMessage to a window of this thread.
    bool ended = testsupport::PumpUntil(
        [&] { return worker.try_join_for(boost::chrono::milliseconds(0)); }, timeoutMs);
    if (!ended) worker.detach();
    // Messages posted just before the worker ended still own heap records; dispatching them
    // records and frees them.
    DrainMessages();
    return ended;
}

testsupport::FakeServer& Server() {
    static testsupport::FakeServer server;
    return server;
}

const std::string& ProgramFolder() {
    static testsupport::TempDir* folder = [] {
        auto* dir = new testsupport::TempDir("vara_workers");  // lives until the program ends
        std::string config = dir->path() + "\\Config";
        CreateDirectoryA(config.c_str(), nullptr);
        // The copy has to be in place before LoadConfiguration is pointed at the folder.
        CopyFileA(Server().DomainIniPath().c_str(), (config + "\\domain.ini").c_str(), FALSE);
        AppContext::GetInstance().LoadConfiguration(dir->path());
        SetMsgDbOpener(&OpenMsgDb);
        return dir;
    }();
    return folder->path();
}

std::string ConfigFile(const std::string& name) { return ProgramFolder() + "\\Config\\" + name; }

std::string UserFolder(const std::string& account) {
    return ProgramFolder() + "\\User\\" + account;
}

void SetEnv(const char* name, const std::string& value) {
    SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

}  // namespace workertest
