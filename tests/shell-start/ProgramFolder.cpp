#include "tests/shell-start/ProgramFolder.h"

ProgramFolder::ProgramFolder(bool withLibraries) : dir("vara-start") {
    std::string bin = testsupport::BinaryDir() + "\\bin";
    auto copy = [&](const char* name) {
        return ::CopyFileA((bin + "\\" + name).c_str(), (dir / name).c_str(), FALSE) != FALSE;
    };
    ok = copy("VARA.exe") &&
         (!withLibraries || (copy("RuvoSso.dll") && copy("ParlinoNotice.dll"))) &&
         testsupport::CopyTree(testsupport::SourceDir() + "\\ClientSkin", dir / "ClientSkin") &&
         ::CreateDirectoryA((dir / "Config").c_str(), nullptr) &&
         testsupport::WriteFile(dir / "Config\\domain.ini",
                                "[domain]\r\n[sso]\r\n[sys]\r\n[notice]\r\n") &&
         testsupport::WriteFile(dir / "Config\\user.ini", "[UserInfo]\r\n");
}

Process::Process(const std::string& commandLine) {
    // CreateProcessA takes a writable buffer, hence the copy.
    std::string cmd = commandLine;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    if (!::CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                          nullptr, &si, &pi))
        pi = {};
}

void Process::Resume() {
    if (!pi.hThread) return;
    ::ResumeThread(pi.hThread);
    ::CloseHandle(pi.hThread);
    // Makes a second call, such as the destructor's, do nothing.
    pi.hThread = nullptr;
}

Process::~Process() {
    // A process still suspended could not answer the message posted below.
    Resume();
    if (!pi.hProcess) return;
    if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
        if (HWND w = MainWindowOf(pi.dwProcessId)) ::PostMessageW(w, WM_USER + 501, 0, 0);
        if (::WaitForSingleObject(pi.hProcess, 5000) == WAIT_TIMEOUT)
            ::TerminateProcess(pi.hProcess, 1);
    }
    ::WaitForSingleObject(pi.hProcess, 5000);
    ::CloseHandle(pi.hProcess);
}

bool Process::EndsWithin(DWORD ms, DWORD* code) {
    if (!pi.hProcess) return false;
    // Pumps meanwhile, so that hooks of this thread keep being served.
    bool ended = testsupport::PumpUntil(
        [&] { return ::WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, ms);
    if (ended && code) ::GetExitCodeProcess(pi.hProcess, code);
    return ended;
}

namespace {
struct Search {
    DWORD pid;
    HWND found;
};
BOOL CALLBACK Visit(HWND h, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    char cls[64] = {}, title[64] = {};
    ::GetClassNameA(h, cls, sizeof cls);
    ::GetWindowTextA(h, title, sizeof title);
    if (pid == s->pid && std::string(cls) == "KQMainFrame" && std::string(title) == "KQ") {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

HWND MainWindowOf(DWORD processId) {
    Search s = {processId, nullptr};
    ::EnumWindows(&Visit, reinterpret_cast<LPARAM>(&s));
    return s.found;
}
