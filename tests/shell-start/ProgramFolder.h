#pragma once
// A program folder of its own for each test: VARA.exe, the skin and a Config
// folder (with the two libraries beside the program when asked: the folder as
// installed), and the processes started from it.
#include <windows.h>

#include <string>

#include "tests/support/TestSupport.h"

class ProgramFolder {
public:
    explicit ProgramFolder(bool withLibraries = false);
    const std::string& path() const { return dir.path(); }
    std::string operator/(const std::string& name) const { return dir / name; }
    bool ready() const { return ok; }

private:
    testsupport::TempDir dir;
    bool ok = false;
};

// A process started from a command line; ended on destruction when still running.
class Process {
public:
    // Started suspended, so that watches can be set on it before it runs.
    explicit Process(const std::string& commandLine);
    void Resume();
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    bool started() const { return pi.hProcess != nullptr; }
    DWORD id() const { return pi.dwProcessId; }
    // True when it ended within the time; its exit code in `code`.
    bool EndsWithin(DWORD ms, DWORD* code = nullptr);

private:
    PROCESS_INFORMATION pi = {};
};

// The top-level window of class KQMainFrame titled "KQ" of that process, or null.
HWND MainWindowOf(DWORD processId);
