/*
 * Builds a temporary program folder and points the global AppContext at it, and creates a real
 * window that takes the main window's place and keeps what the login window sends. The window
 * finds its object through the pointer stored in its user data.
 */
#include "tests/shell-login/LoginFixture.h"

#include "core/AppContext.h"
#include "core/WindowMessages.h"

ProgramFolder::ProgramFolder() : dir("vara-login") {
    ::CreateDirectoryA((dir / "Config").c_str(), nullptr);
    testsupport::CopyTree(testsupport::SourceDir() + "\\ClientSkin", dir / "ClientSkin");
    AppContext::GetInstance().LoadConfiguration(dir.path());
    AppContext::GetInstance().SetStartHidden(false);
}

void ProgramFolder::WriteConfig(const std::string& file, const std::string& text) const {
    testsupport::WriteFile(Config(file), text);
}

OwnerWindow::OwnerWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "LoginTestOwner";
    ::RegisterClassA(&wc);
    hwnd = ::CreateWindowA("LoginTestOwner", "KQ", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           wc.hInstance, nullptr);
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)this);
}

OwnerWindow::~OwnerWindow() { ::DestroyWindow(hwnd); }

LRESULT CALLBACK OwnerWindow::Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = (OwnerWindow*)::GetWindowLongPtrA(h, GWLP_USERDATA);
    // Messages sent during CreateWindowA arrive before the pointer is stored. self is still null
    // then, and they fall through to the default handling.
    if (self) {
        if (msg == WM_LOGIN_REQUEST) {
            self->requests.push_back(*reinterpret_cast<LoginInfo*>(lp));
            return 0;
        }
        if (msg == WM_LOGIN_CANCEL) return ++self->cancels, 0;
        if (msg == WM_EXIT_REQUEST) return ++self->exits, 0;
    }
    return ::DefWindowProcA(h, msg, wp, lp);
}
