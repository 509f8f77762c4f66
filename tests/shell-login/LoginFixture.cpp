#include "tests/shell-login/LoginFixture.h"

#include "core/AppContext.h"
#include "core/WindowMessages.h"

namespace {

void CopyTree(const std::string& from, const std::string& to) {
    ::CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA fd;
    HANDLE h = ::FindFirstFileA((from + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(from + "\\" + name, to + "\\" + name);
        else
            ::CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE);
    } while (::FindNextFileA(h, &fd));
    ::FindClose(h);
}

}  // namespace

ProgramFolder::ProgramFolder() : dir("vara-login") {
    ::CreateDirectoryA((dir / "Config").c_str(), nullptr);
    CopyTree(testsupport::SourceDir() + "\\ClientSkin", dir / "ClientSkin");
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
